#include "harvest/client_pages.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "text/codepage.h"
#include "text/scan.h"
#include "web/content_encoding.h"
#include "web/response_headers.h"

namespace tieba {
namespace {

// The most pages of replies read under one floor: a server that claims more
// does not keep the run asking without end.
constexpr int kMaxReplyPages = 1000;
// The longest wait a Retry-After is taken at (the caller's back-off may cap
// it further).
constexpr int kMaxRetryAfterSeconds = 3600;

// One answer of the client interface and how its request went.
struct ClientReply {
  PageOutcome outcome;
  ClientAnswer answer;
  // Nothing answered at the base address asked: no connection, a time-out,
  // a TLS failure, the connection closed before any response.
  bool unreachable = false;
};

using AnswerReader = ClientAnswer (*)(std::string_view message);

// What came instead of the interface's message, for the progress line.
std::string RefusalSign(const Bytes& body) {
  if (body.empty()) return "an empty answer";
  std::size_t i = 0;
  while (i < body.size() &&
         (body[i] == ' ' || body[i] == '\t' || body[i] == '\r' || body[i] == '\n' ||
          body[i] == 0xEF || body[i] == 0xBB || body[i] == 0xBF)) {
    ++i;
  }
  if (i < body.size() && body[i] == '<') return "an HTML page instead of its answer";
  return "an answer that is not its message";
}

// Sets reply's verdict (and, for a failure, its status) from its answer.
void JudgeAnswer(ClientReply& reply, std::string_view what, const Bytes& body) {
  PageOutcome& o = reply.outcome;
  const ClientAnswer& answer = reply.answer;
  auto fail = [&](Text status) {
    o.failed = true;
    o.status = ConcatText({what, status});
    o.verdict = {PageKind::kFailed, ""};
  };
  switch (answer.kind) {
    case ClientAnswerKind::kOk:
      o.verdict = {PageKind::kNames, ""};
      break;
    case ClientAnswerKind::kNotAMessage:
      o.failed = true;
      o.verdict = {PageKind::kRefused, RefusalSign(body)};
      break;
    case ClientAnswerKind::kTooLarge:
      fail("the answer is too large");
      break;
    case ClientAnswerKind::kError:
      if (IsSlowDownErrorno(answer.errorno)) {
        o.failed = true;
        o.verdict = {PageKind::kSlowDown, "errorno " + std::to_string(answer.errorno) +
                                              (answer.errmsg.empty() ? "" : " ") + answer.errmsg};
        break;
      }
      fail(ConcatText({"errorno ", IntToText(answer.errorno), answer.errmsg.empty() ? "" : " ",
                       Utf8ToAnsi(answer.errmsg)}));
      break;
  }
}

// One request of call, read with read. what opens the status of a failure
// ("replies of post 5, page 2: "), so a floor's failure is told apart from
// its page's.
ClientReply AskOnce(const RunContext& run, const PageOutcome& page, const ClientCall& call,
                    AnswerReader read, std::string_view what) {
  ClientReply reply{page, {}};
  PageOutcome& o = reply.outcome;
  o.source = NameSource::kClient;
  o.failed = false;
  o.status.clear();
  o.statusCode = 0;
  o.finalAddress = call.url;
  RequestOutcome request;
  Bytes body;
  Text headers;
  HttpRequest(call.url, {.method = Verb::kPost,
                         .postData = call.body,
                         .extraHeaders = call.headers,
                         .responseHeaders = &headers,
                         .finalAddress = &o.finalAddress,
                         .statusText = &o.status,
                         .responseBytes = &body,
                         .maxBodyBytes = kMaxClientAnswerBytes,
                         .outcome = &request,
                         .connections = run.connections,
                         .keepGoing = KeepRequesting(run)});
  o.statusCode = request.statusCode;
  o.status = PageStatus(request, std::move(o.status));
  reply.unreachable = request.statusCode == 0 && request.failure &&
                      (*request.failure == RequestFailure::kSend ||
                       *request.failure == RequestFailure::kNoResponse);
  if (request.statusCode == 429) {
    o.failed = true;
    o.retryAfterSeconds = RetryAfterSeconds(headers, kMaxRetryAfterSeconds);
    o.verdict = {PageKind::kSlowDown, "HTTP 429"};
    if (o.retryAfterSeconds > 0) {
      o.verdict.sign += ", Retry-After " + std::to_string(o.retryAfterSeconds) + " s";
    }
    return reply;
  }
  // An answer is never read past its own bound: one without end is told as
  // too large, not as a read that broke off.
  if (request.bodyTooLarge) {
    reply.answer.kind = ClientAnswerKind::kTooLarge;
    JudgeAnswer(reply, what, body);
    return reply;
  }
  if (PageFailed(request)) {
    o.failed = true;
    o.status = ConcatText({what, o.status});
    o.verdict = {PageKind::kFailed, ""};
    return reply;
  }
  switch (DecodeContentEncoding(headers, body, kMaxClientAnswerBytes)) {
    case ContentDecoding::kDone: {
      const std::string_view bytes(reinterpret_cast<const char*>(body.data()), body.size());
      reply.answer = read(bytes);
      break;
    }
    case ContentDecoding::kTooLarge:
      reply.answer.kind = ClientAnswerKind::kTooLarge;
      break;
    case ContentDecoding::kInvalidData:
    case ContentDecoding::kUnknownEncoding:
      reply.answer.kind = ClientAnswerKind::kNotAMessage;
      break;
  }
  // body is the decoded answer, or as it came when it could not be decoded.
  JudgeAnswer(reply, what, body);
  return reply;
}

// One request of the call that callAt makes for a base address, at the base
// the run asks first; when nothing answers there, at the next ones in turn.
// The first base that answers is kept for the rest of the run.
template <typename CallAt>
ClientReply AskAtAnyBase(const RunContext& run, const PageOutcome& page, CallAt&& callAt,
                         AnswerReader read, std::string_view what) {
  const std::vector<std::string>& bases = run.settings.api.bases;
  // No address at all: the call fails as one to no address does.
  if (bases.empty()) return AskOnce(run, page, callAt(""), read, what);
  const std::size_t first = run.clientBase < bases.size() ? run.clientBase : 0;
  for (std::size_t i = 0;; ++i) {
    const std::size_t at = (first + i) % bases.size();
    ClientReply reply = AskOnce(run, page, callAt(bases[at]), read, what);
    if (!reply.unreachable) {
      if (at != run.clientBase) {
        run.clientBase = at;
        if (run.hooks.onClientBase) run.hooks.onClientBase(bases[at]);
      }
      return reply;
    }
    if (i + 1 == bases.size() || !GoOn(run)) return reply;
    if (run.hooks.onSetAside) run.hooks.onSetAside(reply.outcome, NextStep::kAskTheNextAddress);
  }
}

// Asks for the call callAt makes until its answer is good or the retries are
// used up.
template <typename CallAt>
std::optional<ClientReply> Ask(const RunContext& run, const PageOutcome& page, CallAt&& callAt,
                               AnswerReader read, std::string_view what) {
  return AskWithRetries(
      run, page.page, [&] { return AskAtAnyBase(run, page, callAt, read, what); },
      [](const PageOutcome& o) { return AskAgain(o.verdict.kind); });
}

// The bytes of names a page gathers before they are handed out: a page
// whose replies run to many answers is written out as it is read.
constexpr std::size_t kNamesHeldBytes = std::size_t{1} << 20;

// The names of one page, once each (ASCII case folded), as the forum wrote
// them, with what the interface says of their posters. What is seen is kept
// as 64-bit hashes under a seed of the page's own, so a page of a million
// replies keeps a few bytes a name, not the names; the names themselves are
// held only until they are handed out.
class ListedNames {
 public:
  explicit ListedNames(bool shown)
      : shown_(shown),
        seed_(
            reinterpret_cast<std::uintptr_t>(this) ^
            (static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
             << 16)) {}
  void Add(const std::optional<ClientAuthor>& author) {
    if (!author) return;
    // An account that shows no name of its own is listed by its user name.
    const std::string& name = shown_ && !author->nameShow.empty() ? author->nameShow : author->name;
    if (name.empty()) return;
    // The names are UTF-8: every ASCII letter folds, and nothing else.
    if (!seen_.insert(HashFoldingAscii64(name, seed_, CharBytes::kAsciiAlone)).second) return;
    held_.Add(name, Utf8ToAnsi(name), author->id, author->portrait);
    heldBytes_ += 2 * name.size() + author->portrait.size() + 32;
  }
  // The names listed on the page so far, handed out or not.
  std::size_t Count() const { return seen_.size(); }
  // Whether the names held have grown past kNamesHeldBytes.
  bool Full() const { return heldBytes_ >= kNamesHeldBytes; }
  // The names held, handed over; none are held afterwards.
  PageNames Take() {
    heldBytes_ = 0;
    return std::exchange(held_, PageNames{});
  }

