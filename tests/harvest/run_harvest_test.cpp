// RunHarvest against our scriptable server on 127.0.0.1: the pages of a run
// go over one kept connection.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "harvest/forum_client.pb.h"
#include "harvest/harvest.h"
#include "tests/web/test_server.h"
#include "tools/gzip_encode.h"

namespace tieba {
namespace {

using test::Response;
using test::ServerConnection;
using test::TestServer;

// What a run gave: its names as a results box lists them ("name \r\n"
// each), its pages and how it ended.
struct Harvested {
  // The names of every page in order, each followed by " \r\n". For example, pages naming "a" then
  // "b" give "a \r\nb \r\n".
  Text results;
  // One outcome per page callback, in the order RunHarvest reported them.
  std::vector<PageOutcome> pages;
  // Overwritten by RunHarvest's return value.
  RunEnd end = RunEnd::kDone;
};

Harvested Harvest(const std::string& link, int pageCount, const HarvestSettings& settings = {},
                  const RunHooks& hooks = {}) {
  // Runs RunHarvest and collects what its page callback receives. Settings and hooks default to
  // empty ones for tests that need neither.
  Harvested h;
  h.end = RunHarvest(
      link, pageCount, settings,
      [&](const PageOutcome& page, const PageNames& names) {
        // The outcome's name count must agree with the names handed over, checked on every page of
        // every test using this helper.
        EXPECT_EQ(page.names, static_cast<int>(names.size()));
        // ForEachAnsi yields the names in order, and each gets " \r\n" after it.
        names.ForEachAnsi([&](std::string_view name) { h.results += ConcatText({name, " \r\n"}); });
        h.pages.push_back(page);
      },
      hooks);
  return h;
}

// Serves "/t?pn=k" (k = 1..3), one poster "uk" each, keeping connections open.
void ServeThread(ServerConnection& c) {
  // One connection keeps reading requests until the client closes it (an empty request), so
  // several pages can share it.
  for (;;) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    const std::string target = test::RequestTarget(request);
    // The poster's name is "u" plus the target's last character, so "/t?pn=3" gives "u3". This
    // holds only for single-digit page numbers.
    const std::string name = "u" + target.substr(target.size() - 1);
    // A failed send ends this connection's script.
    if (!c.Send(Response("200 OK", {}, "<img username=\"" + name + "\" class=\"\">"))) return;
  }
}

// A server that answers every request with response, keeping the connection.
TestServer::Script Always(std::string response) {
  // The response is captured by value, so the script keeps it after the caller's string is gone.
  return [response](ServerConnection& c) {
    while (!c.ReadRequest().empty()) {
      if (!c.Send(response)) return;
    }
  };
}

TEST(RunHarvest, PagesOfARunShareOneConnectionUnlessTheBenchmarkAidSaysNo) {
  // The first pass keeps connections, and the second sets kFreshConnectionsVariable to "1" so each
  // page opens its own.
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "fresh connections" : "kept connections");
    if (fresh) setenv(kFreshConnectionsVariable, "1", 1);
    TestServer server(ServeThread);
    const Harvested run = Harvest(server.Url("/t"), 3);
    // The variable is cleared before any ASSERT can leave the test, so it cannot leak into later
    // tests.
    unsetenv(kFreshConnectionsVariable);
    ASSERT_EQ(run.pages.size(), 3u);
    for (const PageOutcome& page : run.pages) EXPECT_FALSE(page.failed);
    EXPECT_EQ(run.results, "u1 \r\nu2 \r\nu3 \r\n");
    // Three pages over one kept connection, or three fresh ones.
    EXPECT_EQ(server.Connections(), fresh ? 3 : 1);
  }
}

TEST(RunHarvest, APageEndsAtItsFirstZeroByteAsEverAndItsOutcomeSaysSo) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string body;
    Text results;
    // The expected textCutAtZeroByte flag.
    bool cut;
  } cases[] = {
      {"a zero byte between two poster tags",
       "<img username=\"a\" class>\0<img username=\"b\" class>"s, "a \r\n", true},
      {"no zero byte", "<img username=\"a\" class><img username=\"b\" class>", "a \r\nb \r\n",
       false},
      {"zero bytes at the very end only", "<img username=\"a\" class>\0\0"s, "a \r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every request, on any connection, gets the same body.
    TestServer server(Always(Response("200 OK", {}, c.body)));
    // Names up to the zero byte, and the page's outcome says it was cut.
    const Harvested run = Harvest(server.Url("/t"), 1);
    EXPECT_EQ(run.results, c.results);
    const std::vector<PageOutcome>& pages = run.pages;
    ASSERT_EQ(pages.size(), 1u);
    // Zero bytes with nothing after them do not count as a cut. Only text lost beyond the zero
    // byte does.
    EXPECT_EQ(pages[0].textCutAtZeroByte, c.cut);
    EXPECT_FALSE(pages[0].failed);
    // A page cut at a zero byte is still a page of names and not a failure.
    EXPECT_EQ(pages[0].verdict.kind, PageKind::kNames);
  }
}

