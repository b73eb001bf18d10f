// tieba-harvest: the command-line twin of the window. It runs the same harvest
// over a console stand-in for the window's controls, for one thread after the
// other, and adds what regular harvests need around it: a login cookie file,
// pacing and retries, verification pages told apart, tables out.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/address_list.h"
#include "app/cli/cookie_file.h"
#include "app/cli/escape.h"
#include "app/cli/name_output.h"
#include "app/cli/request_pacing.h"
#include "app/cli/system.h"
#include "app/files/files.h"
#include "harvest/harvest.h"
#include "text/codepage.h"
#include "text/text.h"

namespace tieba {
namespace {

constexpr const char* kUsage =
    "usage: tieba-harvest [--pages N] [--at] [--raw] [--quiet] [options] ADDRESS...\n"
    "\n"
    "Requests pages 1 to N of the forum thread at each ADDRESS (\"ADDRESS?pn=1\",\n"
    "...; a \"?pn=...\" already in ADDRESS is cut off) and prints the user name\n"
    "of every poster, one line per distinct name per page, in order of\n"
    "appearance. Threads are read one after the other, pages one at a time,\n"
    "over connections kept open for the whole run. Each thread runs the same\n"
    "harvest as the window's start button.\n"
    "\n"
    "  --pages N         number of pages to read per thread (default 1; 0 or\n"
    "                    less reads none)\n"
    "  --from FILE       read more addresses from FILE, one a line; blank lines\n"
    "                    and lines starting with # are skipped; - is standard\n"
    "                    input\n"
    "  --source S        where the names come from (default auto):\n"
    "                    page: the thread page, whose poster tags carry the\n"
    "                    names (the forum's pages before 2026);\n"
    "                    client: the forum's client interface, which its mobile\n"
    "                    app reads threads with (needs an address with\n"
    "                    /p/<number>; no login);\n"
    "                    auto: the thread page first; when a page of a thread on\n"
    "                    tieba.baidu.com comes whole without poster tags (the\n"
    "                    2026 script page) or is the verification page, that\n"
    "                    page and the rest of the thread's pages are asked of\n"
    "                    the client interface\n"
    "  --names N         user: the user names (default); shown: the names the\n"
    "                    forum shows (nicknames), which only the client\n"
    "                    interface knows (not with --source page)\n"
    "  --replies         also list the authors of the replies under each floor,\n"
    "                    right after the floor's author, from the client\n"
    "                    interface (not with --source page)\n"
    "  --at              write \"@\" in front of every name\n"
    "  --raw             print exactly the bytes the window's export file would\n"
    "                    hold: code page 936 (GBK), every line ending in space,\n"
    "                    CR, LF (default: UTF-8, one name per line ending in LF,\n"
    "                    escaped as below)\n"
    "  --format F        lines (the default), tsv: \"thread<TAB>page<TAB>name<TAB>\n"
    "                    source\" lines under that header line, or jsonl: one\n"
    "                    {\"thread\", \"page\", \"name\", \"source\"} object a line;\n"
    "                    thread is the address without its page part, source\n"
    "                    \"page\" or \"client\"; UTF-8, escaped as below (jsonl\n"
    "                    with JSON's own escapes); not with --raw\n"
    "  --cookies FILE    send the cookies of FILE, a cookie file in the Netscape\n"
    "                    format (as browser export add-ons and curl/wget write\n"
    "                    it), to the pages whose host and path they match, and\n"
    "                    to each address a page is redirected to by the same\n"
    "                    rule; never to another host (an IP address is matched\n"
    "                    whole), never to the client interface, and FILE is\n"
    "                    never written. Lines that are no cookie are skipped,\n"
    "                    the first ten named; a FILE without a single cookie\n"
    "                    line is refused. A cookie file is a login:\n"
    "                    keep it private. Logged in, thread pages may hold more\n"
    "                    posts.\n"
    "  --delay SECONDS   wait between requests (default 0; fractions allowed,\n"
    "                    at most 3600)\n"
    "  --retry N         ask again, up to N times (at most 10), for a page that\n"
    "                    failed or got the verification page or a refusal, after\n"
    "                    2^(try-1) times the --delay (1 second without one), at\n"
    "                    most 5 minutes or the --delay when that is longer,\n"
    "                    plus up to half of that again at random\n"
    "  --output FILE     write the names to FILE instead of standard output\n"
    "                    (- is standard output). A file is written under a\n"
    "                    temporary name beside it and replaces it only once\n"
    "                    the run is over, keeping its mode (and owner, where\n"
    "                    allowed), so a stopped run never leaves it half\n"
    "                    written; hard links to it then lead to the old\n"
    "                    content. A symbolic link is followed: the file it\n"
    "                    leads to is replaced, the link stays. A device or a\n"
    "                    pipe (/dev/null, a FIFO; NUL or CON on Windows) is\n"
    "                    written in place. A folder, a file or folder the\n"
    "                    user may not write and a disk device are refused\n"
    "                    (status 3) before the first request\n"
    "  --quiet           no progress on standard error\n"
    "  --help            this text\n"
    "\n"
    "The names from the client interface are the forum's own user names, the\n"
    "ones the thread page's poster tags carried. The environment variable\n"
    "TIEBA_CLIENT_API sets the interface's base address, scheme://host[:port]\n"
    "(default https://tiebac.baidu.com); once it is set, auto also takes\n"
    "/p/<number> addresses on other hosts for the forum's threads, so a server\n"
    "of one's own can play the forum.\n"
    "\n"
    "Standard error gets one progress line per page: the number of names found\n"
    "and where they came from (page or client), no poster tags on the page, no\n"
    "names from the client interface, the forum's verification page (and what\n"
    "gave it away), a refusal by the client interface, or why the request\n"
    "failed: \"request not sent\", \"redirect loop\", \"redirect to a bad\n"
    "address\", or the numbered message of the step that failed. A page whose\n"
    "text stops at a zero byte says \"text cut at a zero byte\": the names\n"
    "after it are not read. When it is a terminal, one line is updated instead\n"
    "(thread i of n, page k of N, names so far), and only pages without names\n"
    "or cut at a zero byte get lines of their own.\n"
    "\n"
    "Ctrl-C stops the run after the page being read (its request runs to its\n"
    "end or its time-out); the names harvested so far are still written. So\n"
    "do SIGTERM, SIGHUP (a closed terminal) and progress lines going into a\n"
    "closed pipe; names going into a closed pipe are a failed write. A second\n"
    "Ctrl-C or signal ends the program at once (an --output FILE is then left\n"
    "as it was). No temporary file is ever left behind. On Windows closing\n"
    "the console, logging off and shutting down stop the run as Ctrl-C does,\n"
    "but the system ends the program a few seconds later: names of pages not\n"
    "written by then are lost, and the --output FILE is left as it was.\n"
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
    "Exit status: 0 every page was fetched, read to its end and had poster tags\n"
    "or names; 1 some page failed, got the forum's verification page or a\n"
    "refusal, had neither poster tags nor names, or was cut at a zero byte\n"
    "(names from the other pages, and from a cut page before its zero byte, are\n"
    "still printed); 2 bad usage, an unreadable --from or --cookies file, a\n"
    "--cookies file without a cookie, a TIEBA_CLIENT_API that is no base\n"
    "address, or an address without \"http://\" (or, for the client\n"
    "interface, without a thread number; the other addresses are still\n"
    "harvested); 3 the names could not be written (or --output FILE was\n"
    "refused); 130 stopped by Ctrl-C, 143 by SIGTERM (on Windows: logoff or\n"
    "shutdown), 129 by SIGHUP (on Windows: the console closed), 141 by\n"
    "progress lines going into a closed pipe. When more than one holds, the\n"
    "first in the order 3, the stop, 2, 1 is the status.\n";

// What stopped a run, for its last line.
const char* StopWords(StopCause cause) {
  switch (cause) {
    case StopCause::kHangUp:
      return "a hang-up";
    case StopCause::kTerminate:
      return "a request to end";
    case StopCause::kBrokenPipe:
      return "a closed pipe";
    default:
      return "Ctrl-C";
  }
}

// A code page 936 text as UTF-8 with its control characters escaped.
std::string ForTerminal(std::string_view text) {
  return EscapeControls(AnsiToUtf8(text));
}

// The thread's address of a page address: without its "?pn=K".
std::string_view ThreadOf(std::string_view pageAddress) {
  return pageAddress.substr(0, pageAddress.rfind("?pn="));
}

// Standard error, either as plain lines or, on a terminal, as one status
// line updated in place between the lines that stay.
class Progress {
 public:
  Progress(bool quiet, bool terminal) : quiet_(quiet), terminal_(terminal && !quiet) {}

