// The client interface's answer reader (and the gzip step before it) on
// arbitrary bytes: the first byte says which answer (bit 0: a floor's, bit
// 2: a thread list's) and whether the rest is decoded as gzip first (bit 1). Nothing may crash or
// grow past the bounds, and what the reader answers holds together.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_support.h"

#include "harvest/client_interface.h"
#include "web/content_encoding.h"

using tieba::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tieba;
  if (size == 0) return 0;
  const bool list = (data[0] & 4) != 0;
  const bool floor = !list && (data[0] & 1) != 0;
  const bool gzip = (data[0] & 2) != 0;
  Bytes body(data + 1, data + size);
  if (gzip) {
    constexpr std::size_t kBound = std::size_t{1} << 20;
    const ContentDecoding decoded =
        DecodeContentEncoding("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n", body, kBound);
    if (decoded != ContentDecoding::kDone) return 0;
    Check(body.size() <= kBound);
  }
  const std::string_view message(reinterpret_cast<const char*>(body.data()), body.size());
  const ClientAnswer answer = list    ? ReadThreadListAnswer(message)
                              : floor ? ReadFloorAnswer(message)
                                      : ReadPostsAnswer(message);
  Check((answer.kind == ClientAnswerKind::kError) == (answer.errorno != 0));
  Check(answer.floors.size() <= kMaxClientListEntries);
  Check(answer.replyAuthors.size() <= kMaxClientListEntries);
  if (answer.kind != ClientAnswerKind::kOk) {
    Check(answer.floors.empty() && answer.replyAuthors.empty() && answer.totalPages == 0);
  }
  if (floor || list) Check(answer.floors.empty());
  if (!floor) Check(answer.replyAuthors.empty());
  if (!list) Check(answer.threads.empty() && answer.forum.id == 0);
  Check(answer.threads.size() <= kMaxClientListEntries);
  if (answer.kind != ClientAnswerKind::kOk) Check(answer.threads.empty());
  for (const ClientThread& t : answer.threads) Check(t.id > 0);
  for (const ClientFloor& f : answer.floors) {
    if (f.author) Check(f.author->name.size() + f.author->nameShow.size() <= message.size());
  }
  return 0;
}
