#include "app/qt/program_start.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/qt/main_window.h"
#include "tests/app/qt/app_test_support.h"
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

// What a failed export under a file-size limit left behind.
struct ExportSeen {
  bool ran = false;
  testing::CaughtMessage message;
  std::vector<std::filesystem::path> files;
  Text results = "not read";
};
ExportSeen g_export;
std::filesystem::path g_desktop;
const Text kManyNames = [] {
  Text names;
  for (int i = 0; i < 1000; ++i) names += "name" + std::to_string(i) + " \r\n";
  return names;
}();

// Exports more than the process may write to a file, as the user would by
// clicking the export button, and restores the limit afterwards.
void ExportScenario() {
  g_export.ran = true;
  MainWindow* window = TheWindow();
  if (window == nullptr) return;
  MainWindowOps ops(window);
  ops.AppendText(Control::kResults, kManyNames);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  g_export.message =
      testing::CatchMessage([&] { QTest::mouseClick(window->ExportButton(), Qt::LeftButton); });
  setrlimit(RLIMIT_FSIZE, &saved);
  for (const auto& entry : std::filesystem::directory_iterator(g_desktop)) {
    g_export.files.push_back(entry.path());
  }
  g_export.results = ops.GetText(Control::kResults);
  window->close();
}

// The scenario the next ProgramStart runs on its first event-loop turn.
void (*g_scenario)() = nullptr;

void ScheduleScenario() {
  QTimer::singleShot(0, g_scenario);
  // Should the loop not end with the window, end it with a code the test
  // rejects instead of hanging.
  QTimer::singleShot(10000, [] { QCoreApplication::exit(99); });
}

// Runs the program as its main would, with scenario on the first turn of its
// event loop.
int RunProgramWith(void (*scenario)()) {
  g_scenario = scenario;
  // Every application object runs the pre-routines, so one is enough.
  static bool scheduled = false;
  if (!std::exchange(scheduled, true)) qAddPreRoutine(&ScheduleScenario);
  char name[] = "tieba-harvester";
  return ProgramStart(name);
}

TEST(ProgramStartTest, ShowsTheWindowCentredAndEndsWhenItClosesUnderARunningHandler) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::TempHome home;
  EXPECT_EQ(RunProgramWith(&Scenario), 0);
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

TEST(ProgramStartTest, AnExportPastTheFileSizeLimitFailsVisiblyAndKeepsTheResults) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::TempHome home;
  g_desktop = home.Desktop();
  std::filesystem::create_directory(g_desktop);
  EXPECT_EQ(RunProgramWith(&ExportScenario), 0);
  ASSERT_TRUE(g_export.ran);
  ASSERT_TRUE(g_export.message.seen);
  EXPECT_TRUE(g_export.message.text.contains(QString::fromUtf8(strerror(EFBIG))))
      << g_export.message.text.toStdString();
  EXPECT_TRUE(g_export.files.empty()) << g_export.files.front();
  EXPECT_EQ(g_export.results, kManyNames);
}

}  // namespace
}  // namespace tieba
