#include "app/program_start.h"

#include <QApplication>
#include <QCoreApplication>

#include "app/main_window.h"
#include "web/pending_messages.h"

namespace tieba {

namespace {

// Runs what is waiting in the event queue and returns; never waits.
void HandlePendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace

int ProgramStart(char* programName) {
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
