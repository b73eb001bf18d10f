// The messages between the request tests built for Wine and the request
// agent, the Windows program that runs each request with the Windows build of
// HttpRequest. Every call's arguments go over, every output comes back. A
// message is a frame: its byte count (4 bytes, least significant first) and
// that many bytes. Plain C++ only: both sides build it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"
#include "web/http_request.h"

namespace tieba::test {

// What a frame from the tests asks of the agent.
enum class AgentCommand : std::uint8_t {
  kRequest = 1,   // one HttpRequest; answered with a reply frame
  kDropPool = 2,  // a ConnectionPool went: close its connections; no answer
};

// The pool a request is given.
inline constexpr std::int64_t kNoPool = 0;          // connections == nullptr
inline constexpr std::int64_t kStatelessPool = -1;  // a pool without state (moved from)

// One HttpRequest call: the arguments as given and the outputs as they were
// before the call (nullopt: the output was nullptr).
struct WireRequest {
  std::string url;
  int method = 0;
  std::string postData;
  std::optional<Text> cookies;
  std::optional<Text> receivedCookies;
  std::string extraHeaders;
  std::optional<Text> responseHeaders;
  bool disableRedirects = false;
  std::string userName;
  std::string password;
  std::string proxy;
  std::string proxyUserName;
  std::string proxyPassword;
  int timeoutSeconds = 0;
  std::optional<Text> redirectLocation;
  std::optional<Text> finalAddress;
  std::optional<Text> statusText;
  std::optional<Bytes> responseBytes;
  std::optional<RequestOutcome> outcome;
  // kNoPool, kStatelessPool or a pool's id (from 1 on).
  std::int64_t pool = kNoPool;
  // SSL_CERT_FILE as the caller's process has it (a Linux path).
  std::optional<std::string> caFile;
};

// What the call answered and left: the outputs the call was given, with their
// values after it, and how many times it let the window run.
struct WireReply {
  Text page;
  std::optional<Text> cookies;
  std::optional<Text> receivedCookies;
  std::optional<Text> responseHeaders;
  std::optional<Text> redirectLocation;
  std::optional<Text> finalAddress;
  std::optional<Text> statusText;
  std::optional<Bytes> responseBytes;
  std::optional<RequestOutcome> outcome;
  int pendingMessageCalls = 0;
};

// Payloads (without the frame's byte count).
std::string EncodeRequest(const WireRequest& request);
std::string EncodeDropPool(std::int64_t pool);
std::string EncodeReply(const WireReply& reply);

// The command of a payload; nullopt when it is empty or unknown.
std::optional<AgentCommand> CommandOf(std::string_view payload);
// nullopt when the payload is cut short, too long or of another command.
std::optional<WireRequest> DecodeRequest(std::string_view payload);
std::optional<std::int64_t> DecodeDropPool(std::string_view payload);
std::optional<WireReply> DecodeReply(std::string_view payload);

// The 4 bytes that start the frame of payload, and the byte count they give.
std::string FrameHeader(std::size_t payloadSize);
std::uint32_t FrameLength(const unsigned char header[4]);

// Frames larger than this are refused by both sides. A reply may carry a
// body at the request's own limit (64 MiB) twice: as bytes and as page text.
inline constexpr std::uint32_t kMaxFrame = 256u << 20;

}  // namespace tieba::test
