// The forum's client interface: the HTTP calls its mobile client reads
// threads with, answered in Protocol Buffers. Since 2026 the thread page a
// browser gets is a script app without poster tags; this interface still
// names every post's author. Everything the harvest knows of it lives here:
// its addresses, how a call is written and how an answer is read. Which
// addresses are threads of the forum is harvest/thread_address.h's. The requests themselves go
// through HttpRequest like every page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tieba {

// The environment variable that sets the interface's base address, or a
// comma-separated list of them.
inline constexpr const char* kClientApiVariable = "TIEBA_CLIENT_API";
// The base addresses when the variable is not set, in the order they are
// tried: the interface's own host answers over both schemes, and the forum's
// main host reads the same calls.
inline constexpr std::string_view kDefaultClientApi = "https://tiebac.baidu.com";
inline constexpr std::string_view kDefaultClientBases[] = {
    kDefaultClientApi, "http://tiebac.baidu.com", "https://tieba.baidu.com"};
// Posts the interface is asked for per page: one page of the thread page.
inline constexpr int kPostsPerPage = 30;
// The biggest answer read, before and after its content encoding is undone.
inline constexpr std::size_t kMaxClientAnswerBytes = std::size_t{16} << 20;
// The most posts, users or replies one answer may list; more fail the answer.
inline constexpr std::size_t kMaxClientListEntries = 10000;

// Where the interface is asked: at its first base address, and when that one
// cannot be reached, at the next one, and so on (a run keeps the first that
// answers).
struct ClientApi {
  // "scheme://host[:port]", no "/" at the end; never empty.
  std::vector<std::string> bases{std::begin(kDefaultClientBases), std::end(kDefaultClientBases)};
  // Set by the environment: every thread address then counts as a thread of
  // the forum, whatever its host, so a server of one's own can play it.
  bool set = false;
};

// value as base addresses, separated by commas (blanks around each
// ignored): each "http://" or "https://", a host and an optional port,
// nothing after but one "/". nullopt when any one is not so.
// ParseClientApi("http://127.0.0.1:8123/") -> {{"http://127.0.0.1:8123"}, set = true};
// ParseClientApi("https://a, http://b:81") -> {{"https://a", "http://b:81"}, set = true}.
std::optional<ClientApi> ParseClientApi(std::string_view value);

// The setting as the environment gives it: the default when the variable is
// not set or empty; nullopt (with the value in *badValue) when it is no base
// address.
std::optional<ClientApi> ClientApiFromEnvironment(std::string* badValue = nullptr);

// One call of the interface, ready for HttpRequest: POST body to url with
// headers as its extra header lines.
struct ClientCall {
  std::string url;
  std::string body;     // multipart/form-data, one part named "data"
  std::string headers;  // lines separated by "\r\n", no line break at the end
};

// The posts of page (from 1) of thread threadId, kPostsPerPage of them,
// oldest first, everyone's (onlyStarter: the thread starter's only), asked at
// base (one of ClientApi::bases).
// PostsCall("https://tiebac.baidu.com", 8211419000, 1).url
//   == "https://tiebac.baidu.com/c/f/pb/page?cmd=302001".
ClientCall PostsCall(std::string_view base, std::int64_t threadId, int page,
                     bool onlyStarter = false);

// The replies on page (from 1) under the floor whose post id is postId.
// FloorCall(base, 1, 2, 1).url == base + "/c/f/pb/floor?cmd=302002".
ClientCall FloorCall(std::string_view base, std::int64_t threadId, std::int64_t postId, int page);

// The most threads a forum's list is read for: listed newest created first,
// the interface lists no more.
inline constexpr int kMaxForumThreads = 10000;
// The most threads one call of the thread list asks for.
inline constexpr int kMaxThreadsPerListPage = 100;

// Page (from 1) of the threads of the forum called forumName (UTF-8, without
// the trailing "吧"), perPage of them, newest created first. The forum's own
// client sends pn 0 for the first page and k for page k > 1, and asks for
// perPage + 5 as rn_need.
// ThreadListCall("https://tiebac.baidu.com", "示例", 1, 30).url
//   == "https://tiebac.baidu.com/c/f/frs/page?cmd=301001".
ClientCall ThreadListCall(std::string_view base, std::string_view forumName, int page, int perPage);

// The errornos with which the interface asks a client to slow down: 4011 (a
// verification code is needed) and 220034 (too frequent).
// IsSlowDownErrorno(220034) is true.
bool IsSlowDownErrorno(int errorno);

// An author as the interface names them, texts in UTF-8 as sent.
struct ClientAuthor {
  std::string name;      // the user name; "" for accounts without one
  std::string nameShow;  // the name the forum shows
  std::int64_t id = 0;   // the user id (never 0 here)
  // The key a mention needs for an account without a user name, without the
  // "?t=<time>" it may carry.
  std::string portrait;
};

enum class ClientAnswerKind {
  kOk,
  kNotAMessage,  // not the interface's message (an HTML page: its rate limit)
  kTooLarge,     // more list entries than kMaxClientListEntries
  kError,        // errorno other than 0
};

// One floor of a posts answer, in the order of its post list.
struct ClientFloor {
  std::int64_t postId = 0;
  std::uint32_t replies = 0;  // the number of replies under it
  // Its author from the user list; nullopt when the post's author id is 0 or
  // the list has no user of that id.
  std::optional<ClientAuthor> author;
};

// A thread of a forum's list.
struct ClientThread {
  std::int64_t id = 0;  // the <id> of /p/<id>, never 0
  bool pinned = false;
};

// The forum a thread list answer is about.
struct ClientForum {
  std::int64_t id = 0;  // 0: the answer names no forum
  std::string name;     // as the forum spells it, UTF-8 as sent
  int threads = 0;      // how many threads it has, as the answer says
};

// What an answer of any call says.
struct ClientAnswer {
  ClientAnswerKind kind = ClientAnswerKind::kNotAMessage;
  int errorno = 0;
  std::string errmsg;  // UTF-8, as sent
  int totalPages = 0;  // the answer's page count; 0 when it gives none
  // Posts call: the floors.
  std::vector<ClientFloor> floors;
  // Floor call: the replies' authors in order; nullopt for a reply without
  // one (no author, or its id is 0).
  std::vector<std::optional<ClientAuthor>> replyAuthors;
  // Thread list call: the forum, its threads on this page in order
  // (advertisements left out) and whether a next page exists.
  ClientForum forum;
  std::vector<ClientThread> threads;
  bool hasMore = false;
};

// Reads the message of a posts answer. An answer without its data part (and
// errorno 0) is no answer of the interface.
ClientAnswer ReadPostsAnswer(std::string_view message);

// Reads the message of a floor answer, the same way.
ClientAnswer ReadFloorAnswer(std::string_view message);

// Reads the message of a thread list answer, the same way: the threads of
// thread_list but its advertisements (is_ad); when thread_list is empty, the
// thread_id of each "feed" entry of page_data (the form some busy forums
// answer with). An answer whose forum has id 0 names no forum.
ClientAnswer ReadThreadListAnswer(std::string_view message);

}  // namespace tieba
