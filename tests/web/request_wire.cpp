/*
 * Turns the agent's requests, pool drops and replies into payload bytes and back. Writer appends
 * fields to a string: a command byte first for requests and pool drops (none for replies), then
 * 8-byte little-endian integers, 1-byte booleans, length-prefixed strings, and optional values
 * behind a presence flag. Reader walks the same layout, so each Encode and its Decode must list
 * the same fields in the same order, and a change to one needs the same change in the other. A
 * Reader failure sticks, and each Decode accepts a payload only when every byte was used without
 * failure.
 */
#include "tests/web/request_wire.h"

#include <utility>

namespace tieba::test {

namespace {

class Writer {
 public:
  // The command byte comes first so CommandOf can tell payloads apart by payload[0]; replies use
  // the default constructor and carry no command byte.
  explicit Writer(AgentCommand command) { U8(static_cast<std::uint8_t>(command)); }
  Writer() = default;

  void U8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void I64(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    // Least significant byte first: 258 gives 02 01 and six zeros; a negative value goes as its
    // two's complement, so -1 gives eight FF bytes.
    for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(u >> (8 * i)));
  }
  void Bool(bool v) { U8(v ? 1 : 0); }
  void Str(std::string_view s) {
    // The length is a full 8-byte integer, so "ab" takes 10 bytes: 02, seven zeros, then 'a' and
    // 'b'.
    I64(static_cast<std::int64_t>(s.size()));
    out_.append(s);
  }
  void OptStr(const std::optional<std::string>& s) {
    Bool(s.has_value());
    if (s) Str(*s);
  }
  void OptBytes(const std::optional<Bytes>& b) {
    Bool(b.has_value());
    if (b) Str(std::string_view(reinterpret_cast<const char*>(b->data()), b->size()));
  }
  void OptOutcome(const std::optional<RequestOutcome>& o) {
    Bool(o.has_value());
    if (!o) return;
    Bool(o->failure.has_value());
    // failure and cause go as their enums' integer values; Reader::OptOutcome checks them against
    // each enum's first and last member.
    if (o->failure) I64(static_cast<int>(*o->failure));
    I64(o->statusCode);
    I64(static_cast<int>(o->cause));
    Bool(o->textCutAtZeroByte);
  }
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads what Writer wrote; any read past the end, or a value out of range,
// leaves ok() false for good.
class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  bool ok() const { return ok_; }
  bool AtEnd() const { return ok_ && in_.empty(); }

  std::uint8_t U8() {
    // At the end of input this fails and returns 0 in one statement through the comma operator;
    // later reads keep returning 0 or "", so decoding runs to its end and is judged once.
    if (in_.empty()) return Fail(), 0;
    const auto v = static_cast<std::uint8_t>(in_[0]);
    in_.remove_prefix(1);
    return v;
  }
  std::int64_t I64() {
    std::uint64_t u = 0;
    // Missing bytes count as zero, so a value cut short still returns, but ok() stays false.
    for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(U8()) << (8 * i);
    return static_cast<std::int64_t>(u);
  }
  int Int() {
    const std::int64_t v = I64();
    // A value outside 32 bits fails instead of wrapping: 2147483648 gives 0 and a failed Reader.
    if (v < INT32_MIN || v > INT32_MAX) return Fail(), 0;
    return static_cast<int>(v);
  }
  bool Bool() {
    const std::uint8_t v = U8();
    // Only 0 and 1 are accepted; a 2 fails and reads as false.
    if (v > 1) Fail();
    return v == 1;
  }
  std::string Str() {
    const std::int64_t size = I64();
    // The length is checked against the bytes left before anything is allocated, so a length of
    // 2^40 or a negative one fails at once; !ok_ rejects a length assembled from a short read.
    if (!ok_ || size < 0 || static_cast<std::uint64_t>(size) > in_.size()) return Fail(), "";
    std::string s(in_.substr(0, static_cast<std::size_t>(size)));
    in_.remove_prefix(static_cast<std::size_t>(size));
    return s;
  }
  std::optional<std::string> OptStr() {
    if (!Bool()) return std::nullopt;
    return Str();
  }
  std::optional<Bytes> OptBytes() {
    if (!Bool()) return std::nullopt;
    const std::string s = Str();
    return Bytes(s.begin(), s.end());
  }
  std::optional<RequestOutcome> OptOutcome() {
    if (!Bool()) return std::nullopt;
    RequestOutcome o;
    if (Bool()) {
      const int failure = Int();
      // The check assumes the RequestFailure values run without gaps from kPlatform to kRead; a
      // value outside is still stored, but the failed Reader makes the Decode return nullopt.
      if (failure < static_cast<int>(RequestFailure::kPlatform) ||
          failure > static_cast<int>(RequestFailure::kRead)) {
        Fail();
      }
      o.failure = static_cast<RequestFailure>(failure);
    }
    o.statusCode = Int();
    const int cause = Int();
    if (cause < static_cast<int>(FailureCause::kNone) ||
        cause > static_cast<int>(FailureCause::kBadRedirect)) {
      Fail();
    }
    o.cause = static_cast<FailureCause>(cause);
    o.textCutAtZeroByte = Bool();
    return o;
  }
  // Uses up the first byte; an empty payload fails and gives false.
  bool Command(AgentCommand command) { return U8() == static_cast<std::uint8_t>(command); }

