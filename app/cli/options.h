// tieba-harvest's command line: the options a run is given, read from the
// arguments, and the --help text that explains them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/name_output.h"
#include "harvest/harvest.h"

namespace tieba {

// A forum given with --forum, where it stands among the addresses.
struct ForumOption {
  std::string given;  // as given (UTF-8): a name or an address (ForumNameOf)
  // How many addresses came before it, so the forum runs in its place.
  std::size_t afterAddresses = 0;
};

// The threads of a forum listed when --threads does not say.
inline constexpr int kDefaultForumThreads = 30;

struct Options {
  long long pages = 1;
  bool allPages = false;  // --pages all
  NameSource source = NameSource::kAuto;
  bool shownNames = false;
  bool replies = false;
  bool at = false, raw = false, quiet = false;
  bool unique = false;                     // each name once over the whole run
  NameFormat format = NameFormat::kLines;  // kRaw with --raw
  bool formatGiven = false;
  std::vector<std::string> addresses;  // as given (UTF-8), --from files read in place
  std::vector<ForumOption> forums;     // --forum, in order
  int threads = kDefaultForumThreads;  // --threads: a forum's newest threads listed
  std::optional<std::string> cookiesPath;
  double delay = 0;
  int retry = 0;
  std::optional<std::string> outputPath;
};

// The --help text, as printed.
std::string_view UsageText();

// Prints the --help text, to standard output for code 0 and to standard
// error otherwise, and answers code. return Usage(2);
int Usage(int code);

// Fills options from the arguments (argv[0] is the program): "--name VALUE"
// and "--name=VALUE" alike, --from files read in place among the
// addresses. Answers the status to exit with when they are no good (2, said
// why on standard error, with the --help text for a misuse of the command
// line) or --help was asked (0, the text on standard output); nullopt when
// the run can go on.
// {"tieba-harvest", "--pages=3", "--raw", "http://h/p/1"} -> nullopt, pages 3,
// format kRaw; {"tieba-harvest", "--retry", "11"} -> 2.
std::optional<int> ParseArguments(int argc, char** argv, Options* options);

}  // namespace tieba
