/*
 * Turns each harvested page's names into output lines and sends them to standard output or to an
 * --output file held by an AtomicFile. Open comes first: it picks the format and the uniqueness
 * rule, builds the FoldedNames set that FirstTime consults, and writes any header. WritePage then
 * runs once per page, filtering each name through FirstTime, formatting it with NameLine and
 * flushing. Close runs once at the end and either commits the file or flushes standard output.
 */
#include "app/cli/name_output.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/cli/escape.h"
#include "app/cli/progress.h"
#include "app/cli/system.h"
#include "app/window/results_line.h"
#include "text/codepage.h"

namespace tieba {
namespace {

// Thread addresses and source words arrive in code page 936, so they are converted to UTF-8 first
// and only then escaped.
std::string ForOutput(std::string_view text) {
  return EscapeControls(AnsiToUtf8(text));
}

// One JSON object a line, the texts as they are: JSON escapes the C0
// controls itself, so a reader gets the name back exactly; DEL and U+0080 to
// U+009F are written as JSON escapes too (EscapeControlsInJson).
std::string JsonLine(std::string_view thread, int page, std::string_view name,
                     std::string_view source, const PosterName& poster, std::string_view forum) {
  // The keys are written in this order because ordered_json keeps insertion order. Only the thread
  // is converted from code page 936; the other texts are put in as given. A uid of 0 means a name
  // read from a page, so it becomes JSON null instead of 0.
  const nlohmann::ordered_json line = {
      {"thread", AnsiToUtf8(thread)},
      {"page", page},
      {"name", std::string(name)},
      {"source", std::string(source)},
      {"uid", poster.uid != 0 ? nlohmann::ordered_json(poster.uid) : nlohmann::ordered_json()},
      {"portrait", std::string(poster.portrait)},
      {"forum", std::string(forum)}};
  // The texts are valid UTF-8 already; replace stands guard all the same, so
  // nothing throws.
  const std::string json = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // dump(-1) gives one compact line, and the escaping is then applied to the finished JSON text.
  return EscapeControlsInJson(json) + '\n';
}

}  // namespace

std::optional<NameFormat> NameFormatFromWord(std::string_view word) {
  if (word == "lines") return NameFormat::kLines;
  if (word == "tsv") return NameFormat::kTsv;
  if (word == "jsonl") return NameFormat::kJsonl;
  return std::nullopt;
}

std::string NameHeader(NameFormat format) {
  return format == NameFormat::kTsv ? "thread\tpage\tname\tsource\tuid\tportrait\tforum\n" : "";
}

std::string NameLine(NameFormat format, std::string_view thread, int page, const PosterName& name,
                     bool at, std::string_view source, std::string_view forum) {
  // kRaw ignores exact, uid and portrait entirely and uses only the code page 936 bytes, as the
  // window's results box would list them.
  if (format == NameFormat::kRaw) return ResultsLine(name.ansi, at);
  const std::string listed = (at ? "@" : "") + std::string(name.exact);
  switch (format) {
    case NameFormat::kTsv:
      // A uid of 0 leaves the uid field empty, so a name from a page yields "...\tpage\t\t\t" with
      // empty uid, portrait and forum.
      return ForOutput(thread) + '\t' + std::to_string(page) + '\t' + EscapeControls(listed) +
             '\t' + ForOutput(source) + '\t' + (name.uid != 0 ? std::to_string(name.uid) : "") +
             '\t' + EscapeControls(name.portrait) + '\t' + EscapeControls(forum) + '\n';
    case NameFormat::kJsonl:
      return JsonLine(thread, page, listed, source, name, forum);
    default:
      // Reached for kLines, which writes only the escaped name.
      return EscapeControls(listed) + '\n';
  }
}

std::optional<int> NameOutput::Open(const std::optional<std::string>& path, NameFormat format,
                                    bool unique) {
  format_ = format;
  unique_ = unique;
  // Set before anything else because FirstTime dereferences writtenNames_. The folding works on
  // the bytes that will be written, which are code page 936 for kRaw and UTF-8 otherwise.
  writtenNames_.emplace(
      writtenList_, format == NameFormat::kRaw ? CharBytes::kCodePage936 : CharBytes::kAsciiAlone);
  if (path && *path != "-") {
    // Refused before the first request, not after the whole harvest.
    if (!file_.Open(*path)) {
      // The open can block while a FIFO waits for a reader. A stop during that wait exits with the
      // stop's status and does not complain about the path.
      if (StopRequested()) return StopStatus(WhyStopped());  // waiting for a pipe's reader
      Complain("cannot write " + *path + ": " +
               (!file_.refusal().empty() ? file_.refusal()
                : errno == EISDIR        ? "it is a folder"
                                         : std::strerror(errno)));
      return 3;
    }
    path_ = path;
    out_ = file_.stream();
  }
  const std::string header = NameHeader(format);
  // The header goes out even to standard output. Only kTsv has a non-empty one.
  std::fwrite(header.data(), 1, header.size(), out_);
  return std::nullopt;
}

bool NameOutput::FirstTime(std::string_view name) {
  if (!unique_) return true;
  // The name is copied into the deque first. Appending to or popping from the end of a deque
  // leaves its other elements in place, so a view of a kept copy stays valid for the whole run.
  written_.emplace_back(name);
  if (writtenNames_->Add(written_.back())) return true;
  // A duplicate's copy is dropped again, so written_ holds only names that actually went out.
  written_.pop_back();
  return false;
}

bool NameOutput::WritePage(std::string_view thread, int page, const PageNames& names, bool at,
                           std::string_view source, std::string_view forum, int* written) {
  *written = 0;
  auto write = [&](const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out_);
    ++*written;
  };
  if (format_ == NameFormat::kRaw) {
    // In kRaw, names that differ in UTF-8 but give the same code page 936 bytes count as one name,
    // because only ansi is compared and written.
    names.ForEachAnsi([&](std::string_view ansi) {
      if (!FirstTime(ansi)) return;
      PosterName name;
      name.ansi = ansi;
      write(NameLine(format_, thread, page, name, at, source, forum));
    });
  } else {
    names.ForEach([&](const PosterName& name) {
      if (FirstTime(name.exact)) write(NameLine(format_, thread, page, name, at, source, forum));
    });
  }
  // ferror stays set on the stream, so once a write has failed, every later page also reports
  // false.
  return std::fflush(out_) == 0 && !std::ferror(out_);
}

bool NameOutput::Close() {
  if (path_) {
    // The target file is replaced only here. Until then an existing file keeps its old content.
    if (file_.Commit()) return true;
    Complain("the names could not be written to " + *path_ + ": " + std::strerror(errno) +
             " (it is left as it was)");
    return false;
  }
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  Complain("the names could not be written to standard output");
  return false;
}

}  // namespace tieba
