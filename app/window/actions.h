// The three button actions. They reach the window only through WindowOps.
#pragma once

#include <string>

#include "app/window/window_ops.h"

namespace tieba {

// How many runs may be nested in one another. A start click handled while a
// run lets events through runs a whole second harvest inside the first; a
// click that would nest deeper than this does nothing. No person clicks that
// fast by hand; an auto-clicker would otherwise run the stack out.
inline constexpr int kMaxNestedRuns = 16;

// The start button (按钮3, "开始获取"), unless kMaxNestedRuns runs are in
// progress already: reads the address box; when it holds no http:// or
// https:// link, shows kAddressMessage and ends. Otherwise reads the box
// again, and the page count box (TextToInt), and runs the harvest
// (RunHarvest in harvest/harvest.h: names from the thread page, or from the
// forum's client interface once a page shows none, at the base addresses
// TIEBA_CLIENT_API sets) on its link; each page's names are appended to the
// results box as they come, one ResultsLine each, the "@" box read anew for
// every name. A window closed during the run ends it, touching nothing more.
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

// What a button runs over the window it is in.
using WindowAction = void (*)(WindowOps& window);

// Which button runs which action. The start button's action is left to the
// window's owner (nullptr here): the programs hand their window
// OnStartClicked, tests something of their own, and the window's library needs
// no harvest.
struct ButtonAction {
  Control button;
  WindowAction action;
};
inline constexpr ButtonAction kButtonActions[] = {
    {Control::kStart, nullptr},
    {Control::kExport, &OnExportClicked},
    {Control::kClear, &OnClearClicked},
};

// A click on control: runs its action from kButtonActions over window (start
// for the start button; a start of nullptr does nothing) and answers true;
// answers false, running nothing, when control is no button.
// RunButtonAction(Control::kClear, nullptr, ops) empties the results box.
bool RunButtonAction(Control control, WindowAction start, WindowOps& window);

}  // namespace tieba
