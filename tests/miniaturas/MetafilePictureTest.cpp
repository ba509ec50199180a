#include "StripFixture.h"

#include "BackingImage_p.h"
#include "EmfBuilder.h"
#include "TestFiles.h"
#include "WmfBuilder.h"

using namespace striptest;
using namespace platform;
using namespace metafile_builders;

namespace {

// A red square on the left half, a blue triangle on the right, on a 200 x 100 ground.
template <typename Builder> void Draw(Builder& builder)
{
    builder.Pen(Rgb(255, 0, 0), 1).SolidBrush(Rgb(255, 0, 0)).Rectangle({ 10, 10 }, { 90, 90 });
    builder.Pen(Rgb(0, 0, 255), 1)
        .SolidBrush(Rgb(0, 0, 255))
        .Polygon({ { 110, 10 }, { 190, 10 }, { 190, 90 } });
}

bool Near(TColor c, int r, int g, int b)
{
    return std::abs(GetRValue(c) - r) < 40 && std::abs(GetGValue(c) - g) < 40
        && std::abs(GetBValue(c) - b) < 40;
}

} // namespace

TEST_F(StripTest, MetafilesAreDrawnInTheirColoursAtTheirPlaces)
{
    testsupport::TempDir dir;
    WmfBuilder wmf({ 200, 100 });
    Draw(wmf);
    testsupport::WriteBytes(dir.File("drawing.wmf"), wmf.Placeable(96));
    EmfBuilder emf({ 200, 100 }, FrameForPixels({ 200, 100 }));
    Draw(emf);
    testsupport::WriteBytes(dir.File("drawing.emf"), emf.Bytes());

    strip->SetMiniaturaWidth(204);
    strip->SetHeight(104 + GetSystemMetrics(SM_CYHSCROLL) + 14);
    for (const char* name : { "drawing.wmf", "drawing.emf" }) {
        strip->ClearMiniaturas();
        strip->AddImage(dir.File(name), "");
        ASSERT_EQ(strip->Count(), 1) << name;
        EXPECT_EQ(strip->Miniaturas()->GetItem(0)->ImagenMiniatura()->Width(), 200) << name;
        TPanelImagen* view = strip->GetPanel(0);
        view->PaintWindow(view->ClientRect());
        // The picture fills the frame's interior (2..W-2): one picture pixel is about one view pixel.
        const int w = view->Width() - 4, h = view->Height() - 4;
        auto at = [&](double fx, double fy) { return PixelAt(view, 2 + int(fx * w), 2 + int(fy * h)); };
        EXPECT_TRUE(Near(at(0.25, 0.5), 255, 0, 0)) << name << " square";
        EXPECT_TRUE(Near(at(0.9, 0.2), 0, 0, 255)) << name << " triangle";
        EXPECT_TRUE(Near(at(0.6, 0.8), 255, 255, 255)) << name << " ground below the triangle";
        EXPECT_TRUE(Near(at(0.25, 0.97), 255, 255, 255)) << name << " ground below the square";
    }
}

TEST_F(StripTest, AMetafileTheConverterRejectsFailsInAddImage)
{
    testsupport::TempDir dir;
    testsupport::WriteBytes(dir.File("bad.wmf"), "not a metafile");
    testsupport::WriteBytes(dir.File("bad.emf"), std::string(200, '\0'));
    const std::pair<const char*, const char*> cases[] = { { "bad.wmf", "WMF" }, { "bad.emf", "EMF" } };
    for (const auto& [name, format] : cases) {
        try {
            strip->AddImage(dir.File(name), "");
            ADD_FAILURE() << name << " loaded";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(e.Message().find(format), std::string::npos) << e.Message();
        }
    }
    EXPECT_EQ(strip->Count(), 0);
}
