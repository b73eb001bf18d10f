// What every fuzz target needs: a check that stops the run, and fuzz bytes
// made into a Text (which holds no zero byte).
#pragma once

#include <algorithm>
#include <string>

namespace tieba::fuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// s with every zero byte turned into a blank.
inline std::string WithoutZeros(std::string s) {
  std::replace(s.begin(), s.end(), '\0', ' ');
  return s;
}

}  // namespace tieba::fuzz