 private:
  bool shown_;
  std::uint64_t seed_;
  std::unordered_set<std::uint64_t> seen_;
  PageNames held_;
  std::size_t heldBytes_ = 0;
};

// How many pages of replies floor has, by what the first page's answer
// shows: no more than its count of replies fills at the size of that page,
// nor than the answer's own count, nor kMaxReplyPages. A floor that claims 5
// replies and 2^31-1 pages, with 5 on its first page, has 1.
int ReplyPages(const ClientFloor& floor, const ClientAnswer& first) {
  const std::size_t perPage = first.replyAuthors.size();
  if (perPage == 0) return 1;
  const std::size_t filled = (std::size_t{floor.replies} + perPage - 1) / perPage;
  return static_cast<int>(
      std::min<std::size_t>({filled, static_cast<std::size_t>(std::max(first.totalPages, 1)),
                             static_cast<std::size_t>(kMaxReplyPages)}));
}

// Adds the authors of the replies under floor, page by page. False when the
// run is to stop; a failed page of replies marks outcome failed and ends this
// floor's replies.
bool ReadReplies(const RunContext& run, std::int64_t threadId, const ClientFloor& floor,
                 PageOutcome& outcome, ListedNames& names,
                 const std::function<void(PageNames&)>& handOut) {
  auto callAt = [&](int pn) {
    return [&, pn](std::string_view base) { return FloorCall(base, threadId, floor.postId, pn); };
  };
  int pages = 1;
  for (int pn = 1; pn <= pages; ++pn) {
    const Text what = ConcatText(
        {"replies of post ", std::to_string(floor.postId), ", page ", IntToText(pn), ": "});
    const std::optional<ClientReply> reply = Ask(run, outcome, callAt(pn), ReadFloorAnswer, what);
    if (!reply) return false;
    if (reply->answer.kind != ClientAnswerKind::kOk) {
      outcome = reply->outcome;
      return true;
    }
    if (pn == 1) pages = ReplyPages(floor, reply->answer);
    for (const std::optional<ClientAuthor>& author : reply->answer.replyAuthors) names.Add(author);
    if (names.Full() && handOut) {
      PageNames part = names.Take();
      handOut(part);
    }
    if (reply->answer.replyAuthors.empty()) break;
  }
  return true;
}

}  // namespace

std::optional<PageOutcome> ReadClientPage(const RunContext& run, const ThreadAddress& thread,
                                          PageOutcome outcome, PageNames& names,
                                          const std::function<void(PageNames&)>& handOut) {
  const std::int64_t threadId = *thread.threadId;
  const int pn = outcome.page;
  const std::optional<ClientReply> posts = Ask(
      run, outcome,
      [&](std::string_view base) { return PostsCall(base, threadId, pn, thread.onlyStarter); },
      ReadPostsAnswer, "");
  if (!posts) return std::nullopt;
  outcome = posts->outcome;
  if (posts->answer.kind != ClientAnswerKind::kOk) return outcome;
  if (posts->answer.totalPages > 0) outcome.threadPages = posts->answer.totalPages;
  ListedNames listed(run.settings.shownNames);
  for (const ClientFloor& floor : posts->answer.floors) {
    listed.Add(floor.author);
    if (!run.settings.replies || floor.replies == 0) continue;
    if (!ReadReplies(run, threadId, floor, outcome, listed, handOut)) return std::nullopt;
  }
  names = listed.Take();
  if (!outcome.failed) {
    outcome.verdict = {listed.Count() == 0 ? PageKind::kNoNames : PageKind::kNames, ""};
  }
  return outcome;
}

std::optional<PageOutcome> ReadPageCount(const RunContext& run, const ThreadAddress& thread,
                                         PageOutcome outcome) {
  const std::int64_t threadId = *thread.threadId;
  const std::optional<ClientReply> posts = Ask(
      run, outcome,
      [&](std::string_view base) { return PostsCall(base, threadId, 1, thread.onlyStarter); },
      ReadPostsAnswer, "page count: ");
  if (!posts) return std::nullopt;
  if (posts->answer.kind == ClientAnswerKind::kOk && posts->answer.totalPages > 0) {
    outcome.threadPages = posts->answer.totalPages;
    return outcome;
  }
  // The page's names stand; the run cannot go on without the count.
  const PageOutcome& asked = posts->outcome;
  outcome.failed = true;
  outcome.verdict = asked.verdict;
  outcome.retryAfterSeconds = asked.retryAfterSeconds;
  if (outcome.verdict.kind == PageKind::kNames) outcome.verdict = {PageKind::kFailed, ""};
  outcome.status = asked.failed ? ConcatText({"client interface: ", asked.status})
                                : Text("client interface: page count: none in the answer");
  return outcome;
}

std::optional<ThreadListPage> ReadThreadListPage(const RunContext& run, std::string_view forumName,
                                                 int perPage, const PageOutcome& outcome) {
  const int pn = outcome.page;
  std::optional<ClientReply> list = Ask(
      run, outcome,
      [&](std::string_view base) { return ThreadListCall(base, forumName, pn, perPage); },
      ReadThreadListAnswer, "");
  if (!list) return std::nullopt;
  return ThreadListPage{std::move(list->outcome), std::move(list->answer)};
}

}  // namespace tieba
