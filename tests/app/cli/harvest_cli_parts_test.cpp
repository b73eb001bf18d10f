// The pieces tieba-harvest is built from: the cookie file, the page verdicts,
// the address list, the waits between requests, the output lines and the
// output file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/address_list.h"
#include "app/cli/cookie_file.h"
#include "app/cli/name_output.h"
#include "app/cli/request_pacing.h"
#include "app/cli/system.h"
#include "app/files/files.h"
#include "harvest/page_verdict.h"
#include "text/codepage.h"

namespace tieba {
namespace {

// The clock ReadCookieFile judges expiries against. The cases below keep 1800000000.5 but drop
// 1800000000.0, so an expiry must lie strictly after this to be kept.
constexpr std::int64_t kNow = 1'800'000'000;

TEST(CookieFileTest, ReadsCookiesSkipsCommentsAndExpiredOnesAndNamesBadLines) {
  const std::string file =
      "# Netscape HTTP Cookie File\r\n"
      "# https://curl.se/docs/http-cookies.html\n"
      "\n"
      "#HttpOnly_.example.org\tTRUE\t/\tFALSE\t0\tsid\tabc\r\n"
      "example.org\tFALSE\t/p\tTRUE\t1900000000\tfresh\t1\n"
      "example.org\tFALSE\t/\tFALSE\t1700000000\told\t2\n"      // expired
      "example.org FALSE / FALSE 0 spaces 3\n"                  // line 7: no tabs
      "example.org\tyes\t/\tFALSE\t0\tflag\t4\n"                // line 8
      "example.org\tFALSE\t/\tFALSE\tsoon\texp\t5\n"            // line 9
      "example.org\tFALSE\tp\tFALSE\t0\tpath\t6\n"              // line 10
      "example.org\tFALSE\t/\tFALSE\t0\tcr\tvalue\rinjected\n"  // line 11
      "example.org\tFALSE\t/\tFALSE\t0\tempty\t\n";
  // CR LF and bare LF endings are mixed here. The "abc" value shows that a line's trailing CR is
  // not kept in its last field.
  const CookieFileContents read = ReadCookieFile(file, kNow);
  // Only sid, fresh and empty survive, in file order.
  ASSERT_EQ(read.cookies.size(), 3u);
  // The "#HttpOnly_" prefix and the domain's leading dot are both gone from the stored domain.
  EXPECT_EQ(read.cookies[0].domain, "example.org");
  // TRUE in the second field sets subdomains.
  EXPECT_TRUE(read.cookies[0].subdomains);
  EXPECT_EQ(read.cookies[0].name, "sid");
  EXPECT_EQ(read.cookies[0].value, "abc");
  EXPECT_EQ(read.cookies[1].name, "fresh");
  // The fourth field sets secure; the third is the path.
  EXPECT_TRUE(read.cookies[1].secure);
  EXPECT_EQ(read.cookies[1].path, "/p");
  // A line whose last field is empty is still seven fields, and it is kept with an empty value.
  EXPECT_EQ(read.cookies[2].name, "empty");
  EXPECT_EQ(read.cookies[2].value, "");
  ASSERT_EQ(read.problems.size(), 5u);
  const char* lines[] = {"line 7: ", "line 8: ", "line 9: ", "line 10: ", "line 11: "};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(read.problems[i].starts_with(lines[i])) << read.problems[i];
  }
}

// The cookie line is built from the domain, subdomain flag, path and secure flag of each cookie
// against one address.
TEST(CookieFileTest, ACookieGoesOnlyToTheHostsAndPathsItNames) {
  const CookieFileContents file = ReadCookieFile(
      "tieba.example.org\tFALSE\t/\tFALSE\t0\thost\th\n"
      ".example.org\tTRUE\t/\tFALSE\t0\twide\tw\n"
      "tieba.example.org\tFALSE\t/p\tFALSE\t0\tthreads\tt\n"
      "tieba.example.org\tFALSE\t/p/1/\tFALSE\t0\tdeep\td\n"
      "tieba.example.org\tFALSE\t/\tTRUE\t0\tsafe\ts\n"
      "127.0.0.1\tFALSE\t/\tFALSE\t0\tlocal\tl\n"
      // Suffixes of an address, marked for subdomains: they take no address.
      "1\tTRUE\t/\tFALSE\t0\tone\t1\n"
      ".0.1\tTRUE\t/\tFALSE\t0\tdotted\t2\n"
      "0.0.1\tTRUE\t/\tFALSE\t0\tthree\t3\n"
      "::1\tFALSE\t/\tFALSE\t0\tv6\t6\n"
      "[::2]\tTRUE\t/\tFALSE\t0\tv6b\t7\n",
      kNow);
  // The address-like domains are all accepted as lines. They only differ in what they match.
  ASSERT_TRUE(file.problems.empty());
  // Each case gives an address and the exact Cookie text it gets. The order is longer paths first
  // and otherwise file order, as "deep=d; threads=t; host=h; wide=w" shows. Hosts compare without
  // case and ignore the port. Secure cookies go only to https. A domain matches only at a label
  // boundary. An IP address, bracketed or not, needs an exact match even when its cookie is marked
  // for subdomains. The host is taken from the authority, so userinfo is ignored and a host named
  // in the query does not count.
  struct Case {
    const char* url;
    const char* line;
  } cases[] = {
      {"http://tieba.example.org/p/1?pn=2", "threads=t; host=h; wide=w"},
      {"http://TIEBA.Example.ORG:8080/p/1/x", "deep=d; threads=t; host=h; wide=w"},
      {"https://tieba.example.org/f", "host=h; wide=w; safe=s"},
      // "/p" takes "/p/..." and "/p", not "/px".
      {"http://tieba.example.org/px", "host=h; wide=w"},
      {"http://tieba.example.org", "host=h; wide=w"},
      {"http://example.org/p/1", "wide=w"},
      {"http://www.example.org/", "wide=w"},
      // Not a subdomain, another host, a look-alike.
      {"http://badexample.org/", ""},
      {"http://example.org.evil.test/", ""},
      {"http://tieba.example.org.evil.test/p/1", ""},
      {"http://evil.test/?tieba.example.org/p", ""},
      {"http://user@127.0.0.1:41234/p/1001?pn=1", "local=l"},
      {"http://127.0.0.2/p/1", ""},
      {"http://10.0.0.1/", ""},
      {"http://[::1]:8080/p", "v6=6"},
      {"http://[::2]/", "v6b=7"},
      {"http://[1::2]/", ""},
      // A name whose last label is a number is an address too.
      {"http://host.1/", ""},
      {"not an address", ""},
  };
  // SCOPED_TRACE puts the address in any failure message, so the failing case can be told apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(CookieLineFor(file.cookies, c.url), c.line);
  }
}

