// Where tieba-harvest puts the names: the line formats (the output file is
// atomic_file.h's).
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace tieba