  // A line that stays (always shown, even with --quiet, when important).
  void Line(const std::string& text, bool important = false) {
    if (quiet_ && !important) return;
    ClearStatus();
    Checked(std::fprintf(stderr, "%s\n", text.c_str()));
    ShowStatus();
  }
  // The status line on a terminal; nothing otherwise.
  void Status(std::string text) {
    if (!terminal_) return;
    status_ = std::move(text);
    ClearStatus();
    ShowStatus();
  }
  bool terminal() const { return terminal_; }
  // Takes the status line away until the next Status, for names that go to
  // the same terminal.
  void Hide() {
    ClearStatus();
    std::fflush(stderr);
    status_.clear();
  }
  void Finish() {
    if (terminal_ && !status_.empty()) Checked(std::fputc('\n', stderr));
    status_.clear();
  }

 private:
  void ClearStatus() {
    if (terminal_ && !status_.empty()) Checked(std::fputs("\r\x1b[K", stderr));
  }
  void ShowStatus() {
    if (terminal_ && !status_.empty()) Checked(std::fputs(status_.c_str(), stderr));
    std::fflush(stderr);
  }
  // Progress that went into a closed pipe stops the run as Ctrl-C does:
  // whoever read it is gone.
  static void Checked(int written) {
    if (written < 0 && errno == EPIPE) StopForBrokenPipe();
  }

