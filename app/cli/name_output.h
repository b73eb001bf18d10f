// Where tieba-harvest puts the names: the line formats, and the stream they
// go to (standard output or an --output file, see atomic_file.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/atomic_file.h"
#include "harvest/harvest.h"

namespace tieba {

enum class NameFormat {
  kLines,  // UTF-8, one escaped name a line
  kRaw,    // the export file's bytes: GBK, every line ending in " \r\n"
  kTsv,    // UTF-8 "thread<TAB>page<TAB>name" lines under a header line
  kJsonl,  // UTF-8, one {"thread":..., "page":..., "name":...} object a line
};

// The format named by word ("lines", "tsv", "jsonl"); nullopt for others.
// NameFormatFromWord("tsv") -> kTsv.
std::optional<NameFormat> NameFormatFromWord(std::string_view word);

// What goes before the first name: the header line for kTsv, else "".
std::string NameHeader(NameFormat format);

// The word that says where a page's names came from, in the progress line,
// the tsv column and the jsonl field "source". SourceWord(NameSource::kClient) == "client".
std::string_view SourceWord(NameSource source);

// One output line for name, as RunHarvest appends it (code page 936, "@"
// when asked, " \r\n" at the end), found on page of the thread at thread
// (code page 936, without the page part) from source (a SourceWord). Outside
// kRaw every text is UTF-8 with its control characters escaped, so a tab or
// line break in a name never splits a field or a line; only kTsv and kJsonl
// write the thread, the page and the source.
// NameLine(kTsv, "http://h/p/1", 2, "abc \r\n", "page") -> "http://h/p/1\t2\tabc\tpage\n".
std::string NameLine(NameFormat format, std::string_view thread, int page, std::string_view name,
                     std::string_view source);

// The names' way out of a run: standard output, or the --output file
// (an AtomicFile) that replaces its target only once the run is over.
// NameOutput out; if (auto status = out.Open(path, kTsv)) return *status;
// out.WritePage(...); ...; if (!out.Close()) ...
// The lines one page gave (each as the window's results box would get it),
// kept in one text: a page of two million names costs their bytes and four
// more a line, not a string each.
// NameLines lines; lines.Add("ab \r\n"); lines.ForEach(f) calls f("ab \r\n").
class NameLines {
 public:
  void Add(std::string_view line) {
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  std::size_t size() const { return ends_.size(); }
  template <typename F>
  void ForEach(F&& f) const {
    std::uint32_t begin = 0;
    for (std::uint32_t end : ends_) {
      f(std::string_view(text_).substr(begin, end - begin));
      begin = end;
    }
  }

 private:
  Text text_;
  std::vector<std::uint32_t> ends_;
};

class NameOutput {
 public:
  // Readies path (nullopt or "-": standard output) and writes the format's
  // header. The status to exit with when it is refused (3, said why; a stop
  // that came while it waited, as for a pipe's reader, gives the stop's).
  std::optional<int> Open(const std::optional<std::string>& path, NameFormat format);
  // Where the names go; standard output before Open.
  std::FILE* stream() const { return out_; }
  // Writes the lines of a page's names (NameLine) and flushes them; false
  // when they could not all be written (a full disk, a closed pipe).
  bool WritePage(std::string_view thread, int page, const NameLines& names,
                 std::string_view source);
  // Flushes standard output or commits the file; false, said why, when the
  // names did not all get there (the file is then left as it was).
  bool Close();

 private:
  NameFormat format_ = NameFormat::kLines;
  std::optional<std::string> path_;  // a file's, not "-"
  AtomicFile file_;
  std::FILE* out_ = stdout;
};

}  // namespace tieba
