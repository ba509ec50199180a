// The index box in its stored place shows a five-digit index whole beside its arrows, which still
// step. The same tests run at two device pixels per pixel (demo_high_density_tests).
#include "WindowFixture.h"

#include <QLineEdit>
#include <QPainter>
#include <QTest>

using namespace windowtest;

namespace {

// The first and last columns of a picture that hold text pixels; -1, -1 when none do.
std::pair<int, int> InkExtent(const QImage& image)
{
    std::pair<int, int> extent { -1, -1 };
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 160) {
                if (extent.first < 0)
                    extent.first = x;
                extent.second = x;
                break;
            }
    return extent;
}

// How wide the text's pixels are when nothing cuts it: drawn alone, in the same font and pixels.
int WholeInkWidth(const QString& text, const QFont& font, qreal pixelRatio)
{
    const QFontMetrics metrics(font);
    QImage image(
        QSize(metrics.horizontalAdvance(text) + 20, metrics.height() + 4) * pixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(10, metrics.ascent() + 2), text);
    painter.end();
    const auto [first, last] = InkExtent(image);
    return last - first + 1;
}

class IndexBoxTest : public WindowTest {
protected:
    IndexBoxTest()
    {
        Show();
        // The texts are written as the strip's index would be, without selecting anything.
        form->seItemIndex->OnChange = nullptr;
        form->seItemIndex->SetMinValue(-1);
        form->seItemIndex->SetMaxValue(99999);
    }
    QLineEdit* Edit() const { return form->seItemIndex->Widget()->findChild<QLineEdit*>(); }
};

} // namespace

TEST_F(IndexBoxTest, KeepsItsStoredPlaceAndShowsFiveDigitsWhole)
{
    EXPECT_EQ(form->seItemIndex->Left(), 559);
    EXPECT_EQ(form->seItemIndex->Top(), 11);
    EXPECT_EQ(form->seItemIndex->Width(), 39);
    EXPECT_EQ(form->seItemIndex->Height(), 22);
    ASSERT_NE(Edit(), nullptr);
    for (const char* text : { "-1", "399", "2399", "24000", "88888" }) {
        SCOPED_TRACE(text);
        form->seItemIndex->SetText(text);
        const QImage shown = Edit()->grab().toImage();
        const auto [first, last] = InkExtent(shown);
        // A digit cut at an edge, or scrolled out of sight, narrows the text or touches the edge.
        EXPECT_GT(first, 0);
        EXPECT_LT(last, shown.width() - 1);
        EXPECT_GE(last - first + 1, WholeInkWidth(text, Edit()->font(), shown.devicePixelRatio()) - 1);
    }
}

TEST_F(IndexBoxTest, ItsArrowsStillStep)
{
    QWidget* box = form->seItemIndex->Widget();
    form->seItemIndex->SetText("24000");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() / 4));
    EXPECT_EQ(form->seItemIndex->Text(), "24001");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() * 3 / 4));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(box->width() - 4, box->height() * 3 / 4));
    EXPECT_EQ(form->seItemIndex->Text(), "23999");
}