 private:
  void Fail() { ok_ = false; }

  std::string_view in_;
  bool ok_ = true;
};

}  // namespace

std::string EncodeRequest(const WireRequest& r) {
  Writer w(AgentCommand::kRequest);
  w.Str(r.url);
  w.I64(r.method);
  w.Str(r.postData);
  w.OptStr(r.cookies);
  w.OptStr(r.receivedCookies);
  w.Str(r.extraHeaders);
  w.OptStr(r.responseHeaders);
  w.Bool(r.disableRedirects);
  w.Str(r.userName);
  w.Str(r.password);
  w.Str(r.proxy);
  w.Str(r.proxyUserName);
  w.Str(r.proxyPassword);
  w.I64(r.timeoutSeconds);
  w.OptStr(r.redirectLocation);
  w.OptStr(r.finalAddress);
  w.OptStr(r.statusText);
  w.OptBytes(r.responseBytes);
  w.OptOutcome(r.outcome);
  w.I64(r.pool);
  w.OptStr(r.caFile);
  return w.Take();
}

std::string EncodeDropPool(std::int64_t pool) {
  Writer w(AgentCommand::kDropPool);
  w.I64(pool);
  return w.Take();
}

std::string EncodeReply(const WireReply& r) {
  Writer w;
  w.Str(r.page);
  w.OptStr(r.cookies);
  w.OptStr(r.receivedCookies);
  w.OptStr(r.responseHeaders);
  w.OptStr(r.redirectLocation);
  w.OptStr(r.finalAddress);
  w.OptStr(r.statusText);
  w.OptBytes(r.responseBytes);
  w.OptOutcome(r.outcome);
  w.I64(r.pendingMessageCalls);
  return w.Take();
}

std::optional<AgentCommand> CommandOf(std::string_view payload) {
  if (payload.empty()) return std::nullopt;
  const auto command = static_cast<AgentCommand>(static_cast<std::uint8_t>(payload[0]));
  if (command != AgentCommand::kRequest && command != AgentCommand::kDropPool) return std::nullopt;
  return command;
}

std::optional<WireRequest> DecodeRequest(std::string_view payload) {
  Reader rd(payload);
  // A payload of the other command, or an empty one, gives nullopt here.
  if (!rd.Command(AgentCommand::kRequest)) return std::nullopt;
  WireRequest r;
  r.url = rd.Str();
  r.method = rd.Int();
  r.postData = rd.Str();
  r.cookies = rd.OptStr();
  r.receivedCookies = rd.OptStr();
  r.extraHeaders = rd.Str();
  r.responseHeaders = rd.OptStr();
  r.disableRedirects = rd.Bool();
  r.userName = rd.Str();
  r.password = rd.Str();
  r.proxy = rd.Str();
  r.proxyUserName = rd.Str();
  r.proxyPassword = rd.Str();
  r.timeoutSeconds = rd.Int();
  r.redirectLocation = rd.OptStr();
  r.finalAddress = rd.OptStr();
  r.statusText = rd.OptStr();
  r.responseBytes = rd.OptBytes();
  r.outcome = rd.OptOutcome();
  r.pool = rd.I64();
  r.caFile = rd.OptStr();
  // AtEnd is false both after a failed read and when bytes are left over, such as one extra byte
  // after caFile, so either gives nullopt.
  if (!rd.AtEnd()) return std::nullopt;
  return r;
}

std::optional<std::int64_t> DecodeDropPool(std::string_view payload) {
  Reader rd(payload);
  if (!rd.Command(AgentCommand::kDropPool)) return std::nullopt;
  const std::int64_t pool = rd.I64();
  if (!rd.AtEnd()) return std::nullopt;
  return pool;
}

// Starts reading at the first byte, as EncodeReply writes no command byte.
std::optional<WireReply> DecodeReply(std::string_view payload) {
  Reader rd(payload);
  WireReply r;
  r.page = rd.Str();
  r.cookies = rd.OptStr();
  r.receivedCookies = rd.OptStr();
  r.responseHeaders = rd.OptStr();
  r.redirectLocation = rd.OptStr();
  r.finalAddress = rd.OptStr();
  r.statusText = rd.OptStr();
  r.responseBytes = rd.OptBytes();
  r.outcome = rd.OptOutcome();
  r.pendingMessageCalls = rd.Int();
  if (!rd.AtEnd()) return std::nullopt;
  return r;
}

std::string FrameHeader(std::size_t payloadSize) {
  std::string header(4, '\0');
  // Least significant byte first: 300 gives 2C 01 00 00. Only the low 32 bits of payloadSize are
  // kept.
  for (int i = 0; i < 4; ++i) header[i] = static_cast<char>((payloadSize >> (8 * i)) & 0xFF);
  return header;
}

std::uint32_t FrameLength(const unsigned char header[4]) {
  // The inverse of FrameHeader: 2C 01 00 00 gives 300.
  return static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
         static_cast<std::uint32_t>(header[2]) << 16 | static_cast<std::uint32_t>(header[3]) << 24;
}

}  // namespace tieba::test
