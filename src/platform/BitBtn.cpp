/*
 * Keeps a button's own copy of its glyph and shows it as a native icon with a transparent
 * background.
 */
#include "Buttons.h"

#include "Canvas_p.h"

#include <QBitmap>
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
    // Null leaves an empty bitmap, so FGlyph is never null for ShowGlyph.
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
    canvas.d()->Bind(&image);
    canvas.Draw(0, 0, FGlyph.get());
    QPixmap pixmap = QPixmap::fromImage(image);
    // The bottom-left pixel's colour marks the background: every pixel of that colour becomes
    // transparent.
    pixmap.setMask(
        QBitmap::fromImage(image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskOutColor)));
    button->setIcon(QIcon(pixmap));
    button->setIconSize(image.size());
}

} // namespace platform