  bool quiet_;
  bool terminal_;
  std::string status_;
};

// The window's controls as the harvest sees them. Names wait for the end of
// their page, when the page number is known, and then go out in the format
// asked for.
class ConsoleWindow : public WindowOps {
 public:
  ConsoleWindow(Text address, Text pages, bool at)
      : address_(std::move(address)), pages_(std::move(pages)), at_(at) {}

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
  void SetText(Control, const Text&) override {}
  int IsChecked(Control control) override { return control == Control::kAtPrefix && at_ ? 1 : 0; }
  void AppendText(Control control, const Text& text) override {
    if (control == Control::kResults) pending_.push_back(text);
  }
  void ShowMessage(const Text& text) override { message_ = text; }
  // Never closes: a run is stopped through its hooks (Ctrl-C).
  bool IsOpen() const override { return true; }

  const std::optional<Text>& message() const { return message_; }
  // The names of the page just read, handed over once.
  std::vector<Text> TakeNames() { return std::exchange(pending_, {}); }

 private:
  Text address_, pages_;
  bool at_;
  std::optional<Text> message_;
  std::vector<Text> pending_;
};

struct Options {
  long long pages = 1;
  NameSource source = NameSource::kAuto;
  bool shownNames = false;
  bool replies = false;
  bool at = false, raw = false, quiet = false;
  NameFormat format = NameFormat::kLines;
  bool formatGiven = false;
  std::vector<std::string> addresses;  // as given (UTF-8), --from files read in place
  std::optional<std::string> cookiesPath;
  double delay = 0;
  int retry = 0;
  std::optional<std::string> outputPath;
};

int Usage(int code) {
  std::fputs(kUsage, code == 0 ? stdout : stderr);
  return code;
}

bool ParseWhole(std::string_view s, long long* value) {
  if (s.empty() || s.size() > 11) return false;
  std::size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  *value = s[0] == '-' ? -v : v;
  return *value >= -2147483648LL && *value <= 2147483647LL;
}

// A decimal number of seconds from 0 to 3600: digits, at most one point.
bool ParseSeconds(std::string_view s, double* value) {
  if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789.") != s.npos ||
      s.find('.') != s.rfind('.') || s == ".") {
    return false;
  }
  *value = std::strtod(std::string(s).c_str(), nullptr);
  return *value <= 3600;
}

void Complain(const std::string& text) {
  std::fprintf(stderr, "tieba-harvest: %s\n", EscapeControls(text).c_str());
}

// Fills options from the arguments; a status to exit with when they are no
// good (or asked for help).
std::optional<int> ParseArguments(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--help" || a == "-h") return Usage(0);
    // An option with a value, as "--name VALUE" or "--name=VALUE".
    auto valueOf = [&](std::string_view name, std::string_view* value) {
      if (a == name) {
        if (i + 1 == argc) return false;
        *value = argv[++i];
        return true;
      }
      if (a.starts_with(name) && a.size() > name.size() && a[name.size()] == '=') {
        *value = a.substr(name.size() + 1);
        return true;
      }
      return false;
    };
    auto isOption = [&](std::string_view name) {
      return a == name || (a.starts_with(name) && a.size() > name.size() && a[name.size()] == '=');
    };
    std::string_view v;
    if (a == "--at") {
      options->at = true;
    } else if (a == "--raw") {
      options->raw = true;
    } else if (a == "--quiet" || a == "-q") {
      options->quiet = true;
    } else if (isOption("--pages")) {
      if (!valueOf("--pages", &v)) return Usage(2);
      if (!ParseWhole(v, &options->pages)) {
        Complain("--pages needs a whole number, not \"" + std::string(v) + "\"");
        return 2;
      }
    } else if (a == "--replies") {
      options->replies = true;
    } else if (isOption("--source")) {
      if (!valueOf("--source", &v)) return Usage(2);
      if (v == "auto" || v == "page" || v == "client") {
        options->source = v == "auto"   ? NameSource::kAuto
                          : v == "page" ? NameSource::kPage
                                        : NameSource::kClient;
      } else {
        Complain("--source is auto, page or client, not \"" + std::string(v) + "\"");
        return 2;
      }
    } else if (isOption("--names")) {
      if (!valueOf("--names", &v)) return Usage(2);
      if (v != "user" && v != "shown") {
        Complain("--names is user or shown, not \"" + std::string(v) + "\"");
        return 2;
      }
      options->shownNames = v == "shown";
    } else if (isOption("--format")) {
      if (!valueOf("--format", &v)) return Usage(2);
      const std::optional<NameFormat> format = NameFormatFromWord(v);
      if (!format) {
        Complain("--format is lines, tsv or jsonl, not \"" + std::string(v) + "\"");
        return 2;
      }
      options->format = *format;
      options->formatGiven = true;
    } else if (isOption("--from")) {
      if (!valueOf("--from", &v)) return Usage(2);
      const std::optional<std::string> list = ReadWholeFile(std::string(v));
      if (!list) {
        Complain("cannot read the addresses in " + std::string(v) + ": " + std::strerror(errno));
        return 2;
      }
      for (std::string& address : AddressList(*list))
        options->addresses.push_back(std::move(address));
    } else if (isOption("--cookies")) {
      if (!valueOf("--cookies", &v)) return Usage(2);
      options->cookiesPath = std::string(v);
    } else if (isOption("--delay")) {
      if (!valueOf("--delay", &v)) return Usage(2);
      if (!ParseSeconds(v, &options->delay)) {
        Complain("--delay needs seconds from 0 to 3600, not \"" + std::string(v) + "\"");
        return 2;
      }
    } else if (isOption("--retry")) {
      long long retry = 0;
      if (!valueOf("--retry", &v)) return Usage(2);
      if (!ParseWhole(v, &retry) || retry < 0 || retry > 10) {
        Complain("--retry needs a whole number from 0 to 10, not \"" + std::string(v) + "\"");
        return 2;
      }
      options->retry = static_cast<int>(retry);
    } else if (isOption("--output")) {
      if (!valueOf("--output", &v) || v.empty()) return Usage(2);
      options->outputPath = std::string(v);
    } else if (a.starts_with("-") && a != "-") {
      Complain("unknown option " + std::string(a));
      return Usage(2);
    } else {
      options->addresses.emplace_back(a);
    }
  }
  if (options->raw && options->formatGiven) {
    Complain("--raw and --format do not go together");
    return Usage(2);
  }
  if (options->raw) options->format = NameFormat::kRaw;
  if (options->source == NameSource::kPage && (options->shownNames || options->replies)) {
    Complain(std::string(options->shownNames ? "--names shown" : "--replies") +
             " needs the client interface, which --source page never asks");
    return Usage(2);
  }
  return std::nullopt;
}

