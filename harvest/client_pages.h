// Inside the harvest run: one page of a thread read through the forum's
// client interface, its floors' replies included when asked for. Not for use
// outside harvest/.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "harvest/run_context.h"
#include "harvest/thread_address.h"

namespace tieba {

// Reads page outcome.page of thread (its threadId, its onlyStarter) through
// the client interface and puts the names to list into names, in order, once
// per page (ASCII case folded), the empty name left out. Answers outcome as
// it turned out (source kClient, its verdict set, threadPages when the answer
// told them), or nullopt when the run is to stop.
// Names that grow past a megabyte on the way (a page whose replies run to
// many answers) go to handOut, and names holds only what came after them.
std::optional<PageOutcome> ReadClientPage(const RunContext& run, const ThreadAddress& thread,
                                          PageOutcome outcome, PageNames& names,
                                          const std::function<void(PageNames&)>& handOut);

// Asks the client interface how many pages thread has (its posts call for
// page 1), for a page read from the thread page. Answers outcome with
// threadPages set; when the count could not be had, outcome failed with the
// call's verdict and why ("client interface: page count: ..."); nullopt when
// the run is to stop.
std::optional<PageOutcome> ReadPageCount(const RunContext& run, const ThreadAddress& thread,
                                         PageOutcome outcome);

// One page of a forum's thread list as the client interface answered it.
struct ThreadListPage {
  PageOutcome outcome;  // source kClient; verdict kNames for a good answer
  ClientAnswer answer;
};

// Asks the client interface for page outcome.page of the threads of the
// forum called forumName, perPage of them (ThreadListCall), asking again as
// the run's retries allow. nullopt when the run is to stop.
std::optional<ThreadListPage> ReadThreadListPage(const RunContext& run, std::string_view forumName,
                                                 int perPage, const PageOutcome& outcome);

}  // namespace tieba
