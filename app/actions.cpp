#include "app/actions.h"

#include "app/export.h"
#include "harvest/harvest.h"

namespace tieba {

void OnStartClicked(WindowOps& window) {
  static int runsInProgress = 0;
  if (runsInProgress >= kMaxNestedRuns) return;
  // Counts this run until it returns, however it returns.
  struct InProgress {
    InProgress() { ++runsInProgress; }
    ~InProgress() { --runsInProgress; }
  } inProgress;
  RunHarvest(window);
}

void OnExportClicked(WindowOps& window) {
  ExportResults(window, ExportFolder());
}

void ExportResults(WindowOps& window, const std::string& folder) {
  if (!window.IsOpen()) return;
  ReseedExportNumbers();
  const Text content = window.GetText(Control::kResults);
  const ExportResult result = WriteExportFile(folder, content);
  if (!result.ok) window.ShowMessage(ExportFailureMessage(result));
}

void OnClearClicked(WindowOps& window) {
  window.SetText(Control::kResults, "");
}

}  // namespace tieba
