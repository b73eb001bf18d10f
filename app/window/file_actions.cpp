// The export and clear buttons' actions and the click dispatch. They need no
// harvest, so both windows link them on their own.
#include "app/window/actions.h"
#include "app/window/export.h"

namespace tieba {

void OnExportClicked(WindowOps& window) {
  ExportResults(window, ExportFolder());
}

void ExportResults(WindowOps& window, const std::string& folder) {
  if (!window.IsOpen()) return;
  ReseedExportNumbers();
  const Text content = window.GetText(Control::kResults);
  const ExportOutcome result = WriteExportFile(folder, content);
  if (!result.ok) window.ShowMessage(ExportFailureMessage(result));
}

void OnClearClicked(WindowOps& window) {
  window.SetText(Control::kResults, "");
}

bool RunButtonAction(Control control, WindowAction start, WindowOps& window) {
  for (const ButtonAction& entry : kButtonActions) {
    if (entry.button != control) continue;
    const WindowAction action = entry.button == Control::kStart ? start : entry.action;
    if (action != nullptr) action(window);
    return true;
  }
  return false;
}

}  // namespace tieba
