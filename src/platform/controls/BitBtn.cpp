/*
 * Turns the button's glyph bitmap into a Qt icon with one colour made transparent. SetGlyph stores
 * the bitmap and runs ShowGlyph, which draws it into an image, clears the ground colour there and
 * hands the result to the push button.
 */
#include "Buttons.h"

#include "Canvas_p.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>

namespace platform {

TBitBtn::TBitBtn(TComponent* AOwner)
    : TButton(AOwner)
    , FGlyph(std::make_unique<TBitmap>())
{
}

TBitBtn::~TBitBtn() = default;

void TBitBtn::SetGlyph(const TBitmap* Value)
{
    // FGlyph is never left null here: ShowGlyph reads it without a test.
    if (Value)
        FGlyph->Assign(Value);
    else
        FGlyph = std::make_unique<TBitmap>();
    ShowGlyph();
}

void TBitBtn::ShowGlyph()
{
    auto* button = static_cast<QPushButton*>(Widget());
    if (FGlyph->Empty()) {
        button->setIcon(QIcon());
        return;
    }
    QImage image(FGlyph->Width(), FGlyph->Height(), QImage::Format_RGB32);
    TCanvas canvas;
    TCanvas::Private::Of(canvas).Bind(&image);
    canvas.Draw(0, 0, FGlyph.get());
    // The bottom-left pixel's colour is the glyph's transparent ground.
    QImage glyph = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb ground = image.pixel(0, image.height() - 1);
    for (int y = 0; y < glyph.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(glyph.scanLine(y));
        for (int x = 0; x < glyph.width(); ++x)
            if ((row[x] & 0xFFFFFF) == (ground & 0xFFFFFF))
                row[x] = 0;
    }
    button->setIcon(QIcon(QPixmap::fromImage(glyph)));
    // Without this Qt would scale a larger glyph down to the style's icon size.
    button->setIconSize(image.size());
}

} // namespace platform
