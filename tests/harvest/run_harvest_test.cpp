// RunHarvest against our scriptable server on 127.0.0.1: the pages of a run
// go over one kept connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

#include "harvest/harvest.h"
#include "tests/web/test_server.h"

namespace tieba {
namespace {

using test::Response;
using test::ServerConnection;
using test::TestServer;

// A window with an address and a page count that collects the results.
class FakeWindow : public WindowOps {
 public:
  FakeWindow(Text address, Text pages) : address_(std::move(address)), pages_(std::move(pages)) {}
  Text GetText(Control control) override {
    if (control == Control::kAddress) return address_;
    if (control == Control::kPageCount) return pages_;
    return results_;
  }
  void SetText(Control, const Text&) override {}
  int IsChecked(Control) override { return 0; }
  void AppendText(Control, const Text& text) override { results_ += text; }
  void ShowMessage(const Text&) override {}
  bool IsOpen() const override { return true; }
  const Text& results() const { return results_; }

 private:
  Text address_;
  Text pages_;
  Text results_;
};

// Serves "/t?pn=k" (k = 1..3), one poster "uk" each, keeping connections open.
void ServeThread(ServerConnection& c) {
  for (;;) {
    const std::string request = c.ReadRequest();
    if (request.empty()) return;
    const std::string target = test::RequestTarget(request);
    const std::string name = "u" + target.substr(target.size() - 1);
    if (!c.Send(Response("200 OK", {}, "<img username=\"" + name + "\" class=\"\">"))) return;
  }
}

TEST(RunHarvest, PagesOfARunShareOneConnectionUnlessTheBenchmarkAidSaysNo) {
  for (bool fresh : {false, true}) {
    SCOPED_TRACE(fresh ? "fresh connections" : "kept connections");
    if (fresh) setenv(kFreshConnectionsVariable, "1", 1);
    TestServer server(ServeThread);
    FakeWindow window(server.Url("/t"), "3");
    int failed = 0;
    RunHarvest(window, {},
               {.onPage = [&](const PageOutcome& page) { failed += page.failed ? 1 : 0; }});
    unsetenv(kFreshConnectionsVariable);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(window.results(), "u1 \r\nu2 \r\nu3 \r\n");
    EXPECT_EQ(server.Connections(), fresh ? 3 : 1);
  }
}

}  // namespace
}  // namespace tieba
