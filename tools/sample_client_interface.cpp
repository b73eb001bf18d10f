#include "tools/sample_client_interface.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "harvest/forum_client.pb.h"
#include "text/scan.h"
#include "tools/gzip_encode.h"

namespace sample {
namespace {

using namespace tieba::client;

constexpr std::string_view kPostsPath = "/c/f/pb/page";
constexpr std::string_view kFloorPath = "/c/f/pb/floor";
constexpr std::string_view kThreadListPath = "/c/f/frs/page";
constexpr std::string_view kClientVersion = "12.64.1.1";
constexpr int kRepliesPerPage = 2;
constexpr int kPostsPerPage = 30;

struct SampleUser {
  std::int64_t id;
  std::string name;
  std::string shown;
  std::string portrait = "";
};

// Everyone who posts in the sample threads. Id 0 is filler, as the forum
// sends it.
const std::map<std::int64_t, SampleUser>& Users() {
  static const std::map<std::int64_t, SampleUser> users = {
      {0, {0, "ghost", "ghost"}},
      {11, {11, "abc", "\u963f\u5e03"}},                       // 阿布
      {12, {12, "Tom", "\u6c64\u59c6"}},                       // 汤姆
      {13, {13, "\u6797\u6d77\u96ea\u539f", "\u6797\u6d77"}},  // 林海雪原, 林海
      {14, {14, "", "\u65e0\u540d\u6c0f"}},                    // no user name; 无名氏
      {15, {15, "TOM", "\u5927\u6c64\u59c6"}},                 // 大汤姆
      {16, {16, "d", "d"}},
      {21, {21, "Jerry", "\u6770\u745e"}},         // 杰瑞
      {22, {22, "\u5c0f\u660e", "\u660e\u660e"}},  // 小明, 明明
      {31, {31, "phi", "phi"}},
      {32, {32, "chi", "chi"}},
      {41, {41, "psi", "psi"}},
      {42, {42, "omega", "omega"}},
      {43, {43, "\u538b\u7f29", "\u538b\u7f29"}},          // 压缩
      {51, {51, "kai", "\u51ef"}},                         // 凯
      {52, {52, "\u82b1\U0001F338", "\u82b1\U0001F338"}},  // 花🌸
      {53, {53, "ming", "ming"}},
      {54, {54, "\u5f20\u4f1f", "\u4f1f\u54e5"}},  // 张伟, 伟哥
      {55, {55, "lena", "Lena"}},
      {56, {56, "otto", "Otto"}},
      {57, {57, "yuki", "\u96ea"}},  // 雪
      // /p/2324's: names as people choose them today, and a portrait each.
      {61, {61, "\u674e\u56db\U0001F338", "\U0001F338", "tb.1.aa61?t=1700000000"}},  // 李四🌸
      {62, {62, "\u674e\u56db\U0001F340", "", "tb.1.bb62"}},          // 李四🍀, no shown name
      {63, {63, "\uae40\ubbfc\uc900", "\ubbfc\uc900", "tb.1.cc63"}},  // 김민준
      {64, {64, "\U00020000\u5b57", "\u5b57", "tb.1.dd64?t=1"}},      // 𠀀字
      {65, {65, "Lee", "Lee", "tb.1.ee65"}},
      {66, {66, "LEE", "LEE", "tb.1.ff66"}},
      {67, {67, "\u80e1\u9032", "\u80e1\u9032", "tb.1.gg67"}},  // 胡進
      {68, {68, "\u80e1\u9069", "\u80e1\u9069", "tb.1.hh68"}},  // 胡適
      {69, {69, "", "\u65e0\u540d", "tb.1.ii69"}},              // no user name; 无名
      // The sample forums' posters.
      {71, {71, "fan01", "\u7c89\u4e1d01", "tb.1.f071?t=1700000071"}},  // 粉丝01
      {72, {72, "fan02", "\u7c89\u4e1d02", "tb.1.f072"}},
      {73, {73, "fan03", "\u7c89\u4e1d03", "tb.1.f073?t=1700000073"}},
      {74, {74, "fan04", "\u7c89\u4e1d04", "tb.1.f074"}},
      {75, {75, "fan05", "\u7c89\u4e1d05", "tb.1.f075?t=1700000075"}},
      {76, {76, "fan06", "\u7c89\u4e1d06", "tb.1.f076"}},
      {77, {77, "fan07", "\u7c89\u4e1d07", "tb.1.f077?t=1700000077"}},
      {78, {78, "fan08", "\u7c89\u4e1d08", "tb.1.f078"}},
      {79, {79, "fan09", "\u7c89\u4e1d09", "tb.1.f079?t=1700000079"}},
      {80, {80, "fan10", "\u7c89\u4e1d10", "tb.1.f080"}},
      {81, {81, "\u98ce\u4e2d\u8d70", "\u98ce", "tb.1.f081"}},                // 风中走, 风
      {82, {82, "\u661f\u6d77\U0001F30A", "\u661f\u6d77", "tb.1.f082?t=1"}},  // 星海🌊, 星海
  };
  return users;
}

// A floor: its post id, its author's id (99: no such user) and the authors
// of its replies, in order.
struct SampleFloor {
  std::int64_t pid;
  std::int64_t author;
  std::vector<std::int64_t> replies;
};

using SampleThread = std::vector<std::vector<SampleFloor>>;

// The sample forums' threads, and who posts in them: twelve users, so that
// the threads share their posters.
constexpr std::int64_t kFirstForumThread = 30001;
constexpr std::int64_t kLastForumThread = 30138;
constexpr std::int64_t kFirstForumPoster = 71;
constexpr int kForumPosters = 12;

// The authors of each page of a sample forum's thread id, floor by floor:
// two pages when id is a multiple of 3, else one; three or four floors a
// page; floor f (from 0) of page p (from 0) by poster (5 id + 3 p + 7 f)
// mod 12, so no one posts twice on a page. The thread pages and the posts
// call both come from here.
std::vector<std::vector<std::int64_t>> ForumThreadAuthors(std::int64_t id) {
  std::vector<std::vector<std::int64_t>> pages(id % 3 == 0 ? 2 : 1);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::int64_t page = static_cast<std::int64_t>(p);
    const int floors = 3 + static_cast<int>((id + page) % 2);
    for (int f = 0; f < floors; ++f) {
      pages[p].push_back(kFirstForumPoster + (5 * id + 3 * page + 7 * f) % kForumPosters);
    }
  }
  return pages;
}

bool IsForumThread(std::int64_t id) {
  return id >= kFirstForumThread && id <= kLastForumThread;
}

// A sample forum's thread for the posts call: post ids id * 100 + the floor's
// number (from 1), no replies.
SampleThread ForumThread(std::int64_t id) {
  SampleThread thread;
  std::int64_t floor = 0;
  for (const auto& authors : ForumThreadAuthors(id)) {
    thread.emplace_back();
    for (std::int64_t author : authors) thread.back().push_back({id * 100 + ++floor, author, {}});
  }
  return thread;
}

// The posts of each page of the sample threads the interface knows.
const std::map<std::int64_t, SampleThread>& Threads() {
  // The 2026 form of the modern thread: page 1 holds the same user names as
  // /p/1001's (abc, Tom, 林海雪原, d) around an account without a user name,
  // a post whose author is missing from the user list, a filler author
  // (id 0), TOM after Tom and abc twice; floors 1 and 7 have replies, floor 1
  // two pages of them.
  static const SampleThread modern = {{{9001, 11, {21, 11, 22, 0}},
                                       {9002, 12, {}},
                                       {9003, 13, {}},
                                       {9004, 14, {}},
                                       {9005, 99, {}},
                                       {9006, 0, {}},
                                       {9007, 15, {12}},
                                       {9008, 11, {}},
                                       {9009, 16, {}}},
                                      {{9010, 22, {}}, {9011, 11, {}}, {9012, 21, {}}},
                                      {{9013, 11, {}}, {9014, 22, {}}}};
  static const std::map<std::int64_t, SampleThread> samples = {
      {2026, modern},
      // The thread pages of /p/1001 carry their poster tags; the interface
      // knows it too, with the posters of 2026.
      {1001, modern},
      // Names as people choose them today (the users above).
      {2324,
       {{{9401, 61, {}},
         {9402, 62, {}},
         {9403, 63, {}},
         {9404, 64, {}},
         {9405, 65, {}},
         {9406, 66, {}},
         {9407, 67, {}},
         {9408, 68, {}},
         {9409, 69, {}}}}},
      // The thread whose pages are the verification page.
      {5005, {{{5101, 31, {}}}, {{5102, 32, {}}}}},
      // Answered gzip-encoded.
      {2620, {{{2701, 41, {}}, {2702, 42, {}}}, {{2703, 43, {}}}}},
      // The thread of the share link; the same posters as its pages: kai
      // started it and posts on every page.
      {10989983023,
       {{{152800000001, 51, {}},
         {152800000002, 52, {}},
         {152800000003, 53, {}},
         {152800000004, 51, {}}},
        {{152800000005, 54, {}}, {152800000006, 55, {}}, {152800000007, 51, {}}},
        {{152800000008, 56, {}}, {152800000009, 51, {}}, {152800000010, 57, {}}}}},
      // Answered 429 and the posts by turns.
      {4291, {{{4292, 41, {}}}}},
  };
  // And the sample forums' threads.
  static const std::map<std::int64_t, SampleThread> threads = [] {
    std::map<std::int64_t, SampleThread> known = samples;
    for (std::int64_t id = kFirstForumThread; id <= kLastForumThread; ++id) {
      known.emplace(id, ForumThread(id));
    }
    return known;
  }();
  return threads;
}

// A sample forum, as the thread list call answers for its name.
struct SampleForum {
  std::int64_t id;
  std::string name;
  std::vector<std::int64_t> threads;  // newest first, each once
  // The feed form: page_data.feed_list instead of thread_list.
  bool feedForm = false;
  std::int64_t pinned = 0;         // opens page 1 too, with is_top 1
  std::int64_t advertisement = 0;  // third on page 1, with is_ad 1
  bool byTurns = false;            // 429 and the list by turns, for each pn
};

// The threads from first down to last.
std::vector<std::int64_t> NewestFirst(std::int64_t first, std::int64_t last) {
  std::vector<std::int64_t> ids;
  for (std::int64_t id = last; id >= first; --id) ids.push_back(id);
  return ids;
}

// The sample forums by name.
const std::map<std::string, SampleForum>& Forums() {
  static const std::map<std::string, SampleForum> forums = {
      {"\u793a\u4f8b",  // 示例
       {7001, "\u793a\u4f8b", NewestFirst(30001, 30130), false, 30003, 39999}},
      {"\u70ed\u95f9", {7002, "\u70ed\u95f9", NewestFirst(30131, 30136), true}},  // 热闹
      {"\u6162\u6162",                                                            // 慢慢
       {7003, "\u6162\u6162", NewestFirst(30137, 30138), false, 0, 0, true}},
  };
  return forums;
}
// When the sample forums' threads were created: an hour apart, in id order.
constexpr std::int64_t kForumThreadsCreated = 1767225600;  // 2026-01-01 00:00 UTC

constexpr std::int64_t kDeletedThread = 2604;    // errorno 4
constexpr std::int64_t kRateLimitThread = 2640;  // an HTML page instead
constexpr std::int64_t kGzipThread = 2620;
// The slow-down answers: every posts call answered with an error of the
// forum's (4011, 220034) or 429, or 429 and the posts by turns.
constexpr std::int64_t kVerifyThread = 4011;
constexpr std::int64_t kTooFrequentThread = 220034;
constexpr std::int64_t kTooManyThread = 4290;
constexpr std::int64_t kTooManyByTurnsThread = 4291;

void FillUser(User* user, std::int64_t id) {
  const auto found = Users().find(id);
  if (found == Users().end()) return;
  user->set_id(found->second.id);
  user->set_name(found->second.name);
  user->set_name_show(found->second.shown);
  if (!found->second.portrait.empty()) user->set_portrait(found->second.portrait);
}

// The value of the header line named name (letter case ignored), or "".
std::string HeaderOf(std::string_view headers, std::string_view name) {
  for (std::size_t at = 0; (at = headers.find("\r\n", at)) != std::string_view::npos;) {
    at += 2;
    const std::string_view line = headers.substr(at, headers.find("\r\n", at) - at);
    const std::size_t colon = line.find(':');
    if (colon != name.size() ||
        !tieba::EqualFoldingAscii(line.substr(0, colon), name, tieba::CharBytes::kAsciiAlone))
      continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    return std::string(value);
  }
  return "";
}

// The request message a call carries: the one multipart part named "data",
// written exactly as the forum's client writes it. The reason it is not
// there otherwise.
struct Message {
  std::string bytes;
  std::string problem;
};
Message MessageOf(const Request& request) {
  if (request.method != "POST") return {"", "not a POST"};
  if (HeaderOf(request.headers, "x_bd_data_type") != "protobuf") {
    return {"", "no x_bd_data_type: protobuf"};
  }
  const std::string type = HeaderOf(request.headers, "Content-Type");
  const std::string_view prefix = "multipart/form-data; boundary=";
  if (type.rfind(prefix, 0) != 0 || type.size() == prefix.size()) {
    return {"", "not multipart/form-data with a boundary"};
  }
  const std::string boundary = type.substr(prefix.size());
  const std::string open = "--" + boundary +
                           "\r\nContent-Disposition: form-data; name=\"data\"; "
                           "filename=\"file\"\r\n\r\n";
  const std::string close = "\r\n--" + boundary + "--\r\n";
  const std::string_view body = request.body;
  if (body.size() < open.size() + close.size() || body.substr(0, open.size()) != open ||
      body.substr(body.size() - close.size()) != close) {
    return {"", "not one part named data"};
  }
  std::string bytes(body.substr(open.size(), body.size() - open.size() - close.size()));
  if (bytes.find("\r\n--" + boundary) != std::string::npos) return {"", "more than one part"};
  return {std::move(bytes), ""};
}

std::string CommonProblem(const CommonReq& common) {
  if (common.client_type() != 2 || common.client_version() != kClientVersion) {
    return "client fields _client_type 2 and _client_version " + std::string(kClientVersion) +
           " wanted";
  }
  return "";
}

// The checked fields of a posts call, or why it is not one.
struct PostsCall {
  PbPageDataReq data;
  std::string problem;
};
PostsCall ReadPostsCall(const Request& request) {
  if (request.target != std::string(kPostsPath) + "?cmd=302001") return {{}, "wrong path or cmd"};
  Message message = MessageOf(request);
  if (!message.problem.empty()) return {{}, message.problem};
  PbPageReqIdl call;
  if (!call.ParseFromString(message.bytes) || !call.has_data()) return {{}, "no PbPageReqIdl"};
  const PbPageDataReq& data = call.data();
  if (data.kz() <= 0 || data.pn() < 1) return {{}, "kz and pn wanted"};
  if (data.rn() != kPostsPerPage || data.r() != 0 || (data.lz() != 0 && data.lz() != 1)) {
    return {{}, "rn 30, r 0, lz 0 or 1 wanted"};
  }
  const std::string common = CommonProblem(data.common());
  return {data, common};
}

struct FloorCall {
  PbFloorDataReq data;
  std::string problem;
};
FloorCall ReadFloorCall(const Request& request) {
  if (request.target != std::string(kFloorPath) + "?cmd=302002") return {{}, "wrong path or cmd"};
  Message message = MessageOf(request);
  if (!message.problem.empty()) return {{}, message.problem};
  PbFloorReqIdl call;
  if (!call.ParseFromString(message.bytes) || !call.has_data()) return {{}, "no PbFloorReqIdl"};
  const PbFloorDataReq& data = call.data();
  if (data.kz() <= 0 || data.pid() <= 0 || data.pn() < 1) return {{}, "kz, pid and pn wanted"};
  return {data, CommonProblem(data.common())};
}

Answer BadRequest(const std::string& why) {
  return {400, "bad request: " + why + "\n", "text/plain"};
}

Answer Encoded(std::int64_t kz, std::string message) {
  if (kz == kGzipThread) return {200, GzipEncode(message), "application/octet-stream", "gzip"};
  return {200, std::move(message)};
}

// The forum's answer over its rate limit: a page, not a message.
Answer RateLimitPage() {
  return {200,
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>\u8d34\u5427404</title>"
          "</head><body>\u8bbf\u95ee\u592a\u9891\u7e41</body></html>\n",
          "text/html; charset=utf-8"};
}

// HTTP 429, asking the client to wait a second.
Answer TooManyRequests() {
  return {429, "too many requests\n", "text/plain", "", {"Retry-After: 1"}};
}

// Calls so far that are answered by turns (of kTooManyByTurnsThread, of a
// forum's thread list), by what they ask for (the thread or forum id) and
// page: the first of each is turned away, the next answered, and so on.
bool TurnedAway(std::int64_t asked, int page) {
  static std::mutex mutex;
  static std::map<std::pair<std::int64_t, int>, int> calls;
  std::lock_guard<std::mutex> lock(mutex);
  return calls[{asked, page}]++ % 2 == 0;
}

template <typename Answer>
void SetError(Answer& answer, int errorno, const std::string& message) {
  answer.mutable_error()->set_errorno(errorno);
  answer.mutable_error()->set_errmsg(message);
}

// The pages a posts call reads: the thread's own, or with lz 1 its starter's
// posts (the author of the first floor), kPostsPerPage a page.
SampleThread PagesOf(const SampleThread& thread, int lz) {
  if (lz == 0 || thread.empty() || thread.front().empty()) return thread;
  const std::int64_t starter = thread.front().front().author;
  SampleThread pages;
  for (const auto& page : thread) {
    for (const SampleFloor& floor : page) {
      if (floor.author != starter) continue;
      if (pages.empty() || pages.back().size() == static_cast<std::size_t>(kPostsPerPage)) {
        pages.emplace_back();
      }
      pages.back().push_back(floor);
    }
  }
  return pages;
}

Answer AnswerPosts(const PbPageDataReq& call) {
  if (call.kz() == kRateLimitThread) return RateLimitPage();
  if (call.kz() == kTooManyThread) return TooManyRequests();
  if (call.kz() == kTooManyByTurnsThread && TurnedAway(call.kz(), call.pn())) {
    return TooManyRequests();
  }
  PbPageResIdl answer;
  if (call.kz() == kVerifyThread || call.kz() == kTooFrequentThread) {
    if (call.kz() == kVerifyThread) {
      SetError(answer, 4011, "\u9700\u8981\u8f93\u5165\u9a8c\u8bc1\u7801");  // 需要输入验证码
    } else {
      SetError(answer, 220034, "\u8bbf\u95ee\u8fc7\u4e8e\u9891\u7e41");  // 访问过于频繁
    }
    return {200, answer.SerializeAsString()};
  }
  const auto thread = Threads().find(call.kz());
  if (thread == Threads().end()) {
    SetError(answer, 4, "\u8d34\u5b50\u5df2\u88ab\u5220\u9664");  // 贴子已被删除
    return {200, answer.SerializeAsString()};
  }
  answer.mutable_error()->set_errorno(0);
  PbPageDataRes* data = answer.mutable_data();
  const SampleThread pages = PagesOf(thread->second, call.lz());
  data->mutable_page()->set_total_page(static_cast<int>(pages.size()));
  if (call.pn() <= static_cast<int>(pages.size())) {
    std::vector<std::int64_t> listed;
    for (const SampleFloor& floor : pages[call.pn() - 1]) {
      Post* post = data->add_post_list();
      post->set_id(floor.pid);
      post->set_author_id(floor.author);
      post->set_sub_post_number(static_cast<std::uint32_t>(floor.replies.size()));
      bool known = false;
      for (std::int64_t id : listed) known = known || id == floor.author;
      if (!known && Users().count(floor.author) != 0) {
        listed.push_back(floor.author);
        FillUser(data->add_user_list(), floor.author);
      }
    }
  }
  return Encoded(call.kz(), answer.SerializeAsString());
}

Answer AnswerFloor(const PbFloorDataReq& call) {
  PbFloorResIdl answer;
  const SampleFloor* floor = nullptr;
  const auto thread = Threads().find(call.kz());
  if (thread != Threads().end()) {
    for (const auto& page : thread->second) {
      for (const SampleFloor& f : page) floor = f.pid == call.pid() ? &f : floor;
    }
  }
  if (floor == nullptr) {
    SetError(answer, 4, "\u697c\u5c42\u5df2\u88ab\u5220\u9664");  // 楼层已被删除
    return {200, answer.SerializeAsString()};
  }
  PbFloorDataRes* data = answer.mutable_data();
  const int replies = static_cast<int>(floor->replies.size());
  data->mutable_page()->set_total_page((replies + kRepliesPerPage - 1) / kRepliesPerPage);
  for (int i = (call.pn() - 1) * kRepliesPerPage; i < replies && i < call.pn() * kRepliesPerPage;
       ++i) {
    SubPost* reply = data->add_subpost_list();
    reply->set_id(floor->pid * 100 + i);
    FillUser(reply->mutable_author(), floor->replies[i]);
  }
  return Encoded(call.kz(), answer.SerializeAsString());
}

// The checked fields of a thread list call, or why it is not one.
struct ThreadListCall {
  FrsPageDataReq data;
  std::string problem;
};
ThreadListCall ReadThreadListCall(const Request& request) {
  if (request.target != std::string(kThreadListPath) + "?cmd=301001") {
    return {{}, "wrong path or cmd"};
  }
  Message message = MessageOf(request);
  if (!message.problem.empty()) return {{}, message.problem};
  FrsPageReqIdl call;
  if (!call.ParseFromString(message.bytes) || !call.has_data()) return {{}, "no FrsPageReqIdl"};
  const FrsPageDataReq& data = call.data();
  const std::string_view kw = data.kw();
  if (kw.empty()) return {{}, "kw wanted"};
  // The forum's name is sent without the "吧" that follows it on its pages.
  if (kw.ends_with("\u5427")) return {{}, "kw without the trailing \u5427 wanted"};
  if (data.rn() < 1 || data.rn() > 100) return {{}, "rn from 1 to 100 wanted"};
  if (data.rn_need() != data.rn() + 5) return {{}, "rn_need rn + 5 wanted"};
  if (data.sort_type() != 1) return {{}, "sort_type 1 (newest created first) wanted"};
  if (data.is_good() != 0) return {{}, "is_good 0 wanted"};
  // The forum's client asks for the first page as pn 0, never as pn 1.
  if (data.pn() == 1) return {{}, "pn 0 for the first page wanted"};
  if (data.pn() < 0) return {{}, "pn 0 or a page from 2 wanted"};
  return {data, CommonProblem(data.common())};
}

void AddBusinessInfo(LayoutFactory* entry, std::string key, std::string value) {
  FeedKV* kv = entry->mutable_feed()->add_business_info();
  kv->set_key(std::move(key));
  kv->set_value(std::move(value));
}

// A "feed" entry of the feed form for thread id.
void AddFeedThread(FrsPageDataRes* data, std::int64_t id) {
  LayoutFactory* entry = data->mutable_page_data()->add_feed_list();
  entry->set_layout("feed");
  AddBusinessInfo(entry, "thread_id", std::to_string(id));
  AddBusinessInfo(entry, "user_id", std::to_string(ForumThreadAuthors(id)[0][0]));
  AddBusinessInfo(entry, "title", "\u793a\u4f8b\u5e16\u5b50 " + std::to_string(id));
  AddBusinessInfo(entry, "create_time",
                  std::to_string(kForumThreadsCreated + (id - kFirstForumThread) * 3600));
}

Answer AnswerThreadList(const FrsPageDataReq& call) {
  FrsPageResIdl answer;
  const auto found = Forums().find(call.kw());
  if (found == Forums().end()) {
    // The number the forum answers for a forum that does not exist is not
    // known; this one is the sample's own, and the tool must not rely on it.
    SetError(answer, 3, "\u8d34\u5427\u4e0d\u5b58\u5728");  // 贴吧不存在
    return {200, answer.SerializeAsString()};
  }
  const SampleForum& forum = found->second;
  if (forum.byTurns && TurnedAway(forum.id, call.pn())) return TooManyRequests();
  answer.mutable_error()->set_errorno(0);
  FrsPageDataRes* data = answer.mutable_data();
  const std::int64_t threads = static_cast<std::int64_t>(forum.threads.size());
  data->mutable_forum()->set_id(forum.id);
  data->mutable_forum()->set_name(forum.name);
  data->mutable_forum()->set_thread_num(static_cast<int>(threads));
  // pn 0 is page 1; page p holds the threads [(p - 1) * rn, p * rn).
  const std::int64_t page = call.pn() == 0 ? 1 : call.pn();
  const std::int64_t rn = call.rn();
  const std::int64_t first = std::min((page - 1) * rn, threads);
  const std::int64_t end = std::min(page * rn, threads);
  data->mutable_page()->set_total_page(static_cast<int>((threads + rn - 1) / rn));
  data->mutable_page()->set_has_more(page * rn < threads ? 1 : 0);
  if (forum.feedForm) {
    if (page == 1) {
      LayoutFactory* banner = data->mutable_page_data()->add_feed_list();
      banner->set_layout("banner");
      AddBusinessInfo(banner, "title", "\u6b22\u8fce");  // 欢迎
    }
    for (std::int64_t i = first; i < end; ++i) {
      AddFeedThread(data, forum.threads[i]);
      // After the middle thread, an entry of the feed layout that is no
      // thread: a topic the forum recommends.
      if (i == threads / 2 - 1) {
        LayoutFactory* topic = data->mutable_page_data()->add_feed_list();
        topic->set_layout("feed");
        AddBusinessInfo(topic, "topic_id", "5501");
        AddBusinessInfo(topic, "title", "\u70ed\u95e8\u8bdd\u9898");  // 热门话题
      }
    }
    return {200, answer.SerializeAsString()};
  }
  std::vector<ThreadInfo> list;
  if (page == 1 && forum.pinned != 0) {
    list.emplace_back().set_id(forum.pinned);
    list.back().set_is_top(1);
  }
  for (std::int64_t i = first; i < end; ++i) list.emplace_back().set_id(forum.threads[i]);
  if (page == 1 && forum.advertisement != 0) {
    ThreadInfo ad;
    ad.set_id(forum.advertisement);
    ad.set_is_ad(1);
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, list.size())),
                ad);
  }
  for (const ThreadInfo& thread : list) *data->add_thread_list() = thread;
  return {200, answer.SerializeAsString()};
}