// The client interface's answer naming one poster per floor.
std::string PostsAnswer(const std::vector<std::string>& names) {
  // User i+1 carries names[i] and post i+1 is written by author id i+1, so each floor finds its
  // poster through the author id. Ids start at 1.
  client::PbPageResIdl answer;
  client::PbPageDataRes* data = answer.mutable_data();
  for (std::size_t i = 0; i < names.size(); ++i) {
    client::User* user = data->add_user_list();
    user->set_id(static_cast<std::int64_t>(i + 1));
    user->set_name(names[i]);
    data->add_post_list()->set_author_id(static_cast<std::int64_t>(i + 1));
  }
  return answer.SerializeAsString();
}

TEST(RunHarvest, AHostileClientInterfaceFailsThePageAndNothingElse) {
  // Both pages of each case get the same answer, so good answers name "a" and "b" on each page.
  const std::string names = PostsAnswer({"a", "b"});
  const struct {
    const char* what;
    std::string response;
    PageKind kind;
    // The expected names of one page; a run of two pages gives them twice.
    std::string results;
    // An answer read only up to its bound leaves its connection unfinished.
    int connections = 1;
  } cases[] = {
      {"a good answer", Response("200 OK", {}, names), PageKind::kNames, "a \r\nb \r\n"},
      {"a good answer in gzip",
       Response("200 OK", {"Content-Encoding: gzip"}, sample::GzipEncode(names)), PageKind::kNames,
       "a \r\nb \r\n"},
      {"503", Response("503 Service Unavailable", {}, names), PageKind::kFailed, ""},
      {"429", Response("429 Too Many Requests", {"Retry-After: 7"}, ""), PageKind::kSlowDown, ""},
      {"an HTML page", Response("200 OK", {"Content-Type: text/html"}, "<html>slow down</html>"),
       PageKind::kRefused, ""},
      {"gzip that is not", Response("200 OK", {"Content-Encoding: gzip"}, names),
       PageKind::kRefused, ""},
      {"an encoding never asked for", Response("200 OK", {"Content-Encoding: br"}, names),
       PageKind::kRefused, ""},
      {"a gzip bomb",
       Response("200 OK", {"Content-Encoding: gzip"},
                sample::GzipEncode(std::string(std::size_t{256} << 20, 'x'))),
       PageKind::kFailed, ""},
      {"a message past the answer's bound",
       Response("200 OK", {}, std::string(kMaxClientAnswerBytes + 1, '\0')), PageKind::kFailed, "",
       2},
      // 17 MiB of a gigabyte announced: the answer's own bound ends the read.
      {"an answer without end",
       "HTTP/1.1 200 OK\r\nContent-Length: 1073741824\r\n\r\n" +
           std::string(kMaxClientAnswerBytes + (std::size_t{1} << 20), '\0'),
       PageKind::kFailed, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer server(Always(c.response));
    // The interface's base address is the test server itself, parsed from its root URL.
    const HarvestSettings settings{.source = NameSource::kClient,
                                   .api = *ParseClientApi(server.Url(""))};
    // Two pages of thread 77 are asked, so every case is seen twice.
    const Harvested run = Harvest(server.Url("/p/77"), 2, settings);
    const std::vector<PageOutcome>& pages = run.pages;
    ASSERT_EQ(pages.size(), 2u);
    for (const PageOutcome& page : pages) {
      EXPECT_EQ(page.source, NameSource::kClient);
      EXPECT_EQ(page.verdict.kind, c.kind);
      // A page counts as failed exactly when its kind is anything but kNames.
      EXPECT_EQ(page.failed, c.kind != PageKind::kNames);
      // Only the 429 case carries its Retry-After of 7 seconds into the outcome.
      EXPECT_EQ(page.retryAfterSeconds, c.kind == PageKind::kSlowDown ? 7 : 0);
      if (c.connections == 2) {
        // Both oversized cases report this status rather than a generic failure.
        EXPECT_EQ(page.status, "the answer is too large");
      }
    }
    // Both pages were asked for, over one connection.
    EXPECT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(server.Connections(), c.connections);
    // Failed pages add no names, so their expected text is empty.
    EXPECT_EQ(run.results, c.results + c.results);
  }
}

TEST(RunHarvest, AFloorsRepliesAreAskedNoFurtherThanItsCountOfReplies) {
  // One floor that claims 5 replies; every page of its replies holds 5 and
  // says the floor has 2^31-1 pages.
  client::PbPageResIdl posts;
  // The single poster, id 1, named "floor", is the author of post 9.
  client::User* user = posts.mutable_data()->add_user_list();
  user->set_id(1);
  user->set_name("floor");
  client::Post* post = posts.mutable_data()->add_post_list();
  post->set_id(9);
  post->set_author_id(1);
  // The count of replies the floor claims, which bounds how far its replies are asked.
  post->set_sub_post_number(5);
  client::PbFloorResIdl floor;
  // A page total of 2^31-1 shows that the claimed reply count, not the page total, stops the
  // asking.
  floor.mutable_data()->mutable_page()->set_total_page(2147483647);
  // Five replies with authors 10 to 14, named r0 to r4.
  for (int i = 0; i < 5; ++i) {
    client::User* author = floor.mutable_data()->add_subpost_list()->mutable_author();
    author->set_id(10 + i);
    author->set_name("r" + std::to_string(i));
  }
  // Atomic because the server script runs on its own thread.
  std::atomic<int> floorCalls{0};
  TestServer server([&](ServerConnection& c) {
    for (std::string request; !(request = c.ReadRequest()).empty();) {
      // Requests for a floor's replies are told apart by their path, and every other request gets
      // the posts answer.
      const bool isFloor = request.find("/c/f/pb/floor") != std::string::npos;
      floorCalls += isFloor ? 1 : 0;
      if (!c.Send(Response("200 OK", {},
                           isFloor ? floor.SerializeAsString() : posts.SerializeAsString()))) {
        return;
      }
    }
  });
  const HarvestSettings settings{
      .source = NameSource::kClient, .api = *ParseClientApi(server.Url("")), .replies = true};
  const Harvested run = Harvest(server.Url("/p/77"), 1, settings);
  // The floor's poster first, then its five replies in order.
  EXPECT_EQ(run.results, "floor \r\nr0 \r\nr1 \r\nr2 \r\nr3 \r\nr4 \r\n");
  // The five claimed replies all fit in the first reply page of five, so no second page is asked.
  EXPECT_EQ(floorCalls.load(), 1);
}

TEST(RunHarvest, RetriesAndStopsApplyToTheClientInterface) {
  // The first answer is the rate limit's page, the next ones the message.
  std::atomic<int> answered{0};
  TestServer server([&](ServerConnection& c) {
    while (!c.ReadRequest().empty()) {
      // True only for the very first request the server sees, whatever connection it arrives on.
      const bool first = answered++ == 0;
      if (!c.Send(first ? Response("200 OK", {}, "<html>busy</html>")
                        : Response("200 OK", {}, PostsAnswer({"x"})))) {
        return;
      }
    }
  });
  const HarvestSettings settings{.source = NameSource::kClient,
                                 .api = *ParseClientApi(server.Url(""))};
  std::vector<std::pair<int, int>> asked;  // page, attempt
  std::vector<PageKind> setAside;
  const Harvested run = Harvest(server.Url("/p/5"), 3, settings,
                                {.beforeRequest =
                                     [&](int page, int attempt) {
                                       asked.emplace_back(page, attempt);
                                       // Returning false stops the run. Page 3 is still recorded
                                       // here, but nothing is sent for it.
                                       return page < 3;  // the run stops before page 3
                                     },
                                 .retries = 2,
                                 .onSetAside =
                                     [&](const PageOutcome& page, NextStep next) {
                                       EXPECT_EQ(next, NextStep::kAskAgain);
                                       setAside.push_back(page.verdict.kind);
                                     }});
  // Page 1's first attempt got the HTML page and was asked again as attempt 1. Page 2 succeeded at
  // once, and page 3 was only offered to the hook.
  EXPECT_EQ(asked, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}, {3, 0}}));
  // The HTML answer was set aside once, as refused, and the hook above checks its next step was to
  // ask again.
  EXPECT_EQ(setAside, std::vector<PageKind>{PageKind::kRefused});
  EXPECT_EQ(run.results, "x \r\nx \r\n");
  // A run ended by beforeRequest reports kStopped, not kDone.
  EXPECT_EQ(run.end, RunEnd::kStopped);
}

