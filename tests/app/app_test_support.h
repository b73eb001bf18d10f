// Shared pieces of the window tests: a private home folder and a catcher for
// the tool's modal message box.
#pragma once

#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tieba::testing {

// A fresh home folder for one test: HOME, XDG_CONFIG_HOME and XDG_DESKTOP_DIR
// point into it while the object lives, so nothing reaches the real desktop.
class TempHome {
 public:
  TempHome();
  ~TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Desktop() const { return path_ / "Desktop"; }

 private:
  std::filesystem::path path_;
  // The variables as they were, restored at the end (nullopt: unset).
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// What a message box looked like when it was caught.
struct CaughtMessage {
  bool seen = false;
  QString caption;
  QString text;
  int buttons = 0;        // push buttons in the box
  bool okButton = false;  // one of them is the OK button
  bool plainOk = false;   // and it carries no icon
  bool noIcon = false;
  bool applicationModal = false;
  bool ownerless = false;
};

// Runs action and, while it runs, catches the first modal message box that
// appears, records it and presses its OK button. A box that never appears
// leaves seen false; the catcher gives up after timeoutMs.
CaughtMessage CatchMessage(const std::function<void()>& action, int timeoutMs = 5000);

// The whole contents of a file as bytes.
std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace tieba::testing
