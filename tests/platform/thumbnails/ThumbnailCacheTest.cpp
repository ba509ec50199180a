// The desktop's shared thumbnail cache: names other programs agree on, entries that carry the
// file's version and the picture's size, and every entry or folder that is not sound passed over.
#include "CacheFiles.h"
#include "TestPictures.h"

#include "ThumbnailCache_p.h"

#include <gtest/gtest.h>

#include <QColorSpace>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <thread>
#include <vector>

using namespace cachetest;
using codectest::SaveWithQt;
using codectest::WithPngSize;
using namespace platform::thumbnails;
namespace fs = std::filesystem;

namespace {

const std::string kFile = "/photos/holiday/beach.jpg";

QImage Filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// What another program of the desktop writes: the keys the standard requires and the picture's size.
QImage ForeignEntry(const std::string& file, long long mtime, int width = 128, int height = 96)
{
    QImage entry = Filled(width, height, qRgb(0, 0, 255));
    entry.setText("Thumb::URI", QString::fromStdString(FileUri(file)));
    entry.setText("Thumb::MTime", QString::number(mtime));
    entry.setText("Thumb::Image::Width", "4000");
    entry.setText("Thumb::Image::Height", "3000");
    return entry;
}

// The folders of an entry in thumbnails/normal, as the cache makes them.
void MakeEntryFolders(const std::string& entry)
{
    const fs::path normal = fs::path(entry).parent_path();
    fs::create_directories(normal);
    chmod(normal.parent_path().c_str(), 0700);
    chmod(normal.c_str(), 0700);
}

void WriteEntry(const std::string& entry, const std::string& bytes)
{
    MakeEntryFolders(entry);
    testsupport::WriteBytes(entry, bytes);
}

class ThumbnailCache : public ::testing::Test {
protected:
    bool StorePhoto(const std::string& file, long long mtime, QRgb colour = qRgb(200, 40, 40))
    {
        return Store(file, Stamp(mtime), Filled(500, 375, colour), 4000, 3000, 116, 83);
    }

    CacheHome home;
};

} // namespace

