// The harvest run end to end: the real window on the offscreen platform, its
// buttons clicked, against the sample thread server running as a program.
#include "harvest/harvest.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/qt/main_window.h"
#include "app/qt/program_start.h"
#include "app/qt/qt_text.h"
#include "app/qt/whole_number_edit.h"
#include "app/window/actions.h"
#include "tests/app/qt/app_test_support.h"
#include "tests/app/sample_server.h"
#include "web/pending_messages.h"

namespace tieba {
namespace {

namespace fs = std::filesystem;
using testing::CatchMessage;
using testing::ReadFileBytes;
using testing::SampleServer;
using testing::TempHome;

// The lines of /p/1001 as the results box holds them. Page 1: abc, Tom,
// 林海雪原 (and TOM, abc again and a poster without a name, who add nothing),
// d. Page 2: 小明, abc, Jerry. Page 3: abc, 小明.
const Text kPage1 = "abc \r\nTom \r\n\xC1\xD6\xBA\xA3\xD1\xA9\xD4\xAD \r\nd \r\n";
const Text kPage2 = "\xD0\xA1\xC3\xF7 \r\nabc \r\nJerry \r\n";
const Text kPage3 = "abc \r\n\xD0\xA1\xC3\xF7 \r\n";
// Pages 2 and 3 with "@".
const Text kPage2At = "@\xD0\xA1\xC3\xF7 \r\n@abc \r\n@Jerry \r\n";
const Text kPage3At = "@abc \r\n@\xD0\xA1\xC3\xF7 \r\n";
// /p/2002, served in GBK: 张三, 李四; 王五, lisi_2008.
const Text kOldThread =
    "\xD5\xC5\xC8\xFD \r\n\xC0\xEE\xCB\xC4 \r\n\xCD\xF5\xCE\xE5 \r\nlisi_2008 \r\n";
const Text kOldThreadAt =
    "@\xD5\xC5\xC8\xFD \r\n@\xC0\xEE\xCB\xC4 \r\n@\xCD\xF5\xCE\xE5 \r\n@lisi_2008 \r\n";

std::vector<std::string> Gets(std::initializer_list<std::string> targets) {
  std::vector<std::string> lines;
  for (const std::string& t : targets) lines.push_back("GET " + t);
  return lines;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) files.push_back(entry.path());
  return files;
}

// What a test wants done the next times the running request lets pending
// events through; the program's own handling runs right after it.
std::function<void()> g_atPendingEvents;

void TestHook() {
  if (g_atPendingEvents) g_atPendingEvents();
  HandlePendingEvents();
}

class HarvestRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ok());
    previousHook_ = SetPendingMessagesHook(&TestHook);
    OpenWindow();
  }

  void TearDown() override {
    g_atPendingEvents = nullptr;
    SetPendingMessagesHook(previousHook_);
  }

  void OpenWindow() {
    ops_.reset();
    window_ = std::make_unique<MainWindow>();
    ops_ = std::make_unique<MainWindowOps>(window_.get());
    window_->ShowCentred();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }

  // Types text into box as a user would: select all, then type over it.
  static void TypeInto(QLineEdit* box, const std::string& text) {
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    if (text.empty()) {
      QTest::keyClick(box, Qt::Key_Backspace);
    } else {
      QTest::keyClicks(box, QString::fromStdString(text));
    }
    ASSERT_EQ(box->text().toStdString(), text);
  }

  // "{server}" stands for 127.0.0.1:PORT.
  std::string OnServer(std::string address) const {
    const std::size_t at = address.find("{server}");
    if (at != std::string::npos) address.replace(at, 8, server_.HostPort());
    return address;
  }

  // Pastes text over what box holds, as a user who copied it would.
  static void PasteInto(QLineEdit* box, const std::string& text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(box->text().toStdString(), text);
  }

  void Fill(const std::string& address, const std::string& pages) {
    TypeInto(window_->AddressBox(), OnServer(address));
    TypeInto(window_->PageCountBox(), pages);
  }

  void SetAt(bool at) {
    QCheckBox* box = window_->AtCheckBox();
    if (box->isChecked() != at) QTest::keyClick(box, Qt::Key_Space);
    ASSERT_EQ(box->isChecked(), at);
  }

  void ClickStart() { QTest::mouseClick(window_->StartButton(), Qt::LeftButton); }

  // The results box as bytes, also once the window is closed (when the
  // window operations answer "").
  Text ResultsBytes() const {
    return ops_->IsOpen() ? ops_->GetText(Control::kResults)
                          : ResultsToText(window_->ResultsBox()->document()->toRawText());
  }

  TempHome home_;
  SampleServer server_;
  PendingMessagesHook previousHook_ = nullptr;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<MainWindowOps> ops_;
};

