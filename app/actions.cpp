#include "app/actions.h"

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

}  // namespace tieba
