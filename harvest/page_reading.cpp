#include "harvest/page_reading.h"

#include <algorithm>
#include <optional>
#include <span>

#include "harvest/folded_names.h"
#include "harvest/name_tags.h"
#include "text/codepage.h"
#include "text/scan.h"
#include "web/decode_body.h"
#include "web/pending_messages.h"

namespace tieba {
namespace {

constexpr std::size_t kNone = std::string_view::npos;

std::span<const std::uint8_t> BytesOf(std::string_view piece) {
  return {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()};
}

bool IsHighByte(std::string_view page, std::size_t at) {
  return at < page.size() && static_cast<unsigned char>(page[at]) >= 0x80;
}

bool IsAscii(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// piece converted within its page, whose first and last bytes are ASCII and
// stay as they are: the text between them, or nullopt when either did not
// (a mark after the first composed with it).
std::optional<Text> ConvertBetween(CharsetPieces& pieces, std::string_view piece) {
  std::optional<Text> out = pieces.Convert(BytesOf(piece));
  if (!out || out->size() < 2 || out->front() != piece.front() || out->back() != piece.back()) {
    return std::nullopt;
  }
  return out->substr(1, out->size() - 2);
}

// The page's title as FactsOf finds it in the page text ("" for none), or
// nullopt where a mark right after "<title" or "</title>" might compose with
// its last character once converted.
std::optional<Text> TitleInOwnBytes(std::string_view page, CharsetPieces& pieces) {
  constexpr std::string_view kOpen = "<title", kClose = "</title>";
  const TitleTag tag = FindTitleTag(page, CharBytes::kAsciiAlone);
  if (tag.open == kNone) return Text();
  if (IsHighByte(page, tag.open + kOpen.size())) return std::nullopt;
  if (tag.close == kNone) return Text();
  if (IsHighByte(page, tag.close + kClose.size())) return std::nullopt;
  // With the '>' before it and the '<' after it, as it stands in the page.
  return ConvertBetween(pieces, page.substr(tag.start, tag.close - tag.start + 1));
}

}  // namespace

PageReading::PageReading(Bytes body, RegexObject& regex)
    : body_(std::move(body)), textBytes_(BodyAsItStands(body_).size()) {
  const Text charset = DeclaredCharset(body_, regex);
  std::optional<CharsetPieces> pieces;
  if (!KeptAsItStands(charset)) pieces.emplace(charset);
  keptAsItStands_ = !pieces || pieces->form() == CharsetPieces::Form::kUnknown;
  if (keptAsItStands_) {
    cutAtZeroByte_ = tieba::TextCutAtZeroByte(body_, textBytes_, charset, false);
  } else if (ReadInOwnBytes(*pieces)) {
    cutAtZeroByte_ = tieba::TextCutAtZeroByte(body_, textBytes_, charset, true);
  } else {
    convertedNames_ = {};
    utf8Names_ = {};
    converted_ = DecodeBodyText(body_, charset, &cutAtZeroByte_);
    return;
  }
  ProcessPendingMessages();
}

bool PageReading::ReadInOwnBytes(CharsetPieces& pieces) {
  if (pieces.form() != CharsetPieces::Form::kUtf8 &&
      pieces.form() != CharsetPieces::Form::kSingleByte) {
    return false;
  }
  // The text ends at the first zero byte, as the converted text does.
  const std::string_view page = BodyText();
  if (pieces.HasAsciiLookalike(BytesOf(page))) return false;
  NameTags tags = ReadNameTags(page, CharBytes::kAsciiAlone);
  if (!tags.plain || tags.rightMarkerBeforeHighByte) return false;
  std::optional<Text> title = TitleInOwnBytes(page, pieces);
  if (!title) return false;

  // An ASCII name stands for itself; any other is converted with the quotes
  // around it, as it stands in the page (no name opens the page).
  const bool utf8 = pieces.form() == CharsetPieces::Form::kUtf8;
  if (utf8) utf8Names_.reserve(tags.names.size());
  std::size_t room = 0;
  for (std::string_view name : tags.names) {
    if (!IsAscii(name)) room += 2 * (name.size() + 2);
  }
  if (room != 0) {
    // Names equal but for ASCII case were made one in their own bytes; once
    // converted they stay one unless a letter composes with a mark after it.
    for (std::string_view name : tags.names) {
      if (!IsAscii(name) && pieces.HasMarkAfterAsciiLetter(BytesOf(name))) return false;
    }
    // Reserved whole, so the views into it stay put.
    convertedNames_.reserve(room);
    for (std::string_view& name : tags.names) {
      if (utf8) utf8Names_.emplace_back(name, name);
      if (IsAscii(name)) continue;
      const std::string_view quoted(name.data() - 1, name.size() + 2);
      const std::optional<Text> text = ConvertBetween(pieces, quoted);
      if (!text || convertedNames_.size() + text->size() > room) return false;
      const std::size_t at = convertedNames_.size();
      convertedNames_.insert(convertedNames_.end(), text->begin(), text->end());
      name = std::string_view(convertedNames_.data() + at, text->size());
      if (utf8) utf8Names_.back().second = name;
    }
  } else if (utf8) {
    for (std::string_view name : tags.names) utf8Names_.emplace_back(name, name);
  }
  ownBytes_ = true;
  facts_ = {std::move(*title), tags.leftMarkers > 0};
  if (room == 0) {
    names_ = std::move(tags.names);
  } else {
    // Names apart in their own bytes may meet once converted ("?" for both).
    names_.reserve(tags.names.size());
    FoldedNames seen(names_, CharBytes::kCodePage936);
    for (std::string_view name : tags.names) seen.Add(name);
  }
  return true;
}

std::string_view PageReading::BodyText() const {
  return {reinterpret_cast<const char*>(body_.data()), textBytes_};
}

std::string_view PageReading::PageText() const {
  if (ownBytes_) return {};
  return keptAsItStands_ ? BodyText() : std::string_view(converted_);
}

PageFacts PageReading::Facts() const {
  return ownBytes_ ? facts_ : FactsOf(PageText());
}

void PageReading::ListNames(const std::function<void(const Text&)>& onName) const {
  if (!ownBytes_) {
    HarvestNames(PageText(), onName);
    return;
  }
  for (std::string_view name : names_) onName(Text(name));
}

void PageReading::AddNamesTo(PageNames& names) const {
  if (!utf8Names_.empty()) {
    for (const auto& [exact, ansi] : utf8Names_) {
      if (!exact.empty()) names.Add(exact, ansi);
    }
    return;
  }
  ListNames([&](const Text& name) { names.AddAnsi(name); });
}

}  // namespace tieba
