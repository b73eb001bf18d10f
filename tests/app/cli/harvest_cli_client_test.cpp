// tieba-harvest against the sample server playing the forum in its 2026 form:
// thread pages without poster tags, and the client interface
// (TIEBA_CLIENT_API pointing at the same server) that names the posters, and
// lists a forum's threads.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/sample_server.h"

namespace tieba {
namespace {

using testing::Contains;
using testing::ProgramRun;
using testing::RunProgram;
using testing::SampleServer;

// The user names of /p/2026 page by page, and page 1 with the replies under
// its floors and as the names the forum shows.
constexpr const char* kPage1 = "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n";  // 林海雪原
// Page 2 repeats abc from page 1. The default output keeps that repeat, and only --unique drops
// it: the unique run over /p/2026 lists abc once, then 小明 and Jerry.
constexpr const char* kPage2 = "\u5c0f\u660e\nabc\nJerry\n";               // 小明
// Page 3 holds only names already listed on pages 1 and 2, so a --unique run over the whole thread
// adds nothing after page 2.
constexpr const char* kPage3 = "abc\n\u5c0f\u660e\n";
// Jerry and 小明 follow abc as its floor's reply authors, over the two reply pages of floor 9001.
// The other names are page 1's posters in their order.
constexpr const char* kPage1Replies =
    "abc\nJerry\n\u5c0f\u660e\nTom\n\u6797\u6d77\u96ea\u539f\nd\n";
// 阿布 汤姆 林海 无名氏 大汤姆 d
constexpr const char* kPage1Shown =
    "\u963f\u5e03\n\u6c64\u59c6\n\u6797\u6d77\n\u65e0\u540d\u6c0f\n\u5927\u6c64\u59c6\nd\n";

// The sample server's log line for one post page from the client interface: thread kz and page pn,
// with pn counting from 1. The see_lz case appends " lz=1" to it.
std::string Posts(std::int64_t kz, int pn) {
  return "POST /c/f/pb/page?cmd=302001 kz=" + std::to_string(kz) + " pn=" + std::to_string(pn);
}
// The log line for one page of a floor's replies. pid is the floor's post, and the --replies case
// logs one line per reply page, for example pn 1 and 2 for floor 9001.
std::string Floor(int kz, int pid, int pn) {
  return "POST /c/f/pb/floor?cmd=302002 kz=" + std::to_string(kz) + " pid=" + std::to_string(pid) +
         " pn=" + std::to_string(pn);
}
// A plain page fetch logs as GET with its path and query, including the ?pn= that the program adds
// to each thread page it reads.
std::string Get(const std::string& target) {
  return "GET " + target;
}

// Each test gets its own sample server and points TIEBA_CLIENT_API at it, so the client interface
// and the thread pages are served by one server. Requests are checked by taking the server's log
// with TakeRequests. The table tests take it after every case, so each case sees only its own
// requests.
class HarvestClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A server that failed to start would make every later expectation meaningless, so ASSERT ends
    // the test here before any run.
    ASSERT_TRUE(server_.Ok());
    setenv("TIEBA_CLIENT_API", ("http://" + server_.HostPort()).c_str(), 1);
  }
  // Removed after each test, so a test that changed or unset the setting leaves nothing behind for
  // the next one.
  void TearDown() override { unsetenv("TIEBA_CLIENT_API"); }

  // Runs tieba-harvest; "{server}" in an argument stands for 127.0.0.1:PORT.
  ProgramRun Harvest(const std::vector<std::string>& args) {
    // Filled puts the server's host and port in place of every {server} before the program starts.
    // 60000 is the run's time limit, past which timedOut is set.
    ProgramRun run = RunProgram(TIEBA_HARVEST_CLI, server_.Filled(args), 60000);
    // The run is returned even when these fail, so the caller's own checks still report what came
    // back.
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    return run;
  }

  // The same options with the addresses of threads ids, as a user who
  // pasted them would run it.
  ProgramRun HarvestThreads(std::vector<std::string> options,
                            const std::vector<std::int64_t>& ids) {
    // The addresses are appended after the options in the order of ids, so the output follows that
    // order just as a forum run's listing would.
    for (std::int64_t id : ids) options.push_back(server_.Url("/p/" + std::to_string(id)));
    return Harvest(options);
  }

  // Constructed with the fixture; SetUp checks Ok before any run uses it.
  SampleServer server_;
};

// One table row: what labels the case in failure traces, args may hold {server}, and the other
// fields are the expected results.
struct Case {
  const char* what;
  std::vector<std::string> args;
  // The tables use 0 for success, 1 when a page or forum failed or was refused, and 2 for bad
  // usage, even when other addresses in the same run still ran.
  int exitCode;
  // Expected standard output, byte for byte; the --raw rows hold code page 936 bytes with " \r\n"
  // after each name.
  std::string out;
  // Every request the server logged during the run, in order. An empty list means the program
  // asked nothing.
  std::vector<std::string> requests;
};