struct AddressCase {
  const char* what;
  std::string address;  // "{server}" stands for 127.0.0.1:PORT
  std::string pages;
  bool message;
  std::vector<std::string> requests;
  Text lines;
};

TEST_F(HarvestRunTest, AddressAndPageCountDecideWhichPagesAreRequested) {
  const AddressCase cases[] = {
      {"the default Http:// passes the test; its page address fails quietly",
       "Http://",
       "1",
       false,
       {},
       ""},
      {"http:// in any letter case", "HTTP://{server}/p/1001", "1", false, Gets({"/p/1001?pn=1"}),
       kPage1},
      {"the link in the text is the address", "see http://{server}/p/1001 (page 1)", "1", false,
       Gets({"/p/1001?pn=1"}), kPage1},
      {"no scheme gets the message", "{server}/p/1001", "1", true, {}, ""},
      {"text without a link gets the message", "see {server}/p/1001", "1", true, {}, ""},
      {"?pn=5 is cut off", "http://{server}/p/1001?pn=5", "2", false,
       Gets({"/p/1001?pn=1", "/p/1001?pn=2"}), kPage1 + kPage2},
      {"other parameters stay, pn after them", "http://{server}/p/1001?see_lz=1", "1", false,
       Gets({"/p/1001?see_lz=1&pn=1"}), kPage1},
      {"?PN=5 is set like ?pn=5", "http://{server}/p/1001?PN=5", "2", false,
       Gets({"/p/1001?pn=1", "/p/1001?pn=2"}), kPage1 + kPage2},
      {"page count 0", "http://{server}/p/1001", "0", false, {}, ""},
      {"page count -2", "http://{server}/p/1001", "-2", false, {}, ""},
      {"no page count", "http://{server}/p/1001", "", false, {}, ""},
  };
  const Text earlier = "earlier \r\n";
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.what);
    ops_->SetText(Control::kResults, earlier);
    server_.TakeRequests();
    Fill(c.address, c.pages);
    const testing::CaughtMessage m = CatchMessage([&] { ClickStart(); });
    EXPECT_EQ(m.seen, c.message);
    if (c.message) {
      EXPECT_EQ(m.text, QString::fromUtf16(u"地址格式不符，请输入 http:// 开头的正确帖子地址"));
      EXPECT_EQ(m.caption, QString::fromUtf16(u"信息："));
    }
    EXPECT_EQ(server_.TakeRequests(), c.requests);
    EXPECT_EQ(ops_->GetText(Control::kResults), earlier + c.lines);
    // The run leaves the boxes it reads as they were.
    EXPECT_EQ(window_->AddressBox()->text().toStdString(), OnServer(c.address));
  }
}

struct ThreadRun {
  const char* what;
  const char* thread;
  const char* pages;
  bool at;
  std::vector<std::string> requests;
  Text lines;
};

TEST_F(HarvestRunTest, ThreadsLandInTheResultsBoxAndTheExportFileByteForByte) {
  const ThreadRun runs[] = {
      {"a UTF-8 thread, three pages", "/p/1001", "3", false,
       Gets({"/p/1001?pn=1", "/p/1001?pn=2", "/p/1001?pn=3"}), kPage1 + kPage2 + kPage3},
      {"a GBK thread with @", "/p/2002", "2", true, Gets({"/p/2002?pn=1", "/p/2002?pn=2"}),
       kOldThreadAt},
      {"a page in the middle that fails is skipped", "/p/3003", "3", false,
       // Dropped on the kept connection, page 2 is asked once more over a new
       // one before it is skipped.
       Gets({"/p/3003?pn=1", "/p/3003?pn=2", "/p/3003?pn=2", "/p/3003?pn=3"}),
       "alpha \r\ngamma \r\n"},
      {"a page the thread lacks adds nothing", "/p/2002", "3", false,
       Gets({"/p/2002?pn=1", "/p/2002?pn=2", "/p/2002?pn=3"}), kOldThread},
      {"nothing is shared between runs", "/p/1001", "1", false, Gets({"/p/1001?pn=1"}), kPage1},
      // 李四🌸 and 李四🍀 are one name in code page 936, 李四?; 김민준 is ???,
      // 𠀀字 ?字; Lee and LEE one; 胡進 (DF 4D) and 胡適 (DF 6D) two.
      {"today's names, as code page 936 holds them", "/p/2323", "1", false,
       Gets({"/p/2323?pn=1"}),
       "\xC0\xEE\xCB\xC4? \r\n??? \r\n?\xD7\xD6 \r\nLee \r\n\xBA\xFA\xDF\x4D \r\n"
       "\xBA\xFA\xDF\x6D \r\n"},
  };
  // Every run appends below what the earlier ones left.
  Text expected;
  for (const ThreadRun& r : runs) {
    SCOPED_TRACE(r.what);
    Fill("http://{server}" + std::string(r.thread), r.pages);
    SetAt(r.at);
    EXPECT_FALSE(CatchMessage([&] { ClickStart(); }).seen);
    expected += r.lines;
    EXPECT_EQ(ops_->GetText(Control::kResults), expected);
    EXPECT_EQ(server_.TakeRequests(), r.requests);
  }

  fs::create_directory(home_.Desktop());
  QTest::mouseClick(window_->ExportButton(), Qt::LeftButton);
  const std::vector<fs::path> files = FilesIn(home_.Desktop());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadFileBytes(files[0]), expected);
  EXPECT_EQ(ops_->GetText(Control::kResults), expected);
}

