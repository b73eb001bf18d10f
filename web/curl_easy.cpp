#include "web/curl_easy.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace tieba {

namespace {

using Clock = CurlExchange::Clock;

// Records one header line of the response being read. A status line starts a
// new block, so after a redirect chain only the final response's block is
// left; lines after a complete block (trailers) are not part of it.
std::size_t RecordHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<CurlExchange*>(user);
  const std::size_t length = size * count;
  std::string_view line(data, length);
  ex.lastActivity = Clock::now();

  const bool statusLine = line.starts_with("HTTP/");
  if (statusLine && (ex.headerBlock.empty() || ex.headerBlockComplete)) {
    ex.headerBlock.clear();
    ex.headerBlockComplete = false;
    ex.interimResponse = false;
    ex.awaitingResponse = false;
  } else if (ex.headerBlockComplete) {
    return length;
  }

  // Our lines end in "\r\n" whatever the server used; a zero byte ends a line.
  line = line.substr(0, line.find('\0'));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

  if (ex.headerBlock.size() + line.size() + 2 > kMaxHeaderBlockBytes) return 0;
  ex.headerBlock.append(line);
  ex.headerBlock.append("\r\n");
  if (line.empty()) {
    ex.headerBlockComplete = true;
    long code = 0;
    curl_easy_getinfo(ex.handle, CURLINFO_RESPONSE_CODE, &code);
    ex.interimResponse = code >= 100 && code < 200;
  }
  return length;
}

// Appends body bytes, up to kMaxBodyBytes; past that the transfer stops.
std::size_t AppendBodyData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<CurlExchange*>(user);
  const std::size_t length = size * count;
  ex.lastActivity = Clock::now();
  if (ex.body.capacity() == 0) {
    curl_off_t announced = -1;
    curl_easy_getinfo(ex.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    try {
      if (announced > 0) {
        ex.body.reserve(std::min(static_cast<std::size_t>(announced), kMaxBodyBytes));
      }
    } catch (const std::bad_alloc&) {
      // Grow as the bytes come instead.
    }
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  const std::size_t room = kMaxBodyBytes - ex.body.size();
  if (length > room) {
    ex.body.insert(ex.body.end(), bytes, bytes + room);
    ex.bodyTooLarge = true;
    return 0;
  }
  ex.body.insert(ex.body.end(), bytes, bytes + length);
  return length;
}

// The callbacks proper: nothing may be thrown through curl. Running out of
// memory stops the exchange as a read failure.
std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  try {
    return RecordHeaderLine(data, size, count, user);
  } catch (...) {
    return 0;
  }
}

std::size_t OnBodyData(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  try {
    return AppendBodyData(data, size, count, user);
  } catch (...) {
    return 0;
  }
}

// Called often while bytes move and about once a second while they do not:
// ends the exchange when nothing moved for a whole phase time-out once a
// request is out. Connecting has its own time-out.
int OnProgress(void* user, curl_off_t /*downloadTotal*/, curl_off_t downloaded,
               curl_off_t uploadTotal, curl_off_t uploaded) {
  auto& ex = *static_cast<CurlExchange*>(user);
  const Clock::time_point now = Clock::now();
  ex.uploadTotal = uploadTotal;
  if (downloaded != ex.lastDownloaded || uploaded != ex.lastUploaded) {
    ex.lastDownloaded = downloaded;
    ex.lastUploaded = uploaded;
    ex.lastActivity = now;
  }
  if (ex.requestsStarted > 0 && !ex.connecting && now - ex.lastActivity >= ex.phaseTimeout) {
    ex.stalled = true;
    return 1;
  }
  return 0;
}

// Called once per hop, connected, just before the request goes out. Refuses
// to go on over http once an https hop was made.
int OnRequestReady(void* user, char* /*primaryIp*/, char* /*localIp*/, int /*primaryPort*/,
                   int /*localPort*/) {
  auto& ex = *static_cast<CurlExchange*>(user);
  ex.connecting = false;
  const char* scheme = nullptr;
  curl_easy_getinfo(ex.handle, CURLINFO_SCHEME, &scheme);
  const bool secure = scheme != nullptr && std::string_view(scheme).size() == 5 &&
                      (scheme[4] == 's' || scheme[4] == 'S');
  if (secure) {
    ex.sawSecureHop = true;
  } else if (ex.sawSecureHop) {
    ex.downgradeRefused = true;
    return CURL_PREREQFUNC_ABORT;
  }
  ++ex.requestsStarted;
  ex.awaitingResponse = true;
  ex.lastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

// Called for every socket about to connect: a new connection is being made.
int OnSocketOpened(void* user, curl_socket_t /*socket*/, curlsocktype /*purpose*/) {
  static_cast<CurlExchange*>(user)->connecting = true;
  return CURL_SOCKOPT_OK;
}

// A line curl would treat as "remove this header" ("Name:" and blanks) is
// written "Name;", which curl sends as the empty header "Name:".
std::string LineForCurl(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (line.find_first_not_of(' ', colon + 1) == std::string_view::npos) {
    return std::string(line.substr(0, colon)) + ";";
  }
  return std::string(line);
}

bool IsExpectHeader(std::string_view line) {
  return CompareText(TextLeft(line, 7), "Expect:", false) == 0;
}

}  // namespace

