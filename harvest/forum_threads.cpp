/*
 * Lists a forum's threads by asking ReadThreadListPage for one list page after another, keeping
 * each thread id once in first-seen order. The loop ends when wanted threads are listed, the
 * answer has no next page, a page adds nothing new, or mostPages is reached. A failed page or an
 * unnamed forum is returned in failure, beside whatever was listed before it.
 */
#include "harvest/forum_threads.h"

#include <algorithm>
#include <unordered_set>

#include "harvest/client_pages.h"
#include "harvest/run_context.h"

namespace tieba {

const std::string_view kNoSuchForumMessage = "no such forum";

std::optional<ForumListing> ListForumThreads(std::string_view forumName, int wanted,
                                             const HarvestSettings& settings,
                                             const RunHooks& hooks) {
  // Out-of-range requests are pulled into 1..kMaxForumThreads rather than refused.
  wanted = std::clamp(wanted, 1, kMaxForumThreads);
  SharedByRun shared(hooks);
  const RunContext run = shared.Context(settings, hooks);

  const int perPage = std::min(wanted, kMaxThreadsPerListPage);
  // Enough pages for every thread the interface lists, and one more for
  // those a page repeats; a server that claims more pages without end does
  // not keep the run asking.
  const int mostPages = (kMaxForumThreads + perPage - 1) / perPage + 1;
  ForumListing listing;
  std::unordered_set<std::int64_t> seen;
  for (int page = 1; page <= mostPages; ++page) {
    PageOutcome outcome;
    outcome.page = page;
    outcome.source = NameSource::kClient;
    std::optional<ThreadListPage> list = ReadThreadListPage(run, forumName, perPage, outcome);
    if (!list) return std::nullopt;
    ++listing.listPages;
    if (list->answer.kind != ClientAnswerKind::kOk) {
      listing.failure = std::move(list->outcome);
      return listing;
    }
    if (page == 1) listing.forum = list->answer.forum;
    // The forum is taken from page 1 alone, so this check keeps testing that page's id on every
    // later page.
    if (listing.forum.id == 0) {
      PageOutcome& failed = listing.failure.emplace(std::move(list->outcome));
      failed.failed = true;
      failed.verdict = {PageKind::kFailed, ""};
      failed.status = Text(kNoSuchForumMessage);
      return listing;
    }
    bool anyNew = false;
    for (const ClientThread& thread : list->answer.threads) {
      // Checked before the seen test, so threads never grows past wanted.
      if (static_cast<int>(listing.threads.size()) == wanted) break;
      if (!seen.insert(thread.id).second) continue;
      anyNew = true;
      listing.threads.push_back(thread.id);
      if (thread.pinned) ++listing.pinned;
    }
    // A page of only repeats (anyNew false) ends the list even when hasMore is set.
    if (static_cast<int>(listing.threads.size()) == wanted || !list->answer.hasMore || !anyNew) {
      break;
    }
  }
  return listing;
}

}  // namespace tieba