// Each expiry goes into a one-cookie file. kKept keeps the cookie. kExpired counts the line in
// cookieLines but keeps no cookie and raises no problem. kRefused counts nothing and raises one
// problem. Fractions are allowed but need digits on both sides. A value too large for any integer
// is still kept, negative values have expired, and exponent notation is refused.
TEST(CookieFileTest, ExpiriesWholeOrWithAFraction) {
  enum Kept { kKept, kExpired, kRefused };
  struct Case {
    const char* expiry;
    Kept kept;
  } cases[] = {
      {"0", kKept},  // for the session
      {"1800000000.5", kKept},
      {"1800000000.0", kExpired},
      {"1799999999.999", kExpired},
      {"99999999999999999999", kKept},
      {"-1", kExpired},
      {"-0.5", kExpired},
      {"1.8e9", kRefused},
      {"1800000000.", kRefused},
      {".5", kRefused},
      {"", kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expiry);
    const CookieFileContents file =
        ReadCookieFile("h\tFALSE\t/\tFALSE\t" + std::string(c.expiry) + "\tn\tv\n", kNow);
    // A cookie is kept only when the expiry is 0 or strictly later than kNow. For example,
    // 1800000000.5 stays and 1799999999.999 goes.
    EXPECT_EQ(file.cookies.size(), c.kept == kKept ? 1u : 0u);
    // cookieLines counts lines that parsed, whether or not they had expired.
    EXPECT_EQ(file.cookieLines, c.kept == kRefused ? 0 : 1);
    EXPECT_EQ(file.problems.size(), c.kept == kRefused ? 1u : 0u);
  }
}