// Each row checks exit status, output and the exact request log, so a source that asks one request
// too many, too few or in another order fails its row.
TEST_F(HarvestClientTest, EachSourceAsksWhatItSaysAndListsNamesByThePageRules) {
  // In auto mode, page 1 is always fetched first. A page without poster tags, or the verification
  // page, turns that page and the rest over to the interface, while tagged pages stay on the page
  // source. A pn in a pasted address is ignored: the client row with ?pn=5 still asks pn 1 and 2.
  const Case cases[] = {
      {"auto: the shell page sends its page and the rest to the client interface",
       {"--pages", "3", "http://{server}/p/2026"},
       0,
       std::string(kPage1) + kPage2 + kPage3,
       {Get("/p/2026?pn=1"), Posts(2026, 1), Posts(2026, 2), Posts(2026, 3)}},
      {"auto: a page with poster tags never asks the client interface",
       {"--pages", "2", "http://{server}/p/1001"},
       0,
       std::string(kPage1) + kPage2,
       {Get("/p/1001?pn=1"), Get("/p/1001?pn=2")}},
      {"auto: the verification page sends the thread to the client interface",
       {"--pages", "2", "http://{server}/p/5005"},
       0,
       "phi\nchi\n",
       {Get("/p/5005?pn=1"), Posts(5005, 1), Posts(5005, 2)}},
      {"page: the shell page lists nothing, and that is no success",
       {"--source", "page", "--pages", "2", "http://{server}/p/2026"},
       1,
       "",
       {Get("/p/2026?pn=1"), Get("/p/2026?pn=2")}},
      {"client: only the interface is asked",
       {"--source=client", "--pages", "2", "http://{server}/p/2026?pn=5"},
       0,
       std::string(kPage1) + kPage2,
       {Posts(2026, 1), Posts(2026, 2)}},
      {"no page past the thread's end is asked for, and that is no failure",
       {"--source", "client", "--pages", "10", "http://{server}/p/2026"},
       0,
       std::string(kPage1) + kPage2 + kPage3,
       {Posts(2026, 1), Posts(2026, 2), Posts(2026, 3)}},
      {"--pages all: every page the interface counts",
       {"--pages", "all", "http://{server}/p/2026"},
       0,
       std::string(kPage1) + kPage2 + kPage3,
       {Get("/p/2026?pn=1"), Posts(2026, 1), Posts(2026, 2), Posts(2026, 3)}},
      {"--pages all on pages with poster tags: the interface is asked once for the count",
       {"--pages=all", "http://{server}/p/1001"},
       0,
       std::string(kPage1) + kPage2 + kPage3,
       {Get("/p/1001?pn=1"), Posts(1001, 1), Get("/p/1001?pn=2"), Get("/p/1001?pn=3")}},
      {"--pages all when the interface cannot count the pages: page 1, and status 1",
       {"--pages", "all", "--raw", "http://{server}/p/2002"},
       1,
       "\xD5\xC5\xC8\xFD \r\n\xC0\xEE\xCB\xC4 \r\n",  // 张三, 李四 in code page 936
       {Get("/p/2002?pn=1"), Posts(2002, 1)}},
      {"a share link of a thread in the old form: its pages by the forum's rule",
       {"--pages", "all", "--raw",
        "\u3010\u5206\u4eab\u3011http://{server}/p/10989983023?share=9105&fr=sharewise&see_lz=0"
        "&client_version=22.1.1.0&unique=9F3A1C0B7E2D4F6A&pn=4 \u70b9\u5f00\u770b\u770b"},
       0,
       "kai \r\n\xBB\xA8? \r\nming \r\n\xD5\xC5\xCE\xB0 \r\nlena \r\nkai \r\notto \r\n"
       "kai \r\nyuki \r\n",  // 花🌸 is 花? in code page 936; 张伟
       {Get("/p/10989983023?pn=1"), Posts(10989983023, 1), Get("/p/10989983023?pn=2"),
        Get("/p/10989983023?pn=3")}},
      {"see_lz=1: the starter's posts on the page, and lz 1 from the interface",
       {"--pages", "2", "http://{server}/p/10989983023?see_lz=1"},
       0,
       "kai\nkai\n",
       {Get("/p/10989983023?see_lz=1&pn=1"), Get("/p/10989983023?see_lz=1&pn=2")}},
      {"see_lz=1 through the interface",
       {"--source", "client", "--pages", "3", "http://{server}/p/10989983023?see_lz=1"},
       0,
       "kai\n",
       {Posts(10989983023, 1) + " lz=1"}},
      {"--replies: each floor's reply authors follow it, over the floor's pages",
       {"--source", "client", "--replies", "http://{server}/p/2026"},
       0,
       kPage1Replies,
       {Posts(2026, 1), Floor(2026, 9001, 1), Floor(2026, 9001, 2), Floor(2026, 9007, 1)}},
      {"--names shown",
       {"--source", "client", "--names", "shown", "--at", "http://{server}/p/2026"},
       0,
       "@\u963f\u5e03\n@\u6c64\u59c6\n@\u6797\u6d77\n@\u65e0\u540d\u6c0f\n@\u5927\u6c64\u59c6\n@"
       "d\n",
       {Posts(2026, 1)}},
      {"answers in gzip",
       {"--pages", "2", "--raw", "http://{server}/p/2620"},
       0,
       "psi \r\nomega \r\n\xD1\xB9\xCB\xF5 \r\n",  // 压缩 in code page 936
       {Get("/p/2620?pn=1"), Posts(2620, 1), Posts(2620, 2)}},
      {"the thread deleted: errorno 4 fails the page",
       {"http://{server}/p/2604"},
       1,
       "",
       {Get("/p/2604?pn=1"), Posts(2604, 1)}},
      {"an HTML page for an answer is a refusal, asked again with --retry",
       {"--retry", "1", "--delay", "0.01", "http://{server}/p/2640"},
       1,
       "",
       {Get("/p/2640?pn=1"), Posts(2640, 1), Posts(2640, 1)}},
      {"tsv says where each page's names came from",
       {"--format", "tsv", "http://{server}/p/1001", "http://{server}/p/5005"},
       0,
       "thread\tpage\tname\tsource\tuid\tportrait\tforum\n"
       "http://{server}/p/1001\t1\tabc\tpage\t\t\t\n"
       "http://{server}/p/1001\t1\tTom\tpage\t\t\t\n"
       "http://{server}/p/1001\t1\t\u6797\u6d77\u96ea\u539f\tpage\t\t\t\n"
       "http://{server}/p/1001\t1\td\tpage\t\t\t\n"
       "http://{server}/p/5005\t1\tphi\tclient\t31\t\t\n",
       {Get("/p/1001?pn=1"), Get("/p/5005?pn=1"), Posts(5005, 1)}},
  };
  for (const Case& c : cases) {
    // All rows share one test, so the trace names the row behind each failure.
    SCOPED_TRACE(c.what);
    const ProgramRun run = Harvest(c.args);
    // Standard error is printed on a mismatch because it carries the program's progress and
    // failure lines.
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    std::string out = c.out;
    // Only the tsv row has {server} in its output. Each pass replaces one occurrence (8 is the
    // placeholder's length) and searches again from the start, which ends because a host and port
    // hold no braces.
    for (std::size_t at; (at = out.find("{server}")) != std::string::npos;) {
      out.replace(at, 8, server_.HostPort());
    }
    EXPECT_EQ(run.out, out);
    // Taking the log here also empties it for the next row.
    EXPECT_EQ(server_.TakeRequests(), c.requests);
  }
}