// The path of target, without its query.
std::string_view PathOf(std::string_view target) {
  return target.substr(0, target.find('?'));
}

}  // namespace

bool IsClientInterfaceCall(std::string_view target) {
  return PathOf(target) == kPostsPath || PathOf(target) == kFloorPath ||
         PathOf(target) == kThreadListPath;
}

Answer AnswerClientCall(const Request& request) {
  if (PathOf(request.target) == kPostsPath) {
    const PostsCall call = ReadPostsCall(request);
    return call.problem.empty() ? AnswerPosts(call.data) : BadRequest(call.problem);
  }
  if (PathOf(request.target) == kThreadListPath) {
    const ThreadListCall call = ReadThreadListCall(request);
    return call.problem.empty() ? AnswerThreadList(call.data) : BadRequest(call.problem);
  }
  const FloorCall call = ReadFloorCall(request);
  return call.problem.empty() ? AnswerFloor(call.data) : BadRequest(call.problem);
}

std::string CallSummary(const Request& request) {
  if (PathOf(request.target) == kPostsPath) {
    const PostsCall call = ReadPostsCall(request);
    if (!call.problem.empty()) return " (not a call: " + call.problem + ")";
    return " kz=" + std::to_string(call.data.kz()) + " pn=" + std::to_string(call.data.pn()) +
           (call.data.lz() == 1 ? " lz=1" : "");
  }
  if (PathOf(request.target) == kThreadListPath) {
    const ThreadListCall call = ReadThreadListCall(request);
    if (!call.problem.empty()) return " (not a call: " + call.problem + ")";
    return " kw=" + call.data.kw() + " rn=" + std::to_string(call.data.rn()) +
           " pn=" + std::to_string(call.data.pn()) +
           " sort_type=" + std::to_string(call.data.sort_type());
  }
  const FloorCall call = ReadFloorCall(request);
  if (!call.problem.empty()) return " (not a call: " + call.problem + ")";
  return " kz=" + std::to_string(call.data.kz()) + " pid=" + std::to_string(call.data.pid()) +
         " pn=" + std::to_string(call.data.pn());
}