// The cookies of the cookie file at path, its lines that are no cookie named
// (the first few of them); nullopt, said why, when it cannot be read or holds
// no cookie line at all (expired ones count).
std::optional<std::vector<Cookie>> LoadCookieFile(const std::string& path) {
  const std::optional<std::string> text = ReadWholeFile(path);
  if (!text) {
    Complain("cannot read the cookie file " + path + ": " + std::strerror(errno));
    return std::nullopt;
  }
  CookieFileContents file = ReadCookieFile(*text, static_cast<std::int64_t>(time(nullptr)));
  for (const std::string& problem : file.problems) {
    Complain(path + ": " + problem + " (line skipped)");
  }
  if (file.problemsUnnamed > 0) {
    Complain(path + ": ... and " + std::to_string(file.problemsUnnamed) + " more lines skipped");
  }
  if (file.cookieLines == 0) {
    Complain(path +
             " holds no cookie: a cookie file in the Netscape format has one cookie a line, "
             "seven fields separated by tabs (domain, TRUE or FALSE, path, TRUE or FALSE, "
             "expiry, name, value)");
    return std::nullopt;
  }
  return std::move(file.cookies);
}

// How the whole run went, for the exit status and the last words.
struct RunTally {
  long long names = 0;
  int pagesRead = 0;
  // Some page failed, or had neither poster tags nor names.
  bool anyFailed = false;
  int verificationPages = 0;
  int refusedPages = 0;
  bool badAddress = false;
  bool writeFailed = false;
};