// Progress goes to standard error as one line per page: its number, the page total, the name count
// and the source.
TEST_F(HarvestClientTest, ProgressAndFailuresSayWhereTheNamesCameFrom) {
  ProgramRun run = Harvest({"--pages", "2", "http://{server}/p/2026"});
  const std::string thread = "http://" + server_.HostPort() + "/p/2026";
  // Page 1's missing tags are told once, together with the switch to the interface. Then each page
  // gives its count: 4 names on page 1 and 3 on page 2, the line counts of kPage1 and kPage2.
  EXPECT_EQ(run.err, "page 1 of 2: no poster tags on the page: " + thread +
                         "?pn=1 (asking the client interface)\n"
                         "page 1 of 2: 4 names (client): " +
                         thread +
                         "?pn=1\n"
                         "page 2 of 2: 3 names (client): " +
                         thread + "?pn=2\n");

  // jsonl writes one object per name. The first is abc from page 1, with uid 11 from the
  // interface; portrait and forum stay present as empty strings.
  run = Harvest({"--format", "jsonl", "http://{server}/p/2026"});
  EXPECT_TRUE(run.out.starts_with("{\"thread\":\"" + thread +
                                  "\",\"page\":1,\"name\":\"abc\",\"source\":\"client\",\"uid\":11,"
                                  "\"portrait\":\"\",\"forum\":\"\"}\n"))
      << run.out;

  // The deleted thread's failure quotes the interface's errorno and its message, followed by the
  // page address.
  run = Harvest({"http://{server}/p/2604"});
  EXPECT_TRUE(Contains(run.err,
                       "page 1 of 1: failed (client interface: errorno 4 "
                       "\u8d34\u5b50\u5df2\u88ab\u5220\u9664): " +
                           server_.Url("/p/2604?pn=1")))
      << run.err;

  // The rate limit's page: a refusal, counted and told like the verification
  // page, with the advice to wait or slow down.
  run = Harvest({"--source", "client", "http://{server}/p/2640"});
  // A refusal counts as a failed page for the exit status, just as errorno 4 does.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(Contains(run.err,
                       "page 1 of 1: refused by the client interface (an HTML page "
                       "instead of its answer): " +
                           server_.Url("/p/2640?pn=1")))
      << run.err;
  // The closing summary counts the refused pages and names --delay as a way to slow down.
  EXPECT_TRUE(Contains(run.err, "tieba-harvest: the forum's client interface refused 1 page"))
      << run.err;
  EXPECT_TRUE(Contains(run.err, "--delay")) << run.err;
}

