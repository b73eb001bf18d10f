// The once-per-page rule of the harvest: a name is listed the first time it
// appears, and names equal but for the case of ASCII letters that are
// characters of their own (EqualFoldingAscii, as ReplaceText folds them: never
// a second byte) are one, spelled as first seen. The empty name is remembered
// but never listed.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "text/scan.h"

namespace tieba {

// The names seen so far, ASCII case folded: an open-addressing table at most
// 70% full, each slot holding 32 bits of its name's hash (which also place
// it) beside the name's index in the list (plus one; 0 marks a free slot), so
// probing rarely and growing never has to look at the name itself.
// With kCodePage936, "\xDF\x4D" and "\xDF\x6D" are two names and "Tom" and
// "TOM" one; with kAsciiAlone (names in a UTF-8 page's own bytes) every ASCII
// letter folds.
class FoldedNames {
 public:
  // Lists each new spelling in names, as a view of the caller's text, which
  // must outlive the table; bytes says how the names' characters fall.
  FoldedNames(std::vector<std::string_view>& names, CharBytes bytes)
      : names_(names), bytes_(bytes), seed_(HashSeed()) {}

  // False when a name equal to name with ASCII case folded was added before.
  bool Add(std::string_view name) {
    if ((count_ + 1) * 10 > slots_.size() * 7) Grow();
    // The hash's top 32 bits: all of it where size_t has only 32.
    const std::uint64_t hash = static_cast<std::uint64_t>(HashFoldingAscii(name, seed_, bytes_)) >>
                               (sizeof(std::size_t) * 8 - 32);
    const std::uint64_t tag = hash << 32;
    std::size_t i = hash & (slots_.size() - 1);
    for (; slots_[i] != 0; i = (i + 1) & (slots_.size() - 1)) {
      if ((slots_[i] & ~std::uint64_t{0xFFFFFFFF}) == tag &&
          EqualFoldingAscii(Stored(slots_[i]), name, bytes_))
        return false;
    }
    // The empty name is remembered but not listed.
    std::uint64_t index = kEmptyName;
    if (!name.empty()) {
      names_.push_back(name);
      index = names_.size();
    }
    slots_[i] = tag | index;
    ++count_;
    return true;
  }

 private:
  static constexpr std::uint64_t kEmptyName = 0xFFFFFFFF;

  // A seed the server cannot guess: where this table's list lives and the
  // clock's fine digits.
  std::uint64_t HashSeed() const {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return reinterpret_cast<std::uintptr_t>(&names_) ^ (static_cast<std::uint64_t>(now) << 16);
  }

  std::string_view Stored(std::uint64_t slot) const {
    const std::uint64_t index = slot & 0xFFFFFFFF;
    return index == kEmptyName ? std::string_view() : names_[index - 1];
  }

  void Grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
    for (std::uint64_t slot : old) {
      if (slot == 0) continue;
      std::size_t i = (slot >> 32) & (slots_.size() - 1);
      while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }

  std::vector<std::string_view>& names_;
  const CharBytes bytes_;
  const std::uint64_t seed_;
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

}  // namespace tieba
