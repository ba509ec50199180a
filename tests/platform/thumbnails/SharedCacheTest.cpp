// The cache as other programs fill it: their entries are used and left byte for byte as they
// are, the entry's box follows the drawing, what a killed write left is cleaned up, and a folder
// others made readable by all is read but never written.
#include "CacheFiles.h"
#include "TestPictures.h"

#include "RasterGraphics_p.h"
#include "ThumbnailCache_p.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

using namespace cachetest;
using codectest::SaveWithQt;
using namespace platform::thumbnails;
namespace fs = std::filesystem;

namespace {

QImage Filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Private folders of the entry, as the cache makes them.
void MakePrivateFolders(const std::string& entry)
{
    const fs::path folder = fs::path(entry).parent_path();
    fs::create_directories(folder);
    chmod(folder.parent_path().c_str(), 0700);
    chmod(folder.c_str(), 0700);
}

void Run(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

class SharedCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::WritePicture(photo, "JPG", 400, 300, qRgb(220, 30, 30));
        ASSERT_TRUE(platform::StampFile(photo, stamp));
    }

    // Stores the photo for a drawing of drawWidth x drawHeight as the strip would, from a decode
    // of the size the cache asks for; false when the cache asked for none.
    bool StorePhoto(int drawWidth = 116, int drawHeight = 87)
    {
        const auto need = StoreSourceSize(photo, stamp, 400, 300, drawWidth, drawHeight);
        return need
            && Store(photo, stamp, Filled(need->width(), need->height(), qRgb(220, 30, 30)), 400, 300,
                drawWidth, drawHeight);
    }

    CacheHome home;
    testsupport::TempDir pictures;
    const std::string photo = pictures.File("photo.jpg");
    platform::TFileStamp stamp {};
};

struct ForeignEntry {
    const char* name;
    // Writes the photo's entry at entry as that program does.
    void (*make)(const std::string& photo, const std::string& entry, const platform::TFileStamp& stamp);
    QSize size;
    // The picture's size the entry tells, 0 x 0 when it does not.
    QSize picture;
};

class ForeignEntries : public SharedCache, public ::testing::WithParamInterface<ForeignEntry> { };

TEST_P(ForeignEntries, AreUsedAndLeftAsTheyAre)
{
    const std::string entry = home.Entry(photo);
    MakePrivateFolders(entry);
    GetParam().make(photo, entry, stamp);
    const std::string written = testsupport::ReadBytes(entry);
    ASSERT_FALSE(written.empty());

    const auto found = Lookup(photo, stamp, 116, 87);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.size(), GetParam().size);
    EXPECT_EQ(QSize(found->width, found->height), GetParam().picture);
    const QRgb middle = found->image.pixel(found->image.width() / 2, found->image.height() / 2);
    EXPECT_GT(qRed(middle), 180);
    EXPECT_LT(qGreen(middle), 70);

    EXPECT_FALSE(StorePhoto()) << "the cache asked for a decode to replace a valid entry";
    EXPECT_TRUE(Store(photo, stamp, Filled(400, 300, qRgb(0, 0, 250)), 400, 300, 116, 87));
    EXPECT_EQ(testsupport::ReadBytes(entry), written);
}

std::string TextChunk(const std::string& key, const std::string& value)
{
    return codectest::PngChunk("tEXt", key + '\0' + value);
}

