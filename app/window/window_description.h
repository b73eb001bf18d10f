// The layout of the tool's one window, without any toolkit: the Qt window and
// the Win32 window are both built from this table, and the layout tool prints
// it for scripts.
#pragma once

namespace tieba {

// The client area (inside the frame) and the outer size the window is centred
// by.
inline constexpr int kWindowClientWidth = 347;
inline constexpr int kWindowClientHeight = 400;
inline constexpr int kWindowOuterWidth = 355;
inline constexpr int kWindowOuterHeight = 429;

// The parts of the main window, in the order the window creates them (which is
// also the order Tab walks).
enum class WindowPart {
  kAddressLabel,
  kAddress,
  kPageCountLabel,
  kPageCount,
  kResults,
  kAtPrefixLabel,
  kAtPrefix,
  kStart,
  kExport,
  kClear,
  kSiteLabel,
};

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

// Where one part sits: a short key for scripts, the name the control carries
// (its object name in the Qt window, its window name in the Win32 one), and
// its rectangle in client coordinates.
struct PartPlace {
  WindowPart part;
  const char* key;
  const char16_t* name;
  LayoutRect rect;
};

// The one table of the window's layout. kWindowLayout[int(kStart)] is
// {kStart, "start", u"按钮3", {224, 136, 112, 40}}.
inline constexpr PartPlace kWindowLayout[] = {
    {WindowPart::kAddressLabel, "address-label", u"标签1", {8, 8, 56, 24}},
    {WindowPart::kAddress, "address", u"编辑框1", {64, 8, 272, 24}},
    {WindowPart::kPageCountLabel, "page-count-label", u"标签2", {216, 48, 56, 24}},
    {WindowPart::kPageCount, "page-count", u"编辑框2", {272, 48, 24, 24}},
    {WindowPart::kResults, "results", u"编辑框3", {8, 48, 192, 344}},
    {WindowPart::kAtPrefixLabel, "at-prefix-label", u"标签3", {219, 91, 48, 24}},
    {WindowPart::kAtPrefix, "at-prefix", u"选择框1", {272, 88, 40, 32}},
    {WindowPart::kStart, "start", u"按钮3", {224, 136, 112, 40}},
    {WindowPart::kExport, "export", u"按钮1", {224, 200, 112, 40}},
    {WindowPart::kClear, "clear", u"按钮2", {224, 264, 112, 40}},
    {WindowPart::kSiteLabel, "site-label", u"标签4", {232, 352, 112, 24}},
};

// The table entry of part.
constexpr const PartPlace& PlaceOf(WindowPart part) {
  return kWindowLayout[static_cast<int>(part)];
}

// PlaceOf indexes the table by part.
constexpr bool LayoutIsInPartOrder() {
  int index = 0;
  for (const PartPlace& place : kWindowLayout) {
    if (static_cast<int>(place.part) != index++) return false;
  }
  return index == static_cast<int>(WindowPart::kSiteLabel) + 1;
}
static_assert(LayoutIsInPartOrder());

}  // namespace tieba
