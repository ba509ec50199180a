#include "Colors.h"

#include <array>

namespace platform {

namespace {

// The desktop's default palette for the system colour elements.
constexpr std::array<TColor, 31> kSystemPalette = {
    RGB(200, 200, 200), // scroll bar
    RGB(0, 0, 0), // background
    RGB(153, 180, 209), // active caption
    RGB(191, 205, 219), // inactive caption
    RGB(240, 240, 240), // menu
    RGB(255, 255, 255), // window
    RGB(100, 100, 100), // window frame
    RGB(0, 0, 0), // menu text
    RGB(0, 0, 0), // window text
    RGB(0, 0, 0), // caption text
    RGB(180, 180, 180), // active border
    RGB(244, 247, 252), // inactive border
    RGB(171, 171, 171), // application workspace
    RGB(0, 120, 215), // highlight
    RGB(255, 255, 255), // highlight text
    RGB(240, 240, 240), // button face
    RGB(160, 160, 160), // button shadow
    RGB(109, 109, 109), // grey text
    RGB(0, 0, 0), // button text
    RGB(67, 78, 84), // inactive caption text
    RGB(255, 255, 255), // button highlight
    RGB(105, 105, 105), // 3D dark shadow
    RGB(227, 227, 227), // 3D light
    RGB(0, 0, 0), // info text
    RGB(255, 255, 225), // info background
    RGB(0, 0, 0), // unused
    RGB(0, 102, 204), // hot light
    RGB(185, 209, 234), // gradient active caption
    RGB(215, 228, 242), // gradient inactive caption
    RGB(0, 120, 215), // menu highlight
    RGB(240, 240, 240), // menu bar
};

} // namespace

TColor ColorToRGB(TColor color)
{
    if ((color & clSystemColor) == clSystemColor) {
        const auto element = static_cast<std::size_t>(color & 0xFF);
        return element < kSystemPalette.size() ? kSystemPalette[element] : clBlack;
    }
    return color & 0xFFFFFF;
}

} // namespace platform

#include <string_view>
#include <utility>

namespace platform {

bool IdentToColor(std::string_view ident, TColor& color)
{
    static constexpr std::pair<std::string_view, TColor> kNames[] = {
        { "clBlack", clBlack },
        { "clMaroon", clMaroon },
        { "clGreen", clGreen },
        { "clOlive", clOlive },
        { "clNavy", clNavy },
        { "clPurple", clPurple },
        { "clTeal", clTeal },
        { "clGray", clGray },
        { "clSilver", clSilver },
        { "clRed", clRed },
        { "clLime", clLime },
        { "clYellow", clYellow },
        { "clBlue", clBlue },
        { "clFuchsia", clFuchsia },
        { "clAqua", clAqua },
        { "clWhite", clWhite },
        { "clNone", clNone },
        { "clScrollBar", clScrollBar },
        { "clBackground", clBackground },
        { "clWindow", clWindow },
        { "clWindowText", clWindowText },
        { "clBtnFace", clBtnFace },
        { "clBtnShadow", clBtnShadow },
        { "clBtnText", clBtnText },
        { "clBtnHighlight", clBtnHighlight },
        { "cl3DDkShadow", cl3DDkShadow },
        { "cl3DLight", cl3DLight },
        { "clInfoText", clInfoText },
        { "clInfoBk", clInfoBk },
        { "clHighlight", clHighlight },
        { "clHighlightText", clHighlightText },
        { "clMenuBar", clMenuBar },
    };
    for (const auto& [name, value] : kNames)
        if (name == ident) {
            color = value;
            return true;
        }
    return false;
}

} // namespace platform