TEST(ThumbnailNaming, UrisAndNamesAreTheOnesOtherProgramsUse)
{
    // The standard's own example.
    EXPECT_EQ(EntryName("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    const struct {
        std::string path, uri;
    } cases[] = {
        { "/home/jens/photos/me.png", "file:///home/jens/photos/me.png" },
        { "/a b/c#d%e?f", "file:///a%20b/c%23d%25e%3Ff" },
        { "/keep-._~AZaz09/x", "file:///keep-._~AZaz09/x" },
        { "/sub-delims/!$&'()*+,;=:@", "file:///sub-delims/%21%24%26%27%28%29%2A%2B%2C%3B%3D%3A%40" },
        { "/a\xc3\xb1o/\xe2\x82\xac", "file:///a%C3%B1o/%E2%82%AC" },
        { "/latin1-\xf1\xff", "file:///latin1-%F1%FF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileUri(c.path), c.uri) << c.path;
}

TEST(ThumbnailNaming, EntriesKeepTheAspectAndNeverEnlarge)
{
    const struct {
        int width, height, extent;
        QSize size;
    } cases[] = {
        { 4000, 3000, 128, { 128, 96 } },
        { 3000, 4000, 128, { 96, 128 } },
        { 5120, 2880, 128, { 128, 72 } },
        { 5120, 2880, 256, { 256, 144 } },
        { 100, 60, 128, { 100, 60 } },
        { 128, 128, 128, { 128, 128 } },
        { 20000, 10, 128, { 128, 1 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(EntrySize(c.width, c.height, c.extent), c.size)
            << c.width << "x" << c.height << " in " << c.extent;
}

TEST_F(ThumbnailCache, AStoredEntryGivesTheThumbnailAndThePictureSize)
{
    ASSERT_TRUE(Store(kFile, Stamp(1700000000, 2345), Filled(500, 375, qRgb(200, 40, 40)), 4000, 3000, 0, 0));

    const std::string entry = home.Entry(kFile);
    EXPECT_EQ(ModeOf(entry), 0600);
    EXPECT_EQ(ModeOf(home.Path() + "/thumbnails"), 0700);
    EXPECT_EQ(ModeOf(home.Path() + "/thumbnails/normal"), 0700);
    EXPECT_FALSE(fs::exists(home.Path() + "/thumbnails/large")) << "a 128 entry covers what was asked";
    // Read as any program would read it.
    const QImage written(QString::fromStdString(entry), "png");
    EXPECT_EQ(written.size(), QSize(128, 96));
    EXPECT_EQ(written.text("Thumb::URI"), "file:///photos/holiday/beach.jpg");
    EXPECT_EQ(written.text("Thumb::MTime"), "1700000000");
    EXPECT_EQ(written.text("Thumb::Size"), "2345");
    EXPECT_EQ(written.text("Thumb::Image::Width"), "4000");
    EXPECT_EQ(written.text("Thumb::Image::Height"), "3000");
    EXPECT_FALSE(written.text("Software").isEmpty());
    EXPECT_EQ(fs::directory_entry(entry).is_regular_file(), true);
    EXPECT_EQ(std::distance(fs::directory_iterator(home.Path() + "/thumbnails/normal"), {}), 1)
        << "no temporary file is left behind";

    const auto found = Lookup(kFile, Stamp(1700000000, 2345), 116, 83);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->width, 4000);
    EXPECT_EQ(found->height, 3000);
    EXPECT_EQ(found->image.size(), QSize(128, 96));
    EXPECT_EQ(found->image.pixel(60, 40), qRgb(200, 40, 40));
    // The same file spelt otherwise has the same entry.
    EXPECT_TRUE(Lookup("/photos/./holiday//../holiday/beach.jpg", Stamp(1700000000, 2345), 116, 83));
}

// Pictures are shown in sRGB, which is what an untagged entry means. A tagged one would carry its
// profile into the entry, and libpng warns about many an old sRGB profile.
TEST_F(ThumbnailCache, AnEntryIsWrittenUntaggedWithoutAWord)
{
    QImage shown = Filled(500, 375, qRgb(200, 40, 40));
    shown.setColorSpace(QColorSpace::fromIccProfile(
        QByteArray::fromStdString(testsupport::ReadBytes("/usr/share/color/icc/colord/sRGB.icc"))));
    ASSERT_TRUE(shown.colorSpace().isValid());
    static std::vector<QString> messages;
    messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { messages.push_back(text); });
    const bool stored = Store(kFile, Stamp(1700000000), shown, 4000, 3000, 0, 0);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(messages.empty()) << messages.front().toStdString();
    EXPECT_EQ(testsupport::ReadBytes(home.Entry(kFile)).find("iCCP"), std::string::npos);
    const auto found = Lookup(kFile, Stamp(1700000000), 116, 83);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.pixel(60, 40), qRgb(200, 40, 40));
}

TEST_F(ThumbnailCache, AnEntryOfAnotherVersionOrFileIsPassedOverAndReplaced)
{
    ASSERT_TRUE(StorePhoto(kFile, 1000));
    const struct {
        const char* what;
        long long mtime, size;
    } versions[] = { { "modified later", 1001, 1000 }, { "modified earlier", 999, 1000 },
        { "other size", 1000, 999 } };
    for (const auto& v : versions)
        EXPECT_FALSE(Lookup(kFile, Stamp(v.mtime, v.size), 0, 0)) << v.what;

    // An entry of another file under this file's name: its URI tells.
    const std::string other = "/photos/other.jpg";
    ASSERT_TRUE(StorePhoto(other, 1000));
    fs::copy_file(home.Entry(other), home.Entry(kFile), fs::copy_options::overwrite_existing);
    EXPECT_FALSE(Lookup(kFile, Stamp(1000), 0, 0));

    ASSERT_TRUE(StorePhoto(kFile, 1001, qRgb(0, 160, 0)));
    const auto found = Lookup(kFile, Stamp(1001), 0, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.pixel(10, 10), qRgb(0, 160, 0));
    EXPECT_FALSE(Lookup(kFile, Stamp(1000), 0, 0));
}

TEST_F(ThumbnailCache, ADrawingLargerThanTheNormalBoxUsesALargeEntryOrNone)
{
    // A view of the strip at 1x fits the normal box: no large entry is made for it.
    ASSERT_TRUE(Store(kFile, Stamp(5), Filled(640, 360, qRgb(9, 9, 9)), 5120, 2880, 116, 83));
    EXPECT_EQ(QImage(QString::fromStdString(home.Entry(kFile)), "png").size(), QSize(128, 72));
    EXPECT_FALSE(fs::exists(home.Path() + "/thumbnails/large"));
    EXPECT_EQ(StoreSourceSize(kFile, Stamp(5), 5120, 2880, 116, 83), std::nullopt) << "all there is to store";
    // At 2x it does not.
    EXPECT_EQ(StoreSourceSize(kFile, Stamp(5), 5120, 2880, 232, 166), QSize(256, 144));
    EXPECT_FALSE(Lookup(kFile, Stamp(5), 232, 166));
    const auto normalWritten = fs::last_write_time(home.Entry(kFile));
    ASSERT_TRUE(Store(kFile, Stamp(5), Filled(640, 360, qRgb(9, 9, 9)), 5120, 2880, 232, 166));
    EXPECT_EQ(QImage(QString::fromStdString(home.Entry(kFile, "large")), "png").size(), QSize(256, 144));
    EXPECT_EQ(ModeOf(home.Path() + "/thumbnails/large"), 0700);
    EXPECT_EQ(fs::last_write_time(home.Entry(kFile)), normalWritten)
        << "a current entry is not written again";

    const struct {
        int minWidth, minHeight;
        QSize found;
    } requests[] = { { 0, 0, { 128, 72 } }, { 116, 83, { 128, 72 } }, { 128, 128, { 128, 72 } },
        { 232, 166, { 256, 144 } }, { 256, 256, { 256, 144 } }, { 300, 100, {} }, { 100, 257, {} } };
    for (const auto& r : requests) {
        const auto found = Lookup(kFile, Stamp(5), r.minWidth, r.minHeight);
        EXPECT_EQ(found ? found->image.size() : QSize(), r.found) << r.minWidth << "x" << r.minHeight;
    }

    // A decode too small for the entry is not enlarged into one.
    const std::string small = "/photos/small-decode.jpg";
    EXPECT_EQ(StoreSourceSize(small, Stamp(5), 4000, 3000, 0, 0), QSize(128, 96));
    EXPECT_FALSE(Store(small, Stamp(5), Filled(100, 75, qRgb(9, 9, 9)), 4000, 3000, 0, 0));
    EXPECT_FALSE(fs::exists(home.Entry(small)));

    // A picture smaller than the box is whole in its entry, which serves any drawing.
    const std::string tiny = "/photos/tiny.jpg";
    ASSERT_TRUE(Store(tiny, Stamp(5), Filled(60, 40, qRgb(9, 9, 9)), 60, 40, 500, 400));
    const auto found = Lookup(tiny, Stamp(5), 500, 400);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.size(), QSize(60, 40));
    EXPECT_FALSE(fs::exists(home.Entry(tiny, "large")));
}

TEST_F(ThumbnailCache, AnotherProgramsEntryTellsThePictureSizeWhenItCan)
{
    WriteEntry(home.Entry(kFile), SaveWithQt(ForeignEntry(kFile, 77), "PNG"));
    const auto found = Lookup(kFile, Stamp(77), 0, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->width, 4000);
    EXPECT_EQ(found->image.pixel(0, 0), qRgb(0, 0, 255));

    // Without the keys an entry says nothing sure of the picture's size, even one smaller than
    // its box.
    for (const QSize entry : { QSize(128, 96), QSize(60, 40) }) {
        QImage sizeless = ForeignEntry(kFile, 77, entry.width(), entry.height());
        sizeless.setText("Thumb::Image::Width", "");
        WriteEntry(home.Entry(kFile), SaveWithQt(sizeless, "PNG"));
        const auto used = Lookup(kFile, Stamp(77), 0, 0);
        ASSERT_TRUE(used);
        EXPECT_EQ(used->image.size(), entry);
        EXPECT_EQ(QSize(used->width, used->height), QSize(0, 0));
        EXPECT_EQ(used->serves, QSize(kNormalExtent, kNormalExtent));
    }
}

// Each bad entry is passed over, and the next store replaces it with a sound one.
struct BadEntry {
    const char* name;
    // Puts the bad entry where the file's entry goes; sound is a sound entry's bytes.
    void (*make)(const std::string& entry, const std::string& sound, const std::string& scratch);
};

class BadEntries : public ThumbnailCache, public ::testing::WithParamInterface<BadEntry> { };

TEST_P(BadEntries, ArePassedOverAndRewritten)
{
    const std::string entry = home.Entry(kFile);
    const std::string sound = SaveWithQt(ForeignEntry(kFile, 42), "PNG");
    const testsupport::TempDir scratch;
    MakeEntryFolders(entry);
    GetParam().make(entry, sound, scratch.Path());

    EXPECT_FALSE(Lookup(kFile, Stamp(42), 0, 0));
    ASSERT_TRUE(StorePhoto(kFile, 42));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(entry)));
    const auto found = Lookup(kFile, Stamp(42), 0, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->image.pixel(5, 5), qRgb(200, 40, 40));
    // What a link pointed at is left as it was.
    if (fs::exists(scratch.Path() + "/target.png")) {
        EXPECT_EQ(testsupport::ReadBytes(scratch.Path() + "/target.png"), sound);
    }
}

