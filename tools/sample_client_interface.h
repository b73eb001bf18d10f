// The sample server's stand-in for the forum's client interface: the posts
// call and the floor call of the 2026 sample threads (and of /p/1001,
// /p/10989983023 and the sample forums' threads), the thread list call of the
// sample forums, answered in the interface's messages, and its slow-down
// answers (an error code, or HTTP 429 with Retry-After). Every call is
// checked the way the forum's server would read it (method, path and cmd,
// the x_bd_data_type line, one multipart part named "data" holding the
// request message and its fields); a call that is not right is answered 400
// with the reason.
//
// The sample forums, as the thread list call (POST /c/f/frs/page?cmd=301001)
// names them in kw:
//   示例  id 7001, threads 30001 to 30130, newest first (30130 first). 30003
//         is pinned: it opens page 1 (is_top 1) and is listed again at its
//         own place. An advertisement (id 39999, is_ad 1) stands third on
//         page 1.
//   热闹  id 7002, threads 30131 to 30136 in the feed form: thread_list empty,
//         page_data.feed_list a "banner" entry, then "feed" entries for
//         30136 to 30131 with a "feed" entry without thread_id after 30134.
//   慢慢  id 7003, threads 30137 and 30138; by turns for each pn, the first
//         call HTTP 429 with "Retry-After: 1", the next one the list.
// Any other kw is answered errorno 3, "贴吧不存在". Page p (pn 0 for p 1, pn p
// for p > 1) holds the forum's threads [(p-1)*rn, p*rn) newest first; has_more
// is 1 while p*rn falls short of the forum's threads, total_page is the
// number of pages of rn. A call is also refused unless its kw is not empty
// and does not end in "吧", rn is from 1 to 100, rn_need is rn + 5, sort_type
// is 1, is_good is 0 and pn is 0 or from 2. The posts call knows the forums'
// threads: odd ids have thread pages with poster tags, even ids are in the
// 2026 form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sample {

// One request as the server read it.
struct Request {
  std::string_view method;   // "POST"
  std::string_view target;   // "/c/f/pb/page?cmd=302001"
  std::string_view headers;  // the header lines, each opened by "\r\n"
  std::string_view body;
};

struct Answer {
  int status = 200;
  std::string body;
  std::string contentType = "application/octet-stream";
  std::string contentEncoding = "";  // "gzip" or ""
  // More header lines to send, each whole ("Retry-After: 1").
  std::vector<std::string> headerLines = {};
};

// Whether target is one of the interface's paths.
bool IsClientInterfaceCall(std::string_view target);

// The answer to a call of the interface.
Answer AnswerClientCall(const Request& request);

// What the request log adds after the request line of a call: its thread,
// floor and page (" kz=2026 pn=1", " kz=2026 pid=9001 pn=2"), " lz=1" after
// them for a posts call that asks for the thread starter's posts only, for a
// thread list call its forum (the UTF-8 bytes sent), threads per page, page
// and order (" kw=示例 rn=30 pn=0 sort_type=1"), or " (not a call: REASON)".
std::string CallSummary(const Request& request);

// The thread page of a 2026 sample thread (the script app's shell, without a
// poster tag), or nullopt for other threads. The sample forums' threads with
// even ids are among them.
std::optional<std::string> ShellPage(std::string_view path);

// The posters of each page of the sample forums' thread id (30001 to 30138),
// their user names in UTF-8 in floor order: what its thread pages show and
// what the posts call answers. nullopt for any other thread.
std::optional<std::vector<std::vector<std::string>>> ForumThreadPosters(std::int64_t id);

// The threads of the sample forum named name (UTF-8, without the trailing
// "吧"), newest first and each once; nullopt for a forum there is not.
std::optional<std::vector<std::int64_t>> ForumThreadIds(std::string_view name);

}  // namespace sample
