#include "web/http_request.h"

#include <cstdlib>
#include <memory>
#include <optional>

#include "regex/regex_object.h"
#include "web/curl_easy.h"
#include "web/decode_body.h"
#include "web/pending_messages.h"
#include "web/response_headers.h"

namespace tieba {

namespace {

// One row of the default header table: the line is appended to the block
// when search is not found in it.
struct DefaultHeader {
  std::string_view search;
  bool ignoreCase;
  std::string_view line;
};

// In this order; note the exact, blank-less search for "Content-Type:".
constexpr DefaultHeader kDefaultHeaders[] = {
    {"User-Agent: ", true,
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"},
    {"Accept: ", true, "Accept: text/html, application/xhtml+xml, */*\r\n"},
    {"Accept-Encoding: ", true, "Accept-Encoding: gbk, GB2312\r\n"},
    {"Accept-Language: ", true, "Accept-Language: zh-cn\r\n"},
    {"Content-Type:", false, "Content-Type: application/x-www-form-urlencoded\r\n"},
    {"Cache-Control: ", true, "Cache-Control: no-cache\r\n"},
};

// The caller's lines, then each default line the block lacks, then the
// Cookie line made from cookies when the block has none and cookies is not
// empty.
Text BuildHeaderBlock(std::string_view extraHeaders, const Text* cookies) {
  Text block;
  if (TextLength(extraHeaders) > 0) block = ConcatText({extraHeaders, "\r\n"});
  for (const DefaultHeader& row : kDefaultHeaders) {
    if (FindText(block, row.search, 1, row.ignoreCase) == -1) block.append(row.line);
  }
  if (FindText(block, "Cookie: ", 1, true) == -1 && cookies != nullptr &&
      TextLength(*cookies) > 0) {
    block = ConcatText({block, "Cookie: ", *cookies, "\r\n"});
  }
  return block;
}

struct CurlUrlCloser {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The address curl is given: scheme, host, port, path and query of url, with
// any user name or password written in it left out, and no fragment (it is
// not part of a request). nullopt when url cannot be split or its scheme is
// not http or https.
std::optional<std::string> CrackUrl(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  std::unique_ptr<CURLU, CurlUrlCloser> parts(curl_url());
  if (!parts) return std::nullopt;
  const std::string text(url);
  if (curl_url_set(parts.get(), CURLUPART_URL, text.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
    return std::nullopt;
  }
  char* scheme = nullptr;
  if (curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
  const bool web =
      CompareText(scheme, "http", false) == 0 || CompareText(scheme, "https", false) == 0;
  curl_free(scheme);
  if (!web) return std::nullopt;
  for (CURLUPart part :
       {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT}) {
    if (curl_url_set(parts.get(), part, nullptr, 0) != CURLUE_OK) return std::nullopt;
  }
  char* whole = nullptr;
  if (curl_url_get(parts.get(), CURLUPART_URL, &whole, 0) != CURLUE_OK) return std::nullopt;
  std::string result(whole);
  curl_free(whole);
  return result;
}

Verb VerbOf(int method) {
  switch (method) {
    case 1:
      return Verb::kPost;
    case 2:
      return Verb::kHead;
    case 3:
      return Verb::kPut;
    default:
      return Verb::kGet;
  }
}

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The exchange up to the end of the body: checks, options, transfer. The
// handle is closed when this returns.
std::optional<RequestFailure> RunExchange(std::string_view url, const HttpRequestArgs& args,
                                          CurlExchange& exchange) {
  if (!CurlAvailable()) return RequestFailure::kPlatform;
  std::optional<std::string> address = CrackUrl(url);
  if (!address) return RequestFailure::kUrl;

  CurlOptions options;
  options.proxy = std::string(args.proxy);
  options.caFile = EnvironmentValue("SSL_CERT_FILE");
  options.url = std::move(*address);
  options.verb = VerbOf(args.method);
  const std::int64_t seconds = args.timeoutSeconds > 0 ? args.timeoutSeconds : 30;
  options.phaseTimeout = std::chrono::milliseconds(seconds * 1000);
  // A server trickling one byte at a time never lets a phase time out; the
  // whole exchange is bounded as well.
  options.totalTimeout = options.phaseTimeout * 4;
  if (TextLength(args.userName) > 0 && TextLength(args.password) > 0) {
    options.userName = std::string(args.userName);
    options.password = std::string(args.password);
  }
  if (TextLength(args.proxyUserName) > 0 && TextLength(args.proxyPassword) > 0) {
    options.proxyUserName = std::string(args.proxyUserName);
    options.proxyPassword = std::string(args.proxyPassword);
  }
  options.cookieEngine = args.cookies != nullptr;
  options.followRedirects = !args.disableRedirects;
  for (Text& line : SplitText(BuildHeaderBlock(args.extraHeaders, args.cookies), "\r\n")) {
    options.headerLines.push_back(std::move(line));
  }
  options.body = std::string(args.postData);

  std::optional<CurlEasy> easy = CurlEasy::Open();
  if (!easy) return RequestFailure::kSession;
  if (std::optional<RequestFailure> refused = easy->Apply(options, exchange)) return refused;
  return easy->Perform(exchange);
}

Text RunRequest(std::string_view url, const HttpRequestArgs& args) {
  // Outputs the caller left out are written here and dropped.
  Text scratchReceivedCookies;
  Text scratchResponseHeaders;
  Text scratchRedirectLocation;
  Text scratchStatusText;
  Text& receivedCookies = args.receivedCookies ? *args.receivedCookies : scratchReceivedCookies;
  Text& responseHeaders = args.responseHeaders ? *args.responseHeaders : scratchResponseHeaders;
  Text& redirectLocation = args.redirectLocation ? *args.redirectLocation : scratchRedirectLocation;
  Text& statusText = args.statusText ? *args.statusText : scratchStatusText;

  RegexObject regex;
  CurlExchange exchange;
  const std::optional<RequestFailure> failure = RunExchange(url, args, exchange);
  if (failure && *failure != RequestFailure::kRead) {
    statusText = FailureMessage(*failure);
    // Refused credentials, cookie or redirect switches end without letting
    // the window run.
    const bool quiet = *failure >= RequestFailure::kServerCredentials &&
                       *failure <= RequestFailure::kRedirectOption;
    if (!quiet) ProcessPendingMessages();
    return "";
  }
  // A body broken off keeps what arrived; the status line replaces the message.
  if (failure) statusText = FailureMessage(RequestFailure::kRead);
  if (exchange.headerBlock.empty()) {
    ProcessPendingMessages();
    return "";
  }

  ReadResponseHeaders(exchange.headerBlock, args.cookies, receivedCookies, responseHeaders,
                      redirectLocation, statusText);
  Text page = DecodeBodyText(exchange.body, regex);
  if (args.responseBytes != nullptr) *args.responseBytes = std::move(exchange.body);
  ProcessPendingMessages();
  return page;
}

}  // namespace

Text HttpRequest(std::string_view url, const HttpRequestArgs& args) {
  try {
    return RunRequest(url, args);
  } catch (...) {
    // Out of memory: no answer, and nothing thrown at the window.
    return "";
  }
}

}  // namespace tieba
