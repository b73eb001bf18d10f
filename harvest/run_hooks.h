// What a harvest run is given beside its thread and page count: its
// settings, and the hooks a caller adds around its requests and pages.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "harvest/client_interface.h"
#include "harvest/page_names.h"
#include "harvest/page_outcome.h"
#include "web/http_request.h"

namespace tieba {

// A benchmark aid, not a user setting: with this environment variable set
// (to anything), a run opens a new connection for every request, so the
// gain of kept connections can be timed on one binary.
extern const char* const kFreshConnectionsVariable;

// What a run does beyond the plain harvest of thread pages; the window runs
// with the defaults and the base address from the environment.
struct HarvestSettings {
  NameSource source = NameSource::kAuto;
  ClientApi api{};
  // Names from the client interface are the names the forum shows
  // (name_show) instead of the user names.
  bool shownNames = false;
  // The client interface is also asked for the replies under each floor,
  // whose authors follow the floor's author.
  bool replies = false;
  // Every page the thread has, whatever the page count box says: the count
  // comes from the client interface (asked once for it when the pages
  // carry their poster tags), so the thread must be one it can be asked for.
  bool allPages = false;
};

// Takes each page's names, in order, once per page (ASCII case folded), with
// what became of the page; called once for every page read, names or none.
using PageSink = std::function<void(const PageOutcome&, const PageNames&)>;

// Why a run set an answer aside and asks for the same page once more.
enum class NextStep {
  kAskAgain,               // a retry of the same request (RunHooks::retries)
  kAskTheClientInterface,  // a shell or verification page: the interface is asked
  // The client interface could not be reached at this base address (no
  // connection, a time-out, a TLS failure): the same call goes to the next.
  kAskTheNextAddress,
};

// What a caller adds around the requests of a run; all optional. The window
// uses only goOn: its run asks once per page, without pause.
struct RunHooks {
  // Asked after each request: false stops the run there, touching nothing
  // more (the window closed while the request let pending events through).
  std::function<bool()> goOn{};
  // Asked while a request is in flight, about once a second: true abandons
  // the request at once; the page it was for is dropped (never half listed)
  // and the run stops there, as when goOn answers false.
  std::function<bool()> abandonRequest{};
  // Called before each request of the run for page (1-based); attempt is 0
  // for a request's first try and n for its n-th retry. False stops the run
  // there.
  std::function<bool(int page, int attempt)> beforeRequest{};
  // Per-request settings of a thread page request (a cookie line, say), put
  // into args, whose pointers must stay valid until the request returns. The
  // client interface is always asked without them.
  std::function<void(std::string_view address, HttpRequestArgs& args)> pageRequestSettings{};
  // How many times a request that failed, or met the verification page or a
  // refusal, is asked again. A forum thread's verification page under kAuto
  // is not asked again: the client interface is asked instead.
  int retries = 0;
  // Told of an answer set aside, as the observer would have seen it.
  std::function<void(const PageOutcome&, NextStep)> onSetAside{};
  // Kept connections the caller shares between runs (the threads of one
  // command line); nullptr: the run keeps its own, closed at its end.
  ConnectionPool* connections = nullptr;
  // Which of the client interface's base addresses is asked first (an index
  // into HarvestSettings::api.bases), shared between runs; nullptr: the run
  // starts at the first. Moved on to the base that answered when the one
  // asked could not be reached.
  std::size_t* clientBase = nullptr;
  // Told when the client interface answered at another base address than
  // the one asked first; the run asks there from then on.
  std::function<void(std::string_view base)> onClientBase{};
};

}  // namespace tieba
