// RegexObject over PCRE2's 16-bit library.
//
// Engine settings, chosen so that patterns behave as ECMAScript regular
// expressions do:
// - PCRE2_UTF: subjects and patterns are UTF-16 (code page 936 only holds
//   characters of the Basic Multilingual Plane, so every character is one
//   unit and match indexes count characters).
// - PCRE2_ALT_BSUX + PCRE2_EXTRA_ALT_BSUX: "\uHHHH" and "\xHH" as in
//   ECMAScript ("\u{H...}" is read too).
// - PCRE2_MATCH_UNSET_BACKREF: a back reference to a group that took no part
//   matches the empty text.
// - PCRE2_DOLLAR_ENDONLY: without multiline, "$" matches only at the very end
//   (not before a final line break).
// - PCRE2_ALT_CIRCUMFLEX: multiline "^" also matches after a line break that
//   ends the subject, as in ECMAScript.
// - Newline convention PCRE2_NEWLINE_ANYCRLF: "." matches anything but CR and
//   LF, and multiline "^"/"$" match next to a CR or an LF. ECMAScript also
//   counts U+2028 and U+2029 as line breaks, but code page 936 cannot hold
//   either, so no subject ever contains them; PCRE2_NEWLINE_ANY would add VT,
//   FF and NEL as line breaks, which ECMAScript does not.
//   ECMAScript sees CRLF as two line breaks, so a match may start between the
//   CR and the LF; PCRE2 never tries that position when it moves on from the
//   CR by itself (for patterns without a literal CR or LF). The match loop
//   below therefore never lets PCRE2 move across a CRLF: an offset limit stops
//   each attempt at the CR and the next attempt starts at the LF.
// - PCRE2_ALLOW_EMPTY_CLASS: "[^]" matches any character, line breaks
//   included, as in ECMAScript (PCRE2 would otherwise read the "]" as a
//   member and look further for the end of the class).
// - No PCRE2_UCP: "\w", "\d", "\b" are ASCII only, as in ECMAScript.
// - PCRE2_CASELESS when the search ignores case, PCRE2_MULTILINE when it is
//   multi-line.
//
// Before compiling, the pattern is rewritten where PCRE2 reads ECMAScript's
// syntax differently (TranslatePattern): "\s" and "\S" take ECMAScript's
// white space (the Unicode spaces such as U+3000 and U+00A0 included, which
// PCRE2's ASCII "\s" leaves out), also inside classes; "\v" is the vertical
// tab alone; "[]" (matching nothing) becomes a group that always fails;
// inside a class, a "-" next to a class escape ("[\s-a]") is a hyphen, and
// "[" is a member (never the start of "[:alpha:]").
//
// Global searches iterate as ECMAScript's global flag does: after a match the
// next attempt starts at its end, one character further when the match was
// empty. Each attempt runs under a match limit, a heap limit and a JIT stack
// of bounded size; hitting any of them fails the whole Search.
//
// Positions: the subject is converted so that every UTF-16 unit knows the byte
// offset of the code page 936 character it came from; match positions are
// read from that map, never searched for.
//
// ReplaceMatches reads the replacement with ECMAScript's substitution syntax:
// "$$" is "$", "$&" the match, "$`" the text before it, "$'" the text after
// it, "$1" to "$99" a group (empty when it took no part); any other "$" is
// literal.
#include "regex/regex_object.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/codepage.h"
#include "text/markers.h"

