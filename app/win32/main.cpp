// tieba-harvester.exe: the tool's window on Windows.
#include <windows.h>

#include "app/win32/win32_window.h"
#include "app/window/actions.h"
#include "harvest/harvest.h"
#include "web/pending_messages.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int showCommand) {
  tieba::KeepFreedMemoryForReuse();
  // A run lets the window handle its messages at a few points of each request.
  tieba::SetPendingMessagesHook(&tieba::ProcessPendingWindowMessages);
  int code = 1;
  {
    tieba::Win32MainWindow window(&tieba::OnStartClicked);
    if (window.IsCreated()) {
      window.ShowCentred(showCommand);
      code = tieba::RunMessageLoop();
    }
  }
  tieba::SetPendingMessagesHook(nullptr);
  return code;
}
