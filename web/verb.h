// The methods a request can be sent with.
#pragma once

namespace tieba {

// A request's method, numbered as it has always been passed: 0 GET, 1 POST,
// 2 HEAD, 3 PUT. A request given a value outside these goes out as GET.
// HttpRequest(url, {.method = Verb::kPost, .postData = "a=1"}) sends a POST.
enum class Verb { kGet = 0, kPost = 1, kHead = 2, kPut = 3 };

}  // namespace tieba
