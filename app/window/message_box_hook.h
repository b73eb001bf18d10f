// The hook both windows offer their message boxes to before they show them,
// so that tests can read a box and answer it without waiting for it.
#pragma once

#include <functional>
#include <utility>

namespace tieba {

// Called with the box a window is about to show, set up in full: the Qt
// window hands its QMessageBox, the Win32 window the MessageBoxCall it is
// about to make. Answering true means the hook has dealt with the box: it is
// not shown. Answering false lets the box show as usual.
template <typename Box>
using MessageBoxHookOf = std::function<bool(Box& box)>;

// The one hook installed for boxes of type Box.
template <typename Box>
MessageBoxHookOf<Box>& MessageBoxHookSlot() {
  static MessageBoxHookOf<Box> hook;
  return hook;
}

// Installs hook (an empty one removes it) and answers the hook it replaces.
// SwapMessageBoxHook(MessageBoxHookOf<Box>([](Box&) { return true; }))
// silences every box of type Box.
template <typename Box>
MessageBoxHookOf<Box> SwapMessageBoxHook(MessageBoxHookOf<Box> hook) {
  MessageBoxHookOf<Box> previous = std::move(MessageBoxHookSlot<Box>());
  MessageBoxHookSlot<Box>() = std::move(hook);
  return previous;
}

// Offers box to the installed hook: true when the hook has dealt with it (the
// window then does not show it), false when there is no hook or it lets the
// box through. The hook runs as a copy, so it may replace itself while it
// runs.
template <typename Box>
bool OfferToMessageBoxHook(Box& box) {
  const MessageBoxHookOf<Box> hook = MessageBoxHookSlot<Box>();
  return hook && hook(box);
}

}  // namespace tieba
