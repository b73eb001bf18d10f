// tieba-harvest --forum against the sample server, which plays the forum's
// thread list call as well as its threads: 示例 (130 threads, 30003 pinned
// and listed twice, an advertisement on page 1), 热闹 (the feed form), 慢慢
// (429 and the list by turns) and any other name, which it does not know.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/sample_server.h"

namespace tieba {
namespace {

using testing::ProgramRun;
using testing::RunProgram;
using testing::SampleServer;

const std::string kSample = "\u793a\u4f8b";  // 示例
const std::string kBusy = "\u70ed\u95f9";    // 热闹
const std::string kSlow = "\u6162\u6162";    // 慢慢

// The log line of a thread list call as the sample server reads it.
std::string List(const std::string& kw, int rn, int pn) {
  return "POST /c/f/frs/page?cmd=301001 kw=" + kw + " rn=" + std::to_string(rn) +
         " pn=" + std::to_string(pn) + " sort_type=1";
}
std::string Posts(std::int64_t kz) {
  return "POST /c/f/pb/page?cmd=302001 kz=" + std::to_string(kz) + " pn=1";
}

// 示例's newest n threads as its list gives them: the pinned 30003 first,
// then 30130 downwards, 30003 not again.
std::vector<std::int64_t> SampleNewest(int n) {
  std::vector<std::int64_t> ids{30003};
  for (std::int64_t id = 30130; id >= 30001 && static_cast<int>(ids.size()) < n; --id) {
    if (id != 30003) ids.push_back(id);
  }
  ids.resize(std::min<std::size_t>(ids.size(), static_cast<std::size_t>(n)));
  return ids;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class HarvestForumTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Ok());
    setenv("TIEBA_CLIENT_API", ("http://" + server_.HostPort()).c_str(), 1);
  }
  void TearDown() override { unsetenv("TIEBA_CLIENT_API"); }

  // Runs tieba-harvest; "{server}" in an argument stands for 127.0.0.1:PORT.
  ProgramRun Harvest(std::vector<std::string> args) {
    for (std::string& a : args) {
      const std::size_t at = a.find("{server}");
      if (at != std::string::npos) a.replace(at, 8, server_.HostPort());
    }
    ProgramRun run = RunProgram(TIEBA_HARVEST_CLI, args, 120000);
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    return run;
  }

  // The same options with the addresses of threads ids, as a user who
  // pasted them would run it.
  ProgramRun HarvestThreads(std::vector<std::string> options,
                            const std::vector<std::int64_t>& ids) {
    for (std::int64_t id : ids) options.push_back(server_.Url("/p/" + std::to_string(id)));
    return Harvest(options);
  }

  SampleServer server_;
};

TEST_F(HarvestForumTest, TheNewestThreadsWithAsFewListCallsAsThePageSizeAllows) {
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
    const ProgramRun run = Harvest({"--source", "client", "--quiet", "--threads",
                                    std::to_string(c.threads), "--forum", kSample});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The list calls, then each thread once, newest first after the pinned
    // one; the advertisement (39999) is never asked for.
    std::vector<std::string> expected = c.lists;
    for (std::int64_t id : SampleNewest(c.listed)) expected.push_back(Posts(id));
    EXPECT_EQ(server_.TakeRequests(), expected);
  }
}

