// The names one page of a run gave, handed to the run's caller, each in two
// forms: as the forum wrote it, and as code page 936 has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/folded_names.h"
#include "text/codepage.h"
#include "text/text.h"

namespace tieba {

// One poster's name on a page.
struct PosterName {
  std::string_view exact;     // UTF-8, as the forum wrote it
  std::string_view ansi;      // code page 936, "?" where it has no character
  std::int64_t uid = 0;       // the client interface's user id; 0 for a page's names
  std::string_view portrait;  // the client interface's portrait key; "" for a page's
};

// The names of one page, in order, once each (ASCII case folded), kept in a
// few texts: a page of two million names costs their bytes and some sixteen
// more a name, not a string each. A page's names are added all one way:
// AddAnsi for a page read as code page 936 text, Add for the others.
// PageNames names; names.AddAnsi("ab"); names.ForEach(f) calls f({"ab", "ab"}).
class PageNames {
 public:
  // A name of a page read as code page 936 text: its exact form is that
  // text's Unicode.
  void AddAnsi(std::string_view ansi) { Append(ansi_, ansiEnds_, ansi); }

  // A name with both its forms (exact in UTF-8), and what the client
  // interface says of its poster.
  void Add(std::string_view exact, std::string_view ansi, std::int64_t uid = 0,
           std::string_view portrait = {}) {
    Append(exact_, exactEnds_, exact);
    Append(ansi_, ansiEnds_, ansi);
    if (uid != 0 || !portrait.empty() || !uids_.empty()) {
      uids_.resize(ansiEnds_.size() - 1, 0);
      portraitEnds_.resize(ansiEnds_.size() - 1, portraits_.size());
      uids_.push_back(uid);
      Append(portraits_, portraitEnds_, portrait);
    }
  }

  std::size_t size() const { return ansiEnds_.size(); }
  bool empty() const { return ansiEnds_.empty(); }

  // Calls f(const PosterName&) for each name, in order.
  template <typename F>
  void ForEach(F&& f) const {
    std::string derived;
    for (std::size_t i = 0; i < size(); ++i) {
      PosterName name;
      name.ansi = Piece(ansi_, ansiEnds_, i);
      if (exactEnds_.empty()) {
        derived = AnsiToUtf8(name.ansi);
        name.exact = derived;
      } else {
        name.exact = Piece(exact_, exactEnds_, i);
      }
      if (i < uids_.size()) {
        name.uid = uids_[i];
        name.portrait = Piece(portraits_, portraitEnds_, i);
      }
      f(name);
    }
  }

  // Calls f(std::string_view) for each code page 936 form, once each (ASCII
  // case folded), in order: what the window lists. Two names apart as the
  // forum wrote them can be one in code page 936 ("李四🌸" and "李四🍀" are
  // both "李四?").
  template <typename F>
  void ForEachAnsi(F&& f) const {
    if (exactEnds_.empty()) {
      for (std::size_t i = 0; i < size(); ++i) f(Piece(ansi_, ansiEnds_, i));
      return;
    }
    std::vector<std::string_view> listed;
    FoldedNames seen(listed, CharBytes::kCodePage936);
    for (std::size_t i = 0; i < size(); ++i) {
      const std::string_view ansi = Piece(ansi_, ansiEnds_, i);
      if (!ansi.empty() && seen.Add(ansi)) f(ansi);
    }
  }

 private:
  static void Append(std::string& text, std::vector<std::size_t>& ends, std::string_view piece) {
    text.append(piece);
    ends.push_back(text.size());
  }
  static std::string_view Piece(const std::string& text, const std::vector<std::size_t>& ends,
                                std::size_t i) {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(begin, ends[i] - begin);
  }

  Text ansi_;
  std::vector<std::size_t> ansiEnds_;
  std::string exact_;  // empty while every name came by AddAnsi
  std::vector<std::size_t> exactEnds_;
  // From the first name with a user id or a portrait on, one each.
  std::vector<std::int64_t> uids_;
  std::string portraits_;
  std::vector<std::size_t> portraitEnds_;
};

}  // namespace tieba
