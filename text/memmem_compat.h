// memmem for C libraries that lack it (the Windows C runtime). Elsewhere the C
// library's own is used.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(_WIN32)
namespace tieba {

// The first occurrence of the m bytes at needle within the n bytes at
// haystack, or nullptr; an empty needle is found at haystack.
// memmem("abcbc", 5, "bc", 2) == "abcbc" + 1.
inline const void* memmem(const void* haystack, std::size_t n, const void* needle, std::size_t m) {
  if (m == 0) return haystack;
  const auto* h = static_cast<const unsigned char*>(haystack);
  const auto* s = static_cast<const unsigned char*>(needle);
  const unsigned char* const last = n >= m ? h + (n - m) : nullptr;
  while (last != nullptr && h <= last) {
    const void* first = std::memchr(h, s[0], static_cast<std::size_t>(last - h) + 1);
    if (first == nullptr) return nullptr;
    h = static_cast<const unsigned char*>(first);
    if (std::memcmp(h + 1, s + 1, m - 1) == 0) return h;
    ++h;
  }
  return nullptr;
}

}  // namespace tieba
#endif
