// tieba-harvest: the command-line twin of the window. It runs the same harvest
// over a console stand-in for the window's controls.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/console_text.h"
#ifdef _WIN32
#include "app/windows_console.h"
#endif
#include "harvest/harvest.h"
#include "text/codepage.h"
#include "text/text.h"

namespace tieba {
namespace {

// Usage prints this text on standard output for --help, and on standard error with status 2 for
// bad usage.
constexpr const char* kUsage =
    "usage: tieba-harvest [--pages N] [--at] [--raw] [--quiet] ADDRESS\n"
    "\n"
    "Requests pages 1 to N of the forum thread at ADDRESS (\"ADDRESS?pn=1\", ...;\n"
    "a \"?pn=...\" already in ADDRESS is cut off) and prints the user name of\n"
    "every poster, one line per distinct name per page, in order of appearance.\n"
    "It runs the same harvest as the window's start button.\n"
    "\n"
    "  --pages N  number of pages to read (default 1; 0 or less reads none)\n"
    "  --at       write \"@\" in front of every name\n"
    "  --raw      print exactly the bytes the window's export file would hold:\n"
    "             code page 936 (GBK), every line ending in space, CR, LF\n"
    "             (default: UTF-8, one name per line ending in LF, escaped as\n"
    "             below)\n"
    "  --quiet    no progress lines on standard error\n"
    "  --help     this text\n"
    "\n"
    "Standard error gets one progress line per page: the names found, or why\n"
    "the page failed.\n"
    "\n"
    "On Windows the output is the same bytes: UTF-8 (with --raw, code page 936)\n"
    "whether it goes to a file, a pipe or a console, and lines end in LF alone.\n"
    "A console is switched to UTF-8 output while the program runs.\n"
    "\n"
    "Control characters never reach the terminal raw. In the names (unless\n"
    "--raw) and everywhere on standard error, a backslash is written as \\\\,\n"
    "tab, LF and CR as \\t, \\n, \\r, and any other control character\n"
    "(U+0000-U+001F, U+007F-U+009F) as \\x and two hex digits, e.g. \\x1b.\n"
    "So every name is one line, and a backslash always starts an escape.\n"
    "\n"
    "Exit status: 0 every page was fetched; 1 some page failed (names from the\n"
    "other pages are still printed); 2 bad usage or an address without\n"
    "\"http://\"; 3 the names could not be written to standard output.\n";

// A code page 936 text as UTF-8 with its control characters escaped.
std::string ForTerminal(std::string_view text) {
  return EscapeControls(AnsiToUtf8(text));
}

// The window's controls as the harvest sees them, over standard output.
class ConsoleWindow : public WindowOps {
 public:
  // The address and page count arrive as code page 936 text, the form the harvest reads from the
  // window's boxes.
  ConsoleWindow(Text address, Text pages, bool at, bool raw)
      : address_(std::move(address)), pages_(std::move(pages)), at_(at), raw_(raw) {}

  // Only the address and page-count boxes hold anything. Every other control reads as empty, like
  // a blank box.
  Text GetText(Control control) override {
    switch (control) {
      case Control::kAddress:
        return address_;
      case Control::kPageCount:
        return pages_;
      default:
        return {};
    }
  }
  // There is no box to update, so SetText is dropped. Only results reach the output, through
  // AppendText.
  void SetText(Control, const Text&) override {}
  // Only the @ prefix box can be checked, and only when --at was given.
  int IsChecked(Control control) override { return control == Control::kAtPrefix && at_ ? 1 : 0; }
  void AppendText(Control control, const Text& text) override {
    if (control != Control::kResults) return;
    // With --raw the harvest's bytes go out untouched, the same as the export file would hold.
    if (raw_) {
      std::fwrite(text.data(), 1, text.size(), stdout);
      return;
    }
    // One name per line: the line's trailing " \r\n" becomes "\n", and
    // whatever controls the name holds are escaped.
    std::string_view line = text;
    // For example, "abc \r\n" becomes "abc" and is written as "abc\n". A line without that ending
    // is kept whole.
    if (line.ends_with(" \r\n")) line.remove_suffix(3);
    std::string utf8 = EscapeControls(AnsiToUtf8(line));
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  }
  void ShowMessage(const Text& text) override {
    std::fprintf(stderr, "tieba-harvest: %s\n", ForTerminal(text).c_str());
    // Main turns any shown message into exit status 2, even if pages were read.
    messageShown_ = true;
  }
  // The console never closes, so the harvest never sees the window go away.
  bool IsOpen() const override { return true; }