// Without TIEBA_CLIENT_API the sample server is not taken for the forum, so /p/2026's shell page
// yields nothing and no interface request follows.
TEST_F(HarvestClientTest, WithoutTheSettingOnlyTheForumsOwnHostIsTheForum) {
  unsetenv("TIEBA_CLIENT_API");
  ProgramRun run = Harvest({"http://{server}/p/2026"});
  // Status 1 and no output: with no tags on the page and no interface to ask, the page fails.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(server_.TakeRequests(), std::vector<std::string>{Get("/p/2026?pn=1")});

  // Every page needs the interface's count, which this address cannot have.
  run = Harvest({"--pages", "all", "http://{server}/p/1001", "http://{server}/p/1001"});
  // Status 2 and an empty log: the missing page count is found before any fetch, even though
  // /p/1001 has poster tags.
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.err.starts_with("tieba-harvest: every page needs the thread's page count"))
      << run.err;
  EXPECT_EQ(server_.TakeRequests(), std::vector<std::string>{});
}

// Options that contradict each other or are unknown give status 2 before any request. A bad
// address beside a good one still lets the good one run.
TEST_F(HarvestClientTest, BadUsageAsksNothing) {
  const Case cases[] = {
      {"shown names need the interface",
       {"--source", "page", "--names", "shown", "http://{server}/p/2026"},
       2,
       "",
       {}},
      {"replies need the interface",
       {"--replies", "--source=page", "http://{server}/p/2026"},
       2,
       "",
       {}},
      {"an unknown source", {"--source", "app", "http://{server}/p/2026"}, 2, "", {}},
      {"an unknown kind of name", {"--names", "nick", "http://{server}/p/2026"}, 2, "", {}},
      {"every page needs the interface",
       {"--source", "page", "--pages", "all", "http://{server}/p/2026"},
       2,
       "",
       {}},
      {"a page count that is neither a number nor all",
       {"--pages", "every", "http://{server}/p/2026"},
       2,
       "",
       {}},
      {"an address without a thread number for the interface; the others still run",
       {"--source", "client", "http://{server}/f?kw=x", "http://{server}/p/2620"},
       2,
       "psi\nomega\n",
       {Posts(2620, 1)}},
  };
  // The same row loop as the first table, but with no {server} in any expected output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Harvest(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(server_.TakeRequests(), c.requests);
  }

  setenv("TIEBA_CLIENT_API", ("127.0.0.1:" + server_.HostPort()).c_str(), 1);
  const ProgramRun run = Harvest({"http://{server}/p/2026"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_TRUE(run.err.starts_with("tieba-harvest: TIEBA_CLIENT_API is a base address")) << run.err;
  EXPECT_EQ(server_.TakeRequests(), std::vector<std::string>{});
}

// With --pages 10 on a three-page thread, page 1's count caps the run and says so once. With
// --pages all the count is exactly what was asked, so nothing is said.
TEST_F(HarvestClientTest, StandardErrorSaysHowManyPagesTheThreadHas) {
  // The thread's address without pn, as it appears in the cap message.
  const std::string thread = server_.Url("/p/2026");
  ProgramRun run = Harvest({"--source", "client", "--pages", "10", "http://{server}/p/2026"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The cap line comes right after page 1, and every page line then shows 3 as the total instead
  // of 10.
  EXPECT_EQ(run.err, "page 1 of 3: 4 names (client): " + thread +
                         "?pn=1\n"
                         "the thread has 3 pages, so no page past it is asked for: " +
                         thread +
                         "\n"
                         "page 2 of 3: 3 names (client): " +
                         thread +
                         "?pn=2\n"
                         "page 3 of 3: 2 names (client): " +
                         thread + "?pn=3\n");

  // Every page: the count the first one told stands for the run.
  run = Harvest({"--source", "client", "--pages", "all", "http://{server}/p/2026"});
  // Page 1's total is read from the interface's answer, so even the first line can say "of 3".
  EXPECT_TRUE(run.err.starts_with("page 1 of 3: 4 names (client): ")) << run.err;
  EXPECT_FALSE(Contains(run.err, "the thread has")) << run.err;
}

// Several interface addresses, separated by a comma and a space, are tried in turn. One that
// cannot be reached passes the call to the next, and the address that answered is kept for the
// rest of the run.
TEST_F(HarvestClientTest, AnInterfaceAddressThatCannotBeReachedPassesTheCallToTheNext) {
  // A port nothing listens on any more.
  std::string closed;
  {
    // gone is destroyed when the block ends, and only its URL is kept.
    SampleServer gone;
    ASSERT_TRUE(gone.Ok());
    // Url with an empty path gives the base address that TIEBA_CLIENT_API takes.
    closed = gone.Url("");
  }
  const std::string good = server_.Url("");
  setenv("TIEBA_CLIENT_API", (closed + ", " + good).c_str(), 1);
  ProgramRun run = Harvest(
      {"--source", "client", "--pages", "2", "http://{server}/p/2026", "http://{server}/p/2620"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // kPage1 and kPage2 come from /p/2026's two pages, then psi, omega and 压缩 from /p/2620's two
  // pages.
  EXPECT_EQ(run.out, std::string(kPage1) + kPage2 + "psi\nomega\n\u538b\u7f29\n");
  // Told once; the second thread goes straight to the address that answered.
  EXPECT_TRUE(Contains(run.err, "page 1 of 2: failed (client interface: ")) << run.err;
  EXPECT_TRUE(Contains(run.err, "(asking the client interface at its next address)")) << run.err;
  // The first occurrence of the announcement must be the full line naming good, and no later
  // occurrence may follow it.
  EXPECT_EQ(
      run.err.find("the client interface answers at " + good + "; it is asked there from now on\n"),
      run.err.rfind("the client interface answers at "))
      << run.err;
  // Attempts at the closed address never reach this server, so each page appears here once.
  EXPECT_EQ(server_.TakeRequests(), (std::vector<std::string>{Posts(2026, 1), Posts(2026, 2),
                                                              Posts(2620, 1), Posts(2620, 2)}));

  // One address: nowhere else to go.
  setenv("TIEBA_CLIENT_API", closed.c_str(), 1);
  // With one address only, the unreachable interface leaves page 1 failed.
  run = Harvest({"--source", "client", "http://{server}/p/2026"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(Contains(run.err, "next address")) << run.err;
}

// A 429 and the errornos that ask to slow down count as refusals. --retry N asks up to N more
// times, so there are 1 + N calls when every answer refuses, and 2 when the second answer holds
// the posts.
TEST_F(HarvestClientTest, SlowDownAnswersAreRefusalsAskedAgainUnderRetry) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    // The number of requests the server logged. Every one is the same post page asked again.
    int calls;
    // The refusal's detail as it is quoted inside the slow-down line.
    std::string sign;
  } cases[] = {
      {"429 lasting", {"http://{server}/p/4290"}, 1, "", 1, "HTTP 429, Retry-After 1 s"},
      {"429 lasting, asked again",
       {"--retry", "1", "http://{server}/p/4290"},
       1,
       "",
       2,
       "HTTP 429, Retry-After 1 s"},
      {"429 once, then the posts",
       {"--retry", "1", "http://{server}/p/4291"},
       0,
       "psi\n",
       2,
       "HTTP 429, Retry-After 1 s"},
      {"errorno 4011",
       {"http://{server}/p/4011"},
       1,
       "",
       1,
       "errorno 4011 \u9700\u8981\u8f93\u5165\u9a8c\u8bc1\u7801"},
      {"errorno 4011, asked again",
       {"--retry=1", "--delay", "0.01", "http://{server}/p/4011"},
       1,
       "",
       2,
       "errorno 4011 \u9700\u8981\u8f93\u5165\u9a8c\u8bc1\u7801"},
      {"errorno 220034",
       {"http://{server}/p/220034"},
       1,
       "",
       1,
       "errorno 220034 \u8bbf\u95ee\u8fc7\u4e8e\u9891\u7e41"},
      {"errorno 220034, asked again",
       {"--retry", "2", "--delay", "0.01", "http://{server}/p/220034"},
       1,
       "",
       3,
       "errorno 220034 \u8bbf\u95ee\u8fc7\u4e8e\u9891\u7e41"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every row runs on the interface only, so each logged request is a post page call.
    std::vector<std::string> args = {"--source", "client"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // The run is timed to check that a retry after a 429 honours its Retry-After.
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = Harvest(args);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_EQ(run.out, c.out);
    // Only the count is compared, since the repeated requests are identical.
    EXPECT_EQ(server_.TakeRequests().size(), static_cast<std::size_t>(c.calls));
    EXPECT_TRUE(Contains(run.err, "asked to slow down (client interface: " + c.sign + ")"))
        << run.err;
    // The summary with its advice appears only when the run ends with the page still refused.
    if (c.exitCode == 1) {
      EXPECT_TRUE(Contains(run.err,
                           "tieba-harvest: the forum asked to slow down for 1 page; "
                           "wait a while or slow down (--delay SECONDS)"))
          << run.err;
    }
    // A retry after a 429 waits the second it asked for.
    if (c.calls > 1 && c.sign.starts_with("HTTP 429")) {
      // With Retry-After 1 s, the whole run, retry included, cannot take less than a second.
      EXPECT_GE(seconds, 1.0);
    }
  }
}

TEST_F(HarvestClientTest, AShareTextWithAnHttpsLinkIsHarvestedOverTls) {
  // A second server speaking TLS serves both the pages and the interface, so the fixture's plain
  // server is not used here.
  SampleServer tls({.tls = true});
  ASSERT_TRUE(tls.Ok());
  setenv("TIEBA_CLIENT_API", tls.Url("").c_str(), 1);
  // Makes the program trust the test server's certificate. It is unset right after the run so
  // later tests do not inherit it.
  setenv("SSL_CERT_FILE", tls.CertificateFile().c_str(), 1);
  // 【标题】 before the link, 点开看看 after it.
  const ProgramRun run = Harvest({"--pages", "all",
                                  "\u3010\u6807\u9898\u3011" +
                                      tls.Url("/p/2026?share=9105&fr=sharewise&see_lz=0&pn=4") +
                                      " \u70b9\u5f00\u770b\u770b"});
  // TearDown does not remove this setting, so it is removed here.
  unsetenv("SSL_CERT_FILE");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, std::string(kPage1) + kPage2 + kPage3);
  // All four requests reach tls: page 1 shows no tags, then the interface gives all three pages.
  // The share text's pn=4 and see_lz=0 change nothing.
  EXPECT_EQ(tls.TakeRequests(), (std::vector<std::string>{Get("/p/2026?pn=1"), Posts(2026, 1),
                                                          Posts(2026, 2), Posts(2026, 3)}));
}

// Names as people choose them today: /p/2323 on a UTF-8 page, /p/2324 from
// the client interface (the same users, a portrait each, one showing no name
// of its own and one with no user name).
TEST_F(HarvestClientTest, NamesComeOutAsTheForumWroteThem) {
  // 李四🌸 李四🍀 김민준 𠀀字 Lee 胡進 胡適
  const std::string exact =
      "\u674e\u56db\U0001F338\n\u674e\u56db\U0001F340\n\uae40\ubbfc\uc900\n\U00020000\u5b57\n"
      "Lee\n\u80e1\u9032\n\u80e1\u9069\n";
  // In code page 936: 李四? once, ???, ?字, Lee, 胡進, 胡適.
  const std::string raw =
      "\xC0\xEE\xCB\xC4? \r\n??? \r\n?\xD7\xD6 \r\nLee \r\n\xBA\xFA\xDF\x4D \r\n"
      "\xBA\xFA\xDF\x6D \r\n";
  // exact is the default output from either source. In --raw output, characters missing from code
  // page 936 become ?, so both 李四 names turn into the same line, and the seven names yield six
  // lines.
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {"a UTF-8 page", {"http://{server}/p/2323"}, exact},
      {"the client interface", {"http://{server}/p/2324"}, exact},
      {"a UTF-8 page, --raw", {"--raw", "http://{server}/p/2323"}, raw},
      {"the client interface, --raw", {"--raw", "http://{server}/p/2324"}, raw},
      {"shown names: an account showing none is listed by its user name",
       {"--names", "shown", "http://{server}/p/2324"},
       // 🌸 李四🍀 민준 字 Lee 胡進 胡適 无名
       "\U0001F338\n\u674e\u56db\U0001F340\n\ubbfc\uc900\n\u5b57\nLee\n\u80e1\u9032\n"
       "\u80e1\u9069\n\u65e0\u540d\n"},
      {"--unique: once over the whole run",
       {"--unique", "--pages", "all", "http://{server}/p/2324", "http://{server}/p/2026",
        "http://{server}/p/1001"},
       exact + "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n\u5c0f\u660e\nJerry\n"},
      {"--unique --raw: once in code page 936",
       {"--unique", "--raw", "http://{server}/p/2323", "http://{server}/p/2324"},
       raw},
  };
  // Every row must succeed: neither the new characters nor a missing name fail a page.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProgramRun run = Harvest(c.args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
  }

  // Tables carry the poster's uid and portrait (without its time stamp) where
  // the interface gave them; a JSON reader gets every name back exactly.
  ProgramRun run = Harvest({"--format", "jsonl", "http://{server}/p/2324"});
  std::vector<std::string> lines;
  // Each piece up to a newline becomes one JSON record.
  for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(run.out.substr(at, end - at));
  }
  // Seven posters, seven records. ASSERT stops here before the lines are indexed if any are
  // missing.
  ASSERT_EQ(lines.size(), 7u) << run.out;
  // uid 61 and portrait tb.1.aa61 come from the interface. The emoji stays as raw UTF-8 inside the
  // JSON string.
  EXPECT_EQ(lines[0], "{\"thread\":\"" + server_.Url("/p/2324") +
                          "\",\"page\":1,\"name\":\"\u674e\u56db\U0001F338\",\"source\":"
                          "\"client\",\"uid\":61,\"portrait\":\"tb.1.aa61\",\"forum\":\"\"}");
  // The fourth name keeps its character from outside the Basic Multilingual Plane as UTF-8 bytes,
  // not as an escape.
  EXPECT_TRUE(Contains(lines[3], "\"name\":\"\U00020000\u5b57\"")) << lines[3];
  EXPECT_TRUE(Contains(lines[3], "\"portrait\":\"tb.1.dd64\"")) << lines[3];
  run = Harvest({"--format", "tsv", "http://{server}/p/2323"});
  // From the page source, tsv leaves the uid, portrait and forum columns empty.
  EXPECT_TRUE(Contains(run.out, "\t1\t\U00020000\u5b57\tpage\t\t\t\n")) << run.out;
}

// --forum: the sample server also plays the forum's thread list call: 示例
// (130 threads, 30003 pinned and listed twice, an advertisement on page 1),
// 热闹 (the feed form), 慢慢 (429 and the list by turns) and any other name,
// which it does not know.
const std::string kSample = "\u793a\u4f8b";  // 示例
// The feed form. Its list call shows the default page size of 30.
const std::string kBusy = "\u70ed\u95f9";    // 热闹
// The forum whose list the sample server answers with 429 and the list by turns.
const std::string kSlow = "\u6162\u6162";    // 慢慢

// The log line of a thread list call as the sample server reads it.
std::string List(const std::string& kw, int rn, int pn) {
  // rn is the list page size and pn the list page. The tests show a first call with pn 0 and a
  // second with pn 2.
  return "POST /c/f/frs/page?cmd=301001 kw=" + kw + " rn=" + std::to_string(rn) +
         " pn=" + std::to_string(pn) + " sort_type=1";
}

// 示例's newest n threads as its list gives them: the pinned 30003 first,
// then 30130 downwards, 30003 not again.
std::vector<std::int64_t> SampleNewest(int n) {
  // The list starts with the pinned thread, then counts down from 30130 and skips 30003, so the
  // pinned thread appears once. For example, n=3 gives 30003, 30130, 30129.
  std::vector<std::int64_t> ids{30003};
  for (std::int64_t id = 30130; id >= 30001 && static_cast<int>(ids.size()) < n; --id) {
    if (id != 30003) ids.push_back(id);
  }
  // Trims only when n is below 1, since the loop stops at n ids. n=10000 gives all 130: 30003 and
  // the other 129 from 30001 to 30130.
  ids.resize(std::min<std::size_t>(ids.size(), static_cast<std::size_t>(n)));
  return ids;
}

// A list call asks at most 100 threads. --threads 10 asks rn 10. 120 asks two calls of 100. 10000
// stops after the second call, when no next page remains past 130 threads.
TEST_F(HarvestClientTest, TheNewestThreadsWithAsFewListCallsAsThePageSizeAllows) {
  const struct {
    const char* what;
    int threads;
    std::vector<std::string> lists;
    int listed;
  } cases[] = {
      {"fewer than a list page", 10, {List(kSample, 10, 0)}, 10},
      {"as many as a list page", 100, {List(kSample, 100, 0)}, 100},
      {"more than a list page", 120, {List(kSample, 100, 0), List(kSample, 100, 2)}, 120},
      {"more than the forum has: all it has, till no next page",
       10000,
       {List(kSample, 100, 0), List(kSample, 100, 2)},
       130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // --source client keeps each thread on the interface, so it logs exactly one post page line.
    const ProgramRun run = Harvest({"--source", "client", "--quiet", "--threads",
                                    std::to_string(c.threads), "--forum", kSample});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The list calls, then each thread once, newest first after the pinned
    // one; the advertisement (39999) is never asked for.
    std::vector<std::string> expected = c.lists;
    // Each thread is asked for page 1 only, since --pages is left at its default of one page.
    for (std::int64_t id : SampleNewest(c.listed)) expected.push_back(Posts(id, 1));
    EXPECT_EQ(server_.TakeRequests(), expected);
  }
}

// What a user who asks for a forum's newest threads wants: every poster once,
// exactly as a run over the same threads' addresses lists them, with
// progress per forum and per page of each thread.
TEST_F(HarvestClientTest, EveryPosterOfTheNewestThreadsOnce) {
  const std::vector<std::string> options = {"--pages", "all", "--unique"};
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--forum", kSample, "--threads", "50"});
  // Requests are taken right away, so the run over the pasted addresses starts with an empty log.
  const ProgramRun forum = Harvest(args);
  EXPECT_EQ(forum.exitCode, 0) << forum.err;
  const std::vector<std::string> forumRequests = server_.TakeRequests();
  const ProgramRun threads = HarvestThreads(options, SampleNewest(50));
  EXPECT_EQ(threads.exitCode, 0) << threads.err;
  EXPECT_EQ(forum.out, threads.out);
  // The same requests but the one list call.
  std::vector<std::string> expected = server_.TakeRequests();
  // The forum run asks the same thread requests as pasting those 50 addresses, plus one list call
  // of rn 50 at the front.
  expected.insert(expected.begin(), List(kSample, 50, 0));
  EXPECT_EQ(forumRequests, expected);

  // Twelve posters in all, each once; threads of both page forms among them.
  std::set<std::string> names;
  std::istringstream lines(forum.out);
  // insert's second member is false for a repeated line, so each name must be new.
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(names.insert(line).second);
  EXPECT_EQ(names.size(), 12u) << forum.out;
  EXPECT_TRUE(Contains(forum.err,
                       "forum " + kSample + ": 130 threads; 50 listed, newest first (1 pinned)\n"))
      << forum.err;
  // 30003's page 2 comes from the page source, while 30130 is read through the interface, so both
  // page forms are covered.
  EXPECT_TRUE(Contains(forum.err, "(page): " + server_.Url("/p/30003?pn=2"))) << forum.err;
  EXPECT_TRUE(Contains(forum.err, "(client): " + server_.Url("/p/30130?pn=1"))) << forum.err;

  // Tables say which forum each thread was listed under.
  const ProgramRun tsv = Harvest({"--format", "tsv", "--forum", kSample + "\u5427", "--threads",
                                  "2", "--source", "client", "http://{server}/p/2026"});
  EXPECT_EQ(tsv.exitCode, 0) << tsv.err;
  EXPECT_TRUE(tsv.out.starts_with("thread\tpage\tname\tsource\tuid\tportrait\tforum\n" +
                                  server_.Url("/p/30003") + "\t1\tfan04\tclient\t74\ttb.1.f074\t" +
                                  kSample + "\n"))
      << tsv.out;
  // The pasted thread's rows come after the forum's two threads, and their forum column is empty.
  EXPECT_TRUE(tsv.out.ends_with("\td\tclient\t16\t\t\n")) << tsv.out;  // /p/2026's, no forum
}

// Each way of giving 示例 leads to the same single list call with kw as the bare name: the name with
// or without 吧, or an escaped address with ie utf-8, gbk or none.
TEST_F(HarvestClientTest, AForumByItsNameWithOrWithoutItsWordOrByItsAddress) {
  for (const std::string& given : std::vector<std::string>{
           kSample, kSample + "\u5427", "http://{server}/f?kw=%E7%A4%BA%E4%BE%8B&ie=utf-8",
           "http://{server}/f?kw=%E7%A4%BA%E4%BE%8B%E5%90%A7&ie=UTF-8&fr=search",
           "http://{server}/f?kw=%CA%BE%C0%FD&ie=gbk", "http://{server}/f?kw=%CA%BE%C0%FD"}) {
    SCOPED_TRACE(given);
    const ProgramRun run = Harvest({"--source", "client", "--threads", "1", "--forum", given});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The posters of 30003's first page, the only thread that --threads 1 lists.
    EXPECT_EQ(run.out, "fan04\n\u98ce\u4e2d\u8d70\nfan06\nfan01\n");  // 风中走
    EXPECT_EQ(server_.TakeRequests(),
              (std::vector<std::string>{List(kSample, 1, 0), Posts(30003, 1)}));
  }
  // What names no forum is refused before any request.
  for (const std::string& given : std::vector<std::string>{
           "\u5427", "http://{server}/p/2026", "http://{server}/f?kw=%CA%BE%C0%FD&ie=utf-8"}) {
    SCOPED_TRACE(given);
    // A valid thread address beside the bad forum is not run either, so there is no output at all.
    const ProgramRun run = Harvest({"--forum", given, "http://{server}/p/1001"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "tieba-harvest: --forum needs a forum's name")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(server_.TakeRequests().empty());
  }
}

TEST_F(HarvestClientTest, TheFeedFormAndListsThatFail) {
  // The feed form: the feed entries' threads, newest first, in order.
  ProgramRun run = Harvest({"--source", "client", "--quiet", "--forum", kBusy});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The default list asks for 30 threads. The feed form yields six, 30136 down to 30131, each
  // asked once in that order.
  std::vector<std::string> expected = {List(kBusy, 30, 0)};
  for (std::int64_t id = 30136; id >= 30131; --id) expected.push_back(Posts(id, 1));
  EXPECT_EQ(server_.TakeRequests(), expected);

  // An unknown forum fails, beside a good thread whose names still come.
  run = Harvest({"--forum", "\u6ca1\u6709", "http://{server}/p/1001"});  // 没有
  // The unknown forum fails the run with status 1, while /p/1001's four names are still printed.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n");
  EXPECT_TRUE(Contains(run.err,
                       "forum \u6ca1\u6709, list page 1: failed (client interface: "
                       "errorno 3 \u8d34\u5427\u4e0d\u5b58\u5728): " +
                           server_.Url("/c/f/frs/page?cmd=301001") + "\n"))
      << run.err;
  // Drains the log so the next check starts empty.
  server_.TakeRequests();

  // A request to slow down: --retry asks again after the wait it asked for
  // (the sample server answers 429 and the list by turns); without it, the
  // forum fails.
  run = Harvest({"--source", "client", "--retry", "1", "--forum", kSlow});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "forum " + kSlow +
                                    ", list page 1: asked to slow down (client interface: HTTP "
                                    "429, Retry-After 1 s): "))
      << run.err;
  EXPECT_EQ(server_.TakeRequests(),
            (std::vector<std::string>{List(kSlow, 30, 0), List(kSlow, 30, 0), Posts(30138, 1),
                                      Posts(30137, 1)}));
  // The server's next turn is a 429 again, so without --retry the forum ends after one list call,
  // with no threads and status 1.
  run = Harvest({"--source", "client", "--forum", kSlow});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(run.err, "tieba-harvest: the forum asked to slow down for 1 page"))
      << run.err;
  EXPECT_EQ(server_.TakeRequests(), (std::vector<std::string>{List(kSlow, 30, 0)}));
}

}  // namespace
}  // namespace tieba
