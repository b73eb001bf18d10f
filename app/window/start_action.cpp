#include "app/window/actions.h"

#include <optional>
#include <string>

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
  HarvestSettings settings;
  // A base address that is no address is asked all the same: its requests
  // fail like those to any server that cannot be reached.
  std::string badApi;
  const std::optional<ClientApi> api = ClientApiFromEnvironment(&badApi);
  settings.api = api ? *api : ClientApi{{badApi}, true};
  RunHarvest(window, settings);
}

}  // namespace tieba
