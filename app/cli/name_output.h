// Where tieba-harvest puts the names: the line formats, and the stream they
// go to (standard output or an --output file, see atomic_file.h).
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/atomic_file.h"
#include "harvest/folded_names.h"
#include "harvest/harvest.h"
#include "harvest/page_names.h"

namespace tieba {

enum class NameFormat {
  kLines,  // UTF-8, one escaped name a line, as the forum wrote it
  kRaw,    // the export file's bytes: GBK, every line ending in " \r\n"
  kTsv,    // UTF-8 "thread<TAB>page<TAB>name<TAB>source<TAB>uid<TAB>portrait<TAB>forum"
           // lines under a header line
  kJsonl,  // UTF-8, one {"thread":..., "page":..., "name":..., ...} object a line
};

// The format named by word ("lines", "tsv", "jsonl"); nullopt for others.
// NameFormatFromWord("tsv") -> kTsv.
std::optional<NameFormat> NameFormatFromWord(std::string_view word);

// What goes before the first name: the header line for kTsv, else "".
std::string NameHeader(NameFormat format);

// One output line for name ("@" in front when at), found on page of the
// thread at thread (code page 936, without the page part) from source (a
// SourceWord), listed under forum (UTF-8; "" for a thread given by address). kRaw is the results
// box's line of the name's code page 936 form; the others write the name as the forum wrote it,
// every text UTF-8 with its control characters escaped, so a tab or line break in a name never
// splits a field or a line. Only kTsv and kJsonl write the thread, the page, the source, the
// poster's uid and portrait (empty, and null for JSON's uid, where a page gave the name) and the
// forum. NameLine(kTsv, "http://h/p/1", 2, {"abc", "abc"}, false, "page")
//   -> "http://h/p/1\t2\tabc\tpage\t\t\t\n".
std::string NameLine(NameFormat format, std::string_view thread, int page, const PosterName& name,
                     bool at, std::string_view source, std::string_view forum = "");

// The names' way out of a run: standard output, or the --output file
// (an AtomicFile) that replaces its target only once the run is over.
// NameOutput out; if (auto status = out.Open(path, kTsv)) return *status;
// out.WritePage(...); ...; if (!out.Close()) ...
class NameOutput {
 public:
  // Readies path (nullopt or "-": standard output) and writes the format's
  // header. The status to exit with when it is refused (3, said why; a stop
  // that came while it waited, as for a pipe's reader, gives the stop's).
  // unique: each name goes out once over the whole run, where it first
  // appeared (compared as it is written: ASCII case folded).
  std::optional<int> Open(const std::optional<std::string>& path, NameFormat format,
                          bool unique = false);
  // Where the names go; standard output before Open.
  std::FILE* stream() const { return out_; }
  // Writes the lines of a page's names (NameLine; "@" in front of each name
  // when at: with kRaw each code page 936 form once, as the window lists
  // them) and flushes them; false when they could not all be written (a full
  // disk, a closed pipe). *written: how many names went out.
  bool WritePage(std::string_view thread, int page, const PageNames& names, bool at,
                 std::string_view source, std::string_view forum, int* written);
  // Flushes standard output or commits the file; false, said why, when the
  // names did not all get there (the file is then left as it was).
  bool Close();

 private:
  // Whether name goes out: always, or with unique only the first time.
  bool FirstTime(std::string_view name);

  NameFormat format_ = NameFormat::kLines;
  bool unique_ = false;
  // With unique: the names written so far, as written.
  std::deque<std::string> written_;
  std::vector<std::string_view> writtenList_;
  // As written: code page 936 for kRaw, UTF-8 for the others.
  std::optional<FoldedNames> writtenNames_;
  std::optional<std::string> path_;  // a file's, not "-"
  AtomicFile file_;
  std::FILE* out_ = stdout;
};

}  // namespace tieba