namespace tieba {

namespace {

constexpr std::uint32_t kCompileOptions = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                                          PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX |
                                          PCRE2_ALLOW_EMPTY_CLASS | PCRE2_USE_OFFSET_LIMIT;
constexpr std::uint32_t kExtraCompileOptions = PCRE2_EXTRA_ALT_BSUX;
constexpr std::uint32_t kNewline = PCRE2_NEWLINE_ANYCRLF;

// Work one match attempt may do before the search gives up.
constexpr std::uint32_t kMatchLimit = 10'000'000;
// Backtracking memory of the interpreter, in KiB.
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;
// The JIT's backtracking stack: reserved up to the maximum, used as needed.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 64 * 1024 * 1024;

struct CodeFree {
  void operator()(pcre2_code* p) const { pcre2_code_free(p); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context* p) const { pcre2_compile_context_free(p); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context* p) const { pcre2_match_context_free(p); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* p) const { pcre2_match_data_free(p); }
};
struct JitStackFree {
  void operator()(pcre2_jit_stack* p) const { pcre2_jit_stack_free(p); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeFree>;
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, CompileContextFree>;
using MatchContextPtr = std::unique_ptr<pcre2_match_context, MatchContextFree>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataFree>;
using JitStackPtr = std::unique_ptr<pcre2_jit_stack, JitStackFree>;

// A JIT stack is used by one match at a time, so each thread has its own.
// Null when the JIT is not available; the matcher then needs none.
pcre2_jit_stack* ThreadJitStack() {
  thread_local JitStackPtr stack(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
  return stack.get();
}

PCRE2_SPTR Units(const std::u16string& s) {
  return reinterpret_cast<PCRE2_SPTR>(s.data());
}

// ECMAScript's "\s" as members of a PCRE2 class: its white space (tab, VT,
// FF, space, U+00A0, U+FEFF and the Unicode space separators) and its line
// terminators (LF, CR, U+2028, U+2029). Written with PCRE2_ALT_BSUX escapes.
constexpr std::u16string_view kSpaceMembers =
    u"\\t\\n\\u000b\\f\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000"
    u"\\ufeff";
// ECMAScript's "\S": every other code point, as ranges, so that it can stand
// inside a class (negated or not) beside other members.
constexpr std::u16string_view kNonSpaceMembers =
    u"\\u0000-\\u0008\\u000e-\\u001f!-\\u009f\\u00a1-\\u167f\\u1681-\\u1fff\\u200b-\\u2027"
    u"\\u202a-\\u202e\\u2030-\\u205e\\u2060-\\u2fff\\u3001-\\ufefe\\uff00-\\u{10ffff}";

// The escapes that stand for a set of characters inside a class.
bool IsClassEscape(char16_t c) {
  return c == u'd' || c == u'D' || c == u's' || c == u'S' || c == u'w' || c == u'W';
}

// The ECMAScript pattern rewritten for PCRE2 where the two read the same text
// differently (see the top of this file). Characters are looked at one by one
// with ECMAScript's rules for escapes and classes: a class ends at the first
// "]" that is not escaped, also right after "[" or "[^". Everything not
// listed there is passed on as it is, so PCRE2 still rejects what it cannot
// read.
std::u16string TranslatePattern(std::u16string_view pattern) {
  std::u16string out;
  out.reserve(pattern.size() + 16);
  const std::size_t n = pattern.size();
  bool inClass = false;
  // Inside a class: the last member was a class escape ("\d", "\s", ...).
  bool afterClassEscape = false;
  std::size_t i = 0;
  while (i < n) {
    const char16_t c = pattern[i];
    if (c == u'\\' && i + 1 < n) {
      const char16_t e = pattern[i + 1];
      if (e == u's' || e == u'S') {
        if (inClass) {
          out += e == u's' ? kSpaceMembers : kNonSpaceMembers;
        } else {
          out += e == u's' ? u"[" : u"[^";
          out += kSpaceMembers;
          out += u']';
        }
      } else if (e == u'v') {
        out += u"\\u000b";
      } else {
        out += c;
        out += e;
      }
      afterClassEscape = inClass && IsClassEscape(e);
      i += 2;
      continue;
    }
    if (!inClass) {
      if (c == u'[' && i + 1 < n && pattern[i + 1] == u']') {
        // "[]" matches nothing. PCRE2 would read it so as well (with
        // PCRE2_ALLOW_EMPTY_CLASS) but drops a quantifier after it, so that
        // "x[]*y" could not match "xy": a group that always fails instead.
        out += u"(?:(?!))";
        i += 2;
        continue;
      }
      out += c;
      ++i;
      if (c == u'[') {
        inClass = true;
        afterClassEscape = false;
        if (i < n && pattern[i] == u'^') out += pattern[i++];
        // "[^]": PCRE2_ALLOW_EMPTY_CLASS reads it as any character too.
        if (i < n && pattern[i] == u']') {
          out += pattern[i++];
          inClass = false;
        }
      }
      continue;
    }
    if (c == u']') {
      inClass = false;
      out += c;
    } else if (c == u'[') {
      out += u"\\[";
    } else if (c == u'-' && (afterClassEscape || (i + 2 < n && pattern[i + 1] == u'\\' &&
                                                   IsClassEscape(pattern[i + 2])))) {
      // ECMAScript makes no range of a class escape: the "-" is a member.
      out += u"\\-";
    } else {
      out += c;
    }
    afterClassEscape = false;
    ++i;
  }
  return out;
}

// Compiling, and above all JIT-compiling, costs many times more than running
// a pattern over a page head, and the same few patterns come back again and
// again (the charset pattern on every request). Each thread keeps its most
// recently used compiled patterns; compiled code is never changed by matching.
constexpr std::size_t kCachedPatterns = 8;

struct CachedPattern {
  std::u16string pattern;
  std::uint32_t options;
  CodePtr code;
};

// The compiled pattern, or null when PCRE2 rejects it. The pointer stays valid
// until the next call on this thread.
const pcre2_code* CompiledPattern(const std::u16string& pattern, std::uint32_t options) {
  thread_local std::vector<CachedPattern> cache;  // most recently used first
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->options == options && it->pattern == pattern) {
      std::rotate(cache.begin(), it, it + 1);
      return cache.front().code.get();
    }
  }
  CompileContextPtr context(pcre2_compile_context_create(nullptr));
  if (!context) return nullptr;
  pcre2_set_newline(context.get(), kNewline);
  pcre2_set_compile_extra_options(context.get(), kExtraCompileOptions);
  const std::u16string translated = TranslatePattern(pattern);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  CodePtr code(pcre2_compile(Units(translated), translated.size(), options, &errorCode,
                             &errorOffset, context.get()));
  if (!code) return nullptr;
  // Without the JIT (not built for this machine, or no memory) the
  // interpreter runs the pattern.
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  if (cache.size() == kCachedPatterns) cache.pop_back();
  cache.insert(cache.begin(), CachedPattern{pattern, options, std::move(code)});
  return cache.front().code.get();
}

// Bytes of the code page 936 character that starts at byte at: a lead byte
// begins a two-byte character, unless it is the last byte. The converter reads
// 0x80 (the euro sign) and 0xFF as one character each, as IsLeadByte does.
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  return IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// The subject as the engine sees it, and for every unit the byte offset of the
// character it came from (one entry more, for the end).
struct ConvertedSubject {
  std::u16string units;
  std::vector<int> byteOffsets;
};

// Converts piece (starting at byte base of the subject) in one go when that
// gives one unit per character, so the units line up with the characters.
bool AppendAligned(std::string_view piece, std::size_t base, ConvertedSubject& out) {
  std::u16string units = AnsiToUtf16(piece);
  const std::size_t mark = out.byteOffsets.size();
  for (std::size_t at = 0; at < piece.size(); at += CharacterLength(piece, at)) {
    out.byteOffsets.push_back(static_cast<int>(base + at));
  }
  if (out.byteOffsets.size() - mark != units.size()) {
    out.byteOffsets.resize(mark);
    return false;
  }
  if (out.units.empty()) {
    out.units = std::move(units);
  } else {
    out.units += units;
  }
  return true;
}

// Character by character: each gives its own units; a second unit of a
// two-byte character maps to its second byte.
void AppendByCharacter(std::string_view piece, std::size_t base, ConvertedSubject& out) {
  for (std::size_t at = 0; at < piece.size();) {
    const std::size_t length = CharacterLength(piece, at);
    const std::u16string units = AnsiToUtf16(piece.substr(at, length));
    for (std::size_t k = 0; k < units.size(); ++k) {
      out.units.push_back(units[k]);
      out.byteOffsets.push_back(static_cast<int>(base + at + (k < length ? k : length - 1)));
    }
    at += length;
  }
}

// Valid text converts in one call. When some bytes do not give one unit per
// character (invalid or unassigned sequences), the subject is converted in
// runs of one-byte and of two-byte characters, and a run that still does not
// line up character by character.
ConvertedSubject ConvertSubject(std::string_view subject) {
  ConvertedSubject out;
  out.byteOffsets.reserve(subject.size() + 1);
  if (!AppendAligned(subject, 0, out)) {
    std::size_t runStart = 0;
    while (runStart < subject.size()) {
      const std::size_t runLength = CharacterLength(subject, runStart);
      std::size_t runEnd = runStart;
      while (runEnd < subject.size() && CharacterLength(subject, runEnd) == runLength) {
        runEnd += runLength;
      }
      const std::string_view run = subject.substr(runStart, runEnd - runStart);
      if (!AppendAligned(run, runStart, out)) AppendByCharacter(run, runStart, out);
      runStart = runEnd;
    }
  }
  out.byteOffsets.push_back(static_cast<int>(subject.size()));
  return out;
}

// Where the attempt after an empty match at index starts: one character on.
std::size_t NextCharacter(const std::u16string& units, std::size_t index) {
  if (index + 1 < units.size() && (units[index] & 0xFC00) == 0xD800 &&
      (units[index + 1] & 0xFC00) == 0xDC00) {
    return index + 2;
  }
  return index + 1;
}

}  // namespace

struct RegexObject::State {
  // The pattern as given, quote marker expanded (code page 936; TranslatePattern
  // rewrites it for the engine).
  Text pattern;
  // True when the match run completed; spans then holds every match.
  bool ran = false;
  ConvertedSubject subject;
  // Capturing groups of the pattern.
  int groupCount = 0;
  // Per match 2 * (groupCount + 1) unit indexes: start and end of the match,
  // then of each group; PCRE2_UNSET for a group that took no part.
  std::vector<std::size_t> spans;
  int matchCount = 0;

