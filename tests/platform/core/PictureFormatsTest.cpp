// The picture container's registered formats: what it loads by extension and what the picture
// open dialog offers.

#include "Graphics.h"

#include <string>

#include <gtest/gtest.h>

using platform::TPicture;

// IsRegisteredExtension takes the extension without its dot. The "PNG" and "Tiff" rows show that
// letter case does not matter.
TEST(PictureFormats, EveryFormatIsRegisteredByItsExtensionInAnyCase)
{
    for (const char* extension :
        { "jpg", "jpeg", "bmp", "ico", "emf", "wmf", "png", "gif", "webp", "tif", "tiff", "PNG", "Tiff" })
        EXPECT_TRUE(TPicture::IsRegisteredExtension(extension)) << extension;
    // "jpe" is only the beginning of "jpeg", so its refusal shows that the whole extension must
    // match. The empty string stands for a name with no extension.
    for (const char* extension : { "", "txt", "svg", "jpe", "tga" })
        EXPECT_FALSE(TPicture::IsRegisteredExtension(extension)) << extension;
}

TEST(PictureFormats, TheOpenDialogsFilterListsEveryFormat)
{
    // One extension stands for each optional library: heic, jxl and dng. The text below is
    // compared whole, so a build lacking one of them could not match it.
    if (!TPicture::IsRegisteredExtension("heic") || !TPicture::IsRegisteredExtension("jxl")
        || !TPicture::IsRegisteredExtension("dng"))
        GTEST_SKIP() << "built without libheif, libjxl or LibRaw";
    // The filter is a chain of "description|masks" pairs. The first pair holds the joined masks
    // twice, once in the parentheses of its description and once as the masks themselves. Order
    // counts here as well as content.
    EXPECT_EQ(TPicture::GraphicFilter(),
        "All "
        "(*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.gif;*.webp;*.tif;*.tiff;*.heic;*.heif;*.avif;*.jxl;"
        "*.dng;*.cr2;*.cr3;*.nef;*.arw;*.orf;*.raf;*.rw2)"
        "|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.gif;*.webp;*.tif;*.tiff;*.heic;*.heif;*.avif;*.jxl;"
        "*.dng;*.cr2;*.cr3;*.nef;*.arw;*.orf;*.raf;*.rw2"
        "|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"
        "|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf"
        "|Portable Network Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif|WebP Image (*.webp)|*.webp"
        "|TIFF Image (*.tif)|*.tif|TIFF Image (*.tiff)|*.tiff|HEIF Image (*.heic)|*.heic"
        "|HEIF Image (*.heif)|*.heif|AVIF Image (*.avif)|*.avif|JPEG XL Image (*.jxl)|*.jxl"
        "|Camera Raw Image (*.dng)|*.dng|Camera Raw Image (*.cr2)|*.cr2|Camera Raw Image (*.cr3)|*.cr3"
        "|Camera Raw Image (*.nef)|*.nef|Camera Raw Image (*.arw)|*.arw|Camera Raw Image (*.orf)|*.orf"
        "|Camera Raw Image (*.raf)|*.raf|Camera Raw Image (*.rw2)|*.rw2");
}

// What a folder gives is what the open dialog offers: one mask per registered format, in its order.
TEST(PictureFormats, TheFileMasksAreTheOpenDialogsFormats)
{
    platform::TStringList masks;
    // This entry must be gone afterwards: Strings(0) is expected to be "*.jpg", so GetFileMasks
    // replaces what the list held.
    masks.Add("*.old");
    TPicture::GetFileMasks(&masks);
    ASSERT_GE(masks.Count(), 11);
    std::string joined;
    for (int i = 0; i < masks.Count(); ++i) {
        const std::string mask = masks.Strings(i);
        // rfind with position 0 tests the prefix only. It is an ASSERT because substr(2) below
        // throws on a mask shorter than two characters.
        ASSERT_EQ(mask.rfind("*.", 0), 0u) << mask;
        EXPECT_TRUE(TPicture::IsRegisteredExtension(mask.substr(2))) << mask;
        joined += (i ? ";" : "") + mask;
    }
    EXPECT_EQ(masks.Strings(0), "*.jpg");
    EXPECT_EQ(TPicture::GraphicFilter().rfind("All (" + joined + ")|" + joined + "|", 0), 0u)
        << joined << "\n"
        << TPicture::GraphicFilter();
}