Text FailureMessage(RequestFailure failure) {
  switch (failure) {
    case RequestFailure::kPlatform:  // 700 当前系统不支持WinHttp服务!
      return "700 \xB5\xB1\xC7\xB0\xCF\xB5\xCD\xB3\xB2\xBB\xD6\xA7\xB3\xD6WinHttp\xB7\xFE\xCE\xF1!";
    case RequestFailure::kUrl:  // 701 解析URL地址失败!
      return "701 \xBD\xE2\xCE\xF6URL\xB5\xD8\xD6\xB7\xCA\xA7\xB0\xDC!";
    case RequestFailure::kSession:  // 702 创建WinHttp会话失败!
      return "702 \xB4\xB4\xBD\xA8WinHttp\xBB\xE1\xBB\xB0\xCA\xA7\xB0\xDC!";
    case RequestFailure::kConnection:  // 703 创建WinHttp连接失败!
      return "703 \xB4\xB4\xBD\xA8WinHttp\xC1\xAC\xBD\xD3\xCA\xA7\xB0\xDC!";
    case RequestFailure::kRequest:  // 704 创建WinHttp请求失败!
      return "704 \xB4\xB4\xBD\xA8WinHttp\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";
    case RequestFailure::kTimeouts:  // 705 设置超时时间失败!
      return "705 \xC9\xE8\xD6\xC3\xB3\xAC\xCA\xB1\xCA\xB1\xBC\xE4\xCA\xA7\xB0\xDC!";
    case RequestFailure::kServerCredentials:  // 706 设置服务器凭证失败!
      return "706 \xC9\xE8\xD6\xC3\xB7\xFE\xCE\xF1\xC6\xF7\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!";
    case RequestFailure::kProxyCredentials:  // 707 设置代理凭证失败!
      return "707 \xC9\xE8\xD6\xC3\xB4\xFA\xC0\xED\xC6\xBE\xD6\xA4\xCA\xA7\xB0\xDC!";
    case RequestFailure::kCookieOption:  // 708 禁止自动设置Cookies失败!
      return "708 \xBD\xFB\xD6\xB9\xD7\xD4\xB6\xAF\xC9\xE8\xD6\xC3"
             "Cookies\xCA\xA7\xB0\xDC!";
    case RequestFailure::kRedirectOption:  // 709 重定向设置失败!
      return "709 \xD6\xD8\xB6\xA8\xCF\xF2\xC9\xE8\xD6\xC3\xCA\xA7\xB0\xDC!";
    case RequestFailure::kHeaders:  // 710 设置协议头失败!
      return "710 \xC9\xE8\xD6\xC3\xD0\xAD\xD2\xE9\xCD\xB7\xCA\xA7\xB0\xDC!";
    case RequestFailure::kSend:  // 711 发送请求失败!
      return "711 \xB7\xA2\xCB\xCD\xC7\xEB\xC7\xF3\xCA\xA7\xB0\xDC!";
    case RequestFailure::kNoResponse:  // 712 服务器未响应!
      return "712 \xB7\xFE\xCE\xF1\xC6\xF7\xCE\xB4\xCF\xEC\xD3\xA6!";
    case RequestFailure::kRead:  // 713 读取数据失败!
      return "713 \xB6\xC1\xC8\xA1\xCA\xFD\xBE\xDD\xCA\xA7\xB0\xDC!";
  }
  return "";
}

bool CurlAvailable() {
  static const bool available = [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return false;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info == nullptr || (info->features & CURL_VERSION_SSL) == 0) return false;
    bool http = false;
    bool https = false;
    for (const char* const* p = info->protocols; p != nullptr && *p != nullptr; ++p) {
      http = http || std::strcmp(*p, "http") == 0;
      https = https || std::strcmp(*p, "https") == 0;
    }
    return http && https;
  }();
  return available;
}