  const std::size_t* Span(int match, int group) const {
    return spans.data() + (static_cast<std::size_t>(match) * (groupCount + 1) + group) * 2;
  }
  std::u16string_view UnitsOf(std::size_t start, std::size_t end) const {
    if (start == PCRE2_UNSET || end < start) return {};
    return std::u16string_view(subject.units).substr(start, end - start);
  }

  bool CollectMatches(const pcre2_code* code, bool global);
  void Substitute(int match, std::u16string_view replacement, std::u16string& out) const;
  Text GroupText(int matchIndex, int group, int* position) const;
};

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject& other) = default;
RegexObject& RegexObject::operator=(const RegexObject& other) = default;
RegexObject::RegexObject(RegexObject&&) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&&) noexcept = default;

bool RegexObject::Search(std::string_view pattern, std::string_view subject, bool caseSensitive,
                         bool multiline, bool global, bool expandQuoteMarker) {
  std::shared_ptr<State> state;
  try {
    state_.reset();
    state = std::make_shared<State>();
    state->pattern = expandQuoteMarker
                         ? ReplaceText(pattern, kQuoteToken, "\"", 1, std::nullopt, true)
                         : Text(pattern);
    state->subject = ConvertSubject(subject);
    state_ = state;

    const std::u16string pattern16 = AnsiToUtf16(state->pattern);
    std::uint32_t options = kCompileOptions;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    const pcre2_code* code = CompiledPattern(pattern16, options);
    if (code == nullptr) return false;

    if (!state->CollectMatches(code, global)) {
      state->spans.clear();
      state->matchCount = 0;
      return false;
    }
    state->ran = true;
    return true;
  } catch (const std::exception&) {
    // Out of memory: the search did not run.
    if (state) {
      state->spans.clear();
      state->matchCount = 0;
      state->ran = false;
    }
    return false;
  }
}

