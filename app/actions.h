// The three button actions. They reach the window only through WindowOps.
#pragma once

#include <string>

#include "harvest/window_ops.h"

namespace tieba {

// 按钮3 "开始获取": the harvest run (RunHarvest in harvest/harvest.h).
void OnStartClicked(WindowOps& window);

// 按钮1 "导出结果": writes the whole text of 编辑框3, byte for byte, to a new
// file in ExportFolder(). Silent when it works; a message box names the path
// and the reason when it does not. 编辑框3 is left as it is.
void OnExportClicked(WindowOps& window);

// OnExportClicked with the folder given.
void ExportResults(WindowOps& window, const std::string& folder);

// 按钮2 "清空数据": empties 编辑框3, without asking.
void OnClearClicked(WindowOps& window);

}  // namespace tieba