std::optional<RequestFailure> MapCurlResult(CURLcode code, std::optional<RequestFailure> setupStep,
                                            const CurlExchange& exchange) {
  if (setupStep) {
    if (code == CURLE_OK) return std::nullopt;
    return setupStep;
  }
  // A connection closed inside the header block can end without an error.
  const bool headersComplete = exchange.headerBlockComplete && !exchange.interimResponse;
  if (code == CURLE_OK) {
    if (headersComplete) return std::nullopt;
    return RequestFailure::kNoResponse;
  }
  // The refused https-to-http hop: the redirect response stands as the answer.
  if (code == CURLE_ABORTED_BY_CALLBACK && exchange.downgradeRefused) return std::nullopt;
  // Nothing went out: resolving, connecting, the proxy or TLS failed.
  if (exchange.requestsStarted == 0) return RequestFailure::kSend;
  switch (code) {
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      // A redirect that cannot be followed: no usable response.
      return RequestFailure::kNoResponse;
    default:
      break;
  }
  // A redirect hop could not connect.
  if (exchange.connecting) return RequestFailure::kNoResponse;
  if (exchange.awaitingResponse) {
    // The first request did not go out whole: sending failed or stalled.
    const bool unsent = code == CURLE_SEND_ERROR || exchange.lastUploaded < exchange.uploadTotal;
    return exchange.requestsStarted == 1 && unsent ? RequestFailure::kSend
                                                   : RequestFailure::kNoResponse;
  }
  if (!headersComplete) return RequestFailure::kNoResponse;
  // Headers complete, the body broke off (reset, truncation, stall, too big).
  return RequestFailure::kRead;
}

std::optional<CurlEasy> CurlEasy::Open() {
  CURL* handle = curl_easy_init();
  if (handle == nullptr) return std::nullopt;
  return CurlEasy(handle);
}

