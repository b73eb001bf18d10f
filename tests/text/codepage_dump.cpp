// Writes every code page 936 mapping the program relies on, one a line, so
// that builds over different converters can be compared byte for byte:
//   "b 80 20ac"    UTF-16 units of one byte
//   "d c4e3 4f60"  UTF-16 units of two bytes, for every pair of nonzero bytes
//   "u 4f60 c4e3"  code page 936 bytes of one BMP code point ("3f" for "?")
//   "c 0065 0301 a8a6"  code page 936 bytes of a letter followed by a
//                  combining mark (composed where the code page holds the
//                  precomposed character)
//   "8 e4bd a03f"  code page 936 bytes of a UTF-8 page's bytes: every pair of
//                  nonzero bytes, and three- and four-byte sequences
//   "s a4 iso-8859-15 80"  code page 936 bytes of one byte of a single-byte
//                  character set a page may name
//
//   codepage_dump FILE              writes the table to FILE
//   codepage_dump --compare FILE    compares this build's table with FILE and
//                                   exits 1 on any difference
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "text/codepage.h"

namespace {

std::string Hex(const std::u16string& units) {
  std::string out;
  char buf[8];
  for (char16_t u : units) {
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(u));
    out += buf;
  }
  return out.empty() ? "-" : out;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(c));
    out += buf;
  }
  return out.empty() ? "-" : out;
}

std::vector<std::string> Table() {
  std::vector<std::string> lines;
  char key[24];
  for (int b = 1; b <= 0xFF; ++b) {
    std::snprintf(key, sizeof key, "b %02x ", b);
    lines.push_back(key + Hex(tieba::AnsiToUtf16(std::string(1, static_cast<char>(b)))));
  }
  for (int first = 1; first <= 0xFF; ++first) {
    for (int second = 1; second <= 0xFF; ++second) {
      const std::string code = {static_cast<char>(first), static_cast<char>(second)};
      std::snprintf(key, sizeof key, "d %02x%02x ", first, second);
      lines.push_back(key + Hex(tieba::AnsiToUtf16(code)));
    }
  }
  for (int c = 1; c <= 0xFFFF; ++c) {
    std::snprintf(key, sizeof key, "u %04x ", c);
    lines.push_back(key + Hex(tieba::Utf16ToAnsi(std::u16string(1, static_cast<char16_t>(c)))));
  }
  // Latin, Greek and Cyrillic letters with every combining diacritical mark.
  const std::pair<int, int> bases[] = {{0x41, 0x7A}, {0xC0, 0x17F}, {0x391, 0x3C9}, {0x400, 0x45F}};
  for (const auto& [first, last] : bases) {
    for (int base = first; base <= last; ++base) {
      for (int mark = 0x300; mark <= 0x36F; ++mark) {
        std::snprintf(key, sizeof key, "c %04x %04x ", base, mark);
        const std::u16string pair = {static_cast<char16_t>(base), static_cast<char16_t>(mark)};
        lines.push_back(key + Hex(tieba::Utf16ToAnsi(pair)));
      }
    }
  }
  auto utf8 = [&](std::initializer_list<int> bytes) {
    std::string text;
    std::string key = "8 ";
    char buf[4];
    for (int b : bytes) {
      text += static_cast<char>(b);
      std::snprintf(buf, sizeof buf, "%02x", b);
      key += buf;
    }
    const tieba::Bytes data(text.begin(), text.end());
    lines.push_back(key + " " + Hex(tieba::CharsetToAnsi(data, "utf-8").value_or("<none>")));
  };
  for (int first = 1; first <= 0xFF; ++first) {
    for (int second = 1; second <= 0xFF; ++second) utf8({first, second});
  }
  const int ends[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
  for (int lead = 0xE0; lead <= 0xF7; ++lead) {
    for (int second = 0x80; second <= 0xBF; ++second) {
      for (int third : ends) utf8({lead, second, third, 0x41});
      for (int fourth : ends) utf8({lead, second, 0x80, fourth});
    }
  }
  for (const char* name :
       {"iso-8859-1",   "iso-8859-2",   "iso-8859-3",   "iso-8859-4",   "iso-8859-5",
        "iso-8859-6",   "iso-8859-7",   "iso-8859-8",   "iso-8859-9",   "iso-8859-13",
        "iso-8859-15",  "windows-874",  "windows-1250", "windows-1251", "windows-1252",
        "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257",
        "windows-1258", "koi8-r",       "koi8-u"}) {
    for (int b = 1; b <= 0xFF; ++b) {
      const tieba::Bytes data = {static_cast<std::uint8_t>(b)};
      std::snprintf(key, sizeof key, "s %02x ", b);
      lines.push_back(std::string(key) + name + " " +
                      Hex(tieba::CharsetToAnsi(data, name).value_or("<none>")));
    }
  }
  return lines;
}

// Single bytes the two systems' tables read differently: the editions differ
// (ISO 8859-7:2003 added the euro sign and the quotation marks at 0xA1, 0xA2;
// ISO 8859-8 has a macron at 0xAF where the older table has an overline;
// KOI8-U had ў, Ў at 0xAE, 0xBE before its current edition; 0xAA is
// unassigned in windows-1253).
constexpr const char* kKnownDifferences[] = {
    "s a1 iso-8859-7",   "s a2 iso-8859-7", "s a4 iso-8859-7", "s af iso-8859-8",
    "s aa windows-1253", "s ae koi8-u",     "s be koi8-u",
};

bool IsKnownDifference(const std::string& line) {
  const std::string key = line.substr(0, line.rfind(' '));
  for (const char* known : kKnownDifferences) {
    if (key == known) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    std::ofstream out(argv[1], std::ios::binary);
    for (const std::string& line : Table()) out << line << '\n';
    return out.good() ? 0 : 1;
  }
  if (argc != 3 || std::string(argv[1]) != "--compare") {
    std::cerr << "usage: codepage_dump FILE | codepage_dump --compare FILE\n";
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 1;
  }
  std::vector<std::string> theirs;
  for (std::string line; std::getline(in, line);) theirs.push_back(line);
  const std::vector<std::string> ours = Table();
  if (theirs.size() != ours.size()) {
    std::cerr << argv[2] << " has " << theirs.size() << " lines, this build " << ours.size()
              << "\n";
    return 1;
  }
  int differences = 0;
  int known = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (ours[i] == theirs[i]) continue;
    if (IsKnownDifference(ours[i]) && IsKnownDifference(theirs[i])) {
      ++known;
      continue;
    }
    if (++differences <= 40)
      std::cerr << "this build " << ours[i] << ", reference " << theirs[i] << "\n";
  }
  std::cout << ours.size() << " mappings compared, " << differences << " differ (and " << known
            << " known differences of table editions)\n";
  return differences == 0 ? 0 : 1;
}
