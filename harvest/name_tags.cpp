#include "harvest/name_tags.h"

#include <cstdint>
#include <cstring>

#include "text/scan.h"

namespace tieba {
namespace {

constexpr std::string_view kLeftMarker = "img username=\"";
constexpr std::string_view kRightMarker = "\" class";
constexpr std::size_t kNone = std::string_view::npos;

// The names seen so far, ASCII case folded: an open-addressing table of
// indexes into the list of names, kept at most half full.
class FoldedNames {
 public:
  explicit FoldedNames(std::vector<std::string_view>& names) : names_(names) {}

  // False when a name equal to name with ASCII case folded was added before.
  bool Add(std::string_view name) {
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    std::size_t i = HashFoldingAscii(name) & (slots_.size() - 1);
    for (; slots_[i] != 0; i = (i + 1) & (slots_.size() - 1)) {
      if (EqualFoldingAscii(Stored(slots_[i]), name)) return false;
    }
    // The empty name is remembered but not listed.
    if (name.empty()) {
      slots_[i] = kEmptySlot;
    } else {
      names_.push_back(name);
      slots_[i] = static_cast<std::uint32_t>(names_.size());
    }
    ++count_;
    return true;
  }

 private:
  static constexpr std::uint32_t kEmptySlot = UINT32_MAX;

  std::string_view Stored(std::uint32_t slot) const {
    return slot == kEmptySlot ? std::string_view() : names_[slot - 1];
  }

  void Grow() {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    for (std::uint32_t slot : old) {
      if (slot == 0) continue;
      std::size_t i = HashFoldingAscii(Stored(slot)) & (slots_.size() - 1);
      while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }

  std::vector<std::string_view>& names_;
  std::vector<std::uint32_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace

NameTags ReadNameTags(std::string_view page) {
  NameTags tags;
  FoldedNames seen(tags.names);
  // Both markers hold a double quote, so the scan visits only the quotes: a
  // left marker ends on one, a right marker starts on one.
  const std::size_t leftQuote = kLeftMarker.size() - 1;
  std::size_t open = kNone;  // the left marker of the tag not yet closed
  bool openExact = false;
  const char* data = page.data();
  for (std::size_t q = 0; q < page.size(); ++q) {
    const void* hit = std::memchr(data + q, '"', page.size() - q);
    if (hit == nullptr) break;
    q = static_cast<std::size_t>(static_cast<const char*>(hit) - data);

    if (q >= leftQuote) {
      const std::size_t at = q - leftQuote;
      const std::string_view marker = page.substr(at, kLeftMarker.size());
      if (EqualFoldingAscii(marker, kLeftMarker) && BeginsCharacter(page, at)) {
        const bool exact = marker == kLeftMarker;
        if (exact) ++tags.leftMarkers;
        if (open != kNone) {
          // A tag opens inside another: blanking either can cut into the
          // other. An exact tag keeps reading up to its right marker.
          tags.plain = false;
          if (!openExact) open = at, openExact = exact;
        } else {
          open = at;
          openExact = exact;
        }
      }
    }

    if (open != kNone && q >= open + kLeftMarker.size()) {
      const std::string_view marker = page.substr(q, kRightMarker.size());
      if (EqualFoldingAscii(marker, kRightMarker) && BeginsCharacter(page, q)) {
        if (openExact && marker != kRightMarker) {
          // The exact tag's name runs on past this case variant.
          tags.plain = false;
          continue;
        }
        if (openExact) {
          const std::size_t from = open + kLeftMarker.size();
          seen.Add(page.substr(from, q - from));
        }
        open = kNone;
      }
    }
  }
  return tags;
}

}  // namespace tieba
