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
#include "harvest/page_names.h"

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

// One output line for name as listed (code page 936, "@" in front when
// asked), found on page of the thread at thread (code page 936, without the
// page part) from source (a SourceWord). kRaw is the results box's line
// (kNameLineEnd after it); outside kRaw every text is UTF-8 with its control
// characters escaped, so a tab or line break in a name never splits a field
// or a line; only kTsv and kJsonl write the thread, the page and the source.
// NameLine(kTsv, "http://h/p/1", 2, "abc", "page") -> "http://h/p/1\t2\tabc\tpage\n".
std::string NameLine(NameFormat format, std::string_view thread, int page, std::string_view name,
                     std::string_view source);

// The names' way out of a run: standard output, or the --output file
// (an AtomicFile) that replaces its target only once the run is over.
// NameOutput out; if (auto status = out.Open(path, kTsv)) return *status;
// out.WritePage(...); ...; if (!out.Close()) ...
class NameOutput {
 public:
  // Readies path (nullopt or "-": standard output) and writes the format's
  // header. The status to exit with when it is refused (3, said why; a stop
  // that came while it waited, as for a pipe's reader, gives the stop's).
  std::optional<int> Open(const std::optional<std::string>& path, NameFormat format);
  // Where the names go; standard output before Open.
  std::FILE* stream() const { return out_; }
  // Writes the lines of a page's names (NameLine; "@" in front of each name
  // when at) and flushes them; false when they could not all be written (a
  // full disk, a closed pipe).
  bool WritePage(std::string_view thread, int page, const PageNames& names, bool at,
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
