// Inside the harvest run: one page of a thread read through the forum's
// client interface, its floors' replies included when asked for. Not for use
// outside harvest/.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "harvest/run_context.h"

namespace tieba {

// Reads page outcome.page of thread threadId through the client interface
// and puts the names to list into names, in order, once per page (ASCII case
// folded), the empty name left out. Answers outcome as it turned out (source
// kClient, its verdict set), or nullopt when the run is to stop.
std::optional<PageOutcome> ReadClientPage(const RunContext& run, std::int64_t threadId,
                                          PageOutcome outcome, std::vector<Text>& names);

}  // namespace tieba
