/*
 * Turns a TColor into the RGB a pixel is drawn with, and lists the colour names that published
 * TColor properties read and write. ColorToRGB looks up any value whose top byte is 0xFF in a
 * local table of this desktop's system colours, one entry for each colour index from 0 to 30, and
 * drops the top byte of every other value. ColorIdents builds its name map on the first call and
 * hands the same map to every later caller.
 */
#include "sonolog/platform/gfx/Color.h"

#include <iterator>

namespace sonolog::gfx {

namespace {

// This desktop's system colours, by the platform's colour index (COLOR_…).
// They are the platform's own current defaults, so that a form that names
// clBtnFace looks as it does there.
constexpr TColor SystemColors[] = {
    RGB(200, 200, 200), // 0 COLOR_SCROLLBAR
    RGB(0, 0, 0),       // 1 COLOR_BACKGROUND
    RGB(153, 180, 209), // 2 COLOR_ACTIVECAPTION
    RGB(191, 205, 219), // 3 COLOR_INACTIVECAPTION
    RGB(240, 240, 240), // 4 COLOR_MENU
    RGB(255, 255, 255), // 5 COLOR_WINDOW
    RGB(100, 100, 100), // 6 COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // 7 COLOR_MENUTEXT
    RGB(0, 0, 0),       // 8 COLOR_WINDOWTEXT
    RGB(0, 0, 0),       // 9 COLOR_CAPTIONTEXT
    RGB(180, 180, 180), // 10 COLOR_ACTIVEBORDER
    RGB(244, 247, 252), // 11 COLOR_INACTIVEBORDER
    RGB(171, 171, 171), // 12 COLOR_APPWORKSPACE
    RGB(0, 120, 215),   // 13 COLOR_HIGHLIGHT
    RGB(255, 255, 255), // 14 COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240), // 15 COLOR_BTNFACE
    RGB(160, 160, 160), // 16 COLOR_BTNSHADOW
    RGB(109, 109, 109), // 17 COLOR_GRAYTEXT
    RGB(0, 0, 0),       // 18 COLOR_BTNTEXT
    RGB(0, 0, 0),       // 19 COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // 20 COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105), // 21 COLOR_3DDKSHADOW
    RGB(227, 227, 227), // 22 COLOR_3DLIGHT
    RGB(0, 0, 0),       // 23 COLOR_INFOTEXT
    RGB(255, 255, 225), // 24 COLOR_INFOBK
    RGB(0, 0, 0),       // 25: the platform defines no colour here
    RGB(0, 102, 204),   // 26 COLOR_HOTLIGHT
    RGB(185, 209, 234), // 27 COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242), // 28 COLOR_GRADIENTINACTIVECAPTION
    RGB(51, 153, 255),  // 29 COLOR_MENUHILIGHT
    RGB(240, 240, 240), // 30 COLOR_MENUBAR
};

} // namespace

// Example: clBtnFace, 0xFF00000F, has the system top byte, so its index 15 picks table entry 15;
// clNone, 0x1FFFFFFF, has another top byte and draws as 0x00FFFFFF, white.
TColor ColorToRGB(TColor Color) {
  // Only a top byte of exactly 0xFF selects the table; any other top byte, such as clDefault's
  // 0x20, is simply dropped.
  if ((Color & 0xFF000000) != clSystemColor) {
    return Color & 0x00FFFFFF;
  }
  // The index is all 24 low bits, not just the low byte, so 0xFF000100 has index 256 and, like any
  // index from 31 up, falls past the table's 31 entries and draws black.
  const TColor index = Color & 0x00FFFFFF;
  return index < std::size(SystemColors) ? SystemColors[index] : clBlack;
}

// The map is a function-local static, built once on the first call and then shared. Its keys are
// signed ordinals from ColorOrdinal, so the system colours appear as negative numbers, which is
// the form published properties carry them in.
const rtl::TIdentMap& ColorIdents() {
  // The platform's own list and order.
  static const rtl::TIdentMap map{
      {ColorOrdinal(clBlack), "clBlack"},
      {ColorOrdinal(clMaroon), "clMaroon"},
      {ColorOrdinal(clGreen), "clGreen"},
      {ColorOrdinal(clOlive), "clOlive"},
      {ColorOrdinal(clNavy), "clNavy"},
      {ColorOrdinal(clPurple), "clPurple"},
      {ColorOrdinal(clTeal), "clTeal"},
      {ColorOrdinal(clGray), "clGray"},
      {ColorOrdinal(clSilver), "clSilver"},
      {ColorOrdinal(clRed), "clRed"},
      {ColorOrdinal(clLime), "clLime"},
      {ColorOrdinal(clYellow), "clYellow"},
      {ColorOrdinal(clBlue), "clBlue"},
      {ColorOrdinal(clFuchsia), "clFuchsia"},
      {ColorOrdinal(clAqua), "clAqua"},
      {ColorOrdinal(clWhite), "clWhite"},
      {ColorOrdinal(clMoneyGreen), "clMoneyGreen"},
      {ColorOrdinal(clSkyBlue), "clSkyBlue"},
      {ColorOrdinal(clCream), "clCream"},
      {ColorOrdinal(clMedGray), "clMedGray"},
      {ColorOrdinal(clActiveBorder), "clActiveBorder"},
      {ColorOrdinal(clActiveCaption), "clActiveCaption"},
      {ColorOrdinal(clAppWorkSpace), "clAppWorkSpace"},
      {ColorOrdinal(clBackground), "clBackground"},
      {ColorOrdinal(clBtnFace), "clBtnFace"},
      {ColorOrdinal(clBtnHighlight), "clBtnHighlight"},
      {ColorOrdinal(clBtnShadow), "clBtnShadow"},
      {ColorOrdinal(clBtnText), "clBtnText"},
      {ColorOrdinal(clCaptionText), "clCaptionText"},
      {ColorOrdinal(clDefault), "clDefault"},
      {ColorOrdinal(clGradientActiveCaption), "clGradientActiveCaption"},
      {ColorOrdinal(clGradientInactiveCaption), "clGradientInactiveCaption"},
      {ColorOrdinal(clGrayText), "clGrayText"},
      {ColorOrdinal(clHighlight), "clHighlight"},
      {ColorOrdinal(clHighlightText), "clHighlightText"},
      {ColorOrdinal(clHotLight), "clHotLight"},
      {ColorOrdinal(clInactiveBorder), "clInactiveBorder"},
      {ColorOrdinal(clInactiveCaption), "clInactiveCaption"},
      {ColorOrdinal(clInactiveCaptionText), "clInactiveCaptionText"},
      {ColorOrdinal(clInfoBk), "clInfoBk"},
      {ColorOrdinal(clInfoText), "clInfoText"},
      {ColorOrdinal(clMenu), "clMenu"},
      {ColorOrdinal(clMenuBar), "clMenuBar"},
      {ColorOrdinal(clMenuHighlight), "clMenuHighlight"},
      {ColorOrdinal(clMenuText), "clMenuText"},
      {ColorOrdinal(clNone), "clNone"},
      {ColorOrdinal(clScrollBar), "clScrollBar"},
      {ColorOrdinal(cl3DDkShadow), "cl3DDkShadow"},
      {ColorOrdinal(cl3DLight), "cl3DLight"},
      {ColorOrdinal(clWindow), "clWindow"},
      {ColorOrdinal(clWindowFrame), "clWindowFrame"},
      {ColorOrdinal(clWindowText), "clWindowText"},
  };
  // Returned by reference because ColorProperty stores this map's address in each property's info;
  // the static object lives for the rest of the program, so that address stays valid.
  return map;
}

} // namespace sonolog::gfx
