// A forum's newest threads, listed page by page through the client
// interface's thread list call, for a caller that then harvests each of them
// as if its address had been given.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "harvest/client_interface.h"
#include "harvest/page_outcome.h"
#include "harvest/run_hooks.h"

namespace tieba {

// What the list of one forum came to.
struct ForumListing {
  // The forum as the answer names it (its spelling, its thread count); id 0
  // when no answer named it.
  ClientForum forum;
  // The threads listed, newest created first after the pinned ones, each
  // once, advertisements left out; at most as many as asked for.
  std::vector<std::int64_t> threads;
  int pinned = 0;     // how many of threads are pinned
  int listPages = 0;  // the list pages read
  // The list page that failed (the forum unknown, an errorno, a refusal, a
  // request to slow down, a request that failed), with its verdict and
  // status; the threads listed before it stand.
  std::optional<PageOutcome> failure;
};

// The words for a forum the answer does not name, as a failed list page's
// status says it.
extern const std::string_view kNoSuchForumMessage;

// Lists up to wanted (1 to kMaxForumThreads) threads of the forum called
// forumName (ForumNameOf), newest created first, with as few calls as a list
// page's size (kMaxThreadsPerListPage) allows, until the answer says there is
// no next page. A page that lists no thread not listed before ends the list
// too. The hooks are called around the list's requests as around a thread's
// (beforeRequest with the list page's number, onSetAside, retries, the
// client interface's base address shared through clientBase); each list
// page's outcome has page set, address set to the call's address, source
// kClient. nullopt when the run is to stop.
// ListForumThreads("示例", 50, settings, hooks)->threads.size() <= 50.
std::optional<ForumListing> ListForumThreads(std::string_view forumName, int wanted,
                                             const HarvestSettings& settings,
                                             const RunHooks& hooks = {});

}  // namespace tieba