std::optional<std::string> ShellPage(std::string_view path) {
  std::vector<std::int64_t> threads = {2026,           kDeletedThread,        kRateLimitThread,
                                       kGzipThread,    kVerifyThread,         kTooFrequentThread,
                                       kTooManyThread, kTooManyByTurnsThread, 2324};
  // The sample forums' threads with even ids.
  for (std::int64_t id = kFirstForumThread; id <= kLastForumThread; ++id) {
    if (id % 2 == 0) threads.push_back(id);
  }
  for (std::int64_t kz : threads) {
    if (path != "/p/" + std::to_string(kz)) continue;
    // The script app's first document: a title, an empty mount point and
    // scripts, about 11 KB, and not one poster tag.
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>\u793a\u4f8b\u5e16\u5b50_"
        "\u767e\u5ea6\u8d34\u5427</title><link rel=\"stylesheet\" href=\"/static/pc.css\">"
        "</head><body><div id=\"app\"></div><script>window.__PRELOADED__={\"threadId\":" +
        std::to_string(kz) + ",\"chunks\":[";
    for (int i = 0; i < 160; ++i) {
      page += (i ? ",\"" : "\"") + std::string(60, static_cast<char>('a' + i % 26)) + "\"";
    }
    page += "]};</script><script src=\"/static/pb-app.js\" defer></script></body></html>\n";
    return page;
  }
  return std::nullopt;
}

std::optional<std::vector<std::vector<std::string>>> ForumThreadPosters(std::int64_t id) {
  if (!IsForumThread(id)) return std::nullopt;
  std::vector<std::vector<std::string>> pages;
  for (const auto& authors : ForumThreadAuthors(id)) {
    pages.emplace_back();
    for (std::int64_t author : authors) pages.back().push_back(Users().at(author).name);
  }
  return pages;
}

std::optional<std::vector<std::int64_t>> ForumThreadIds(std::string_view name) {
  const auto found = Forums().find(std::string(name));
  if (found == Forums().end()) return std::nullopt;
  return found->second.threads;
}

}  // namespace sample
