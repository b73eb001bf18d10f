// tieba-harvest, run as a program against the sample thread server.
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/sample_server.h"
#include "tests/web/test_server.h"

namespace tieba {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::SampleServer;

// The names of /p/1001, one page per line group, as UTF-8 lines.
constexpr const char* kUtf8Page1 = "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n";  // 林海雪原
constexpr const char* kUtf8Page2 = "\u5c0f\u660e\nabc\nJerry\n";               // 小明
constexpr const char* kUtf8Page3 = "abc\n\u5c0f\u660e\n";

// The same as the export file holds them: code page 936, " \r\n" line ends.
constexpr const char* kRawPage1 = "abc \r\nTom \r\n\xC1\xD6\xBA\xA3\xD1\xA9\xD4\xAD \r\nd \r\n";
// /p/2002 with "@": 张三, 李四 on page 1, 王五, lisi_2008 on page 2.
constexpr const char* kRawOldThreadAt =
    "@\xD5\xC5\xC8\xFD \r\n@\xC0\xEE\xCB\xC4 \r\n@\xCD\xF5\xCE\xE5 \r\n@lisi_2008 \r\n";

// "地址格式不符，请输入 http:// 开头的正确帖子地址" as the program prints it.
constexpr const char* kAddressMessageUtf8 =
    "\u5730\u5740\u683c\u5f0f\u4e0d\u7b26\uff0c\u8bf7\u8f93\u5165 http:// "
    "\u5f00\u5934\u7684\u6b63\u786e\u5e16\u5b50\u5730\u5740";

// Turns request targets into the "GET target" lines the server records, in the order given.
std::vector<std::string> Gets(std::initializer_list<std::string> targets) {
  std::vector<std::string> lines;
  for (const std::string& t : targets) lines.push_back("GET " + t);
  return lines;
}

// Each test gets its own sample server, and SetUp stops the test if the server did not start.
class HarvestCliTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Ok()); }

  // Runs tieba-harvest; "{server}" in an argument stands for 127.0.0.1:PORT.
  ProgramRun Harvest(std::vector<std::string> args, const std::string& stdoutPath = {}) {
    // The 8 is the length of "{server}". Only the first occurrence in each argument is replaced.
    for (std::string& a : args) {
      const std::size_t at = a.find("{server}");
      if (at != std::string::npos) a.replace(at, 8, server_.HostPort());
    }
    ProgramRun run = RunProgram(TIEBA_HARVEST_CLI, args, 60000, stdoutPath);
    // Every run must start and finish within its time limit.
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    return run;
  }

  SampleServer server_;
};

// out must match standard output exactly. requests lists the request lines the server saw, in
// order.
struct CliCase {
  const char* what;
  std::vector<std::string> args;
  int exitCode;
  std::string out;
  std::vector<std::string> requests;
};

