// Where tieba-harvest puts the names: the line formats and the output file
// that replaces its target only once it is whole.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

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

// The name an output file is written under beside its target, whose own
// name (the last part of its path, UTF-8) is name: name + ".partial-XXXXXX",
// the X's for the caller to turn into random letters. When that would be
// longer than most (in bytes, or with utf16 in UTF-16 units, as the file
// system counts), name is cut short at the start of a character, so the
// temporary name fits wherever the target's name fits.
// TemporaryName("names.txt", 255, false) -> "names.txt.partial-XXXXXX";
// TemporaryName(std::string(250, 'a'), 255, false) -> 240 'a's + ".partial-XXXXXX".
std::string TemporaryName(std::string_view name, std::size_t most, bool utf16);

// Where --output puts the names, never destroying what it does not replace.
// A file (or a missing one) is written under a temporary name in its folder
// and renamed over the target by Commit, so the target is either what it was
// or the whole new content, never a part; the new file keeps the old one's
// mode (and owner, where the user may set it). A symbolic link is followed:
// the file it finally names is the one replaced, the link stays. A device
// or a pipe (/dev/null, a FIFO; NUL or CON on Windows) is written in place.
// A folder, a file the user may not write and a block device are refused by
// Open. Dropped without Commit, or when a signal or console event ends the
// program (see CatchStopSignals), the temporary file is removed; on Windows
// it is marked for deletion until Commit, so even a killed program leaves
// none. Hard links to a replaced file keep the old content.
// Example: Open("names.tsv") creates "names.tsv.partial-Ab3xYz"; Commit()
// renames it to "names.tsv". Open("/dev/null") writes to /dev/null itself.
class AtomicFile {
 public:
  AtomicFile() = default;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  // Readies path for writing; false (with errno) when it cannot be written:
  // EISDIR for a folder, EACCES for a file or folder the user may not
  // write, ENOENT for a missing folder.
  bool Open(const std::string& path);
  // The stream to write to; nullptr before Open.
  std::FILE* stream() const { return stream_; }
  // Flushes and closes the stream; a temporary file is synced and renamed
  // over the target. False when any write failed or the rename did, and the
  // target is then untouched (a device or pipe keeps what reached it).
  bool Commit();

 private:
  std::string target_;
  std::string temporary_;  // empty when writing in place
  std::FILE* stream_ = nullptr;
};

}  // namespace tieba