INSTANTIATE_TEST_SUITE_P(ThumbnailCache, BadEntries,
    ::testing::Values(BadEntry { "Truncated",
                          [](const std::string& entry, const std::string& sound, const std::string&) {
                              testsupport::WriteBytes(entry, sound.substr(0, sound.size() - 20));
                          } },
        BadEntry { "NotAPng",
            [](const std::string& entry, const std::string&, const std::string&) {
                testsupport::WriteBytes(entry, "GIF89a not what it is called");
            } },
        BadEntry { "Empty",
            [](const std::string& entry, const std::string&, const std::string&) {
                testsupport::WriteBytes(entry, "");
            } },
        BadEntry { "AbsurdDeclaredSize",
            [](const std::string& entry, const std::string& sound, const std::string&) {
                testsupport::WriteBytes(entry, WithPngSize(sound, 100000, 100000));
            } },
        BadEntry { "LargerThanAnEntry",
            [](const std::string& entry, const std::string& sound, const std::string&) {
                testsupport::WriteBytes(entry, SaveWithQt(ForeignEntry(kFile, 42, 400, 300), "PNG"));
                (void)sound;
            } },
        BadEntry { "LargerThanThePictureItClaims",
            [](const std::string& entry, const std::string&, const std::string&) {
                // 128 x 96 pixels for a picture said to be 64 x 48: no thumbnail is larger.
                QImage claim = ForeignEntry(kFile, 42);
                claim.setText("Thumb::Image::Width", "64");
                claim.setText("Thumb::Image::Height", "48");
                testsupport::WriteBytes(entry, SaveWithQt(claim, "PNG"));
            } },
        BadEntry { "FileOverTheSizeBound",
            [](const std::string& entry, const std::string& sound, const std::string&) {
                // A sound picture otherwise: only the bound on the file's size refuses it.
                testsupport::WriteBytes(entry, WithChunk(sound, "prVt", (1 << 20) + 1));
            } },
        BadEntry { "OwnedByAnotherUser",
            [](const std::string& entry, const std::string& sound, const std::string&) {
                testsupport::WriteBytes(entry, sound);
                ASSERT_EQ(chown(entry.c_str(), geteuid() + 1, getegid()), 0) << "needs root";
            } },
        BadEntry { "SymbolicLink",
            [](const std::string& entry, const std::string& sound, const std::string& scratch) {
                testsupport::WriteBytes(scratch + "/target.png", sound);
                fs::create_symlink(scratch + "/target.png", entry);
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThumbnailCache, TheBadEntriesWouldBeSoundOtherwise)
{
    // The padded entry and the foreign one are pictures Qt reads with the right keys: the checks,
    // not a decoding error, are what refuse them above.
    const std::string sound = SaveWithQt(ForeignEntry(kFile, 42), "PNG");
    const std::string padded = WithChunk(sound, "prVt", (1 << 20) + 1);
    QImage image;
    ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(padded), "png"));
    EXPECT_EQ(image.text("Thumb::URI"), QString::fromStdString(FileUri(kFile)));
    WriteEntry(home.Entry(kFile), sound);
    EXPECT_TRUE(Lookup(kFile, Stamp(42), 0, 0));
}

namespace {

// The thumbnail the strip keeps for a view of 116 x 83, in another colour than the entry's pixels.
const QSize kKeptSize(116, 83);
// The chunk our entries carry it in.
const char* const kKeptChunk = "mnTC";

TKeptThumbnail Kept(QRgb colour = qRgb(10, 90, 160), QSize size = kKeptSize)
{
    return { SaveWithQt(Filled(size.width(), size.height(), colour), "JPG"), size };
}

bool StoreKept(
    const std::string& file, const platform::TFileStamp& stamp, const TKeptThumbnail& kept = Kept())
{
    return Store(file, stamp, Filled(500, 375, qRgb(200, 40, 40)), 4000, 3000, 116, 83, kept);
}

} // namespace

TEST_F(ThumbnailCache, AnEntryCarriesTheKeptThumbnailAndOtherProgramsStillReadIt)
{
    const TKeptThumbnail kept = Kept();
    ASSERT_TRUE(StoreKept(kFile, Stamp(42), kept));
    const std::string entry = testsupport::ReadBytes(home.Entry(kFile));

    const QImage written(QString::fromStdString(home.Entry(kFile)), "png");
    EXPECT_EQ(written.size(), QSize(128, 96));
    EXPECT_EQ(written.pixel(60, 40), qRgb(200, 40, 40));
    EXPECT_EQ(written.text("Thumb::URI").toStdString(), FileUri(kFile));
    EXPECT_EQ(written.text("Thumb::MTime"), "42");
    EXPECT_EQ(written.text("Thumb::Image::Width"), "4000");
    // Every checksum right; after the pixels, before the end; named so that readers pass it over
    // (ancillary, private) and editors that change the pixels drop it (not safe to copy).
    const std::vector<std::string> types = ChunkTypes(entry);
    ASSERT_GE(types.size(), 4u);
    EXPECT_EQ(std::count(types.begin(), types.end(), "CRC"), 0);
    EXPECT_EQ(types.front(), "IHDR");
    EXPECT_EQ(types.end()[-3], "IDAT");
    EXPECT_EQ(types.end()[-2], kKeptChunk);
    EXPECT_EQ(types.back(), "IEND");
    const std::string_view name(kKeptChunk);
    EXPECT_TRUE(
        std::islower(name[0]) && std::islower(name[1]) && std::isupper(name[2]) && std::isupper(name[3]));

    const auto found = Lookup(kFile, Stamp(42), 116, 83, kKeptSize);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->image.isNull()) << "the entry's pixels are not decoded";
    EXPECT_EQ(found->kept.jpeg, kept.jpeg);
    EXPECT_EQ(found->kept.size, kKeptSize);
    EXPECT_EQ(found->width, 4000);
    EXPECT_EQ(found->height, 3000);
    // Asked for no kept thumbnail, the pixels come as from any entry.
    const auto pixels = Lookup(kFile, Stamp(42), 116, 83);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->image.pixel(60, 40), qRgb(200, 40, 40));
    EXPECT_TRUE(pixels->kept.jpeg.empty());
}

