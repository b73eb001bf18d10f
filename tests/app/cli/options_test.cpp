// The command line read into Options: both spellings of a value, the limits
// of each value, and what is refused before a run starts.
#include "app/cli/options.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace tieba {
namespace {

// ParseArguments over "tieba-harvest" and args.
std::optional<int> Parse(std::initializer_list<const char*> args, Options* options) {
  // The program name goes first as argv[0], so the arguments under test start at index 1, the same
  // as a real command line.
  std::vector<std::string> text{"tieba-harvest"};
  text.insert(text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // Each argv entry points into a string owned by text, so text has to outlive the ParseArguments
  // call. The trailing nullptr ends argv the way main's argv is ended, but argc leaves it out.
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A result of nullopt means the run may go ahead. An int is the exit status to stop with: 0 for
  // help, 2 for a refused argument, as the table below shows.
  return ParseArguments(static_cast<int>(text.size()), argv.data(), options);
}

TEST(OptionsTest, ValuesInBothSpellingsAndTheirLimits) {
  Options o;
  // This mixes the "--name=value" and "--name value" spellings. A lone "-" is taken as the output
  // path once and as an address once; neither is taken as an option.
  ASSERT_EQ(Parse({"--pages=3", "--retry", "10", "--delay", "0.5", "--source=client", "--names",
                   "shown", "--replies", "--format=jsonl", "--at", "-q", "--output", "-", "a", "-",
                   "--cookies=c.txt"},
                  &o),
            std::nullopt);
  EXPECT_EQ(o.pages, 3);
  EXPECT_EQ(o.retry, 10);
  EXPECT_EQ(o.delay, 0.5);
  EXPECT_EQ(o.source, NameSource::kClient);
  // raw stays false because "--format=jsonl" chose a format without "--raw".
  EXPECT_TRUE(o.shownNames && o.replies && o.at && o.quiet && !o.raw);
  EXPECT_EQ(o.format, NameFormat::kJsonl);
  EXPECT_EQ(o.outputPath, "-");
  EXPECT_EQ(o.cookiesPath, "c.txt");
  EXPECT_EQ(o.addresses, (std::vector<std::string>{"a", "-"}));

  // Forums stand where they were given among the addresses.
  Options forums;
  // Each forum's afterAddresses counts the addresses given before it. f1 comes before "a", so 0;
  // f2 comes after "a", so 1; f3 comes after "a" and "b", so 2.
  ASSERT_EQ(
      Parse({"--forum", "f1", "a", "--threads=10000", "--forum=f2", "b", "--forum", "f3"}, &forums),
      std::nullopt);
  EXPECT_EQ(forums.threads, 10000);
  ASSERT_EQ(forums.forums.size(), 3u);
  EXPECT_EQ(forums.forums[0].given, "f1");
  EXPECT_EQ(forums.forums[0].afterAddresses, 0u);
  EXPECT_EQ(forums.forums[1].afterAddresses, 1u);
  EXPECT_EQ(forums.forums[2].afterAddresses, 2u);
  EXPECT_EQ(Options{}.threads, 30);

  Options raw;
  // Both limits are inclusive: pages takes the lowest 32-bit int, and a delay of exactly 3600
  // passes, while 2147483648 and 3600.5 are refused below.
  ASSERT_EQ(Parse({"--raw", "--pages", "-2147483648", "--delay=3600", "x"}, &raw), std::nullopt);
  EXPECT_EQ(raw.format, NameFormat::kRaw);
  EXPECT_EQ(raw.pages, -2147483648LL);
  EXPECT_EQ(raw.delay, 3600);
}

TEST(OptionsTest, WhatIsRefusedAndWithWhichStatus) {
  struct Case {
    std::initializer_list<const char*> args;
    int status;
  };
  // Help wins over an unknown option that comes after it, so the first case exits with 0, not 2.
  const Case cases[] = {
      {{"--help", "--bogus"}, 0},
      {{"-h"}, 0},
      {{"--pages", "2147483648"}, 2},
      {{"--pages=+"}, 2},
      {{"--pages"}, 2},  // no value
      {{"--retry=11"}, 2},
      {{"--retry", "-1"}, 2},
      {{"--delay", "3600.5"}, 2},
      {{"--delay", "1e3"}, 2},
      {{"--delay", "."}, 2},
      {{"--source", "web"}, 2},
      {{"--names", "nick"}, 2},
      {{"--format", "csv"}, 2},
      {{"--output="}, 2},
      {{"--raw", "--format", "lines"}, 2},
      {{"--source=page", "--replies"}, 2},
      {{"--source=page", "--names=shown"}, 2},
      {{"--bogus"}, 2},
      {{"--at=1"}, 2},
      {{"--pagesX=1"}, 2},
      {{"--"}, 2},
      {{"-x"}, 2},
      {{"--from", "/nonexistent/list.txt"}, 2},
      {{"--threads", "0"}, 2},
      {{"--threads=10001"}, 2},
      {{"--threads", "3x"}, 2},
      {{"--forum"}, 2},  // no value
  };
  for (const Case& c : cases) {
    // Only the first argument labels a failure, so the two "--pages" cases and the two
    // "--source=page" cases look alike in the trace.
    SCOPED_TRACE(*c.args.begin());
    Options options;
    EXPECT_EQ(Parse(c.args, &options), c.status);
  }
}

}  // namespace
}  // namespace tieba
