// The tool's one window, without any toolkit: the title, the message box's
// caption, and for each control its kind, first text, colours, font and place.
// The Qt window and the Win32 window are both built from this table, and the
// layout tool prints the places for scripts.
#pragma once

#include <cstdint>
#include <optional>

#include "app/window/window_ops.h"

namespace tieba {

// The title bar's text.
inline constexpr const char16_t* kWindowTitle = u"【栎舟】百度贴吧-帖子内用户ID获取";
// The caption of every message box the window shows.
inline constexpr const char16_t* kMessageCaption = u"信息：";

// The client area (inside the frame) and the outer size the window is centred
// by.
inline constexpr int kWindowClientWidth = 347;
inline constexpr int kWindowClientHeight = 400;
inline constexpr int kWindowOuterWidth = 355;
inline constexpr int kWindowOuterHeight = 429;

// A rectangle in client coordinates. LayoutRect{224, 136, 112, 40} spans x
// 224..335 and y 136..175.
struct LayoutRect {
  int left;
  int top;
  int width;
  int height;

  // True when the two rectangles share at least one pixel.
  constexpr bool Intersects(const LayoutRect& other) const {
    return left < other.left + other.width && other.left < left + width &&
           top < other.top + other.height && other.top < top + height;
  }
  constexpr bool operator==(const LayoutRect&) const = default;
};

// A colour by its red, green and blue parts. Rgb{0, 255, 0} is pure green.
struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
  constexpr bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kBlack{0, 0, 0};
inline constexpr Rgb kGreen{0, 255, 0};
inline constexpr Rgb kPurple{128, 0, 128};
inline constexpr Rgb kDarkRed{128, 0, 0};
inline constexpr Rgb kSage{128, 160, 128};
inline constexpr Rgb kGrey{128, 128, 128};

// What a control is. A label is one line, left-aligned and vertically
// centred; an edit box takes the focus and has a sunken border; the
// multi-line edit box is read-only, wraps and always shows its vertical scroll
// bar; the check box has no text of its own.
enum class ControlKind { kLabel, kLineEdit, kMultiLineEdit, kCheckBox, kButton };

// The face a control writes in: the system's GUI font, or its face in bold 12
// pixels high.
enum class ControlFont { kSystem, kBold12Pixels };

// A control's colours; nullopt leaves the toolkit's own. A label draws its
// text on the background; an edit box draws its text and fills its area with
// the background; the check box stands on the background.
struct ControlColours {
  std::optional<Rgb> text;
  std::optional<Rgb> background;
};

// One control: a short key for scripts, the name the control carries (its
// object name in the Qt window, its window name in the Win32 one), its kind,
// its text when the window opens, its colours, its font and its rectangle in
// client coordinates.
struct ControlDescription {
  Control control;
  const char* key;
  const char16_t* name;
  ControlKind kind;
  const char16_t* text;
  ControlColours colours;
  ControlFont font;
  LayoutRect rect;
};

// The one table of the window's controls, in creation order.
// kWindowControls[int(Control::kStart)] is the start button, "开始获取" at
// {224, 136, 112, 40}.
inline constexpr ControlDescription kWindowControls[] = {
    {Control::kAddressLabel,
     "address-label",
     u"标签1",
     ControlKind::kLabel,
     u"帖子地址：",
     {kGreen, kBlack},
     ControlFont::kSystem,
     {8, 8, 56, 24}},
    {Control::kAddress,
     "address",
     u"编辑框1",
     ControlKind::kLineEdit,
     u"Http://",
     {kDarkRed, kSage},
     ControlFont::kBold12Pixels,
     {64, 8, 272, 24}},
    {Control::kPageCountLabel,
     "page-count-label",
     u"标签2",
     ControlKind::kLabel,
     u"获取页数",
     {kGreen, kBlack},
     ControlFont::kSystem,
     {216, 48, 56, 24}},
    {Control::kPageCount,
     "page-count",
     u"编辑框2",
     ControlKind::kLineEdit,
     u"1",
     {kPurple, kGrey},
     ControlFont::kSystem,
     {272, 48, 24, 24}},
    {Control::kResults,
     "results",
     u"编辑框3",
     ControlKind::kMultiLineEdit,
     u"",
     {kDarkRed, kSage},
     ControlFont::kSystem,
     {8, 48, 192, 344}},
    {Control::kAtPrefixLabel,
     "at-prefix-label",
     u"标签3",
     ControlKind::kLabel,
     u"ID前加@",
     {kGreen, kBlack},
     ControlFont::kSystem,
     {219, 91, 48, 24}},
    {Control::kAtPrefix,
     "at-prefix",
     u"选择框1",
     ControlKind::kCheckBox,
     u"",
     {std::nullopt, kBlack},
     ControlFont::kSystem,
     {272, 88, 40, 32}},
    {Control::kStart,
     "start",
     u"按钮3",
     ControlKind::kButton,
     u"开始获取",
     {},
     ControlFont::kSystem,
     {224, 136, 112, 40}},
    {Control::kExport,
     "export",
     u"按钮1",
     ControlKind::kButton,
     u"导出结果",
     {},
     ControlFont::kSystem,
     {224, 200, 112, 40}},
    {Control::kClear,
     "clear",
     u"按钮2",
     ControlKind::kButton,
     u"清空数据",
     {},
     ControlFont::kSystem,
     {224, 264, 112, 40}},
    {Control::kSiteLabel,
     "site-label",
     u"标签4",
     ControlKind::kLabel,
     u"找软件到岚桥软件站",
     {kPurple, kBlack},
     ControlFont::kSystem,
     {232, 352, 112, 24}},
};

// The table entry of control.
constexpr const ControlDescription& DescriptionOf(Control control) {
  return kWindowControls[static_cast<int>(control)];
}

// DescriptionOf indexes the table by control, and every control has an entry.
constexpr bool ControlsAreInOrder() {
  int index = 0;
  for (const ControlDescription& description : kWindowControls) {
    if (static_cast<int>(description.control) != index++) return false;
  }
  return index == static_cast<int>(Control::kSiteLabel) + 1;
}
static_assert(ControlsAreInOrder());

}  // namespace tieba
