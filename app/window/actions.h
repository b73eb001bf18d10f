// The three button actions. They reach the window only through WindowOps.
#pragma once

#include <string>

#include "harvest/window_ops.h"

namespace tieba {

// How many runs may be nested in one another. A start click handled while a
// run lets events through runs a whole second harvest inside the first; a
// click that would nest deeper than this does nothing. No person clicks that
// fast by hand; an auto-clicker would otherwise run the stack out.
inline constexpr int kMaxNestedRuns = 16;

// The start button (按钮3, "开始获取"): the harvest run (RunHarvest in
// harvest/harvest.h; names from the thread page, or from the forum's client
// interface once a page shows none, at the base address TIEBA_CLIENT_API
// sets), unless kMaxNestedRuns runs are in progress already.
void OnStartClicked(WindowOps& window);

// The export button (按钮1, "导出结果"): writes the whole text of the results
// box, byte for byte, to a new file in ExportFolder(). Silent when it works; a
// message box names the path and the reason when it does not. The results box
// is left as it is.
void OnExportClicked(WindowOps& window);

// OnExportClicked with the folder given.
void ExportResults(WindowOps& window, const std::string& folder);

// The clear button (按钮2, "清空数据"): empties the results box, without asking.
void OnClearClicked(WindowOps& window);

}  // namespace tieba