TEST_F(ThumbnailCache, TheKeptThumbnailComesWithoutReadingThePixels)
{
    const TKeptThumbnail kept = Kept();
    ASSERT_TRUE(StoreKept(kFile, Stamp(42), kept));
    testsupport::WriteBytes(
        home.Entry(kFile), Repainted(testsupport::ReadBytes(home.Entry(kFile)), qRgb(0, 0, 0)));
    const auto found = Lookup(kFile, Stamp(42), 116, 83, kKeptSize);
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->image.isNull());
    EXPECT_EQ(found->kept.jpeg, kept.jpeg);

    // Drawn at twice the size, the large entry made for it carries that size's thumbnail.
    const TKeptThumbnail twice = Kept(qRgb(1, 2, 3), { 232, 166 });
    ASSERT_TRUE(Store(kFile, Stamp(42), Filled(640, 480, qRgb(0, 0, 0)), 4000, 3000, 232, 166, twice));
    const auto large = Lookup(kFile, Stamp(42), 232, 166, twice.size);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->kept.jpeg, twice.jpeg);
}

// A kept thumbnail that is not sound, not whole, or not of this version and size is passed over:
// the entry's pixels are shown. One that breaks the PNG's own structure breaks the entry, which
// the next store replaces.
struct DamagedKept {
    const char* name;
    // The entry to look up, from sound: the entry StoreKept wrote.
    std::string (*damage)(const std::string& sound, const CacheHome& home);
    bool breaksTheEntry = false;
};