// What became of a page, for its progress line.
std::string PageWords(const PageOutcome& page) {
  const PageVerdict& verdict = page.verdict;
  const bool client = page.source == NameSource::kClient;
  switch (verdict.kind) {
    case PageKind::kVerification:
      return "verification page (" + EscapeControls(verdict.sign) + ")";
    case PageKind::kRefused:
      return "refused by the client interface (" + EscapeControls(verdict.sign) + ")";
    case PageKind::kFailed:
      return std::string("failed (") + (client ? "client interface: " : "") +
             (page.status.empty() ? "no response headers" : ForTerminal(page.status)) + ")";
    case PageKind::kNoPosterTags:
      return "no poster tags on the page";
    case PageKind::kNoNames:
      return "no names from the client interface";
    case PageKind::kNames:
      break;
  }
  return std::to_string(page.names) + " name" + (page.names == 1 ? "" : "s") + " (" +
         std::string(SourceWord(page.source)) + ")";
}

// "page 2 of 5: 1 name (page), text cut at a zero byte (the rest of the page
// unread): ADDRESS".
std::string PageLine(const PageOutcome& page) {
  return "page " + std::to_string(page.page) + " of " + std::to_string(page.pageCount) + ": " +
         PageWords(page) +
         (page.textCutAtZeroByte ? ", text cut at a zero byte (the rest of the page unread)" : "") +
         ": " + ForTerminal(page.address);
}

// The run over all threads: what goes around each request and each page.
class Harvester {
 public:
  Harvester(const Options& options, std::vector<Cookie> cookies, std::FILE* out)
      : options_(options),
        cookies_(std::move(cookies)),
        out_(out),
        progress_(options.quiet, IsTerminal(stderr)),
        namesOnTerminal_(out == stdout && IsTerminal(stdout)),
        random_(std::random_device{}()) {}

