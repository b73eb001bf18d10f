// The request routine lets the window breathe at a few fixed points of each
// request. The web library knows nothing of windows: the program installs a
// hook here, and the request routine calls ProcessPendingMessages, which runs
// the hook (nothing at all when none is installed).
#pragma once

namespace tieba {

using PendingMessagesHook = void (*)();

// Installs hook (nullptr: none) and answers the one it replaces.
PendingMessagesHook SetPendingMessagesHook(PendingMessagesHook hook);

// Handles the window events that are waiting and returns; never waits.
void ProcessPendingMessages();

}  // namespace tieba
