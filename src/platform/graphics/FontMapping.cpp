// The stored fonts on the fonts this system has.

#include "Canvas_p.h"

#include <algorithm>

namespace platform {

namespace {

// The classic desktop fonts by free fonts at the same pixel height. Liberation Sans is wider than
// MS Sans Serif: at 11 px it overruns labels sized for MS Sans Serif by a few pixels, and captions
// laid out tightly for it lose their last letters. The narrow face leaves them room.
void InsertFontSubstitutions()
{
    static const bool done = [] {
        QFont::insertSubstitutions(
            "MS Sans Serif", { "Liberation Sans Narrow", "Arial Narrow", "Liberation Sans", "DejaVu Sans" });
        QFont::insertSubstitutions("Courier", { "Liberation Mono", "Courier New", "DejaVu Sans Mono" });
        return true;
    }();
    (void)done;
}

} // namespace

QFont ToQFont(const TFont& font)
{
    InsertFontSubstitutions();
    QFont qfont(QString::fromStdString(font.Name()));
    // A negative height is the character height; a positive one includes the internal leading.
    qfont.setPixelSize(std::max(1, font.Height() < 0 ? -font.Height() : font.Height() * 4 / 5));
    qfont.setBold(font.Style() & fsBold);
    qfont.setItalic(font.Style() & fsItalic);
    qfont.setUnderline(font.Style() & fsUnderline);
    qfont.setStyleStrategy(QFont::PreferAntialias);
    return qfont;
}

} // namespace platform
