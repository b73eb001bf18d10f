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
    ex.statusCode = static_cast<int>(code);
  }
  return length;
}

// Appends body bytes, up to ex.maxBodyBytes; past that the transfer stops.
std::size_t AppendBodyData(char* data, std::size_t size, std::size_t count, void* user) {
  auto& ex = *static_cast<CurlExchange*>(user);
  const std::size_t length = size * count;
  ex.lastActivity = Clock::now();
  if (ex.body.capacity() == 0) {
    curl_off_t announced = -1;
    curl_easy_getinfo(ex.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    try {
      if (announced > 0) {
        ex.body.reserve(std::min(static_cast<std::size_t>(announced), ex.maxBodyBytes));
      }
    } catch (const std::bad_alloc&) {
      // Grow as the bytes come instead.
    }
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  const std::size_t room = ex.maxBodyBytes - ex.body.size();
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
  if (ex.keepGoing != nullptr && *ex.keepGoing) {
    bool goOn = true;
    try {
      goOn = (*ex.keepGoing)();
    } catch (...) {
      // A caller's failure is no reason to drop its request.
    }
    if (!goOn) {
      ex.abandoned = true;
      return 1;
    }
  }
  return 0;
}

// Called once, connected, just before the request goes out.
int OnRequestReady(void* user, char* /*primaryIp*/, char* /*localIp*/, int /*primaryPort*/,
                   int /*localPort*/) {
  auto& ex = *static_cast<CurlExchange*>(user);
  ex.connecting = false;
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

bool IsExpectHeader(std::string_view line) {
  return CompareText(TextLeft(line, 7), "Expect:", false) == 0;
}

}  // namespace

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
  // Nothing went out: resolving, connecting, the proxy or TLS failed.
  if (exchange.requestsStarted == 0) return RequestFailure::kSend;
  if (exchange.awaitingResponse) {
    // The request did not go out whole: sending failed or stalled.
    const bool unsent = code == CURLE_SEND_ERROR || exchange.lastUploaded < exchange.uploadTotal;
    return unsent ? RequestFailure::kSend : RequestFailure::kNoResponse;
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
  ex.maxBodyBytes = o.maxBodyBytes;
  ex.keepGoing = o.keepGoing;

  std::optional<RequestFailure> failed;
  // Sets one option unless an earlier one was refused; a refusal fails step.
  auto set = [&](RequestFailure step, CURLoption option, auto value) {
    if (!failed) failed = MapCurlResult(curl_easy_setopt(handle_, option, value), step, ex);
  };
  void* const data = &ex;

  // Session: HTTP/1.1 over http or https only, verified TLS, a proxy only
  // when asked for (never one from the environment), a new connection for
  // every exchange unless kept connections are given, credentials never
  // handed to another host.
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
  if (o.share != nullptr) {
    set(F::kSession, CURLOPT_SHARE, o.share);
    set(F::kSession, CURLOPT_FRESH_CONNECT, 0L);
    set(F::kSession, CURLOPT_FORBID_REUSE, 0L);
  } else {
    set(F::kSession, CURLOPT_FRESH_CONNECT, 1L);
    set(F::kSession, CURLOPT_FORBID_REUSE, 1L);
  }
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

  // No cookie engine: the cookies sent are those of the header block. No
  // redirect is followed here: the request routine follows them hop by hop.
  set(F::kRedirectOption, CURLOPT_FOLLOWLOCATION, 0L);

  // Header block: each line replaces curl's own header of that name, and
  // "Name:" removes it. A line without a colon is no header and is left out;
  // one that holds a line break or a zero byte would forge further lines and
  // is refused. curl's own "Expect: 100-continue" is switched off unless the
  // caller asked for it.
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
      append(line);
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
  if (curl_easy_getinfo(handle_, CURLINFO_REQUEST_SIZE, &exchange.requestBytesSent) != CURLE_OK) {
    exchange.requestBytesSent = 0;
  }
  return MapCurlResult(code, std::nullopt, exchange);
}

ConnectionPool::ConnectionPool() {
  if (!CurlAvailable()) return;
  CURLSH* share = curl_share_init();
  if (share == nullptr) return;
  bool ok = true;
  for (curl_lock_data data :
       {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS}) {
    ok = ok && curl_share_setopt(share, CURLSHOPT_SHARE, data) == CURLSHE_OK;
  }
  auto* state = ok ? new (std::nothrow) ConnectionPoolState{share} : nullptr;
  if (state == nullptr) {
    curl_share_cleanup(share);
    return;
  }
  state_.reset(state);
}

ConnectionPool::ConnectionPool(ConnectionPool&& other) noexcept = default;
ConnectionPool& ConnectionPool::operator=(ConnectionPool&& other) noexcept = default;
ConnectionPool::~ConnectionPool() = default;

void ConnectionPool::Deleter::operator()(ConnectionPoolState* state) const noexcept {
  // Every easy handle is gone by now, so the share lets go of its
  // connections and closes them.
  curl_share_cleanup(state->share);
  delete state;
}

}  // namespace tieba
