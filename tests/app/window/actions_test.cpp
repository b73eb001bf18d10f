/*
 * Drives the window's export, clear and start actions against a real, exposed MainWindow and a
 * temporary home, both through MainWindowOps and the handler functions directly and through mouse
 * clicks on the buttons. Each test gets a fresh TempHome, which is built before the window and
 * destroyed after it. CatchMessage tells whether a message box appeared while an action ran.
 * Exports land in the home's Desktop folder when one is created, otherwise in the home itself.
 */
#include "app/window/actions.h"

#include <gtest/gtest.h>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "app/qt/main_window.h"
#include "app/window/export.h"
#include "app/window/window_description.h"
#include "tests/app/qt/app_test_support.h"

namespace tieba {
namespace {

namespace fs = std::filesystem;
using testing::CatchMessage;
using testing::ReadFileBytes;
using testing::TempHome;

// Only regular files are counted, so folders in the listed folder never change the counts the
// tests compare.
std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  return files;
}

class ActionsTest : public ::testing::Test {
 protected:
  // The window must be shown and exposed before buttons are clicked; the ASSERT ends the test if
  // exposure does not happen.
  void SetUp() override {
    window_.ShowCentred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }

  // Declared before window_, so the temporary home exists before the window is built and is
  // removed only after it is gone.
  TempHome home_;
  MainWindow window_;
  MainWindowOps ops_{&window_};
};

TEST_F(ActionsTest, ExportWritesTheResultsBoxToANewDesktopFileAndLeavesTheBox) {
  fs::create_directory(home_.Desktop());
  ops_.AppendText(Control::kResults, "abc \r\n");
  ops_.AppendText(Control::kResults, "d \r\n");
  EXPECT_FALSE(CatchMessage([&] { OnExportClicked(ops_); }).seen);  // success is silent
  std::vector<fs::path> files = FilesIn(home_.Desktop());
  ASSERT_EQ(files.size(), 1u);
  // The export leaves the box alone, so the file holds the box's full text, CR LF endings
  // included.
  EXPECT_EQ(ReadFileBytes(files[0]), "abc \r\nd \r\n");
  EXPECT_EQ(ops_.GetText(Control::kResults), "abc \r\nd \r\n");

  // A second export writes a second file with the lines added since.
  ops_.AppendText(Control::kResults, "\xD5\xC5\xC8\xFD \r\n");  // "张三"
  // The box still holds the first two lines, so this file repeats them before the added line.
  OnExportClicked(ops_);
  files = FilesIn(home_.Desktop());
  ASSERT_EQ(files.size(), 2u);
  std::vector<std::string> contents{ReadFileBytes(files[0]), ReadFileBytes(files[1])};
  // directory_iterator gives no order; sorting puts the first file first because its content is a
  // prefix of the second.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents[0], "abc \r\nd \r\n");
  EXPECT_EQ(contents[1], "abc \r\nd \r\n\xD5\xC5\xC8\xFD \r\n");
}

TEST_F(ActionsTest, ExportOfAnEmptyBoxGivesAnEmptyFileAtHomeWithoutADesktop) {
  // No Desktop folder is created here, so the export has to fall back to the home folder.
  OnExportClicked(ops_);
  const std::vector<fs::path> files = FilesIn(home_.Path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(fs::file_size(files[0]), 0u);
  // rfind(prefix, 0) == 0 tests that the name starts with the export name's first 12 bytes, the
  // fixed words before the number.
  EXPECT_EQ(files[0].filename().string().rfind(ExportFileName(0).substr(0, 12), 0), 0u);
}

TEST_F(ActionsTest, AFailedExportSaysSoAndNamesThePath) {
  // A desktop that is a plain file cannot hold the export, even for root.
  std::ofstream(home_.Desktop()) << "in the way";
  ops_.AppendText(Control::kResults, "abc \r\n");
  const testing::CaughtMessage m = CatchMessage([&] { OnExportClicked(ops_); });
  ASSERT_TRUE(m.seen);
  EXPECT_EQ(m.caption, QString::fromUtf16(u"信息："));
  EXPECT_TRUE(m.text.contains(QString::fromStdString(home_.Desktop().string() + "/")))
      << m.text.toStdString();
  EXPECT_TRUE(m.text.contains(QString::fromUtf16(u"获取结果")));
  // A failed export leaves the blocking file's bytes and the box's text as they were.
  EXPECT_EQ(ReadFileBytes(home_.Desktop()), "in the way");
  EXPECT_EQ(ops_.GetText(Control::kResults), "abc \r\n");
}

TEST_F(ActionsTest, ClearEmptiesTheResultsWithoutAsking) {
  ops_.AppendText(Control::kResults, "abc \r\n");
  EXPECT_FALSE(CatchMessage([&] { OnClearClicked(ops_); }).seen);
  EXPECT_EQ(ops_.GetText(Control::kResults), "");
  // Clearing an already empty box leaves it empty.
  OnClearClicked(ops_);
  EXPECT_EQ(ops_.GetText(Control::kResults), "");
}

TEST_F(ActionsTest, ButtonsRunTheirActions) {
  fs::create_directory(home_.Desktop());
  ops_.AppendText(Control::kResults, "abc \r\n");
  // Real clicks check that the buttons reach the export and clear actions.
  QTest::mouseClick(window_.ExportButton(), Qt::LeftButton);
  const std::vector<fs::path> files = FilesIn(home_.Desktop());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadFileBytes(files[0]), "abc \r\n");
  QTest::mouseClick(window_.ClearButton(), Qt::LeftButton);
  EXPECT_EQ(ops_.GetText(Control::kResults), "");
}

// Counts runs of the start action; it is global so the start lambda below needs no capture.
int g_starts = 0;

TEST_F(ActionsTest, EachButtonOfTheDescriptionRunsItsOwnActionAndNoOtherControlRunsAny) {
  fs::create_directory(home_.Desktop());
  const WindowAction start = [](WindowOps&) { ++g_starts; };
  std::size_t exports = 0;
  for (const ControlDescription& description : kWindowControls) {
    SCOPED_TRACE(description.key);
    g_starts = 0;
    // The box is reset every round, so a clear in one round cannot hide an effect in the next.
    ops_.SetText(Control::kResults, "abc \r\n");
    const bool ran = RunButtonAction(description.control, start, ops_);
    // Only controls of kind kButton report that an action ran.
    EXPECT_EQ(ran, description.kind == ControlKind::kButton);
    EXPECT_EQ(g_starts, description.control == Control::kStart ? 1 : 0);
    EXPECT_EQ(ops_.GetText(Control::kResults),
              description.control == Control::kClear ? "" : "abc \r\n");
    // exports counts the export controls seen so far; each must add exactly one desktop file and
    // every other control none.
    if (description.control == Control::kExport) ++exports;
    EXPECT_EQ(FilesIn(home_.Desktop()).size(), exports);
  }
  // Without a start action the start button does nothing, but is a button.
  EXPECT_TRUE(RunButtonAction(Control::kStart, nullptr, ops_));
}

TEST_F(ActionsTest, ActionsLeaveAClosedWindowAlone) {
  fs::create_directory(home_.Desktop());
  ops_.AppendText(Control::kResults, "abc \r\n");
  // Once the window is closed, both actions are expected to do nothing: no file is written and the
  // box keeps its text.
  window_.close();
  OnExportClicked(ops_);
  OnClearClicked(ops_);
  EXPECT_TRUE(FilesIn(home_.Desktop()).empty());
  // Read straight from the widget, whose text has a bare newline where ops_ gave CR LF.
  EXPECT_EQ(window_.ResultsBox()->toPlainText(), "abc \n");
}

}  // namespace
}  // namespace tieba
