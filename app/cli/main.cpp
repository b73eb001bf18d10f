// tieba-harvest: the command-line twin of the window. It runs the same harvest
// over a stand-in for the window's controls, for one thread after the
// other, and adds what regular harvests need around it: a login cookie file,
// pacing and retries, verification pages told apart, tables out. This file is
// the outline of a run; its parts are options.h, cookie_file.h,
// name_output.h, harvester.h and progress.h.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cli/cookie_file.h"
#include "app/cli/harvester.h"
#include "app/cli/name_output.h"
#include "app/cli/options.h"
#include "app/cli/progress.h"
#include "app/cli/system.h"
#include "harvest/harvest.h"
#include "harvest/thread_address.h"

namespace tieba {
namespace {

// The harvest's settings from the options and TIEBA_CLIENT_API; nullopt,
// said why, when that is no base address.
std::optional<HarvestSettings> SettingsFor(const Options& options) {
  HarvestSettings settings{.source = options.source,
                           .shownNames = options.shownNames,
                           .replies = options.replies,
                           .allPages = options.allPages};
  std::string badApi;
  const std::optional<ClientApi> api = ClientApiFromEnvironment(&badApi);
  if (!api) {
    Complain(std::string(kClientApiVariable) + " is a base address such as " +
             std::string(kDefaultClientApi) +
             " (scheme://host[:port]) or a comma-separated list of them, not \"" + badApi + "\"");
    return std::nullopt;
  }
  settings.api = *api;
  return settings;
}

int Main(int argc, char** argv) {
  KeepFreedMemoryForReuse();
  Options options;
  if (const std::optional<int> status = ParseArguments(argc, argv, &options)) return *status;
  if (options.addresses.empty() && options.forums.empty()) return Usage(2);
  const std::optional<HarvestSettings> settings = SettingsFor(options);
  if (!settings) return 2;
  std::vector<std::string> forumNames;
  for (const ForumOption& forum : options.forums) {
    std::optional<std::string> name = ForumNameOf(forum.given, settings->api);
    if (!name) {
      Complain(
          "--forum needs a forum's name, with or without \"\u5427\", or its address "
          "(https://tieba.baidu.com/f?kw=NAME), not \"" +
          forum.given + "\"");
      return 2;
    }
    forumNames.push_back(std::move(*name));
  }
  std::vector<Cookie> cookies;
  if (options.cookiesPath) {
    std::optional<std::vector<Cookie>> read =
        LoadCookieFile(*options.cookiesPath, static_cast<std::int64_t>(time(nullptr)));
    if (!read) return 2;
    cookies = std::move(*read);
  }

  // Ctrl-C (SIGTERM, SIGHUP) asks the run to stop, abandoning the request in
  // flight; a second one ends it at once, and no temporary file stays behind.
  CatchStopSignals();
  NameOutput output;
  if (const std::optional<int> status =
          output.Open(options.outputPath, options.format, options.unique)) {
    return *status;
  }
  Harvester harvester(options, std::move(cookies), output);
  // The addresses and forums in the order given.
  const int threadCount = static_cast<int>(options.addresses.size());
  std::size_t f = 0;
  for (int t = 0; t <= threadCount && harvester.Going(); ++t) {
    for (; f < forumNames.size() &&
           options.forums[f].afterAddresses == static_cast<std::size_t>(t) && harvester.Going();
         ++f) {
      harvester.RunForum(forumNames[f], *settings);
    }
    if (t < threadCount && harvester.Going()) {
      harvester.RunThread({options.addresses[t], "", t, threadCount}, *settings);
    }
  }
  harvester.Finish();

  RunTally tally = harvester.tally();
  const StopCause stop = WhyStopped();
  // Names lost on the way out (a full disk, say) are no success.
  // (A write that failed during the run fails Close too.) A run stopped
  // before its first page harvested nothing: an --output file it would
  // replace stays as it was (the new one goes with the program).
  const bool nothingRead = stop != StopCause::kNone && tally.pagesRead == 0;
  if (!nothingRead && !output.Close()) tally.writeFailed = true;
  SayHowItEnded(tally, stop);
  return ExitStatus(tally, stop);
}

}  // namespace
}  // namespace tieba

int main(int argc, char** argv) {
  tieba::PrepareArgumentsAndStreams(argc, argv);
  return tieba::Main(argc, argv);
}