// The answer of a thread of pages pages, one poster a page.
std::string PostsAnswerOf(int pages, const std::string& name) {
  client::PbPageResIdl answer;
  client::PbPageDataRes* data = answer.mutable_data();
  // The page total lets the harvester learn how many pages the thread has.
  data->mutable_page()->set_total_page(pages);
  client::User* user = data->add_user_list();
  user->set_id(1);
  user->set_name(name);
  data->add_post_list()->set_author_id(1);
  return answer.SerializeAsString();
}

TEST(RunHarvest, AnInterfaceAddressThatCannotBeReachedPassesTheCallToTheNext) {
  std::string closed;
  {
    // This server is destroyed at the end of the block, leaving an address nothing answers on.
    TestServer gone(Always(""));
    closed = gone.Url("");
  }
  TestServer server(Always(Response("200 OK", {}, PostsAnswerOf(5, "x"))));
  const HarvestSettings settings{.source = NameSource::kClient,
                                 .api = *ParseClientApi(closed + "," + server.Url(""))};
  // The index of the address that last answered, read and written through the hooks' clientBase.
  std::size_t kept = 0;
  std::vector<std::string> told;
  std::vector<NextStep> setAside;
  const RunHooks hooks{
      .onSetAside = [&](const PageOutcome&, NextStep next) { setAside.push_back(next); },
      .clientBase = &kept,
      .onClientBase = [&](std::string_view base) { told.emplace_back(base); }};
  EXPECT_EQ(Harvest(server.Url("/p/5"), 2, settings, hooks).results, "x \r\nx \r\n");
  // Page 1 found the second address; page 2 went there at once.
  EXPECT_EQ(setAside, std::vector<NextStep>{NextStep::kAskTheNextAddress});
  EXPECT_EQ(told, std::vector<std::string>{server.Url("")});
  // Index 1 is the second address in the list.
  EXPECT_EQ(kept, 1u);
  // One request per page: nothing reached the closed address, so only this server counted them.
  EXPECT_EQ(server.Requests().size(), 2u);

  // The next run with the same hooks starts where the last one answered.
  setAside.clear();
  told.clear();
  // kept still holds 1, so the first request goes straight to the working address.
  EXPECT_EQ(Harvest(server.Url("/p/5"), 1, settings, hooks).results, "x \r\n");
  EXPECT_TRUE(setAside.empty());
  EXPECT_TRUE(told.empty());

  // With one address there is nowhere else to go: the page fails.
  const HarvestSettings alone{.source = NameSource::kClient, .api = *ParseClientApi(closed)};
  const std::vector<PageOutcome> pages = Harvest(server.Url("/p/5"), 1, alone).pages;
  ASSERT_EQ(pages.size(), 1u);
  // The page fails outright as there is no other address to try.
  EXPECT_EQ(pages[0].verdict.kind, PageKind::kFailed);
}

TEST(RunHarvest, NoPageIsAskedPastTheThreadsLastOne) {
  TestServer server(Always(Response("200 OK", {}, PostsAnswerOf(2, "x"))));
  const HarvestSettings settings{.source = NameSource::kClient,
                                 .api = *ParseClientApi(server.Url(""))};
  // Any requested count past the thread's two pages stops at two, including the largest int.
  for (int count : {5, 2147483647}) {
    SCOPED_TRACE(count);
    const std::vector<PageOutcome> pages = Harvest(server.Url("/p/5"), count, settings).pages;
    ASSERT_EQ(pages.size(), 2u);
    // The outcome's pageCount is cut to the thread's own count of pages.
    EXPECT_EQ(pages[1].pageCount, 2);
    EXPECT_EQ(pages[1].threadPages, 2);
    EXPECT_FALSE(pages[1].failed);
  }
  // Two requests per run: neither run asked for a page 3.
  EXPECT_EQ(server.Requests().size(), 4u);
}

}  // namespace
}  // namespace tieba