  bool messageShown() const { return messageShown_; }

 private:
  Text address_, pages_;
  bool at_, raw_;
  bool messageShown_ = false;
};

int Usage(int code) {
  std::fputs(kUsage, code == 0 ? stdout : stderr);
  return code;
}

bool ParsePages(std::string_view s, long long* value) {
  // Eleven characters fit a sign and ten digits, so v cannot overflow long long. For example,
  // "-2147483648" passes, while "2147483648" fails the range check.
  if (s.empty() || s.size() > 11) return false;
  std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  // A lone "+" or "-" has no digits and is rejected.
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = s[0] == '-' ? -v : v;
  // Only values in the range of a 32-bit int pass. Zero and negatives are accepted, and the usage
  // says they read no pages.
  return *value >= -2147483648LL && *value <= 2147483647LL;
}

int Main(int argc, char** argv) {
  KeepFreedMemoryForReuse();
  // Output past a file-size limit is a failed write (status 3), not a death.
#ifdef SIGXFSZ
  signal(SIGXFSZ, SIG_IGN);
#endif
  long long pages = 1;
  bool at = false, raw = false, quiet = false;
  const char* address = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") return Usage(0);
    if (a == "--at") {
      at = true;
    } else if (a == "--raw") {
      raw = true;
    } else if (a == "--quiet" || a == "-q") {
      quiet = true;
    } else if (a == "--pages" || a.starts_with("--pages=")) {
      std::string_view v;
      if (a == "--pages") {
        // --pages as the last argument has no value, which is bad usage.
        if (++i == argc) return Usage(2);
        v = argv[i];
      } else {
        // The eight characters of "--pages=" are skipped, so "--pages=3" yields "3". "--pages="
        // yields an empty value, which ParsePages rejects.
        v = a.substr(8);
      }
      if (!ParsePages(v, &pages)) {
        std::fprintf(stderr, "tieba-harvest: --pages needs a whole number, not \"%s\"\n",
                     std::string(v).c_str());
        return 2;
      }
    } else if (a.starts_with("-") && a != "-") {
      std::fprintf(stderr, "tieba-harvest: unknown option %s\n", argv[i]);
      return Usage(2);
    } else if (address == nullptr) {
      address = argv[i];
    } else {
      std::fprintf(stderr, "tieba-harvest: only one ADDRESS, please\n");
      return Usage(2);
    }
  }
  if (address == nullptr) return Usage(2);

  // The address, converted from UTF-8, and the page count as text reach the harvest just as the
  // window's boxes would give them.
  ConsoleWindow window(Utf8ToAnsi(address), IntToText(pages), at, raw);
  bool anyFailed = false;
  RunHarvest(window, [&](const PageOutcome& page) {
    // The harvest calls this once per page. Flushing stdout first puts a page's names out before
    // its progress line on standard error.
    std::fflush(stdout);
    // Failures are recorded before the --quiet check, so the exit status is the same with or
    // without --quiet.
    anyFailed = anyFailed || page.failed;
    if (quiet) return;
    const std::string address8 = ForTerminal(page.address);
    if (page.failed) {
      std::fprintf(stderr, "page %d of %d: failed (%s): %s\n", page.page, page.pageCount,
                   page.status.empty() ? "no response headers" : ForTerminal(page.status).c_str(),
                   address8.c_str());
    } else {
      std::fprintf(stderr, "page %d of %d: %d name%s: %s\n", page.page, page.pageCount, page.names,
                   page.names == 1 ? "" : "s", address8.c_str());
    }
  });
  if (window.messageShown()) return 2;
  // Names lost on the way out (a full disk, say) are no success.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "tieba-harvest: the names could not be written to standard output\n");
    return 3;
  }
  return anyFailed ? 1 : 0;
}

}  // namespace
}  // namespace tieba

int main(int argc, char** argv) {
#ifdef _WIN32
  // On Windows the console streams and the arguments are prepared before Main reads either.
  tieba::PrepareConsoleStreams();
  tieba::UseUtf8Arguments(argc, argv);
#endif
  return tieba::Main(argc, argv);
}
