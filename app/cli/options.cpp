/*
 * Reads the command line into an Options value: simple flags are set directly, value options are
 * parsed one at a time by TakeValue, and anything else becomes an address. Processing stops at the
 * first value that will not do, returning the exit status, usually 2. Options that conflict are
 * checked only after every argument has been read, so their order on the line does not matter for
 * those checks. The usage text here is also what --help prints and what Usage writes.
 */
#include "app/cli/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "app/cli/address_list.h"
#include "app/cli/progress.h"
#include "app/files/files.h"

namespace tieba {
namespace {

// The documented behaviour lives in this one string. Usage prints it and UsageText returns it, so
// what --help shows is exactly this text.
constexpr const char* kUsage =
    "usage: tieba-harvest [--pages N] [--at] [--raw] [--quiet] [options] ADDRESS...\n"
    "       tieba-harvest [options] --forum NAME [--threads N] [ADDRESS...]\n"
    "\n"
    "Requests pages 1 to N of the forum thread at each ADDRESS and prints the\n"
    "user name of every poster, one line per distinct name per page, in order\n"
    "of appearance. Threads are read one after the other, pages one at a time,\n"
    "over connections kept open for the whole run. Each thread runs the same\n"
    "harvest as the window's start button.\n"
    "\n"
    "ADDRESS may be text around a link, as a share text is: the first http://\n"
    "or https:// link in it is the address, up to the first blank, quote, < or\n"
    ">, or full-width punctuation (brackets, commas, the ideographic space).\n"
    "A thread of the forum (/p/<number>, or kz=<number> on /f, /m, /mo/q/m and\n"
    "/mo/m, on tieba.baidu.com and the forum's other hosts such as\n"
    "m.tieba.baidu.com, waptieba.baidu.com, wapp.baidu.com, tiebac.baidu.com,\n"
    "jump.bdimg.com and jump2.bdimg.com; on any host while TIEBA_CLIENT_API\n"
    "is set) is read as its scheme, host and number: page k is\n"
    "<scheme>://<host>/p/<number>?pn=k (?see_lz=1&pn=k when the link asks for\n"
    "see_lz=1, the thread starter's posts only), every other parameter and the\n"
    "#fragment dropped. Any other address keeps its query and gets pn=k: \"?pn=k\"\n"
    "appended when it has no query, \"&pn=k\" when it has one, a pn parameter\n"
    "it has (any letter case) set; its #fragment is dropped.\n"
    "\n"
    "  --pages N         number of pages to read per thread (default 1; 0 or\n"
    "                    less reads none); all: every page the thread has.\n"
    "                    Once the client interface tells how many pages the\n"
    "                    thread has, no page past them is asked for (no\n"
    "                    failure; standard error says so). all takes the count\n"
    "                    from the client interface (asked once for it when the\n"
    "                    pages carry poster tags), so it needs a thread of the\n"
    "                    forum and not --source page\n"
    "  --forum NAME      also harvest the newest threads of the forum NAME, in\n"
    "                    its place among the addresses (may be given more than\n"
    "                    once): its name with or without the trailing \"\u5427\", or\n"
    "                    its address as copied (https://tieba.baidu.com/f?kw=\n"
    "                    NAME, percent-encoded in UTF-8 with ie=utf-8, or in GBK\n"
    "                    with ie=gbk or no ie). The client interface lists its\n"
    "                    threads, newest created first and pinned ones first,\n"
    "                    advertisements left out, each thread once; each is\n"
    "                    then harvested as if https://tieba.baidu.com/p/<id>\n"
    "                    (with TIEBA_CLIENT_API set, <base>/p/<id>) had been\n"
    "                    given, with every option for threads. A forum the\n"
    "                    interface does not know, or a list call that fails,\n"
    "                    is a failure of that forum (status 1); the threads\n"
    "                    listed so far and the other forums and threads are\n"
    "                    still harvested, and --delay and --retry apply to\n"
    "                    the list calls too\n"
    "  --threads N       how many of a forum's newest threads to list (default\n"
    "                    30, at most 10000, the most the interface lists\n"
    "                    newest first); pinned threads count; a forum with\n"
    "                    fewer gives all it has\n"
    "  --from FILE       read more addresses from FILE, one a line; blank lines\n"
    "                    and lines starting with # are skipped; - is standard\n"
    "                    input; at most 16 MiB\n"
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
    "                    interface knows (not with --source page); an account\n"
    "                    that shows no name is listed by its user name\n"
    "  --replies         also list the authors of the replies under each floor,\n"
    "                    right after the floor's author, from the client\n"
    "                    interface (not with --source page)\n"
    "  --unique          each name once over the whole run (all pages, all\n"
    "                    threads), where it first appeared (ASCII case folded;\n"
    "                    with --raw, once in code page 936)\n"
    "  --at              write \"@\" in front of every name\n"
    "  --raw             print exactly the bytes the window's export file would\n"
    "                    hold: code page 936 (GBK), every line ending in space,\n"
    "                    CR, LF, \"?\" where the code page has no character, and\n"
    "                    names that meet there once a page (default: UTF-8,\n"
    "                    each name exactly as the forum wrote it, one per line\n"
    "                    ending in LF, escaped as below)\n"
    "  --format F        lines (the default), tsv: \"thread<TAB>page<TAB>name<TAB>\n"
    "                    source<TAB>uid<TAB>portrait<TAB>forum\" lines under that\n"
    "                    header line, or jsonl: one {\"thread\", \"page\", \"name\",\n"
    "                    \"source\", \"uid\", \"portrait\", \"forum\"} object a line;\n"
    "                    thread is the address without its page part, source\n"
    "                    \"page\" or \"client\", uid and portrait the poster's user\n"
    "                    id and mention key from the client interface (empty,\n"
    "                    and uid null in jsonl, for names read from pages),\n"
    "                    forum the name a --forum thread was listed under, as\n"
    "                    asked for without \"\u5427\" (empty for an ADDRESS); UTF-8,\n"
    "                    escaped as below (jsonl with JSON's own escapes); not\n"
    "                    with --raw\n"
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
    "                    failed or got the verification page, a refusal or a\n"
    "                    request to slow down, after 2^(try-1) times the\n"
    "                    --delay (1 second without one), at most 5 minutes\n"
    "                    or the --delay when that is longer, plus up to half\n"
    "                    of that again at random; at least the Retry-After of\n"
    "                    a 429 answer, within the same cap\n"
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
    "ones the thread page's poster tags carried. The interface is asked at\n"
    "https://tiebac.baidu.com, and when that cannot be reached (no connection,\n"
    "a time-out, a TLS failure; not an answer of any kind) the same call goes\n"
    "to http://tiebac.baidu.com, then to https://tieba.baidu.com; the first\n"
    "that answers is kept for the rest of the run, and standard error says so\n"
    "once. The environment variable TIEBA_CLIENT_API sets the base address,\n"
    "scheme://host[:port], or a comma-separated list of them tried the same\n"
    "way (one address: no other is tried); once it is set, thread addresses\n"
    "on any host are taken for the forum's threads, so a server of one's own\n"
    "can play the forum.\n"
    "\n"
    "Standard error gets one progress line per page: the number of names found\n"
    "and where they came from (page or client), no poster tags on the page, no\n"
    "names from the client interface, the forum's verification page (and what\n"
    "gave it away), a refusal by the client interface, a request to slow down\n"
    "(HTTP 429, or the client interface's errorno 4011 or 220034), or why the\n"
    "request failed: \"request not sent\", \"redirect loop\", \"redirect to a bad\n"
    "address\", or the numbered message of the step that failed. A page whose\n"
    "text stops at a zero byte says \"text cut at a zero byte\": the names\n"
    "after it are not read. When it is a terminal, one line is updated instead\n"
    "(thread i of n, page k of N, names so far), and only pages without names\n"
    "or cut at a zero byte get lines of their own. A --forum gets a line of its\n"
    "own once its threads are listed: its name as the forum spells it, how many\n"
    "threads it has, how many were listed; a list call that failed or was set\n"
    "aside gets a line \"forum NAME, list page k: ...\", as a page does.\n"
    "\n"
    "Ctrl-C stops the run at once: the request in flight is abandoned within a\n"
    "second and its page dropped, never half listed; the names of every page\n"
    "read whole are still written, also into a pipe that reads slowly (before\n"
    "the first page, nothing is: an --output FILE stays as it was). So\n"
    "do SIGTERM, SIGHUP (a closed terminal) and progress lines going into a\n"
    "closed pipe; names going into a closed pipe are a failed write. A second\n"
    "Ctrl-C or signal ends the program at once (an --output FILE is then left\n"
    "as it was); one ignored as the run starts (SIGHUP under nohup) stays\n"
    "ignored. No temporary file is ever left behind. On Windows closing\n"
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
    "or names; 1 some page failed, got the forum's verification page, a\n"
    "refusal or a request to slow down, had neither poster tags nor names, or\n"
    "was cut at a zero byte, or the page count for --pages all could not be had,\n"
    "or the thread list of a --forum failed (names from the other pages and\n"
    "threads, and from a cut page before its zero byte, are still printed);\n"
    "2 bad usage (a --forum that names no forum among it), an unreadable\n"
    "--from or --cookies file, a --cookies file without a cookie, a\n"
    "TIEBA_CLIENT_API that is no base address, or an address without an\n"
    "\"http://\" or \"https://\" link (or,\n"
    "for the client interface or --pages all, without a thread number; the\n"
    "other addresses are still harvested); 3 the names could not be written\n"
    "(or --output FILE was refused); 130 stopped by Ctrl-C, 143 by SIGTERM (on\n"
    "Windows: logoff or shutdown), 129 by SIGHUP (on Windows: the console\n"
    "closed), 141 by progress lines going into a closed pipe. When more than\n"
    "one holds, the first in the order 3, the stop, 2, 1 is the status.\n";

// A 32-bit whole number: an optional sign and digits.
bool ParseWhole(std::string_view s, long long* value) {
  // One leading sign is allowed. For example, "+5" gives 5 and "-3" gives -3; checking the range
  // is left to each caller.
  const bool negative = s.starts_with('-');
  if (negative || s.starts_with('+')) s.remove_prefix(1);
  const std::optional<std::uint64_t> magnitude = ParseDigits(s);
  // The bound on the magnitude depends on the sign, so exactly the int32 range is accepted:
  // "-2147483648" passes and "2147483648" is refused.
  if (!magnitude || *magnitude > (negative ? 2147483648u : 2147483647u)) return false;
  *value = negative ? -static_cast<long long>(*magnitude) : static_cast<long long>(*magnitude);
  return true;
}

// A decimal number of seconds from 0 to 3600: digits, at most one point.
bool ParseSeconds(std::string_view s, double* value) {
  // Signs, exponents, spaces and a second point are all refused. "1.5" gives 1.5, and "5." and
  // ".5" are accepted, while "." alone and "1.2.3" are not. The 20-character limit keeps the text
  // short before strtod reads it.
  if (s.empty() || s.size() > 20 || s.find_first_not_of("0123456789.") != s.npos ||
      s.find('.') != s.rfind('.') || s == ".") {
    return false;
  }
  *value = std::strtod(std::string(s).c_str(), nullptr);
  // Only the upper bound needs checking, because the characters allowed above can never make a
  // negative number. "3600" passes and "3600.5" is refused.
  return *value <= 3600;
}

// Says that value will not do for an option, and answers the status 2.
int BadValue(std::string_view what, std::string_view value) {
  // The message shows the offending value in quotes after a statement of what is expected, for
  // example: --retry needs a whole number from 0 to 10, not "11".
  Complain(std::string(what) + ", not \"" + std::string(value) + "\"");
  return 2;
}

// The options that take a value.
constexpr std::string_view kValueOptions[] = {"--pages",  "--source",  "--names",  "--format",
                                              "--from",   "--cookies", "--delay",  "--retry",
                                              "--output", "--forum",   "--threads"};

// Takes the value of the option name into options; the status to exit with
// when it will not do.
std::optional<int> TakeValue(std::string_view name, std::string_view v, Options* options) {
  // A later --pages replaces an earlier one. "all" sets allPages and leaves pages as it was, while
  // any number clears allPages again.
  if (name == "--pages") {
    options->allPages = v == "all";
    if (!options->allPages && !ParseWhole(v, &options->pages)) {
      return BadValue("--pages needs a whole number or all", v);
    }
  } else if (name == "--source") {
    if (v != "auto" && v != "page" && v != "client") {
      return BadValue("--source is auto, page or client", v);
    }
    // Only the three words checked above reach this point, so the final branch is "client".
    options->source = v == "auto"   ? NameSource::kAuto
                      : v == "page" ? NameSource::kPage
                                    : NameSource::kClient;
  } else if (name == "--names") {
    if (v != "user" && v != "shown") return BadValue("--names is user or shown", v);
    options->shownNames = v == "shown";
  } else if (name == "--format") {
    const std::optional<NameFormat> format = NameFormatFromWord(v);
    if (!format) return BadValue("--format is lines, tsv or jsonl", v);
    options->format = *format;
    // formatGiven is set even for "--format lines", so CheckTogether can refuse --raw together
    // with any explicit --format.
    options->formatGiven = true;
  } else if (name == "--from") {
    // The whole file is read right away. Its addresses join the list at this point, so they count
    // in the position recorded by any --forum that follows.
    const std::optional<std::string> list = ReadWholeFile(std::string(v));
    if (!list) {
      Complain("cannot read the addresses in " + std::string(v) + ": " + std::strerror(errno));
      return 2;
    }
    for (std::string& address : AddressList(*list))
      options->addresses.push_back(std::move(address));
  } else if (name == "--cookies") {
    // Only the path is stored here; the file is read after all arguments, with the current time.
    options->cookiesPath = std::string(v);
  } else if (name == "--delay") {
    if (!ParseSeconds(v, &options->delay))
      return BadValue("--delay needs seconds from 0 to 3600", v);
  } else if (name == "--retry") {
    long long retry = 0;
    if (!ParseWhole(v, &retry) || retry < 0 || retry > 10) {
      return BadValue("--retry needs a whole number from 0 to 10", v);
    }
    options->retry = static_cast<int>(retry);
  } else if (name == "--output") {
    // An empty value, as in "--output=", gets the usage text and status 2 without any specific
    // message.
    if (v.empty()) return Usage(2);
    options->outputPath = std::string(v);
  } else if (name == "--forum") {
    // The forum records how many addresses came before it. In "A --forum X B", X stores 1 and is
    // harvested after thread A and before thread B.
    options->forums.push_back({std::string(v), options->addresses.size()});
  } else if (name == "--threads") {
    long long threads = 0;
    // The range is checked on the 64-bit value before it is narrowed to int.
    if (!ParseWhole(v, &threads) || threads < 1 || threads > kMaxForumThreads) {
      return BadValue(
          "--threads needs a whole number from 1 to " + std::to_string(kMaxForumThreads), v);
    }
    options->threads = static_cast<int>(threads);
  }
  return std::nullopt;
}

// What does not go together, once all arguments are read.
std::optional<int> CheckTogether(Options* options) {
  // This check runs before raw overwrites format, so it sees whether a format was given on the
  // command line.
  if (options->raw && options->formatGiven) {
    Complain("--raw and --format do not go together");
    return Usage(2);
  }
  // Raw output is a format of its own, chosen here after all arguments, whatever position --raw
  // had.
  if (options->raw) options->format = NameFormat::kRaw;
  // --pages all needs the client interface for its page count, and --source page never contacts
  // that interface.
  if (options->source == NameSource::kPage && options->allPages) {
    Complain(
        "--pages all needs the thread's page count from the client interface, which "
        "--source page never asks");
    return Usage(2);
  }
  if (options->source == NameSource::kPage && (options->shownNames || options->replies)) {
    // When both options are given, the message names only --names shown.
    Complain(std::string(options->shownNames ? "--names shown" : "--replies") +
             " needs the client interface, which --source page never asks");
    return Usage(2);
  }
  return std::nullopt;
}

}  // namespace

std::string_view UsageText() {
  return kUsage;
}

int Usage(int code) {
  // Status 0, from --help, prints to standard output. Any error status prints to standard error,
  // leaving standard output clear for names.
  std::fputs(kUsage, code == 0 ? stdout : stderr);
  return code;
}

std::optional<int> ParseArguments(int argc, char** argv, Options* options) {
  // Arguments are read left to right. The first one that will not do ends the parse with its
  // status, even if later arguments would have failed as well.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Checked for each argument in turn, so --help after valid arguments still prints the usage
    // and exits with 0. An earlier invalid value returns first.
    if (a == "--help" || a == "-h") return Usage(0);
    // Flags are compared against the whole argument, so "--at=1" falls through to the value-option
    // branch and is reported as unknown.
    if (a == "--at") {
      options->at = true;
    } else if (a == "--raw") {
      options->raw = true;
    } else if (a == "--quiet" || a == "-q") {
      options->quiet = true;
    } else if (a == "--replies") {
      options->replies = true;
    } else if (a == "--unique") {
      options->unique = true;
    } else if (a.starts_with("--") && a.size() > 2) {
      // An option with a value, as "--name VALUE" or "--name=VALUE".
      const std::size_t equals = a.find('=');
      // The split happens at the first "=", so "--output=a=b" names the file "a=b".
      const std::string_view name = a.substr(0, equals);
      if (std::find(std::begin(kValueOptions), std::end(kValueOptions), name) ==
          std::end(kValueOptions)) {
        Complain("unknown option " + std::string(a));
        return Usage(2);
      }
      std::string_view value;
      if (equals != a.npos) {
        value = a.substr(equals + 1);
      } else if (i + 1 < argc) {
        // The next argument is taken as the value whatever it looks like. "--output --quiet"
        // therefore writes to a file named "--quiet".
        value = argv[++i];
      } else {
        // A value option with nothing after it prints the usage with status 2 and no specific
        // message.
        return Usage(2);
      }
      if (const std::optional<int> status = TakeValue(name, value, options)) return status;
    } else if (a.starts_with("-") && a != "-") {
      Complain("unknown option " + std::string(a));
      return Usage(2);
    } else {
      options->addresses.emplace_back(a);
    }
  }
  return CheckTogether(options);
}

}  // namespace tieba