  const RunTally& tally() const { return tally_; }
  void Finish() { progress_.Finish(); }
  // Whether the run goes on: no stop was asked and the names still go out.
  bool Going() const { return !StopRequested() && !tally_.writeFailed; }

  // Harvests the thread at options.addresses[t].
  void RunThread(int t, const HarvestSettings& settings) {
    thread_ = t;
    const std::string& address = options_.addresses[t];
    ConsoleWindow window(Utf8ToAnsi(address), IntToText(options_.pages), options_.at);
    RunHooks hooks;
    hooks.retries = options_.retry;
    hooks.connections = &connections_;
    hooks.beforeRequest = [&](int page, int attempt) { return BeforeRequest(page, attempt); };
    hooks.onSetAside = [&](const PageOutcome& page, NextStep next) {
      progress_.Line(PageLine(page) + (next == NextStep::kAskAgain
                                           ? " (asking again)"
                                           : " (asking the client interface)"));
    };
    hooks.onPage = [&](const PageOutcome& page) { OnPage(page, window.TakeNames()); };
    if (options_.cookiesPath) {
      // Each hop of a redirect gets the cookies of its own address.
      hooks.pageRequestSettings = [&](std::string_view, HttpRequestArgs& args) {
        args.cookieLineFor = [this](std::string_view hop) { return CookieLineFor(cookies_, hop); };
      };
    }
    RunHarvest(window, settings, hooks);
    if (window.message()) {
      tally_.badAddress = true;
      const std::string message = "tieba-harvest: " + ForTerminal(*window.message());
      progress_.Line(
          options_.addresses.size() == 1 ? message : message + ": " + EscapeControls(address),
          /*important=*/true);
    }
  }

 private:
  std::string Status(int page) const {
    return "thread " + std::to_string(thread_ + 1) + " of " +
           std::to_string(options_.addresses.size()) + ", page " + std::to_string(page) + " of " +
           std::to_string(options_.pages) + ", names so far: " + std::to_string(tally_.names);
  }

  // Waits the --delay (none before the very first request), or the back-off
  // of a retry; false when the run is to stop.
  bool BeforeRequest(int page, int attempt) {
    if (!Going()) return false;
    const double jitter = std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    if (!WaitUnlessStopped(PauseBeforeRequest(options_.delay, attempt, firstRequest_, jitter))) {
      return false;
    }
    firstRequest_ = false;
    progress_.Status(Status(page));
    return true;
  }

  void OnPage(const PageOutcome& page, const std::vector<Text>& names) {
    const PageKind kind = page.verdict.kind;
    const std::string_view thread = ThreadOf(page.address);
    if (namesOnTerminal_) progress_.Hide();
    for (const Text& name : names) {
      const std::string line =
          NameLine(options_.format, thread, page.page, name, SourceWord(page.source));
      std::fwrite(line.data(), 1, line.size(), out_);
    }
    // Names that cannot be written (a full disk, a closed pipe) end the run.
    if (std::fflush(out_) != 0 || std::ferror(out_)) tally_.writeFailed = true;
    ++tally_.pagesRead;
    tally_.names += page.names;
    tally_.anyFailed = tally_.anyFailed || page.failed || kind == PageKind::kNoPosterTags ||
                       kind == PageKind::kNoNames || page.textCutAtZeroByte;
    if (kind == PageKind::kVerification) ++tally_.verificationPages;
    if (kind == PageKind::kRefused) ++tally_.refusedPages;
    if (!progress_.terminal() || kind != PageKind::kNames || page.textCutAtZeroByte) {
      progress_.Line(PageLine(page));
    }
    progress_.Status(Status(page.page));
  }

  const Options& options_;
  const std::vector<Cookie> cookies_;
  std::FILE* out_;
  Progress progress_;
  const bool namesOnTerminal_;
  std::mt19937 random_;
  // Kept connections, shared by the threads of the run.
  ConnectionPool connections_;
  RunTally tally_;
  bool firstRequest_ = true;
  int thread_ = 0;
};

