// The whole program with a harvest running: the window closed in the middle
// of a run ends the run and the program, with no request after the close.
#include <stdlib.h>

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "app/qt/program_start.h"
#include "app/qt/qt_text.h"
#include "app/qt/whole_number_edit.h"
#include "tests/app/qt/app_test_support.h"
#include "tests/app/sample_server.h"
#include "web/pending_messages.h"

namespace tieba {
namespace {

// Page 1 of /p/1001: abc, Tom, 林海雪原, d.
const Text kPage1 = "abc \r\nTom \r\n\xC1\xD6\xBA\xA3\xD1\xA9\xD4\xAD \r\nd \r\n";

struct Seen {
  bool ran = false;
  bool programHook = false;  // the program had its own hook in place
  bool closeQueued = false;
  bool clickReturned = false;
  Text results = "not read";
};
Seen g_seen;
std::string g_thread;
PendingMessagesHook g_programHook = nullptr;

MainWindow* TheWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (auto* window = dynamic_cast<MainWindow*>(w)) return window;
  }
  return nullptr;
}

Text ResultsOf(MainWindow* window) {
  return ResultsToText(window->ResultsBox()->document()->toRawText());
}

// Before the program handles what is waiting: once page 1's lines are in,
// the user closes the window.
void ClosingHook() {
  MainWindow* window = TheWindow();
  if (!g_seen.closeQueued && window != nullptr && ResultsOf(window) == kPage1) {
    g_seen.closeQueued = true;
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
  }
  if (g_programHook != nullptr) g_programHook();
}

// Runs on the program's first event-loop turn: fills the boxes and clicks
// start, as the user would.
void Scenario() {
  g_seen.ran = true;
  MainWindow* window = TheWindow();
  if (window == nullptr) return;
  g_programHook = SetPendingMessagesHook(&ClosingHook);
  g_seen.programHook = g_programHook == &HandlePendingEvents;
  window->AddressBox()->setText(QString::fromStdString(g_thread));
  window->PageCountBox()->setText("3");
  QTest::mouseClick(window->StartButton(), Qt::LeftButton);
  g_seen.clickReturned = true;
  g_seen.results = ResultsOf(window);
}

void ScheduleScenario() {
  QTimer::singleShot(0, &Scenario);
  // Should the loop not end with the window, end it with a code the test
  // rejects instead of hanging.
  QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
}

TEST(HarvestProgramTest, ClosingTheWindowDuringARunEndsTheRunAndTheProgram) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  testing::TempHome home;
  testing::SampleServer server;
  ASSERT_TRUE(server.Ok());
  g_thread = server.Url("/p/1001");
  qAddPreRoutine(&ScheduleScenario);
  char name[] = "tieba-harvester";
  EXPECT_EQ(ProgramStart(name), 0);
  ASSERT_TRUE(g_seen.ran);
  EXPECT_TRUE(g_seen.programHook);
  EXPECT_TRUE(g_seen.closeQueued);
  EXPECT_TRUE(g_seen.clickReturned);
  // Page 2 was being requested when the window closed: its lines are not
  // added and page 3 is never asked for.
  EXPECT_EQ(g_seen.results, kPage1);
  EXPECT_EQ(server.TakeRequests(),
            (std::vector<std::string>{"GET /p/1001?pn=1", "GET /p/1001?pn=2"}));
  EXPECT_EQ(SetPendingMessagesHook(nullptr), nullptr);
}

}  // namespace
}  // namespace tieba