// Exit status 0 means every page was read and 1 means a page failed. Status 2 means bad usage or a
// bad address, and no request is sent. Pages are numbered from 1 whatever pn the address carries,
// and one page is read unless --pages says otherwise.
TEST_F(HarvestCliTest, PrintsTheNamesOfEveryPageAndSaysHowItWent) {
  const std::string all = std::string(kUtf8Page1) + kUtf8Page2 + kUtf8Page3;
  const CliCase cases[] = {
      {"UTF-8, one name a line, each page on its own",
       {"--pages", "3", "http://{server}/p/1001"},
       0,
       all,
       Gets({"/p/1001?pn=1", "/p/1001?pn=2", "/p/1001?pn=3"})},
      {"--raw: the export file's bytes; one page unless told",
       {"--raw", "http://{server}/p/1001"},
       0,
       kRawPage1,
       Gets({"/p/1001?pn=1"})},
      {"--at on a GBK thread, --pages=N",
       {"--raw", "--at", "--pages=2", "http://{server}/p/2002"},
       0,
       kRawOldThreadAt,
       Gets({"/p/2002?pn=1", "/p/2002?pn=2"})},
      {"a page that fails is skipped and makes the status 1",
       {"--pages", "3", "http://{server}/p/3003"},
       1,
       "alpha\ngamma\n",
       // Page 2 is dropped unanswered on the connection page 1 left open, as a
       // kept connection the server closed looks; it is asked once more over
       // a new connection, dropped again, and skipped.
       Gets({"/p/3003?pn=1", "/p/3003?pn=2", "/p/3003?pn=2", "/p/3003?pn=3"})},
      {"a page cut short fails, and the names that arrived are listed",
       {"--pages", "3", "http://{server}/p/4004"},
       1,
       "delta\nepsilon\nzeta\ntheta\n",
       Gets({"/p/4004?pn=1", "/p/4004?pn=2", "/p/4004?pn=3"})},
      // Spaces, a tab, a full-width space (U+3000), CR and LF around the address.
      {"blanks pasted around the address are not part of it",
       {"--pages", "2", " \t\u3000http://{server}/p/1001?pn=3 \u3000\r\n"},
       0,
       std::string(kUtf8Page1) + kUtf8Page2,
       Gets({"/p/1001?pn=1", "/p/1001?pn=2"})},
      {"the link ends at a blank: the words after it are not part of it",
       {"http://{server}/p/1001 x"},
       0,
       kUtf8Page1,
       Gets({"/p/1001?pn=1"})},
      // 【分享】 before the link, a full-width comma after it.
      {"a share text: its link keeps its parameters, pn set where it stands",
       {"--pages", "2",
        "\u3010\u5206\u4eab\u3011http://{server}/p/1001?share=9105&see_lz=0&unique=ab&pn=4"
        "\uff0c\u70b9\u5f00"},
       0,
       std::string(kUtf8Page1) + kUtf8Page2,
       Gets({"/p/1001?share=9105&see_lz=0&unique=ab&pn=1",
             "/p/1001?share=9105&see_lz=0&unique=ab&pn=2"})},
      {"?pn=9 is cut off; a page the thread lacks fails",
       {"--pages", "4", "http://{server}/p/1001?pn=9"},
       1,
       all,
       Gets({"/p/1001?pn=1", "/p/1001?pn=2", "/p/1001?pn=3", "/p/1001?pn=4"})},
      {"other parameters stay in the page address, pn after them",
       {"http://{server}/p/1001?see_lz=1"},
       0,
       kUtf8Page1,
       Gets({"/p/1001?see_lz=1&pn=1"})},
      {"?PN=5 is set like ?pn=5",
       {"--pages", "2", "http://{server}/p/1001?PN=5#floor"},
       0,
       std::string(kUtf8Page1) + kUtf8Page2,
       Gets({"/p/1001?pn=1", "/p/1001?pn=2"})},
      {"--pages 0 reads nothing", {"--pages", "0", "http://{server}/p/1001"}, 0, "", {}},
      {"--pages -2 reads nothing", {"--pages", "-2", "http://{server}/p/1001"}, 0, "", {}},
      {"no link in the text gets the address message", {"see {server}/p/1001"}, 2, "", {}},
      {"no scheme gets the address message", {"{server}/p/1001"}, 2, "", {}},
      {"no address", {"--pages", "2"}, 2, "", {}},
      {"an unknown option", {"--all", "http://{server}/p/1001"}, 2, "", {}},
      {"--pages without a number", {"--pages", "x3", "http://{server}/p/1001"}, 2, "", {}},
      {"--pages with nothing after it", {"http://{server}/p/1001", "--pages"}, 2, "", {}},
      {"--raw is no format", {"--raw", "--format", "tsv", "http://{server}/p/1001"}, 2, "", {}},
      {"an unknown format", {"--format=csv", "http://{server}/p/1001"}, 2, "", {}},
      {"a negative delay", {"--delay", "-1", "http://{server}/p/1001"}, 2, "", {}},
      {"a delay that is no number", {"--delay=1.2.3", "http://{server}/p/1001"}, 2, "", {}},
      {"a delay past an hour", {"--delay", "3601", "http://{server}/p/1001"}, 2, "", {}},
      {"more than 10 retries", {"--retry", "11", "http://{server}/p/1001"}, 2, "", {}},
      {"a cookie file that is not there",
       {"--cookies", "/nonexistent/cookies.txt", "http://{server}/p/1001"},
       2,
       "",
       {}},
      {"a folder is no cookie file", {"--cookies", "/", "http://{server}/p/1001"}, 2, "", {}},
      {"a folder is no address list", {"--from", "/", "http://{server}/p/1001"}, 2, "", {}},
      {"an address list that is not there",
       {"--from", "/nonexistent/threads.txt", "http://{server}/p/1001"},
       2,
       "",
       {}},
  };
  // The exact request lists only hold if TakeRequests clears the log, so each case sees its own
  // requests only.
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Harvest(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(server_.TakeRequests(), c.requests);
  }
}

