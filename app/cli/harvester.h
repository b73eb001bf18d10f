// The run of tieba-harvest over its threads: each thread's harvest, with
// what goes around its requests (the --delay and the back-off of --retry,
// the cookies of a login) and its pages (the names out, the progress line,
// the tally).
#pragma once

#include <random>
#include <string>
#include <vector>

#include "app/cli/cookie_file.h"
#include "app/cli/name_output.h"
#include "app/cli/options.h"
#include "app/cli/progress.h"
#include "harvest/harvest.h"

namespace tieba {

// One thread of the run: its address, the forum whose list it came from,
// and its place, for the status line.
struct ThreadJob {
  std::string address;  // UTF-8: as given, or made from a forum's list
  std::string forum;    // the --forum name it was listed under; "" for an ADDRESS
  int index = 0;        // from 0, among count
  int count = 0;        // the addresses given, or the threads of the forum's list
};

// Harvester harvester(options, std::move(cookies), output);
// harvester.RunThread({address, "", 0, 1}, settings); harvester.RunForum("示例", settings);
// harvester.Finish();
class Harvester {
 public:
  // options and output outlive the harvester.
  Harvester(const Options& options, std::vector<Cookie> cookies, NameOutput& output);

  const RunTally& tally() const { return tally_; }
  // Ends the progress (the status line on a terminal).
  void Finish() { progress_.Finish(); }
  // Whether the run goes on: no stop was asked and the names still go out.
  bool Going() const { return !StopRequested() && !tally_.writeFailed; }

  // Harvests the thread of job.
  void RunThread(const ThreadJob& job, const HarvestSettings& settings);
  // Lists the newest threads (options.threads) of the forum called
  // forumName (ForumNameOf) and harvests each of them; a list that fails is
  // told and counted like a page that fails.
  void RunForum(const std::string& forumName, const HarvestSettings& settings);

 private:
  // The hooks every request of the run gets: retries, kept connections, the
  // client interface's base address, a stop.
  RunHooks SharedHooks();
  std::string Status(int page) const;
  void OnSetAside(const std::string& line, const PageOutcome& page, NextStep next);
  bool Pause(int attempt, std::string status);
  void OnPage(const PageOutcome& page, const PageNames& names);
  // Counts what became of a page (or of a forum's list page) in the tally.
  void Count(const PageOutcome& page);

  const Options& options_;
  const std::vector<Cookie> cookies_;
  NameOutput& output_;
  Progress progress_;
  const bool namesOnTerminal_;
  std::mt19937 random_;
  // Kept connections, shared by the threads of the run.
  ConnectionPool connections_;
  RunTally tally_;
  bool firstRequest_ = true;
  // Names written of the page whose parts are coming (PageOutcome::partial).
  int partWritten_ = 0;
  ThreadJob job_;
  // The pages of the thread being read, as its last page told them (0: not
  // known yet, every page asked for).
  int pages_ = 0;
  // Whether standard error said how many pages the thread has.
  bool toldPages_ = false;
  // The wait the last answer set aside asked for (Retry-After), for its retry.
  int askedWait_ = 0;
  // The client interface's base address asked first, kept across threads.
  std::size_t clientBase_ = 0;
};

}  // namespace tieba
