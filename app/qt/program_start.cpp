#include "app/qt/program_start.h"

#include <QApplication>
#include <QCoreApplication>

#include "app/files/files.h"
#include "app/qt/main_window.h"
#include "harvest/harvest.h"
#include "web/pending_messages.h"

namespace tieba {

void HandlePendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int ProgramStart(char* programName) {
  KeepFreedMemoryForReuse();
  // Past a file-size limit a write then fails with EFBIG, which the export
  // reports (and cleans up after), instead of the signal ending the program
  // with the results in it.
  LetWritesPastTheSizeLimitFail();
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