TEST(CookieFileTest, AByteOrderMarkIsSkippedAndAFloodOfBadLinesIsCounted) {
  std::string text =
      "\xEF\xBB\xBFh\tFALSE\t/\tFALSE\t0\tfirst\t1\n"
      "h\tFALSE\t/\tFALSE\t1000\texpired\t2\n";
  for (int i = 0; i < 25; ++i) text += "x\n";
  // The UTF-8 byte order mark before the first line is dropped before that line is split.
  const CookieFileContents file = ReadCookieFile(text, kNow);
  ASSERT_EQ(file.cookies.size(), 1u);
  // The domain comes out as plain "h", with no trace of the mark.
  EXPECT_EQ(file.cookies[0].domain, "h");
  // The expired line still counts, which makes two cookie lines for one cookie.
  EXPECT_EQ(file.cookieLines, 2);
  ASSERT_EQ(file.problems.size(), kCookieProblemsNamed);
  // A line with no tab at all is reported as one field.
  EXPECT_EQ(file.problems.front(), "line 3: expected 7 fields separated by tabs, found 1");
  EXPECT_TRUE(file.problems.back().starts_with("line 12: ")) << file.problems.back();
  EXPECT_EQ(file.problemsUnnamed, 15);
}

// The verification words are converted to the code page the way a page would carry them. The sign
// reports them back in UTF-8.
TEST(PageKindTest, TellsNamesEmptyPagesVerificationAndFailuresApart) {
  const std::string verifyTitle =
      Utf8ToAnsi("<html><head><TITLE>\u767e\u5ea6\u5b89\u5168\u9a8c\u8bc1</TITLE></head>");
  const std::string verifyInBody =
      Utf8ToAnsi("<title>x</title><p>\u767e\u5ea6\u5b89\u5168\u9a8c\u8bc1</p>");
  // An img tag with an empty username is still a poster tag. That is why a page of such tags with
  // no names counts as kNames rather than kNoPosterTags.
  const std::string tags = "<img username=\"\" class>";
  // A page counts as kNames when it has poster tags, and as kNoPosterTags when it has none. It
  // counts as kVerification when its title holds the words, when its status is 403, or when it
  // ended at an address other than the one asked for that contains "captcha" in any case. A failed
  // request counts as verification if it was redirected, and otherwise as kFailed with no sign.
  struct Case {
    const char* what;
    PageOutcome page;
    PageKind kind;
    std::string sign;
  } cases[] = {
      {"names", {.names = 3, .statusCode = 200, .pageText = tags}, PageKind::kNames, ""},
      {"only empty tags", {.names = 0, .statusCode = 200, .pageText = tags}, PageKind::kNames, ""},
      {"no tags", {.statusCode = 200, .pageText = "<html></html>"}, PageKind::kNoPosterTags, ""},
      {"verification title",
       {.statusCode = 200, .pageText = verifyTitle},
       PageKind::kVerification,
       "title \"\u767e\u5ea6\u5b89\u5168\u9a8c\u8bc1\""},
      {"the words outside the title are no sign",
       {.statusCode = 200, .pageText = verifyInBody},
       PageKind::kNoPosterTags,
       ""},
      {"403", {.failed = true, .statusCode = 403}, PageKind::kVerification, "HTTP 403"},
      {"404", {.failed = true, .statusCode = 404}, PageKind::kFailed, ""},
      {"no answer", {.failed = true, .statusCode = 0}, PageKind::kFailed, ""},
      {"redirected to a captcha",
       {.address = "http://h/p/1?pn=1",
        .statusCode = 200,
        .finalAddress = "http://h/static/CAPTCHA/x",
        .pageText = "<title>t</title>"},
       PageKind::kVerification,
       "redirected to http://h/static/CAPTCHA/x"},
      {"a captcha that failed to load is still the verification",
       {.address = "http://h/p/1?pn=1", .failed = true, .finalAddress = "http://captcha.h/v"},
       PageKind::kVerification,
       "redirected to http://captcha.h/v"},
      {"a thread whose own address says captcha was not redirected",
       {.address = "http://h/captcha?pn=1",
        .names = 1,
        .statusCode = 200,
        .finalAddress = "http://h/captcha?pn=1",
        .pageText = tags},
       PageKind::kNames,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // verdict.sign is empty unless the kind is kVerification.
    const PageVerdict verdict = ClassifyPage(c.page);
    EXPECT_EQ(verdict.kind, c.kind);
    EXPECT_EQ(verdict.sign, c.sign);
  }
}

// Blank and whitespace-only lines are skipped, and so is any line whose first non-blank character
// is "#". Kept addresses lose surrounding spaces, tabs and CR but keep their fragment. The last
// line needs no newline.
TEST(AddressListTest, OneAddressALineWithoutCommentsAndBlanks) {
  EXPECT_EQ(AddressList("# threads to count\n"
                        "http://h/p/1\r\n"
                        "\n"
                        "   \t\n"
                        "  # indented comment\n"
                        "\thttp://h/p/2?pn=3  \n"
                        "http://h/p/1#frag\n"
                        "http://h/p/3"),
            (std::vector<std::string>{"http://h/p/1", "http://h/p/2?pn=3", "http://h/p/1#frag",
                                      "http://h/p/3"}));
  // Empty text gives an empty list, not an error.
  EXPECT_EQ(AddressList(""), std::vector<std::string>{});
}

// From the cases, the first request of a run waits 0 seconds and any other first try waits the
// delay. A retry at attempt n waits max(delay, 1) × 2^(n-1), capped at max(300, delay), then
// multiplied by (1 + jitter/2). For example, delay 2 at attempt 10 gives 1024, capped to 300, and
// jitter 0.99 makes that 448.5. On a retry the first flag changes nothing.
TEST(RequestPacingTest, RetriesWaitLongerEachTimeButNeverLessThanTheDelay) {
  const struct {
    const char* what;
    double delay;
    int attempt;
    bool first;
    double jitter;
    double seconds;
  } cases[] = {
      {"the very first request waits for nothing", 5, 0, true, 0.9, 0},
      {"every other first try waits the delay, no jitter", 5, 0, false, 0.9, 5},
      {"no delay: retries start at a second", 0, 1, false, 0, 1},
      {"and double", 0, 4, false, 0, 8},
      {"jitter adds up to half", 0, 2, true, 0.5, 2.5},
      {"the back-off doubles the delay", 2, 3, false, 0, 8},
      {"a short delay's back-off stops at five minutes", 2, 10, false, 0, 300},
      {"with its jitter on top", 2, 10, false, 0.99, 448.5},
      // A delay above the five minutes is the floor and the cap of a retry.
      {"a long delay: the first retry waits the delay", 1000, 1, false, 0, 1000},
      {"later ones too, not five minutes", 1000, 3, false, 0, 1000},
      {"plus the jitter", 1000, 2, false, 0.5, 1250},
      {"the longest delay", 3600, 10, false, 0, 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A double comparison that allows for rounding, since the results are built from products.
    EXPECT_DOUBLE_EQ(PauseBeforeRequest(c.delay, c.attempt, c.first, c.jitter), c.seconds);
  }
}

// The thread address is given in the code page, yet the TSV and JSONL lines show it in UTF-8.
TEST(NameOutputTest, EveryFormatKeepsANameOnOneLineAndOneField) {
  // The name holds a tab, CR LF, an ESC sequence and a backslash.
  const std::string thread = Utf8ToAnsi("http://h/p/\u5e16");  // 帖
  // 张 and an emoji, which code page 936 lacks.
  const std::string exact = "a\tb\r\n\x1b[2J\\\u5f20\U0001F338";
  // Converting the name to the code page cannot keep the emoji.
  const std::string ansi = Utf8ToAnsi(exact);
  // The fields are the UTF-8 name, the code-page name, uid 0 and an empty portrait.
  const PosterName hostile{exact, ansi, 0, ""};
  // kRaw writes the code-page bytes unescaped, followed by " \r\n". With the at flag, "@" goes
  // before the name.
  EXPECT_EQ(NameLine(NameFormat::kRaw, thread, 2, hostile, false, "page"), ansi + " \r\n");
  EXPECT_EQ(NameLine(NameFormat::kRaw, thread, 2, hostile, true, "page"), "@" + ansi + " \r\n");
  // kLines writes the UTF-8 name with tab, CR, LF, ESC and backslash spelt as escapes, so the name
  // stays on one line.
  EXPECT_EQ(NameLine(NameFormat::kLines, thread, 2, hostile, false, "page"),
            "a\\tb\\r\\n\\x1b[2J\\\\\u5f20\U0001F338\n");
  // The TSV columns are thread, page, name (with "@"), source, uid, portrait and forum. A uid of 0
  // and an empty forum leave empty columns.
  EXPECT_EQ(NameLine(NameFormat::kTsv, thread, 12, hostile, true, "page"),
            "http://h/p/\u5e16\t12\t@a\\tb\\r\\n\\x1b[2J\\\\\u5f20\U0001F338\tpage\t\t\t\n");
  const PosterName client{"\u674e\u56db", Utf8ToAnsi("\u674e\u56db"), 4242, "tb.1.ab\tc"};
  // The portrait is escaped the same way as the name, and a nonzero uid is written as a number.
  EXPECT_EQ(NameLine(NameFormat::kTsv, thread, 1, client, false, "client"),
            "http://h/p/\u5e16\t1\t\u674e\u56db\tclient\t4242\ttb.1.ab\\tc\t\n");
  EXPECT_EQ(NameHeader(NameFormat::kTsv), "thread\tpage\tname\tsource\tuid\tportrait\tforum\n");
  // JSONL has no header line.
  EXPECT_EQ(NameHeader(NameFormat::kJsonl), "");

  const std::string json = NameLine(NameFormat::kJsonl, thread, 12, hostile, false, "client");
  ASSERT_TRUE(json.ends_with("\n"));
  // The only newline is the one that ends the record.
  EXPECT_EQ(json.find('\n'), json.size() - 1);
  EXPECT_EQ(json.find('\x1b'), std::string::npos);
  const nlohmann::json parsed = nlohmann::json::parse(json);
  EXPECT_EQ(parsed["thread"], "http://h/p/\u5e16");
  EXPECT_EQ(parsed["page"], 12);
  // JSON escapes on its own: the name comes back exactly as the forum wrote it.
  EXPECT_EQ(parsed["name"], exact);
  EXPECT_EQ(parsed["source"], "client");
  // A uid of 0 is written as null, not as 0.
  EXPECT_TRUE(parsed["uid"].is_null());
  EXPECT_EQ(parsed["portrait"], "");
  const nlohmann::json withId =
      nlohmann::json::parse(NameLine(NameFormat::kJsonl, thread, 1, client, false, "client"));
  EXPECT_EQ(withId["uid"], 4242);
  EXPECT_EQ(withId["portrait"], "tb.1.ab\tc");
  // DEL and the C1 controls, which JSON lets stand raw, are escaped too.
  const std::string c1 =
      NameLine(NameFormat::kJsonl, thread, 1, {"x\x7Fy", "x\x7Fy", 0, ""}, false, "page");
  EXPECT_EQ(c1.find('\x7F'), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(c1)["name"], "x\x7Fy");
  // A name that is not whole UTF-8 still gives JSON.
  EXPECT_NO_THROW(nlohmann::json::parse(
      NameLine(NameFormat::kJsonl, thread, 1, {"\xB0", "\xB0", 0, ""}, false, "page")));
}

// The file is read in binary so the comparison sees the exact bytes, CR included.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A path as the program's arguments hold it: UTF-8 on every system.
std::string Utf8(const std::filesystem::path& path) {
  // The u8string bytes are copied one by one into a plain std::string.
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// An open AtomicFile writes somewhere other than the target. The target changes only on Commit.
// Dropping the object without Commit leaves the old content and no extra file.
TEST(AtomicFileTest, TheTargetIsTheOldOrTheWholeNewContentAndNoTemporaryStays) {
  // The process id in the folder name keeps parallel runs apart. The remove_all before
  // create_directories clears anything a crashed run left behind.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("atomic-file-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::filesystem::path target = folder / "names.txt";
  std::ofstream(target, std::ios::binary) << "good old names\n";
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(target.string()));
    std::fputs("half of the new", file.stream());
    std::fflush(file.stream());
    // Even flushed, the new bytes are not in the target yet.
    EXPECT_EQ(ReadAll(target), "good old names\n");
    // Dropped without Commit: as if the run died.
  }
  EXPECT_EQ(ReadAll(target), "good old names\n");
  // One entry is left, the target, so the temporary has been removed.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(target.string()));
    std::fputs("new names\n", file.stream());
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(ReadAll(target), "new names\n");
  // Commit replaced the target rather than adding a file next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  // The path is UTF-8 whatever the system's own file names are.
  const std::filesystem::path chinese = folder / std::filesystem::path(u8"\u540d\u5355.txt");
  {
    AtomicFile file;
    ASSERT_TRUE(file.Open(Utf8(chinese)));
    std::fputs("\xe4\xb8\xad\n", file.stream());
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(ReadAll(chinese), "\xe4\xb8\xad\n");
  // The folder now holds two files, names.txt and the new one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);

  AtomicFile nowhere;
  // Open fails when the parent folder does not exist. Commit after a failed Open also returns
  // false.
  EXPECT_FALSE(nowhere.Open((folder / "missing" / "names.txt").string()));
  EXPECT_FALSE(nowhere.Commit());
  std::filesystem::remove_all(folder);
}

// The suffix is 15 bytes long, and the name is cut so that name plus suffix fits in the limit. For
// 255, that leaves 240 for the name. With utf16 the length counts UTF-16 units, so an emoji costs
// 2 units and 120 emoji fit, but it costs 4 bytes without utf16, so only 60 fit. When not even the
// suffix fits (a limit of 10), the result is the suffix alone.
TEST(AtomicFileTest, TemporaryNamesFitWhereTheTargetsNameFits) {
  const std::string suffix = ".partial-XXXXXX";
  auto times = [](std::string_view part, int n) {
    std::string whole;
    for (int i = 0; i < n; ++i) whole += part;
    return whole;
  };
  // The Chinese character takes 3 bytes and the emoji takes 4.
  const std::string chinese = "\u540d", emoji = "\U0001F600";  // 3 and 4 bytes
  struct Case {
    std::string name;
    std::size_t most;
    bool utf16;
    std::string temporary;
  } cases[] = {
      {"names.txt", 255, false, "names.txt" + suffix},
      {std::string(240, 'n'), 255, false, std::string(240, 'n') + suffix},
      {std::string(250, 'n'), 255, false, std::string(240, 'n') + suffix},
      // Cut at a character's start: 80 whole characters of 3 bytes.
      {times(chinese, 100), 255, false, times(chinese, 80) + suffix},
      // One UTF-16 unit each: all of them fit on Windows.
      {times(chinese, 100), 255, true, times(chinese, 100) + suffix},
      {times(emoji, 130), 255, true, times(emoji, 120) + suffix},
      {times(emoji, 130), 255, false, times(emoji, 60) + suffix},
      {"names.txt", 10, false, suffix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 12) + " in " + std::to_string(c.most));
    EXPECT_EQ(TemporaryName(c.name, c.most, c.utf16), c.temporary);
  }
}

// Open of a device writes to it in place, and Commit still returns true. Open of a folder fails
// with EISDIR, and a missing parent fails with ENOENT. A 250-byte name works because its temporary
// name is shortened.
TEST(AtomicFileTest, ADeviceIsWrittenInPlaceAFolderRefusedALongNameTaken) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("atomic-kinds-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "sub");
#ifdef _WIN32
  const std::string device = "NUL";
#else
  const std::string device = "/dev/null";
#endif
  struct Case {
    std::string path;
    int error;  // 0: written
  } cases[] = {
      {device, 0},
      {Utf8(folder / std::string(250, 'n')), 0},
      {Utf8(folder / "sub"), EISDIR},
      {Utf8(folder / "missing" / "names.txt"), ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    AtomicFile file;
    // errno is cleared first so a value left from an earlier call cannot satisfy the check.
    errno = 0;
    ASSERT_EQ(file.Open(c.path), c.error == 0);
    if (c.error != 0) {
      EXPECT_EQ(errno, c.error);
      continue;
    }
    std::fputs("new names\n", file.stream());
    EXPECT_TRUE(file.Commit());
  }
  EXPECT_EQ(ReadAll(folder / std::string(250, 'n')), "new names\n");
  // Nothing else appeared: no temporary file here or beside the device.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
  // On Windows "NUL" is a relative name, so a temporary beside it would appear in the current
  // directory. This loop checks that none did.
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::current_path())) {
    EXPECT_EQ(entry.path().filename().string().find(".partial-"), std::string::npos);
  }
#ifndef _WIN32
  // /dev/null is still a character device, not replaced by a regular file.
  EXPECT_TRUE(std::filesystem::is_character_file(device));
#endif
  std::filesystem::remove_all(folder);
}