// What a user who asks for a forum's newest threads wants: every poster once,
// exactly as a run over the same threads' addresses lists them, with
// progress per forum and per page of each thread.
TEST_F(HarvestForumTest, EveryPosterOfTheNewestThreadsOnce) {
  const std::vector<std::string> options = {"--pages", "all", "--unique"};
  std::vector<std::string> args = options;
  args.insert(args.end(), {"--forum", kSample, "--threads", "50"});
  const ProgramRun forum = Harvest(args);
  EXPECT_EQ(forum.exitCode, 0) << forum.err;
  const std::vector<std::string> forumRequests = server_.TakeRequests();
  const ProgramRun threads = HarvestThreads(options, SampleNewest(50));
  EXPECT_EQ(threads.exitCode, 0) << threads.err;
  EXPECT_EQ(forum.out, threads.out);
  // The same requests but the one list call.
  std::vector<std::string> expected = server_.TakeRequests();
  expected.insert(expected.begin(), List(kSample, 50, 0));
  EXPECT_EQ(forumRequests, expected);

  // Twelve posters in all, each once; threads of both page forms among them.
  std::set<std::string> names;
  std::istringstream lines(forum.out);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(names.insert(line).second);
  EXPECT_EQ(names.size(), 12u) << forum.out;
  EXPECT_TRUE(Contains(forum.err,
                       "forum " + kSample + ": 130 threads; 50 listed, newest first (1 pinned)\n"))
      << forum.err;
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
  EXPECT_TRUE(tsv.out.ends_with("\td\tclient\t16\t\t\n")) << tsv.out;  // /p/2026's, no forum
}

TEST_F(HarvestForumTest, AForumByItsNameWithOrWithoutItsWordOrByItsAddress) {
  for (const std::string& given : std::vector<std::string>{
           kSample, kSample + "\u5427", "http://{server}/f?kw=%E7%A4%BA%E4%BE%8B&ie=utf-8",
           "http://{server}/f?kw=%E7%A4%BA%E4%BE%8B%E5%90%A7&ie=UTF-8&fr=search",
           "http://{server}/f?kw=%CA%BE%C0%FD&ie=gbk", "http://{server}/f?kw=%CA%BE%C0%FD"}) {
    SCOPED_TRACE(given);
    const ProgramRun run = Harvest({"--source", "client", "--threads", "1", "--forum", given});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "fan04\n\u98ce\u4e2d\u8d70\nfan06\nfan01\n");  // 风中走
    EXPECT_EQ(server_.TakeRequests(),
              (std::vector<std::string>{List(kSample, 1, 0), Posts(30003)}));
  }
  // What names no forum is refused before any request.
  for (const std::string& given : std::vector<std::string>{
           "\u5427", "http://{server}/p/2026", "http://{server}/f?kw=%CA%BE%C0%FD&ie=utf-8"}) {
    SCOPED_TRACE(given);
    const ProgramRun run = Harvest({"--forum", given, "http://{server}/p/1001"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_TRUE(Contains(run.err, "tieba-harvest: --forum needs a forum's name")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(server_.TakeRequests().empty());
  }
}

TEST_F(HarvestForumTest, TheFeedFormAndListsThatFail) {
  // The feed form: the feed entries' threads, newest first, in order.
  ProgramRun run = Harvest({"--source", "client", "--quiet", "--forum", kBusy});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::vector<std::string> expected = {List(kBusy, 30, 0)};
  for (std::int64_t id = 30136; id >= 30131; --id) expected.push_back(Posts(id));
  EXPECT_EQ(server_.TakeRequests(), expected);

  // An unknown forum fails, beside a good thread whose names still come.
  run = Harvest({"--forum", "\u6ca1\u6709", "http://{server}/p/1001"});  // 没有
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "abc\nTom\n\u6797\u6d77\u96ea\u539f\nd\n");
  EXPECT_TRUE(Contains(run.err,
                       "forum \u6ca1\u6709, list page 1: failed (client interface: "
                       "errorno 3 \u8d34\u5427\u4e0d\u5b58\u5728): " +
                           server_.Url("/c/f/frs/page?cmd=301001") + "\n"))
      << run.err;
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
            (std::vector<std::string>{List(kSlow, 30, 0), List(kSlow, 30, 0), Posts(30138),
                                      Posts(30137)}));
  run = Harvest({"--source", "client", "--forum", kSlow});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(run.err, "tieba-harvest: the forum asked to slow down for 1 page"))
      << run.err;
  EXPECT_EQ(server_.TakeRequests(), (std::vector<std::string>{List(kSlow, 30, 0)}));
}

}  // namespace
}  // namespace tieba
