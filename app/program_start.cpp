#include "app/program_start.h"

#include <malloc.h>

#include <QApplication>
#include <QCoreApplication>

#include "app/main_window.h"
#include "web/pending_messages.h"

namespace tieba {

void HandlePendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void KeepFreedMemoryForReuse() {
  // Blocks up to 64 MiB (the largest body a request keeps) come from the heap,
  // and up to 64 MiB of free heap is kept.
  constexpr int kKeep = 64 * 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, kKeep);
  mallopt(M_TRIM_THRESHOLD, kKeep);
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