class DamagedKeptThumbnails : public ThumbnailCache, public ::testing::WithParamInterface<DamagedKept> { };

namespace {

std::string Replaced(const std::string& sound, const std::string& chunk)
{
    return WithChunk(WithoutChunk(sound, kKeptChunk), chunk);
}

// The sound entry with its kept thumbnail's chunk as change makes it.
template <typename F> std::string Changed(const std::string& sound, F&& change)
{
    std::string chunk = ChunkOf(sound, kKeptChunk);
    change(chunk);
    return Replaced(sound, chunk);
}

// The chunk with data instead of its own, and its checksum right.
std::string Rechunked(const std::string& chunk, const std::string& data)
{
    return codectest::PngChunk(chunk.substr(4, 4), data);
}

// The chunk Store writes into the file's entry for this version and kept thumbnail.
std::string KeptChunk(const CacheHome& home, const std::string& file, const platform::TFileStamp& stamp,
    const TKeptThumbnail& kept = Kept())
{
    fs::remove(home.Entry(file));
    EXPECT_TRUE(StoreKept(file, stamp, kept));
    const std::string chunk = ChunkOf(testsupport::ReadBytes(home.Entry(file)), kKeptChunk);
    fs::remove(home.Entry(file));
    return chunk;
}

} // namespace

