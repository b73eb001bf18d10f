#include "app/window/actions.h"

#include <optional>
#include <string>

#include "app/window/results_line.h"
#include "harvest/harvest.h"
#include "harvest/thread_address.h"

namespace tieba {

void OnStartClicked(WindowOps& window) {
  static int runsInProgress = 0;
  if (runsInProgress >= kMaxNestedRuns) return;
  // Counts this run until it returns, however it returns.
  struct InProgress {
    InProgress() { ++runsInProgress; }
    ~InProgress() { --runsInProgress; }
  } inProgress;
  if (!LinkInText(window.GetText(Control::kAddress))) {
    window.ShowMessage(Text(kAddressMessage));
    return;
  }
  const Text link = LinkInText(window.GetText(Control::kAddress)).value_or(Text());
  const int pageCount = TextToInt(window.GetText(Control::kPageCount));
  HarvestSettings settings;
  // A base address that is no address is asked all the same: its requests
  // fail like those to any server that cannot be reached.
  std::string badApi;
  const std::optional<ClientApi> api = ClientApiFromEnvironment(&badApi);
  settings.api = api ? *api : ClientApi{{badApi}, true};
  // Names go in as each page comes; a closed window takes nothing more.
  RunHarvest(link, pageCount, settings,
             [&](const PageOutcome&, const PageNames& names) {
               names.ForEachAnsi([&](std::string_view name) {
                 window.AppendText(Control::kResults,
                                   ResultsLine(name, window.IsChecked(Control::kAtPrefix) == 1));
               });
             },
             {.goOn = [&] { return window.IsOpen(); }});
}

}  // namespace tieba