// Runs the match loop; false when an attempt fails with an error (a limit, an
// invalid subject, no memory).
bool RegexObject::State::CollectMatches(const pcre2_code* code, bool global) {
  std::uint32_t captureCount = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captureCount);
  groupCount = static_cast<int>(captureCount);

  MatchDataPtr data(pcre2_match_data_create_from_pattern(code, nullptr));
  MatchContextPtr context(pcre2_match_context_create(nullptr));
  if (!data || !context) return false;
  pcre2_set_match_limit(context.get(), kMatchLimit);
  pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
  pcre2_jit_stack_assign(context.get(), nullptr, ThreadJitStack());

  const std::u16string& units = subject.units;
  const std::size_t values = 2 * (captureCount + 1);
  // Patterns with a literal CR or LF are moved along one unit at a time by
  // PCRE2 itself, and a pattern whose matches all begin with one known
  // character (such as "<") cannot begin at an LF; for the others each
  // attempt stops at the next CRLF.
  std::uint32_t hasCrOrLf = 0;
  pcre2_pattern_info(code, PCRE2_INFO_HASCRORLF, &hasCrOrLf);
  std::uint32_t firstCodeType = 0;
  pcre2_pattern_info(code, PCRE2_INFO_FIRSTCODETYPE, &firstCodeType);
  const bool stopAtCrLf = hasCrOrLf == 0 && firstCodeType != 1;
  // Index of the next CR that an LF follows, at or after start.
  std::size_t nextCrLf = stopAtCrLf ? units.find(u"\r\n") : std::u16string::npos;
  std::size_t start = 0;
  // The first attempt checks that the subject is valid UTF-16; later ones
  // need not check again.
  std::uint32_t matchOptions = 0;
  while (start <= units.size()) {
    std::size_t limit = PCRE2_UNSET;
    if (nextCrLf != std::u16string::npos && nextCrLf < start) {
      nextCrLf = units.find(u"\r\n", start);
    }
    if (nextCrLf != std::u16string::npos) limit = nextCrLf;
    pcre2_set_offset_limit(context.get(), limit);
    const int rc = pcre2_match(code, Units(units), units.size(), start, matchOptions, data.get(),
                               context.get());
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (limit == PCRE2_UNSET) break;
      // Nothing starts up to the CR: go on from the LF.
      matchOptions = PCRE2_NO_UTF_CHECK;
      start = limit + 1;
      continue;
    }
    if (rc <= 0) return false;
    matchOptions = PCRE2_NO_UTF_CHECK;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // Groups beyond rc took no part; the ovector holds PCRE2_UNSET for them.
    spans.insert(spans.end(), ovector, ovector + values);
    ++matchCount;
    if (!global) break;
    const std::size_t matchStart = ovector[0];
    const std::size_t matchEnd = ovector[1];
    std::size_t next = matchEnd;
    if (matchEnd <= matchStart) next = NextCharacter(units, matchEnd);
    if (next <= start) next = NextCharacter(units, start);
    start = next;
  }
  return true;
}

