/*
 * Helpers for the window tests. TempHome makes a private directory with mkdtemp and, while it
 * lives, points HOME, XDG_CONFIG_HOME and XDG_DESKTOP_DIR into it. It saves each variable's
 * earlier value and, on destruction, restores or unsets it and deletes the directory. CatchMessage
 * puts in a message-box hook for the length of one action: the first box is recorded through
 * Describe, later boxes only add to the count, and every box is closed with OK. The previous hook
 * is put back afterwards, so catches can nest. ReadFileBytes returns a file's raw contents.
 */
#include "tests/app/qt/app_test_support.h"

#include <stdlib.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <fstream>
#include <iterator>

#include "app/qt/main_window.h"

namespace tieba::testing {

namespace {

std::filesystem::path MakeTempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tieba-app-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place and creates the directory; on failure the path comes back
  // empty.
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

}  // namespace

TempHome::TempHome() : path_(MakeTempDir()) {
  // path_ is set in the initialiser list before this runs, so Desktop() can already build on it.
  const std::pair<const char*, std::string> vars[] = {
      {"HOME", path_.string()},
      {"XDG_CONFIG_HOME", (path_ / ".config").string()},
      {"XDG_DESKTOP_DIR", Desktop().string()},
  };
  for (const auto& [name, value] : vars) {
    const char* old = getenv(name);
    // The old value is saved before setenv overwrites it; nullopt marks a variable that was unset,
    // so the destructor unsets it rather than setting it empty.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
}

TempHome::~TempHome() {
  for (const auto& [name, old] : saved_) {
    if (old) {
      setenv(name.c_str(), old->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::error_code ignored;
  // With the error_code overload, a failed removal is ignored instead of throwing from a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

CaughtMessage Describe(const QMessageBox& box) {
  CaughtMessage caught;
  caught.seen = true;
  caught.count = 1;
  caught.caption = box.windowTitle();
  caught.text = box.text();
  caught.buttons = static_cast<int>(box.buttons().size());
  const QAbstractButton* ok = box.button(QMessageBox::Ok);
  caught.okButton = ok != nullptr;
  caught.plainOk = ok != nullptr && ok->icon().isNull();
  caught.noIcon = box.icon() == QMessageBox::NoIcon;
  caught.applicationModal = box.windowModality() == Qt::ApplicationModal;
  caught.ownerless = box.parentWidget() == nullptr;
  return caught;
}

CaughtMessage CatchMessage(const std::function<void()>& action) {
  CaughtMessage caught;
  // The lambda captures caught by reference, so it may run only while action runs. Returning true
  // tells the tool the box has been dealt with; the main window test's hook returns false to let
  // its box be shown.
  const MessageBoxHook previous = SetMessageBoxHook([&caught](QMessageBox& box) {
    if (caught.seen) {
      ++caught.count;
    } else {
      caught = Describe(box);
    }
    // Closing with OK here means a later exec has no user to wait for.
    box.done(QMessageBox::Ok);
    return true;
  });
  action();
  SetMessageBoxHook(previous);
  return caught;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator copies bytes without skipping whitespace. A file that cannot be opened
  // yields an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tieba::testing
