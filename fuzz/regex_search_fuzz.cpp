// RegexObject::Search on an arbitrary pattern and subject with arbitrary
// flags, then every reading operation. Positions must lie inside the subject
// and a match's bytes must stand there when the subject is plain ASCII.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"

#include "regex/regex_object.h"
#include "text/text.h"

using tieba::fuzz::Check;
using tieba::fuzz::WithoutZeros;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tieba;
  FuzzedDataProvider input(data, size);
  // The four flags come from the input's last bytes (FuzzedDataProvider takes integers from the
  // end), the pattern and subject from its front.
  const bool caseSensitive = input.ConsumeBool();
  const bool multiline = input.ConsumeBool();
  const bool global = input.ConsumeBool();
  const bool expandQuoteMarker = input.ConsumeBool();
  const std::string pattern = WithoutZeros(input.ConsumeRandomLengthString(256));
  const std::string subject = WithoutZeros(input.ConsumeRemainingBytesAsString());
  // Bytes of 0x80 and more read as negative chars, so only bytes 1 to 0x7E count; the byte
  // comparisons below run only for such subjects.
  const bool ascii =
      std::all_of(subject.begin(), subject.end(), [](char c) { return c > 0 && c < 0x7F; });

  RegexObject re;
  const bool ran = re.Search(pattern, subject, caseSensitive, multiline, global, expandQuoteMarker);
  const int count = re.MatchCount();
  Check(count >= 0);
  Check(ran || count == 0);
  Check(global || count <= 1);
  // Matches are read from a copy, so copying must keep them.
  const RegexObject copy = re;
  const int groups = copy.SubMatchCount();
  // At most 64 matches and 8 groups are read, which bounds the work per input.
  for (int i = 1; i <= count && i <= 64; ++i) {
    int position = -1;
    const Text text = copy.MatchText(i, &position);
    // A position equal to the subject's size is allowed: an empty match at its end.
    Check(position >= 0 && position <= static_cast<int>(subject.size()));
    if (ascii) Check(subject.compare(position, text.size(), text) == 0);
    for (int g = 1; g <= groups && g <= 8; ++g) {
      const Text group = copy.SubMatchText(i, g, &position);
      // A group position may also be -2, and then it is not compared.
      Check(position == -2 || (position >= 0 && position <= static_cast<int>(subject.size())));
      if (ascii && position >= 0) Check(subject.compare(position, group.size(), group) == 0);
    }
  }
  Check(copy.MatchText(count + 1).empty());
  // With no match, an ASCII subject must come back unchanged from this template.
  const Text replaced = copy.ReplaceMatches("<$&$1$$>");
  if (ran && count == 0) Check(replaced == subject || !ascii);
  (void)copy.GetPattern();
  return 0;
}