TEST_P(DamagedKeptThumbnails, AreNotUsed)
{
    ASSERT_TRUE(StoreKept(kFile, Stamp(42)));
    const std::string damaged = GetParam().damage(testsupport::ReadBytes(home.Entry(kFile)), home);
    WriteEntry(home.Entry(kFile), damaged);
    const auto found = Lookup(kFile, Stamp(42), 116, 83, kKeptSize);
    if (GetParam().breaksTheEntry) {
        EXPECT_FALSE(found);
        ASSERT_TRUE(StoreKept(kFile, Stamp(42)));
        const auto stored = Lookup(kFile, Stamp(42), 116, 83, kKeptSize);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->kept.jpeg, Kept().jpeg);
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->kept.jpeg.empty());
    EXPECT_EQ(found->image.size(), QSize(128, 96));
    EXPECT_EQ(found->image.pixel(60, 40), qRgb(200, 40, 40));
    EXPECT_EQ(found->width, 4000);
}

INSTANTIATE_TEST_SUITE_P(ThumbnailCache, DamagedKeptThumbnails,
    ::testing::Values(
        DamagedKept { "None",
            [](const std::string& sound, const CacheHome&) { return WithoutChunk(sound, kKeptChunk); } },
        DamagedKept { "WrongChecksum",
            [](const std::string& sound, const CacheHome&) {
                return Changed(sound, [](std::string& chunk) { chunk[chunk.size() / 2] ^= 0x10; });
            } },
        DamagedKept { "CutShort",
            [](const std::string& sound, const CacheHome&) {
                return Changed(sound, [](std::string& chunk) { chunk.resize(chunk.size() - 100); });
            },
            true },
        DamagedKept { "AbsurdLength",
            [](const std::string& sound, const CacheHome&) {
                return Changed(
                    sound, [](std::string& chunk) { codectest::PutBigEndian32(chunk, 0, 0xfffffff0); });
            },
            true },
        DamagedKept { "LengthIntoTheEndChunk",
            [](const std::string& sound, const CacheHome&) {
                return Changed(sound, [](std::string& chunk) {
                    codectest::PutBigEndian32(chunk, 0, static_cast<std::uint32_t>(chunk.size() - 12 + 8));
                });
            },
            true },
        DamagedKept { "DataShorterThanItsFields",
            [](const std::string& sound, const CacheHome&) {
                return Changed(
                    sound, [](std::string& chunk) { chunk = Rechunked(chunk, std::string(12, '\1')); });
            } },
        DamagedKept { "UriLengthPastTheData",
            [](const std::string& sound, const CacheHome&) {
                // Where the data gives the URI's length: after a layout byte, two 8-byte numbers
                // and two sizes.
                constexpr std::size_t kUriLength = 8 + 1 + 8 + 8 + 16;
                return Changed(sound, [](std::string& chunk) {
                    codectest::PutBigEndian32(chunk, kUriLength, 0xffffffff);
                    chunk = Rechunked(chunk, chunk.substr(8, chunk.size() - 12));
                });
            } },
        DamagedKept { "OfAnEarlierModification",
            [](const std::string& sound, const CacheHome& home) {
                return Replaced(sound, KeptChunk(home, kFile, Stamp(41)));
            } },
        DamagedKept { "OfAnotherFileSize",
            [](const std::string& sound, const CacheHome& home) {
                return Replaced(sound, KeptChunk(home, kFile, Stamp(42, 999)));
            } },
        DamagedKept { "OfAnotherFile",
            [](const std::string& sound, const CacheHome& home) {
                return Replaced(sound, KeptChunk(home, "/photos/other.jpg", Stamp(42)));
            } },
        DamagedKept { "OfAnotherSize",
            [](const std::string& sound, const CacheHome& home) {
                return Replaced(sound, KeptChunk(home, kFile, Stamp(42), Kept(qRgb(1, 2, 3), { 120, 86 })));
            } },
        DamagedKept { "NotAJpeg",
            [](const std::string& sound, const CacheHome& home) {
                return Replaced(sound, KeptChunk(home, kFile, Stamp(42), { "not a JPEG at all", kKeptSize }));
            } },
        DamagedKept { "AJpegOfAnotherSize",
            [](const std::string& sound, const CacheHome& home) {
                TKeptThumbnail other = Kept(qRgb(1, 2, 3), { 100, 75 });
                other.size = kKeptSize;
                return Replaced(sound, KeptChunk(home, kFile, Stamp(42), other));
            } }),
    [](const auto& info) { return std::string(info.param.name); });

