// Shared pieces of the window tests: a private home folder and a catcher for
// the tool's modal message box.
#pragma once

#include <QString>

class QMessageBox;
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
  int count = 0;  // boxes caught in all; the fields below describe the first
  QString caption;
  QString text;
  int buttons = 0;        // push buttons in the box
  bool okButton = false;  // one of them is the OK button
  bool plainOk = false;   // and it carries no icon
  bool noIcon = false;
  bool applicationModal = false;
  bool ownerless = false;
};

// Reads a box as it is about to be shown.
CaughtMessage Describe(const QMessageBox& box);

// Runs action with a message-box hook that records every box the tool is
// about to show and answers it with OK on the spot, so the box never waits
// for a user. A box that never comes leaves seen false, at no cost in time.
CaughtMessage CatchMessage(const std::function<void()>& action);

// The whole contents of a file as bytes.
std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace tieba::testing