// Today's forum: the thread page is a script app without poster tags, and the
// window asks the client interface (TIEBA_CLIENT_API, here the sample
// server) for that page and the rest, with "@" as ever.
TEST_F(HarvestRunTest, AThreadInTodaysFormIsHarvestedThroughTheClientInterface) {
  setenv("TIEBA_CLIENT_API", ("http://" + server_.HostPort()).c_str(), 1);
  Fill("http://{server}/p/2026", "3");
  SetAt(true);
  EXPECT_FALSE(CatchMessage([&] { ClickStart(); }).seen);
  unsetenv("TIEBA_CLIENT_API");
  EXPECT_EQ(
      ops_->GetText(Control::kResults),
      "@abc \r\n@Tom \r\n@\xC1\xD6\xBA\xA3\xD1\xA9\xD4\xAD \r\n@d \r\n" + kPage2At + kPage3At);
  EXPECT_EQ(
      server_.TakeRequests(),
      (std::vector<std::string>{"GET /p/2026?pn=1", "POST /c/f/pb/page?cmd=302001 kz=2026 pn=1",
                                "POST /c/f/pb/page?cmd=302001 kz=2026 pn=2",
                                "POST /c/f/pb/page?cmd=302001 kz=2026 pn=3"}));
}

// Today's share text: a title, an https share link ending in &pn=4, words
// after it. The window reads the link, asks the thread's pages by the forum's
// rule (the client interface, TIEBA_CLIENT_API, played by a TLS sample
// server) and stops at the thread's last page, silently.
TEST_F(HarvestRunTest, AShareTextWithAnHttpsLinkIsHarvestedUpToTheThreadsLastPage) {
  SampleServer tls({.tls = true});
  ASSERT_TRUE(tls.Ok());
  setenv("TIEBA_CLIENT_API", tls.Url("").c_str(), 1);
  setenv("SSL_CERT_FILE", tls.CertificateFile().c_str(), 1);
  // 【示例】 ... 点开看看
  const std::string pasted = "\u3010\u793a\u4f8b\u3011" +
                             tls.Url(
                                 "/p/2026?share=9105&fr=sharewise&see_lz=0&sfc=copy"
                                 "&client_version=22.1.1.0&unique=9F3A1C0B7E2D4F6A&pn=4") +
                             " \u70b9\u5f00\u770b\u770b";
  PasteInto(window_->AddressBox(), pasted);
  TypeInto(window_->PageCountBox(), "10");
  SetAt(true);
  const bool message = CatchMessage([&] { ClickStart(); }).seen;
  unsetenv("SSL_CERT_FILE");
  unsetenv("TIEBA_CLIENT_API");
  EXPECT_FALSE(message);
  EXPECT_EQ(
      ops_->GetText(Control::kResults),
      "@abc \r\n@Tom \r\n@\xC1\xD6\xBA\xA3\xD1\xA9\xD4\xAD \r\n@d \r\n" + kPage2At + kPage3At);
  EXPECT_EQ(tls.TakeRequests(), (std::vector<std::string>{
                                    "GET /p/2026?pn=1", "POST /c/f/pb/page?cmd=302001 kz=2026 pn=1",
                                    "POST /c/f/pb/page?cmd=302001 kz=2026 pn=2",
                                    "POST /c/f/pb/page?cmd=302001 kz=2026 pn=3"}));
  // The box keeps what was pasted.
  EXPECT_EQ(window_->AddressBox()->text().toStdString(), pasted);
}