int Main(int argc, char** argv) {
  KeepFreedMemoryForReuse();
  Options options;
  if (const std::optional<int> status = ParseArguments(argc, argv, &options)) return *status;
  if (options.addresses.empty()) return Usage(2);
  HarvestSettings settings{
      .source = options.source, .shownNames = options.shownNames, .replies = options.replies};
  std::string badApi;
  const std::optional<ClientApi> api = ClientApiFromEnvironment(&badApi);
  if (!api) {
    Complain(std::string(kClientApiVariable) + " is a base address such as " +
             std::string(kDefaultClientApi) + " (scheme://host[:port]), not \"" + badApi + "\"");
    return 2;
  }
  settings.api = *api;

  std::vector<Cookie> cookies;
  if (options.cookiesPath) {
    std::optional<std::vector<Cookie>> read = LoadCookieFile(*options.cookiesPath);
    if (!read) return 2;
    cookies = std::move(*read);
  }

  // Ctrl-C (SIGTERM, SIGHUP) asks the run to stop between pages; a second
  // one ends it at once, and no temporary file stays behind.
  CatchStopSignals();
  AtomicFile outputFile;
  std::FILE* out = stdout;
  const bool toFile = options.outputPath && *options.outputPath != "-";
  if (toFile) {
    // Refused before the first request, not after the whole harvest.
    if (!outputFile.Open(*options.outputPath)) {
      if (StopRequested()) return StopStatus(WhyStopped());  // waiting for a pipe's reader
      Complain("cannot write " + *options.outputPath + ": " +
               (errno == EISDIR ? "it is a folder" : std::strerror(errno)));
      return 3;
    }
    out = outputFile.stream();
  }

  const std::string header = NameHeader(options.format);
  std::fwrite(header.data(), 1, header.size(), out);
  Harvester harvester(options, std::move(cookies), out);
  const int threadCount = static_cast<int>(options.addresses.size());
  for (int t = 0; t < threadCount && harvester.Going(); ++t) harvester.RunThread(t, settings);
  harvester.Finish();
  RunTally tally = harvester.tally();

  const bool stopped = StopRequested();
  // Names lost on the way out (a full disk, say) are no success.
  if (toFile) {
    tally.writeFailed = !outputFile.Commit();
    if (tally.writeFailed) {
      Complain("the names could not be written to " + *options.outputPath + ": " +
               std::strerror(errno) + " (it is left as it was)");
    }
  } else if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    tally.writeFailed = true;
    Complain("the names could not be written to standard output");
  }
  if (tally.verificationPages > 0) {
    Complain("the forum answered " + std::to_string(tally.verificationPages) +
             (tally.verificationPages == 1 ? " page" : " pages") +
             " with its verification page instead of the thread; wait a while, slow down "
             "(--delay SECONDS) or use a login (--cookies FILE)");
  }
  if (tally.refusedPages > 0) {
    // The interface is asked without a login, so only time helps.
    Complain("the forum's client interface refused " + std::to_string(tally.refusedPages) +
             (tally.refusedPages == 1 ? " page" : " pages") +
             " with something other than its answer, as it does over its rate limit; wait a "
             "while or slow down (--delay SECONDS)");
  }
  if (stopped) {
    Complain("stopped by " + std::string(StopWords(WhyStopped())) + " after " +
             std::to_string(tally.pagesRead) + (tally.pagesRead == 1 ? " page" : " pages") +
             "; the names harvested so far are " + (tally.writeFailed ? "lost" : "written"));
  }
  if (tally.writeFailed) return 3;
  if (stopped) return StopStatus(WhyStopped());
  if (tally.badAddress) return 2;
  return tally.anyFailed || tally.verificationPages > 0 || tally.refusedPages > 0 ? 1 : 0;
}

}  // namespace
}  // namespace tieba

int main(int argc, char** argv) {
  tieba::PrepareArgumentsAndStreams(argc, argv);
  return tieba::Main(argc, argv);
}