CurlEasy::CurlEasy(CurlEasy&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      headers_(std::exchange(other.headers_, nullptr)) {}

CurlEasy& CurlEasy::operator=(CurlEasy&& other) noexcept {
  if (this != &other) {
    Release();
    handle_ = std::exchange(other.handle_, nullptr);
    headers_ = std::exchange(other.headers_, nullptr);
  }
  return *this;
}

CurlEasy::~CurlEasy() {
  Release();
}

void CurlEasy::Release() noexcept {
  // The handle first: it may still point at the list.
  if (handle_ != nullptr) curl_easy_cleanup(handle_);
  if (headers_ != nullptr) curl_slist_free_all(headers_);
  handle_ = nullptr;
  headers_ = nullptr;
}

std::optional<RequestFailure> CurlEasy::Apply(const CurlOptions& o, CurlExchange& ex) {
  using F = RequestFailure;
  ex.handle = handle_;
  ex.phaseTimeout = o.phaseTimeout;

  std::optional<RequestFailure> failed;
  // Sets one option unless an earlier one was refused; a refusal fails step.
  auto set = [&](RequestFailure step, CURLoption option, auto value) {
    if (!failed) failed = MapCurlResult(curl_easy_setopt(handle_, option, value), step, ex);
  };
  void* const data = &ex;

  // Session: HTTP/1.1 over http or https only, verified TLS, a proxy only
  // when asked for (never one from the environment), a new connection for
  // every exchange, credentials never handed to another host.
  // Names are resolved on a thread of curl's own, so no alarm signal is
  // needed; with signals allowed curl keeps SIGPIPE away while it runs, so a
  // peer that vanishes mid-write cannot end the program.
  set(F::kSession, CURLOPT_NOSIGNAL, 0L);
  set(F::kSession, CURLOPT_PROTOCOLS_STR, "http,https");
  set(F::kSession, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(F::kSession, CURLOPT_SSL_VERIFYPEER, 1L);
  set(F::kSession, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!o.caFile.empty()) set(F::kSession, CURLOPT_CAINFO, o.caFile.c_str());
  set(F::kSession, CURLOPT_PROXY, o.proxy.c_str());
  set(F::kSession, CURLOPT_NOPROXY, "");
  set(F::kSession, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  set(F::kSession, CURLOPT_PROXYPORT, 80L);
  set(F::kSession, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(F::kSession, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  set(F::kSession, CURLOPT_FRESH_CONNECT, 1L);
  set(F::kSession, CURLOPT_FORBID_REUSE, 1L);
  set(F::kSession, CURLOPT_UNRESTRICTED_AUTH, 0L);
  set(F::kSession, CURLOPT_PATH_AS_IS, 1L);

  // Connection.
  set(F::kConnection, CURLOPT_URL, o.url.c_str());

  // Request: the verb and the receiving side.
  const bool sendsBody =
      o.verb == Verb::kPost || o.verb == Verb::kPut || (o.verb == Verb::kGet && !o.body.empty());
  switch (o.verb) {
    case Verb::kGet:
      if (o.body.empty()) {
        set(F::kRequest, CURLOPT_HTTPGET, 1L);
      } else {
        set(F::kRequest, CURLOPT_CUSTOMREQUEST, "GET");
      }
      break;
    case Verb::kPost:
      set(F::kRequest, CURLOPT_POST, 1L);
      break;
    case Verb::kHead:
      set(F::kRequest, CURLOPT_NOBODY, 1L);
      break;
    case Verb::kPut:
      set(F::kRequest, CURLOPT_CUSTOMREQUEST, "PUT");
      break;
  }
  set(F::kRequest, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
  set(F::kRequest, CURLOPT_HEADERDATA, data);
  set(F::kRequest, CURLOPT_WRITEFUNCTION, &OnBodyData);
  set(F::kRequest, CURLOPT_WRITEDATA, data);
  set(F::kRequest, CURLOPT_NOPROGRESS, 0L);
  set(F::kRequest, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  set(F::kRequest, CURLOPT_XFERINFODATA, data);
  set(F::kRequest, CURLOPT_PREREQFUNCTION, &OnRequestReady);
  set(F::kRequest, CURLOPT_PREREQDATA, data);
  set(F::kRequest, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpened);
  set(F::kRequest, CURLOPT_SOCKOPTDATA, data);

  // Time-outs: resolving and connecting, and the whole exchange; "nothing
  // moved for a phase time-out" is watched by OnProgress.
  set(F::kTimeouts, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(o.phaseTimeout.count()));
  set(F::kTimeouts, CURLOPT_TIMEOUT_MS, static_cast<long>(o.totalTimeout.count()));

  if (!o.userName.empty()) {
    set(F::kServerCredentials, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    set(F::kServerCredentials, CURLOPT_USERNAME, o.userName.c_str());
    set(F::kServerCredentials, CURLOPT_PASSWORD, o.password.c_str());
  }
  if (!o.proxyUserName.empty()) {
    set(F::kProxyCredentials, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    set(F::kProxyCredentials, CURLOPT_PROXYUSERNAME, o.proxyUserName.c_str());
    set(F::kProxyCredentials, CURLOPT_PROXYPASSWORD, o.proxyPassword.c_str());
  }

  // The cookie engine starts empty ("" reads no file) and carries the cookies
  // of one redirect hop to the next.
  if (o.cookieEngine) set(F::kCookieOption, CURLOPT_COOKIEFILE, "");

  set(F::kRedirectOption, CURLOPT_FOLLOWLOCATION, o.followRedirects ? 1L : 0L);
  set(F::kRedirectOption, CURLOPT_MAXREDIRS, kMaxRedirects);
  set(F::kRedirectOption, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");

  // Header block: each line replaces curl's own header of that name. A line
  // without a colon is no header and is left out; one that holds a line
  // break or a zero byte would forge further lines and is refused. curl's
  // own "Expect: 100-continue" is switched off unless the caller asked for it.
  if (!failed) {
    if (headers_ != nullptr) curl_slist_free_all(headers_);
    headers_ = nullptr;
    bool expectGiven = false;
    auto append = [&](const std::string& line) {
      curl_slist* grown = curl_slist_append(headers_, line.c_str());
      if (grown == nullptr) {
        failed = F::kHeaders;
      } else {
        headers_ = grown;
      }
    };
    for (const std::string& line : o.headerLines) {
      if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
        failed = F::kHeaders;
        break;
      }
      if (line.find(':') == std::string::npos) continue;
      expectGiven = expectGiven || IsExpectHeader(line);
      append(LineForCurl(line));
      if (failed) break;
    }
    if (!failed && !expectGiven) append("Expect:");
  }
  set(F::kHeaders, CURLOPT_HTTPHEADER, headers_);

  if (sendsBody) {
    set(F::kSend, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(o.body.size()));
    set(F::kSend, CURLOPT_COPYPOSTFIELDS, o.body.c_str());
  }
  return failed;
}

std::optional<RequestFailure> CurlEasy::Perform(CurlExchange& exchange) {
  exchange.lastActivity = Clock::now();
  const CURLcode code = curl_easy_perform(handle_);
  return MapCurlResult(code, std::nullopt, exchange);
}

}  // namespace tieba