// Each progress line reads "page K of N: C name(s) (source): address". A failed page reads "failed
// (reason)" instead of the count.
TEST_F(HarvestCliTest, ProgressGoesToStandardErrorOneLinePerPageUnlessQuiet) {
  const std::string thread = server_.Url("/p/3003");
  ProgramRun run = Harvest({"--pages", "3", thread});
  EXPECT_EQ(run.exitCode, 1);
  const std::string page2 = "page 2 of 3: failed (";
  const std::size_t failed = run.err.find(page2);
  ASSERT_NE(failed, std::string::npos) << run.err;
  // The failure line names the reason and the page address, and nothing
  // comes before or after the three lines.
  const std::size_t failedEnd = run.err.find('\n', failed);
  ASSERT_NE(failedEnd, std::string::npos);
  const std::string failedLine = run.err.substr(failed, failedEnd - failed);
  EXPECT_TRUE(failedLine.ends_with("): " + thread + "?pn=2")) << failedLine;
  // The 8 covers the fixed "): " and "?pn=2". Anything longer proves that a reason stands inside
  // the parentheses.
  EXPECT_GT(failedLine.size(), page2.size() + thread.size() + 8) << "no reason given";
  // The failure line is the only one between pages 1 and 3. A page with one name says "1 name",
  // without the plural.
  EXPECT_EQ(run.err.substr(0, failed), "page 1 of 3: 1 name (page): " + thread + "?pn=1\n");
  EXPECT_EQ(run.err.substr(failedEnd + 1), "page 3 of 3: 1 name (page): " + thread + "?pn=3\n");

  // A page cut short says why it failed; its names are still counted out.
  run = Harvest({"--pages", "2", server_.Url("/p/4004")});
  // The cut page is reported with its numbered message.
  EXPECT_EQ(run.err, "page 1 of 2: 1 name (page): " + server_.Url("/p/4004") +
                         "?pn=1\n"
                         "page 2 of 2: failed (713 \u8bfb\u53d6\u6570\u636e\u5931\u8d25!): " +
                         server_.Url("/p/4004") + "?pn=2\n");

  run = Harvest({"--pages", "2", server_.Url("/p/1001")});
  // Four and three names take the plural "names".
  EXPECT_EQ(run.err, "page 1 of 2: 4 names (page): " + server_.Url("/p/1001") +
                         "?pn=1\n"
                         "page 2 of 2: 3 names (page): " +
                         server_.Url("/p/1001") + "?pn=2\n");

  // --quiet (or -q) silences the progress, not the names or the status.
  for (const char* quiet : {"--quiet", "-q"}) {
    SCOPED_TRACE(quiet);
    run = Harvest({quiet, "--pages", "3", thread});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "alpha\ngamma\n");
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(HarvestCliTest, MessagesAndHelp) {
  // The address message appears even with --quiet. It carries the "tieba-harvest: " prefix and
  // ends the run with status 2.
  ProgramRun run = Harvest({"--quiet", "{server}/p/1001"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err, std::string("tieba-harvest: ") + kAddressMessageUtf8 + "\n");

  // Bad usage shows the usage on standard error, nothing on standard output.
  run = Harvest({});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("usage: tieba-harvest ")) << run.err;

  // Help goes to standard output with status 0. The address after the flag is not fetched, as the
  // empty request list at the end shows.
  for (const char* help : {"--help", "-h"}) {
    SCOPED_TRACE(help);
    run = Harvest({help, "https://{server}/p/1001"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(
        run.out.starts_with("usage: tieba-harvest [--pages N] [--at] [--raw] [--quiet] "
                            "[options] ADDRESS...\n"))
        << run.out;
    // The help text must mention every option and each of these phrases.
    for (const char* word : {"--pages N",
                             "--at",
                             "--raw",
                             "--quiet",
                             "--help",
                             "--from FILE",
                             "--format F",
                             "--cookies FILE",
                             "keep it private",
                             "--delay SECONDS",
                             "--retry N",
                             "--output FILE",
                             "Ctrl-C",
                             "time-out",
                             "130",
                             "Exit status",
                             "--source S",
                             "--names N",
                             "--replies",
                             "TIEBA_CLIENT_API",
                             "the forum's own user names",
                             "text cut at a zero byte",
                             "redirect loop",
                             "or the --delay when that is longer"}) {
      EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
  }
  EXPECT_EQ(server_.TakeRequests(), std::vector<std::string>{});
}

TEST_F(HarvestCliTest, NamesThatCannotBeWrittenAreNoSuccess) {
  // Every write to /dev/full fails, so no name can reach standard output.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const ProgramRun run =
      Harvest({"--quiet", "--pages", "3", "http://{server}/p/1001"}, "/dev/full");
  // Status 3 is for output that could not be written, and it takes the place of status 0.
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("could not be written"), std::string::npos) << run.err;
}

TEST_F(HarvestCliTest, AFileSizeLimitOnStandardOutputIsAFailureNotADeath) {
  // The process id keeps this file apart from other runs, and the next line creates it empty.
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("tieba-harvest-limit-" + std::to_string(getpid()));
  std::ofstream{out};
  // The limit holds for the program only: it is set just around its start.
  rlimit saved{};
  // The child started by RunProgram inherits this limit. It is lowered just before the start and
  // restored right after.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  // With a 16-byte limit, a write past it would by default end the program with SIGXFSZ. The test
  // expects a failure status instead.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const ProgramRun run =
      Harvest({"--quiet", "--pages", "3", "http://{server}/p/1001"}, out.string());
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("could not be written"), std::string::npos) << run.err;
  // The 16 bytes that fit were written, and nothing beyond them.
  EXPECT_EQ(std::filesystem::file_size(out), 16u);
  std::filesystem::remove(out);
}

// A thread page whose posters carry the names given.
std::string PageWithNames(std::initializer_list<std::string> names) {
  // Names go into the username attribute as given, with no escaping.
  std::string body = "<html><head><meta charset=\"utf-8\"></head><body>\n";
  for (const std::string& name : names) body += "<img username=\"" + name + "\" class=\"\">\n";
  return body + "</body></html>\n";
}

TEST(HarvestCliEscapeTest, NamesAndStatusLinesFromTheServerCannotDriveTheTerminal) {
  const std::string hostile = "\x1b]0;pwned\x07";  // sets the terminal's title
  // Page 1 carries names with control characters. Page 2 fails with a status line that carries a
  // terminal escape.
  test::TestServer server(test::Route({
      {"/t?pn=1", test::Response("200 OK", {"Content-Type: text/html; charset=utf-8"},
                                 PageWithNames({"two\r\nlines", hostile + "x", "back\\slash",
                                                "tab\there", "\x1b[2Jdel\x7f", "\u5f20\u4e09"}))},
      {"/t?pn=2", test::Response("404 " + hostile, {}, "")},
  }));
  const std::string address = server.Url("/t");

  // Every name on one line of its own, with nothing raw left in it.
  ProgramRun run = RunProgram(TIEBA_HARVEST_CLI, {"--pages", "2", address});
  // Page 2 fails, so the status is 1.
  EXPECT_EQ(run.exitCode, 1);
  // Each name is escaped onto a line of its own. The UTF-8 name is left untouched.
  EXPECT_EQ(run.out,
            "two\\r\\nlines\n"
            "\\x1b]0;pwned\\x07x\n"
            "back\\\\slash\n"
            "tab\\there\n"
            "\\x1b[2Jdel\\x7f\n"
            "\u5f20\u4e09\n");
  // The failed page's status line is escaped the same way.
  EXPECT_NE(run.err.find("page 2 of 2: failed (404 \\x1b]0;pwned\\x07): " + address + "?pn=2\n"),
            std::string::npos)
      << run.err;
  // Neither stream holds ESC, BEL, CR or DEL. Newlines are allowed only as line ends.
  for (const std::string& output : {run.out, run.err}) {
    EXPECT_EQ(output.find_first_of(std::string("\x1b\x07\r\x7f", 4)), std::string::npos);
  }

  // --raw gives the names' bytes as they are; standard error stays escaped.
  run = RunProgram(TIEBA_HARVEST_CLI, {"--raw", "--pages", "2", address});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "two\r\nlines \r\n" + hostile +
                         "x \r\nback\\slash \r\ntab\there \r\n\x1b[2Jdel\x7f \r\n"
                         "\xD5\xC5\xC8\xFD \r\n");
  EXPECT_NE(run.err.find("failed (404 \\x1b]0;pwned\\x07)"), std::string::npos) << run.err;
  // Standard error is escaped even with --raw.
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
}

TEST(HarvestCliZeroByteTest, APageCutAtAZeroByteSaysSoAndIsNoSuccess) {
  using namespace std::string_literals;
  test::TestServer server(test::Route({
      {"/t?pn=1", test::Response("200 OK", {}, PageWithNames({"a"}))},
      {"/t?pn=2",
       test::Response("200 OK", {}, "<img username=\"b\" class>\0<img username=\"c\" class>"s)},
  }));
  const std::string address = server.Url("/t");
  // Page 2 gives the name before the zero byte but not the one after it. The cut counts as a
  // failure, so the status is 1.
  const ProgramRun run = RunProgram(TIEBA_HARVEST_CLI, {"--pages", "2", address});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "a\nb\n");
  EXPECT_EQ(run.err, "page 1 of 2: 1 name (page): " + address +
                         "?pn=1\n"
                         "page 2 of 2: 1 name (page), text cut at a zero byte (the rest of the "
                         "page unread): " +
                         address + "?pn=2\n");
}