// ReadWholeFile returns the bytes exactly as stored, or nullopt with errno set to the reason.
TEST(ReadWholeFileTest, ReadsFilesWholeAndSaysWhyNot) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("read-whole-" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // The length 14 is given so the embedded NUL and the bytes after it are part of the string.
  const std::string bytes("line\r\n\0\xff\x1a end", 14);
  const std::filesystem::path plain = folder / "list.txt";
  const std::filesystem::path chinese = folder / std::filesystem::path(u8"\u5730\u5740.txt");
  for (const auto& path : {plain, chinese}) std::ofstream(path, std::ios::binary) << bytes;
  std::ofstream(folder / "big").close();
  // The file is one byte past 16 MiB, which is refused with EFBIG.
  std::filesystem::resize_file(folder / "big", (16u << 20) + 1);
  // An empty file reads as an empty string, not as nullopt.
  std::ofstream(folder / "empty").close();

  struct Case {
    std::filesystem::path path;
    std::optional<std::string> content;
    int error;
  } cases[] = {
      {plain, bytes, 0},  // as stored: no line ends turned, no end at ^Z
      {chinese, bytes, 0},
      {folder / "empty", "", 0},
      {folder, std::nullopt, EISDIR},
      {folder / "missing", std::nullopt, ENOENT},
      {folder / "big", std::nullopt, EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.path));
    // errno is reset so only this call can set it.
    errno = 0;
    const std::optional<std::string> content = ReadWholeFile(Utf8(c.path));
    EXPECT_EQ(content, c.content);
    if (!c.content) {
      EXPECT_EQ(errno, c.error);
    }
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tieba
