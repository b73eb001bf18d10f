// The platform layer of HttpRequest: one exchange over a libcurl easy handle.
// Everything the handle is told lives in CurlOptions as plain values and is
// applied in one place (CurlEasy::Apply), every option's result checked. What
// the callbacks see of the exchange is kept in CurlExchange. Failures come
// back as values: the request step whose message they leave.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"
#include "web/connection_pool.h"
#include "web/request_failure.h"
#include "web/verb.h"

namespace tieba {

// Biggest body kept; beyond it reading stops as a read failure.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;
// Biggest header block of one response; beyond it the response counts as not
// having arrived.
inline constexpr std::size_t kMaxHeaderBlockBytes = std::size_t{1} << 20;
// At most this many redirects are followed (by the request routine, hop by
// hop; the handle itself never follows one).
inline constexpr int kMaxRedirects = 10;

// What a ConnectionPool holds here: a share handle with curl's connection,
// TLS session and name caches. The easy handles stay one per exchange, so
// nothing of one request (headers, credentials, body) can reach the next;
// only open connections and what TLS keeps of a session are shared.
struct ConnectionPoolState {
  CURLSH* share = nullptr;
};

// Everything one exchange tells the handle, grouped by the step that owns it.
struct CurlOptions {
  // Session (702).
  std::string proxy;   // host or host:port; "" for none (also ignores the environment)
  std::string caFile;  // trusted certificates; "" for the system store
  // Kept connections to use and leave open; nullptr: a new connection for
  // this exchange, closed at its end.
  CURLSH* share = nullptr;
  // Connection (703).
  std::string url;  // scheme://host[:port]/path?query, no user info, no fragment
  // Request (704).
  Verb verb = Verb::kGet;
  // Time-outs (705).
  std::chrono::milliseconds phaseTimeout{30000};   // resolve+connect; no byte received or sent
  std::chrono::milliseconds totalTimeout{120000};  // the whole exchange
  // Server credentials (706), Basic; empty user: none.
  std::string userName;
  std::string password;
  // Proxy credentials (707), Basic; empty user: none.
  std::string proxyUserName;
  std::string proxyPassword;
  // Header block (710): whole lines without line breaks, in order, each
  // replacing the client's own header of that name. A line "Name:" with
  // nothing after the colon sends no header of that name at all.
  std::vector<std::string> headerLines;
  // Body (711): sent with every verb but HEAD; POST and PUT send it even empty.
  std::string body;
  // The most body bytes kept (713 past it), at most kMaxBodyBytes.
  std::size_t maxBodyBytes = kMaxBodyBytes;
  // Asked while the exchange runs; false abandons it. nullptr or empty: never.
  const std::function<bool()>* keepGoing = nullptr;
};

// What the callbacks record of one exchange. It must outlive the Perform that
// fills it.
struct CurlExchange {
  using Clock = std::chrono::steady_clock;

  // The header block of the latest response: status line and header lines,
  // each ended by "\r\n", and the empty line once the block is complete.
  Text headerBlock;
  bool headerBlockComplete = false;
  // The block belongs to an interim (1xx) response, which is not the answer.
  bool interimResponse = false;
  // The status code of the latest complete header block (200, 302, ...).
  int statusCode = 0;
  // The body of the final response, up to maxBodyBytes.
  Bytes body;
  std::size_t maxBodyBytes = kMaxBodyBytes;

  // Requests that went out (0 or 1).
  int requestsStarted = 0;
  // Bytes of request headers the handle sent, as it counts them once the
  // exchange ends; 0 when a request started but not a byte of it went out.
  long requestBytesSent = 0;
  // A new connection is being set up (resolve, connect, proxy, TLS).
  bool connecting = false;
  // A request went out and its response's status line has not arrived yet.
  bool awaitingResponse = false;
  // Reading stopped: the body passed maxBodyBytes.
  bool bodyTooLarge = false;
  // Nothing moved for a whole phase time-out.
  bool stalled = false;
  // The caller's keepGoing said no: the exchange was abandoned.
  bool abandoned = false;
  const std::function<bool()>* keepGoing = nullptr;

  // For the "no byte for that long" time-out.
  std::chrono::milliseconds phaseTimeout{30000};
  Clock::time_point lastActivity{};
  std::int64_t lastDownloaded = 0;
  std::int64_t lastUploaded = 0;
  std::int64_t uploadTotal = 0;  // request body bytes of the current hop

  CURL* handle = nullptr;  // set by Apply, for the callbacks
};

// Sole owner of one easy handle and its header list. Move-only.
class CurlEasy {
 public:
  // A fresh handle; nullopt when libcurl cannot make one.
  static std::optional<CurlEasy> Open();

  CurlEasy(CurlEasy&& other) noexcept;
  CurlEasy& operator=(CurlEasy&& other) noexcept;
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;
  ~CurlEasy();

  // Tells the handle everything in options, step by step; the callbacks write
  // into exchange. The first refused option names its step.
  std::optional<RequestFailure> Apply(const CurlOptions& options, CurlExchange& exchange);

  // Runs the exchange. nullopt: a response arrived whole; otherwise the step
  // that failed. With
  // kRead, exchange holds the complete header block and the partial body.
  std::optional<RequestFailure> Perform(CurlExchange& exchange);

 private:
  explicit CurlEasy(CURL* handle) : handle_(handle) {}
  void Release() noexcept;

  CURL* handle_ = nullptr;
  curl_slist* headers_ = nullptr;
};

// Whether libcurl is ready and speaks http and https (with TLS).
bool CurlAvailable();

// Every curl result goes through here. While setting up, setupStep is the step
// whose option was set: any result but CURLE_OK fails that step. For the
// transfer itself (no setupStep) the result is told apart by how far the
// exchange got: nothing sent (711), sent but no response (712), body broken
// off (713); nullopt when it completed.
std::optional<RequestFailure> MapCurlResult(CURLcode code, std::optional<RequestFailure> setupStep,
                                            const CurlExchange& exchange);

}  // namespace tieba