// A cache folder that is not this user's, or that others may change, is neither read nor written.
struct BadFolder {
    const char* name;
    // Makes thumbnails/normal bad; returns the real folder whose content must not change.
    std::string (*make)(const std::string& thumbnails, const std::string& sound, const std::string& scratch);
};

class BadFolders : public ThumbnailCache, public ::testing::WithParamInterface<BadFolder> { };

TEST_P(BadFolders, AreNotUsed)
{
    const std::string thumbnails = home.Path() + "/thumbnails";
    const testsupport::TempDir scratch;
    const std::string sound = SaveWithQt(ForeignEntry(kFile, 42), "PNG");
    const std::string untouched = GetParam().make(thumbnails, sound, scratch.Path());
    const auto before = std::distance(fs::directory_iterator(untouched), {});

    EXPECT_FALSE(Lookup(kFile, Stamp(42), 0, 0));
    EXPECT_FALSE(StorePhoto("/photos/new.jpg", 42));
    EXPECT_EQ(std::distance(fs::directory_iterator(untouched), {}), before);
}

namespace {

// A private folder holding the file's sound entry.
std::string FolderWithEntry(const std::string& folder, const std::string& sound)
{
    fs::create_directories(folder);
    chmod(folder.c_str(), 0700);
    testsupport::WriteBytes(folder + "/" + EntryName(FileUri(kFile)), sound);
    return folder;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(ThumbnailCache, BadFolders,
    ::testing::Values(
        BadFolder { "NormalIsALink",
            [](const std::string& thumbnails, const std::string& sound, const std::string& scratch) {
                FolderWithEntry(thumbnails, sound);
                const std::string real = FolderWithEntry(scratch + "/elsewhere", sound);
                fs::create_directory_symlink(real, thumbnails + "/normal");
                return real;
            } },
        BadFolder { "ThumbnailsIsALink",
            [](const std::string& thumbnails, const std::string& sound, const std::string& scratch) {
                const std::string real = scratch + "/elsewhere";
                FolderWithEntry(real + "/normal", sound);
                chmod(real.c_str(), 0700);
                fs::create_directory_symlink(real, thumbnails);
                return real + "/normal";
            } },
        BadFolder { "WritableByOthers",
            [](const std::string& thumbnails, const std::string& sound, const std::string&) {
                chmod(FolderWithEntry(thumbnails, sound).c_str(), 0700);
                const std::string normal = FolderWithEntry(thumbnails + "/normal", sound);
                chmod(normal.c_str(), 0777);
                return normal;
            } },
        BadFolder { "ThumbnailsWritableByItsGroup",
            [](const std::string& thumbnails, const std::string& sound, const std::string&) {
                const std::string normal = FolderWithEntry(thumbnails + "/normal", sound);
                chmod(thumbnails.c_str(), 0770);
                return normal;
            } },
        BadFolder { "OwnedByAnotherUser",
            [](const std::string& thumbnails, const std::string& sound, const std::string&) {
                FolderWithEntry(thumbnails, sound);
                const std::string normal = FolderWithEntry(thumbnails + "/normal", sound);
                EXPECT_EQ(chown(normal.c_str(), geteuid() + 1, getegid()), 0) << "needs root";
                return normal;
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThumbnailCache, TheCacheHomeFollowsTheEnvironment)
{
    const testsupport::TempDir userHome;
    const std::string previousHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", userHome.Path().c_str(), 1);
    // A relative XDG_CACHE_HOME is invalid, as an empty one: ~/.cache is used, made private.
    for (const char* value : { "", "relative/cache" }) {
        setenv("XDG_CACHE_HOME", value, 1);
        fs::remove_all(userHome.Path() + "/.cache");
        EXPECT_TRUE(StorePhoto(kFile, 3)) << value;
        EXPECT_TRUE(fs::exists(userHome.Path() + "/.cache/thumbnails/normal/" + EntryName(FileUri(kFile))))
            << value;
        EXPECT_EQ(ModeOf(userHome.Path() + "/.cache"), 0700) << value;
        EXPECT_TRUE(Lookup(kFile, Stamp(3), 0, 0)) << value;
    }
    EXPECT_FALSE(fs::exists("relative"));
    setenv("HOME", previousHome.c_str(), 1);
}

// Lookups and stores of one file from many threads: a lookup sees a whole entry of the version it
// asks for, or none, never one half written or of the other version.
TEST_F(ThumbnailCache, ThreadsStoringAndLookingUpTheSameFileSeeWholeEntries)
{
    constexpr int kWriters = 4;
    constexpr int kReaders = 4;
    constexpr int kStores = 40;
    const QRgb colours[2] = { qRgb(250, 0, 0), qRgb(0, 0, 250) };
    ASSERT_TRUE(StorePhoto(kFile, 100, colours[0]));
    std::atomic<int> writing { kWriters }, wrong { 0 }, hits { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < kStores; ++round) {
                const int version = (t + round) % 2;
                StorePhoto(kFile, 100 + version, colours[version]);
            }
            --writing;
        });
    for (int t = 0; t < kReaders; ++t)
        threads.emplace_back([&, t] {
            for (int round = t; writing > 0; ++round) {
                const int version = round % 2;
                if (const auto found = Lookup(kFile, Stamp(100 + version), 0, 0)) {
                    ++hits;
                    wrong += found->image.size() != QSize(128, 96)
                        || found->image.pixel(64, 48) != colours[version];
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(hits, 0);
    for (const auto& file : fs::directory_iterator(home.Path() + "/thumbnails/normal"))
        EXPECT_EQ(file.path().filename(), EntryName(FileUri(kFile))) << "a temporary file was left";
}
