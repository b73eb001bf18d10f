// What a run says on standard error: the line of each page, the status line
// on a terminal, and the exit status the tally comes to.
#include "app/cli/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "harvest/page_verdict.h"

namespace tieba {
namespace {

TEST(ProgressTest, APageLineSaysWhatBecameOfThePage) {
  struct Case {
    PageOutcome page;
    std::string line;
  };
  // The address shows what follows the colon in each expected line.
  const std::string address = "http://h/p/1?pn=2";
  // Each line reads "page N of M: what happened: address". The name count takes a plural only when
  // it is not 1. The source goes in parentheses, and a verdict's detail goes in parentheses after
  // its kind.
  const Case cases[] = {
      {{.page = 2, .pageCount = 5, .address = address, .names = 1},
       "page 2 of 5: 1 name (page): http://h/p/1?pn=2"},
      {{.page = 1,
        .pageCount = 1,
        .address = address,
        .names = 3,
        .source = NameSource::kClient,
        .textCutAtZeroByte = true},
       "page 1 of 1: 3 names (client), text cut at a zero byte (the rest of the page unread): "
       "http://h/p/1?pn=2"},
      {{.page = 1,
        .pageCount = 1,
        .address = address,
        .verdict = {PageKind::kVerification, "HTTP 403"}},
       "page 1 of 1: verification page (HTTP 403): http://h/p/1?pn=2"},
      {{.page = 1, .pageCount = 1, .address = address, .verdict = {PageKind::kRefused, "a\x1b"}},
       "page 1 of 1: refused by the client interface (a\\x1b): http://h/p/1?pn=2"},
      {{.page = 1,
        .pageCount = 1,
        .address = address,
        .failed = true,
        .source = NameSource::kClient,
        .verdict = {PageKind::kFailed, ""}},
       "page 1 of 1: failed (client interface: no response headers): http://h/p/1?pn=2"},
      {{.page = 1,
        .pageCount = 1,
        .address = "http://h/\r",
        .failed = true,
        .status = "404 No",
        .verdict = {PageKind::kFailed, ""}},
       "page 1 of 1: failed (404 No): http://h/\\r"},
      {{.page = 1, .pageCount = 1, .address = address, .verdict = {PageKind::kNoPosterTags, ""}},
       "page 1 of 1: no poster tags on the page: http://h/p/1?pn=2"},
      {{.page = 1, .pageCount = 1, .address = address, .verdict = {PageKind::kNoNames, ""}},
       "page 1 of 1: no names from the client interface: http://h/p/1?pn=2"},
  };
  // Control bytes in a detail or an address come out escaped, not raw: ESC becomes "\x1b" and CR
  // becomes "\r". A failed client page with no detail says "no response headers", and a failed
  // page with a status shows that status.
  for (const Case& c : cases) EXPECT_EQ(PageLine(c.page), c.line);

  // A server's words are cut to a few hundred bytes, never inside a
  // character: a megabyte of errmsg makes a line, not a megabyte.
  const std::string huge = "errorno 4011 " + std::string(1 << 20, 'x');
  // The string is 3 + 296 + 6 = 305 bytes. A cut at 300 bytes would land inside the multi-byte
  // sequence that starts at byte 299, so the expected text stops at 299 bytes.
  const std::string hanzi = "\xe9\xaa\x8c" + std::string(296, 'y') + "\xe8\xaf\x81\xe7\xa0\x81";
  // The limit is 300 bytes of the server's text followed by "...". The status case below counts
  // "500 " toward those 300, which leaves 296 'z'.
  EXPECT_EQ(
      PageLine(
          {.page = 1, .pageCount = 1, .address = address, .verdict = {PageKind::kSlowDown, huge}}),
      "page 1 of 1: asked to slow down (" + huge.substr(0, 300) + "...): " + address);
  EXPECT_EQ(PageLine({.page = 1,
                      .pageCount = 1,
                      .address = address,
                      .failed = true,
                      .status = "500 " + std::string(1 << 20, 'z'),
                      .verdict = {PageKind::kFailed, ""}}),
            "page 1 of 1: failed (500 " + std::string(296, 'z') + "...): " + address);
  EXPECT_EQ(
      PageLine(
          {.page = 1, .pageCount = 1, .address = address, .verdict = {PageKind::kRefused, hanzi}}),
      "page 1 of 1: refused by the client interface (" + hanzi.substr(0, 299) + "...): " + address);
}

// What progress wrote to a stream, read back whole.
std::string Written(std::FILE* stream) {
  // Flushing pushes out what Progress buffered, and rewinding moves to the start of the read-write
  // temporary file. Without them fgetc would read nothing.
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  // The file is read one byte at a time up to EOF, so escape sequences and newlines come back
  // unchanged.
  for (int c; (c = std::fgetc(stream)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(ProgressTest, OnATerminalTheStatusLineMakesWayForLinesThatStay) {
  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  // Tracing the expected output: each Status clears the line with CR plus the erase-line sequence,
  // then draws itself. Line clears, writes "stays\n", then draws "page 1" again. Hide only clears.
  // Finish ends the line that is still showing with "\n".
  Progress progress(terminal, /*quiet=*/false, /*terminal=*/true);
  progress.Status("page 1");
  progress.Line("stays");
  progress.Status("page 2");
  progress.Hide();
  progress.Status("page 3");
  progress.Finish();
  EXPECT_EQ(Written(terminal),
            "\r\x1b[Kpage 1\r\x1b[Kstays\npage 1\r\x1b[Kpage 2\r\x1b[K\r\x1b[Kpage 3\n");
  std::fclose(terminal);

  // Elsewhere lines only; with --quiet the important ones only.
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  // Off a terminal, Status writes nothing and Finish adds no newline, so only "a\n" comes from
  // this object.
  Progress plain(file, /*quiet=*/false, /*terminal=*/false);
  plain.Status("page 1");
  plain.Line("a");
  plain.Finish();
  // Both objects write to the same file. Quiet drops status and ordinary lines even on a terminal,
  // so only the important "c" is added.
  Progress quiet(file, /*quiet=*/true, /*terminal=*/true);
  quiet.Status("page 1");
  quiet.Line("b");
  quiet.Line("c", /*important=*/true);
  quiet.Finish();
  EXPECT_EQ(Written(file), "a\nc\n");
  std::fclose(file);
}

TEST(ProgressTest, TheExitStatusPutsWritingFirstThenTheStopThenAddressesThenPages) {
  struct Case {
    RunTally tally;
    StopCause stop;
    int status;
  };
  // Precedence as the cases show: a write failure gives 3 even under a signal. A stop gives 128
  // plus the signal number: interrupt 2, hang-up 1, terminate 15, broken pipe 13. A bad address
  // gives 2 even with failed pages. A failed, verification or refused page gives 1. Otherwise the
  // status is 0.
  const Case cases[] = {
      {{}, StopCause::kNone, 0},
      {{.anyFailed = true}, StopCause::kNone, 1},
      {{.verificationPages = 1}, StopCause::kNone, 1},
      {{.refusedPages = 2}, StopCause::kNone, 1},
      {{.anyFailed = true, .badAddress = true}, StopCause::kNone, 2},
      {{.badAddress = true}, StopCause::kInterrupt, 130},
      {{}, StopCause::kHangUp, 129},
      {{}, StopCause::kTerminate, 143},
      {{}, StopCause::kBrokenPipe, 141},
      {{.badAddress = true, .writeFailed = true}, StopCause::kTerminate, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(ExitStatus(c.tally, c.stop), c.status);
}

}  // namespace
}  // namespace tieba