// What the progress line says of requests that went wrong in ways the
// numbered message (712, server not responding) would hide.
TEST(HarvestCliFailureTest, AFailedPageSaysWhatHappenedToItsRequest) {
  const std::filesystem::path cookies = std::filesystem::temp_directory_path() /
                                        ("tieba-harvest-big-cookie-" + std::to_string(getpid()));
  std::ofstream(cookies, std::ios::binary)
      << "127.0.0.1\tFALSE\t/\tFALSE\t0\tbig\t" << std::string(std::size_t{1} << 20, 'x') << "\n";
  // requests counts what the server read. The loop case shows 11: the first request and 10
  // redirects. The bad Location is never followed, and the oversized request never arrives.
  const struct {
    const char* what;
    std::string response;  // of every request
    std::vector<std::string> options;
    std::string words;
    std::size_t requests;  // the server reads
  } cases[] = {
      {"a redirect loop",
       test::Response("302 Found", {"Location: /t?pn=1"}, ""),
       {},
       "redirect loop: too many redirects",
       11},
      {"a Location with a control character",
       test::Response("302 Found", {"Location: /t\x01?pn=2"}, ""),
       {},
       "redirect to a bad address: its Location names no http or https address",
       1},
      {"a cookie line of a MiB",
       test::Response("200 OK", {}, PageWithNames({"a"})),
       {"--cookies", cookies.string()},
       "request not sent: refused before a byte went out, most likely too large",
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The server gives the same response to every request.
    test::TestServer server(test::Reply(c.response));
    std::vector<std::string> args = c.options;
    args.push_back(server.Url("/t"));
    const ProgramRun run = RunProgram(TIEBA_HARVEST_CLI, args);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    // Nothing reaches standard output, and standard error holds only the single failure line with
    // its reason.
    EXPECT_EQ(run.err, "page 1 of 1: failed (" + c.words + "): " + server.Url("/t") + "?pn=1\n");
    EXPECT_EQ(server.Requests().size(), c.requests);
  }
  std::filesystem::remove(cookies);
}

}  // namespace
}  // namespace tieba
