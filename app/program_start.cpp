/*
 * Starts the tool: keeps freed memory for reuse, builds the Qt application, installs the
 * pending-messages hook, runs the main window's event loop, then removes the hook.
 */
#include "app/program_start.h"

#include <QApplication>
#include <QCoreApplication>

#include "app/main_window.h"
#include "harvest/harvest.h"
#include "web/pending_messages.h"

namespace tieba {

void HandlePendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int ProgramStart(char* programName) {
  KeepFreedMemoryForReuse();
  int argc = 1;
  char* argv[] = {programName, nullptr};
  QApplication application(argc, argv);
  SetPendingMessagesHook(&HandlePendingEvents);
  int code;
  {
    MainWindow window;
    window.ShowCentred();
    code = QApplication::exec();
  }
  SetPendingMessagesHook(nullptr);
  return code;
}

}  // namespace tieba