// ECMAScript's substitution of one match into replacement.
void RegexObject::State::Substitute(int match, std::u16string_view replacement,
                                    std::u16string& out) const {
  const std::u16string_view units(subject.units);
  const std::size_t* whole = Span(match, 0);
  auto group = [&](int n) {
    const std::size_t* span = Span(match, n);
    out += UnitsOf(span[0], span[1]);
  };
  auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 == replacement.size()) {
      out += c;
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$') {
      out += u'$';
      ++i;
    } else if (next == u'&') {
      out += UnitsOf(whole[0], whole[1]);
      ++i;
    } else if (next == u'`') {
      out += units.substr(0, whole[0]);
      ++i;
    } else if (next == u'\'') {
      out += units.substr(whole[1] < units.size() ? whole[1] : units.size());
      ++i;
    } else if (isDigit(next)) {
      const int one = next - u'0';
      const bool hasSecond = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
      const int two = hasSecond ? one * 10 + (replacement[i + 2] - u'0') : 0;
      if (hasSecond && two >= 1 && two <= groupCount) {
        group(two);
        i += 2;
      } else if (one >= 1 && one <= groupCount) {
        group(one);
        i += 1;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
}

// Text of group (0: the whole match) of match matchIndex (1-based).
Text RegexObject::State::GroupText(int matchIndex, int group, int* position) const {
  if (!ran || matchIndex < 1 || matchIndex > matchCount) return {};
  const std::size_t* span = Span(matchIndex - 1, group);
  if (span[0] == PCRE2_UNSET) return {};
  if (position != nullptr) *position = subject.byteOffsets[span[0]];
  return Utf16ToAnsi(UnitsOf(span[0], span[1]));
}

void RegexObject::NoOperation() {}

Text RegexObject::GetPattern() const {
  try {
    return state_ ? state_->pattern : Text();
  } catch (const std::exception&) {
    return {};
  }
}

Text RegexObject::ReplaceMatches(std::string_view replacement) const {
  try {
    if (!state_ || !state_->ran) return {};
    const State& state = *state_;
    const std::u16string replacement16 = AnsiToUtf16(replacement);
    const std::u16string_view units(state.subject.units);
    std::u16string out;
    std::size_t copied = 0;
    for (int m = 0; m < state.matchCount; ++m) {
      const std::size_t* whole = state.Span(m, 0);
      if (whole[0] < copied) continue;
      out += units.substr(copied, whole[0] - copied);
      state.Substitute(m, replacement16, out);
      copied = whole[1] > whole[0] ? whole[1] : whole[0];
    }
    if (copied < units.size()) out += units.substr(copied);
    return Utf16ToAnsi(out);
  } catch (const std::exception&) {
    return {};
  }
}

int RegexObject::MatchCount() const {
  return state_ && state_->ran ? state_->matchCount : 0;
}

Text RegexObject::MatchText(int index, int* position) const {
  if (position != nullptr) *position = -2;
  try {
    return state_ ? state_->GroupText(index, 0, position) : Text();
  } catch (const std::exception&) {
    return {};
  }
}

Text RegexObject::SubMatchText(int matchIndex, int subIndex, int* position) const {
  if (position != nullptr) *position = -2;
  try {
    if (!state_ || subIndex < 1 || subIndex > state_->groupCount) return {};
    return state_->GroupText(matchIndex, subIndex, position);
  } catch (const std::exception&) {
    return {};
  }
}

int RegexObject::SubMatchCount() const {
  return MatchCount() > 0 ? state_->groupCount : 0;
}

}  // namespace tieba