// What the user does while page 2 of a three-page run is being requested,
// and what that gives.
struct MidRunCase {
  const char* what;
  std::function<void()> act;
  Text results;
  std::vector<std::string> requests;
  std::optional<Text> exported;  // the file an export wrote, if one is made
  bool staysOpen = true;
};

TEST_F(HarvestRunTest, ActionsDuringARunHappenInsideIt) {
  auto queueClick = [](QAbstractButton* button) {
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
  };
  const std::vector<std::string> threeRequests =
      Gets({"/p/1001?pn=1", "/p/1001?pn=2", "/p/1001?pn=3"});
  const MidRunCase cases[] = {
      {"ticking the check box gives later names their @",
       [&] { queueClick(window_->AtCheckBox()); }, kPage1 + kPage2At + kPage3At, threeRequests,
       std::nullopt},
      {"clear empties the box and the run goes on below",
       [&] { queueClick(window_->ClearButton()); }, kPage2 + kPage3, threeRequests, std::nullopt},
      {"export writes the lines so far", [&] { queueClick(window_->ExportButton()); },
       kPage1 + kPage2 + kPage3, threeRequests, kPage1},
      {"start again: a whole second run, with the boxes as they are now, inside the first",
       [&] {
         window_->AddressBox()->setText(QString::fromStdString(server_.Url("/p/2002")));
         window_->PageCountBox()->setText("2");
         queueClick(window_->StartButton());
       },
       kPage1 + kOldThread + kPage2 + kPage3,
       Gets({"/p/1001?pn=1", "/p/1001?pn=2", "/p/2002?pn=1", "/p/2002?pn=2", "/p/1001?pn=3"}),
       std::nullopt},
      {"closing the window ends the run: no more requests, no more lines",
       [&] { QMetaObject::invokeMethod(window_.get(), &QWidget::close, Qt::QueuedConnection); },
       kPage1, Gets({"/p/1001?pn=1", "/p/1001?pn=2"}), std::nullopt, false},
  };
  for (const MidRunCase& c : cases) {
    SCOPED_TRACE(c.what);
    OpenWindow();
    std::error_code ignored;
    fs::remove_all(home_.Desktop(), ignored);
    fs::create_directory(home_.Desktop());
    server_.TakeRequests();
    Fill("http://{server}/p/1001", "3");
    // Once page 1's lines are in, the next pending events (inside the request
    // for page 2) carry the user's action.
    bool acted = false;
    g_atPendingEvents = [&] {
      if (acted || ResultsBytes() != kPage1) return;
      acted = true;
      c.act();
    };
    ClickStart();
    g_atPendingEvents = nullptr;
    EXPECT_TRUE(acted);
    EXPECT_EQ(ops_->IsOpen(), c.staysOpen);
    EXPECT_EQ(window_->isVisible(), c.staysOpen);
    EXPECT_EQ(ResultsBytes(), c.results);
    EXPECT_EQ(server_.TakeRequests(), c.requests);
    const std::vector<fs::path> files = FilesIn(home_.Desktop());
    if (c.exported) {
      ASSERT_EQ(files.size(), 1u);
      EXPECT_EQ(ReadFileBytes(files[0]), *c.exported);
    } else {
      EXPECT_TRUE(files.empty());
    }
  }
}

TEST_F(HarvestRunTest, StartClicksNestRunsOnlyUpToTheCap) {
  // Every time a request lets events through, start is clicked again (as an
  // auto-clicker would), for a bounded number of clicks in all.
  Fill("http://{server}/p/1001", "1");
  server_.TakeRequests();
  const int clickBudget = 3 * kMaxNestedRuns;
  int clicks = 0;
  int enclosing = 0;  // runs on the stack around the one now in a request
  int deepest = 0;
  g_atPendingEvents = [&] {
    deepest = std::max(deepest, enclosing + 1);
    if (clicks == clickBudget) return;
    ++clicks;
    ++enclosing;
    ClickStart();
    --enclosing;
  };
  ClickStart();
  g_atPendingEvents = nullptr;
  EXPECT_EQ(clicks, clickBudget);
  EXPECT_EQ(deepest, kMaxNestedRuns);
  // Every run that started finished its page, and its lines are all there.
  const std::vector<std::string> requests = server_.TakeRequests();
  EXPECT_GE(requests.size(), std::size_t(kMaxNestedRuns));
  Text expected;
  for (std::size_t i = 0; i < requests.size(); ++i) expected += kPage1;
  EXPECT_EQ(ops_->GetText(Control::kResults), expected);

  // Once the runs are over, start works as before.
  ClickStart();
  EXPECT_EQ(server_.TakeRequests(), Gets({"/p/1001?pn=1"}));
}

}  // namespace
}  // namespace tieba
