#include "web/pending_messages.h"

namespace tieba {

namespace {
// The program installs its hook once at start-up on the window's thread, and
// the request routine runs on that same thread: no lock is needed.
PendingMessagesHook g_hook = nullptr;
}  // namespace

PendingMessagesHook SetPendingMessagesHook(PendingMessagesHook hook) {
  PendingMessagesHook previous = g_hook;
  g_hook = hook;
  return previous;
}

void ProcessPendingMessages() {
  if (g_hook != nullptr) g_hook();
}

}  // namespace tieba
