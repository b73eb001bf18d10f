// tieba-window-layout: prints the main window's layout, one control a line:
// key, object name (UTF-8), left, top, width, height in client coordinates.
//   start 按钮3 224 136 112 40
// Scripts that drive the window read the controls' places from here.
#include <cstdio>
#include <string>

#include "app/window/window_description.h"
#include "text/codepage.h"

int main() {
  for (const tieba::ControlDescription& place : tieba::kWindowControls) {
    const std::string name = tieba::Utf16ToUtf8(place.name);
    std::printf("%s %s %d %d %d %d\n", place.key, name.c_str(), place.rect.left, place.rect.top,
                place.rect.width, place.rect.height);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
