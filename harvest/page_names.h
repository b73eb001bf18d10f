// The names one page of a run gave, handed to the run's caller.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace tieba {

// The names of one page, in order, kept in one text: a page of two million
// names costs their bytes and eight more a name, not a string each.
// PageNames names; names.Add("ab"); names.ForEach(f) calls f("ab").
class PageNames {
 public:
  void Add(std::string_view name) {
    text_.append(name);
    ends_.push_back(text_.size());
  }
  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  template <typename F>
  void ForEach(F&& f) const {
    std::size_t begin = 0;
    for (std::size_t end : ends_) {
      f(std::string_view(text_).substr(begin, end - begin));
      begin = end;
    }
  }

 private:
  Text text_;
  std::vector<std::size_t> ends_;
};

}  // namespace tieba