INSTANTIATE_TEST_SUITE_P(SharedCache, ForeignEntries,
    ::testing::Values(
        // Its Thumb::Size is "1713BB", not a number.
        ForeignEntry { "ImageMagick",
            [](const std::string& photo, const std::string& entry, const platform::TFileStamp&) {
                Run("convert " + Quoted(photo) + " -thumbnail 128x128 " + Quoted(entry));
            },
            { 128, 96 }, { 400, 300 } },
        // The thumbnailer writes the pixels only; the desktop's thumbnail factory adds the keys.
        ForeignEntry { "GdkPixbufThumbnailer",
            [](const std::string& photo, const std::string& entry, const platform::TFileStamp& stamp) {
                Run("gdk-pixbuf-thumbnailer -s 128 " + Quoted(photo) + " " + Quoted(entry));
                std::string png = testsupport::ReadBytes(entry);
                png = WithChunk(png, TextChunk("Thumb::URI", FileUri(photo)));
                png = WithChunk(png, TextChunk("Thumb::MTime", std::to_string(stamp.modified.tv_sec)));
                png = WithChunk(png, TextChunk("Software", "GNOME::ThumbnailFactory"));
                testsupport::WriteBytes(entry, png);
            },
            { 128, 96 }, { 0, 0 } },
        ForeignEntry { "TwoKeysOnly",
            [](const std::string& photo, const std::string& entry, const platform::TFileStamp& stamp) {
                QImage image = Filled(128, 96, qRgb(220, 30, 30));
                image.setText("Thumb::URI", QString::fromStdString(FileUri(photo)));
                image.setText("Thumb::MTime", QString::number(stamp.modified.tv_sec));
                testsupport::WriteBytes(entry, SaveWithQt(image, "PNG"));
            },
            { 128, 96 }, { 0, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SharedCache, AnEntryOfAnotherFileSizeIsReplaced)
{
    const std::string entry = home.Entry(photo);
    MakePrivateFolders(entry);
    QImage image = Filled(128, 96, qRgb(0, 0, 250));
    image.setText("Thumb::URI", QString::fromStdString(FileUri(photo)));
    image.setText("Thumb::MTime", QString::number(stamp.modified.tv_sec));
    image.setText("Thumb::Size", QString::number(stamp.size + 1));
    testsupport::WriteBytes(entry, SaveWithQt(image, "PNG"));
    EXPECT_FALSE(Lookup(photo, stamp, 116, 87));
    ASSERT_TRUE(StorePhoto());
    const auto found = Lookup(photo, stamp, 116, 87);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.pixel(64, 48), qRgb(220, 30, 30));
}

struct DrawingSize {
    const char* name;
    QSize drawing;
    // The folder of the entry that serves it beside normal/, "" when there is none.
    const char* folder;
    int extent;
};

class DrawingSizes : public SharedCache, public ::testing::WithParamInterface<DrawingSize> { };

// The photo is 4000 x 3000 here, so that each box is smaller than the picture.
TEST_P(DrawingSizes, ChooseTheSmallestEntryThatHoldsThem)
{
    const QSize drawing = GetParam().drawing;
    const auto need = StoreSourceSize(photo, stamp, 4000, 3000, drawing.width(), drawing.height());
    ASSERT_TRUE(need);
    ASSERT_TRUE(Store(photo, stamp, Filled(need->width(), need->height(), qRgb(9, 99, 9)), 4000, 3000,
        drawing.width(), drawing.height()));
    int written = 0;
    for (const char* folder : { "large", "x-large", "xx-large" })
        written += fs::exists(home.Entry(photo, folder));
    EXPECT_EQ(written, *GetParam().folder ? 1 : 0);
    EXPECT_TRUE(fs::exists(home.Entry(photo)));

    const auto found = Lookup(photo, stamp, drawing.width(), drawing.height());
    if (!*GetParam().folder) {
        EXPECT_FALSE(found);
        return;
    }
    EXPECT_EQ(ModeOf(home.Path() + "/thumbnails/" + GetParam().folder), 0700);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.size(), EntrySize(4000, 3000, GetParam().extent));
    EXPECT_EQ(found->serves, QSize(GetParam().extent, GetParam().extent));
}

INSTANTIATE_TEST_SUITE_P(SharedCache, DrawingSizes,
    ::testing::Values(DrawingSize { "Large", { 200, 150 }, "large", 256 },
        DrawingSize { "XLargeJustOverLarge", { 257, 100 }, "x-large", 512 },
        DrawingSize { "XLarge", { 512, 384 }, "x-large", 512 },
        DrawingSize { "XXLarge", { 1000, 750 }, "xx-large", 1024 },
        DrawingSize { "BeyondEveryEntry", { 1025, 769 }, "", 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// A 200 x 150 picture is whole in its large entry, which then serves any drawing of it.
TEST_F(SharedCache, AnEntryOfTheWholePictureServesEveryDrawing)
{
    ASSERT_TRUE(Store(photo, stamp, Filled(200, 150, qRgb(9, 99, 9)), 200, 150, 200, 150));
    ASSERT_TRUE(fs::exists(home.Entry(photo, "large")));
    const auto found = Lookup(photo, stamp, 800, 600);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.size(), QSize(200, 150));
    EXPECT_EQ(found->serves, QSize(kWholePicture, kWholePicture));
}

void Age(const std::string& file, int seconds)
{
    const timespec times[2] = { { time(nullptr) - seconds, 0 }, { time(nullptr) - seconds, 0 } };
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// A kill half-way through a write leaves its temporary file; the next write into that folder
// removes those of ours that no writer has touched for a while, and nothing else.
TEST_F(SharedCache, WhatAKilledWriteLeftIsRemovedByTheNextWrite)
{
    const std::string folder = fs::path(home.Entry(photo)).parent_path();
    MakePrivateFolders(home.Entry(photo));
    const std::string digest = "0123456789abcdef0123456789abcdef";
    const std::string stale = folder + "/." + digest + ".png.4242.7.tmp";
    const std::string beingWritten = folder + "/." + digest + ".png.4243.1.tmp";
    const std::string notOurs = folder + "/." + digest + ".png.notes.tmp";
    const std::string otherEntry = folder + "/" + digest + ".png";
    for (const std::string& file : { stale, beingWritten, notOurs, otherEntry })
        testsupport::WriteBytes(file, "left");
    Age(stale, 120);
    Age(notOurs, 120);
    Age(otherEntry, 120);

    ASSERT_TRUE(StorePhoto());
    EXPECT_FALSE(fs::exists(stale));
    for (const std::string& file : { beingWritten, notOurs, otherEntry })
        EXPECT_EQ(testsupport::ReadBytes(file), "left") << file;
    EXPECT_TRUE(Lookup(photo, stamp, 116, 87));
}

// Some programs make the cache's folders readable by all: entries there are used, none is added.
TEST_F(SharedCache, AFolderReadableByAllIsReadButNotWritten)
{
    const std::string entry = home.Entry(photo);
    MakePrivateFolders(entry);
    QImage image = Filled(128, 96, qRgb(220, 30, 30));
    image.setText("Thumb::URI", QString::fromStdString(FileUri(photo)));
    image.setText("Thumb::MTime", QString::number(stamp.modified.tv_sec));
    testsupport::WriteBytes(entry, SaveWithQt(image, "PNG"));
    const std::string folder = fs::path(entry).parent_path();
    chmod(folder.c_str(), 0755);
    chmod(fs::path(folder).parent_path().c_str(), 0755);

    EXPECT_TRUE(Lookup(photo, stamp, 116, 87));
    const std::string other = pictures.File("other.jpg");
    testsupport::WritePicture(other, "JPG", 400, 300, qRgb(20, 30, 200));
    platform::TFileStamp otherStamp {};
    ASSERT_TRUE(platform::StampFile(other, otherStamp));
    EXPECT_FALSE(StoreSourceSize(other, otherStamp, 400, 300, 116, 87));
    EXPECT_FALSE(Store(other, otherStamp, Filled(400, 300, qRgb(20, 30, 200)), 400, 300, 116, 87));
    EXPECT_FALSE(fs::exists(home.Entry(other)));
    EXPECT_EQ(ModeOf(folder), 0755);
}

} // namespace
