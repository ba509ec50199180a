// The picture container's registered formats: what it loads by extension and what the picture
// open dialog offers.

#include "Graphics.h"

#include <gtest/gtest.h>

using platform::TPicture;

TEST(PictureFormats, EveryFormatIsRegisteredByItsExtensionInAnyCase)
{
    for (const char* extension :
        { "jpg", "jpeg", "bmp", "ico", "emf", "wmf", "png", "gif", "webp", "tif", "tiff", "PNG", "Tiff" })
        EXPECT_TRUE(TPicture::IsRegisteredExtension(extension)) << extension;
    for (const char* extension : { "", "txt", "svg", "jpe", "tga" })
        EXPECT_FALSE(TPicture::IsRegisteredExtension(extension)) << extension;
}

TEST(PictureFormats, TheOpenDialogsFilterListsEveryFormat)
{
    if (!TPicture::IsRegisteredExtension("heic") || !TPicture::IsRegisteredExtension("jxl"))
        GTEST_SKIP() << "built without libheif or libjxl";
    EXPECT_EQ(TPicture::GraphicFilter(),
        "All "
        "(*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.gif;*.webp;*.tif;*.tiff;*.heic;*.heif;*.avif;*.jxl)"
        "|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf;*.png;*.gif;*.webp;*.tif;*.tiff;*.heic;*.heif;*.avif;*.jxl"
        "|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp"
        "|Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf"
        "|Portable Network Graphics (*.png)|*.png|GIF Image (*.gif)|*.gif|WebP Image (*.webp)|*.webp"
        "|TIFF Image (*.tif)|*.tif|TIFF Image (*.tiff)|*.tiff|HEIF Image (*.heic)|*.heic"
        "|HEIF Image (*.heif)|*.heif|AVIF Image (*.avif)|*.avif|JPEG XL Image (*.jxl)|*.jxl");
}
