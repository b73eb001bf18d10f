#include "app/program_start.h"

#include <stdlib.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/main_window.h"
#include "tests/app/app_test_support.h"
#include "web/pending_messages.h"

namespace tieba {
namespace {

// What the scenario saw from inside the running program.
struct Seen {
  bool ran = false;
  bool shown = false;
  QPoint framePosition;
  QPoint centred;
  bool hookInstalled = false;
  Text resultsAfterNestedClear = "not read";
  bool openBeforeClose = false;
  bool openAfterClose = true;
  Text textAfterClose = "not read";
};
Seen g_seen;

MainWindow* TheWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<MainWindow*>(w)) return window;
  }
  return nullptr;
}

// Runs on the program's first event-loop turn, as a click handler would: it
// lets pending events through the hook twice, once with a click on the clear button
// waiting and once with a close of the window waiting.
void Scenario() {
  g_seen.ran = true;
  MainWindow* window = TheWindow();
  if (window == nullptr) return;
  g_seen.shown = window->isVisible();
  g_seen.framePosition = window->frameGeometry().topLeft();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  g_seen.centred = QPoint(screen.x() + (screen.width() - MainWindow::kOuterWidth) / 2,
                          screen.y() + (screen.height() - MainWindow::kOuterHeight) / 2);
  const PendingMessagesHook hook = SetPendingMessagesHook(nullptr);
  g_seen.hookInstalled = hook == &HandlePendingEvents;
  SetPendingMessagesHook(hook);

  MainWindowOps ops(window);
  ops.AppendText(Control::kResults, "abc \r\n");
  QMetaObject::invokeMethod(window->ClearButton(), &QPushButton::click, Qt::QueuedConnection);
  ProcessPendingMessages();
  g_seen.resultsAfterNestedClear = ops.GetText(Control::kResults);

  g_seen.openBeforeClose = ops.IsOpen();
  ops.AppendText(Control::kResults, "d \r\n");
  QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
  ProcessPendingMessages();
  g_seen.openAfterClose = ops.IsOpen();
  // The handler goes on after the close: the operations do nothing now.
  ops.AppendText(Control::kResults, "e \r\n");
  ops.ShowMessage("x");
  g_seen.textAfterClose = ops.GetText(Control::kResults);
}

void ScheduleScenario() {
  QTimer::singleShot(0, &Scenario);
  // Should the loop not end with the window, end it with a code the test
  // rejects instead of hanging.
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
}

TEST(ProgramStartTest, ShowsTheWindowCentredAndEndsWhenItClosesUnderARunningHandler) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::TempHome home;
  qAddPreRoutine(&ScheduleScenario);
  char name[] = "tieba-harvester";
  EXPECT_EQ(ProgramStart(name), 0);
  ASSERT_TRUE(g_seen.ran);
  EXPECT_TRUE(g_seen.shown);
  EXPECT_EQ(g_seen.framePosition, g_seen.centred);
  EXPECT_TRUE(g_seen.hookInstalled);
  EXPECT_EQ(g_seen.resultsAfterNestedClear, "");
  EXPECT_TRUE(g_seen.openBeforeClose);
  EXPECT_FALSE(g_seen.openAfterClose);
  EXPECT_EQ(g_seen.textAfterClose, "");
  // The hook goes with the window.
  EXPECT_EQ(SetPendingMessagesHook(nullptr), nullptr);
}

}  // namespace
}  // namespace tieba
