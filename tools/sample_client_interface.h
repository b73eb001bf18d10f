// The sample server's stand-in for the forum's client interface: the posts
// call and the floor call of the 2026 sample threads (and of /p/1001 and
// /p/10989983023), answered in the interface's messages, and its slow-down
// answers (an error code, or HTTP 429 with Retry-After). Every call is
// checked the way the forum's server would read it (method, path and cmd,
// the x_bd_data_type line, one multipart part named "data" holding the
// request message and its fields); a call that is not right is answered 400
// with the reason.
#pragma once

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
// them for a posts call that asks for the thread starter's posts only, or
// " (not a call: REASON)".
std::string CallSummary(const Request& request);

// The thread page of a 2026 sample thread (the script app's shell, without a
// poster tag), or nullopt for other threads.
std::optional<std::string> ShellPage(std::string_view path);

}  // namespace sample
