// Pictures read from their files a chunk at a time: the same pixels as from memory, nothing past
// what the format needs, a file that is no picture refused from its first bytes, and a file cut or
// changed while it is read told as that, and one whose read stalls too.
#include "CodecImage_p.h"
#include "ExifSegments.h"
#include "FileReads_p.h"
#include "FileSource_p.h"
#include "RasterDecoders_p.h"
#include "RasterWriters.h"
#include "StalledReads.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "ToolMadePictures.h"

#include "Graphics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using platform::cfBmp;
using platform::cfGif;
using platform::cfIco;
using platform::cfJpeg;
using platform::cfPng;
using platform::cfTiff;
using platform::cfWebP;
using platform::DecodersOf;
using platform::FileBytesRead;
using platform::TCodecFormat;
using platform::TFileSource;
using testsupport::TempDir;

namespace {

struct Encoded {
    const char* name;
    TCodecFormat format;
    const char* extension;
    std::function<std::string(const QImage&)> encode;
};

std::string Jpeg(const QImage& image, codectest::Progression progression)
{
    return codectest::EncodeWithLibjpeg(
        codectest::Samples(image), { .progression = progression, .quality = 90 });
}

// The picture written by a command-line encoder; "" when the tool is missing.
std::string ByTool(const std::string& encoder, const QImage& image)
{
    if (!codectest::HaveTool(encoder.substr(0, encoder.find(' '))))
        return {};
    const TempDir dir;
    const std::string png = dir.File("picture.png"), encoded = dir.File("encoded");
    testsupport::WritePicture(png, "PNG", image);
    codectest::RunTool(encoder + " '" + png + "' '" + encoded + "'");
    return testsupport::ReadBytes(encoded);
}

// Noise, so that every file spans several of the chunks a file is read in.
const Encoded kEncoded[] = {
    { "png", cfPng, "png", [](const QImage& image) { return codectest::SaveWithQt(image, "PNG"); } },
    { "jpeg", cfJpeg, "jpg",
        [](const QImage& image) { return Jpeg(image, codectest::Progression::Sequential); } },
    { "progressive_jpeg", cfJpeg, "jpg",
        [](const QImage& image) { return Jpeg(image, codectest::Progression::Simple); } },
    { "gif", cfGif, "gif", [](const QImage& image) { return codectest::GifOf({ image }); } },
    { "tiff", cfTiff, "tif", [](const QImage& image) { return codectest::SaveWithQt(image, "TIFF"); } },
    { "tiled_tiff_with_a_reduced_page", cfTiff, "tif",
        [](const QImage& image) {
            codectest::TiffOptions options;
            options.compression = 8;
            options.tileSize = 64;
            options.reduced = image.scaled(image.size() / 4);
            return codectest::WriteTiff(image, options);
        } },
    // In one strip larger than a band decoded at once: read line by line.
    { "tiff_in_one_large_strip", cfTiff, "tif",
        [](const QImage& image) {
            codectest::TiffOptions options;
            options.compression = 8;
            options.rowsPerStrip = image.height() * 3;
            return codectest::WriteTiff(image.scaled(image.size() * 3), options);
        } },
    { "bmp", cfBmp, "bmp", [](const QImage& image) { return codectest::SaveWithQt(image, "BMP"); } },
    { "ico", cfIco, "ico",
        [](const QImage& image) { return codectest::SaveWithQt(image.copy(0, 0, 256, 200), "ICO"); } },
    { "webp", cfWebP, "webp", [](const QImage& image) { return codectest::SaveWithQt(image, "WEBP", 90); } },
    { "lossless_webp", cfWebP, "webp",
        [](const QImage& image) { return codectest::SaveWithQt(image, "WEBP", 100); } },
    { "jxl", platform::cfJxl, "jxl", [](const QImage& image) { return ByTool("cjxl --quiet", image); } },
};

class EveryFormatFromItsFile : public ::testing::TestWithParam<Encoded> {
protected:
    void SetUp() override
    {
        if (!platform::Built(GetParam().format))
            GTEST_SKIP() << "this build does not read " << GetParam().name;
        if (GetParam().encode(QImage(8, 8, QImage::Format_RGB32)).empty())
            GTEST_SKIP() << "no encoder for " << GetParam().name;
    }
};

TEST_P(EveryFormatFromItsFile, DecodesTheSamePixelsAsFromMemory)
{
    const TempDir dir;
    const std::string bytes = GetParam().encode(codectest::Noise(600, 400));
    ASSERT_GT(bytes.size(), 64u * 1024);
    const std::string file = dir.File(std::string("picture.") + GetParam().extension);
    testsupport::WriteBytes(file, bytes);
    const platform::TRasterDecoders& decoders = DecodersOf(GetParam().format);
    for (const auto& [minWidth, minHeight] : { std::pair(0, 0), std::pair(150, 100) }) {
        SCOPED_TRACE(minWidth);
        platform::codecs::MemorySource memory(bytes);
        TFileSource fromFile(file);
        EXPECT_EQ(decoders.size(fromFile), decoders.size(memory));
        const QImage expected = decoders.decode(memory, minWidth, minHeight);
        ASSERT_FALSE(expected.isNull());
        EXPECT_TRUE(decoders.decode(fromFile, minWidth, minHeight) == expected);
        EXPECT_TRUE(decoders.thumbnail(fromFile, minWidth, minHeight)
            == decoders.thumbnail(memory, minWidth, minHeight));
        EXPECT_NO_THROW(fromFile.CheckUnchanged());
    }
}

// A header check opens the file once and reads its head once: the size and what the thumbnail
// will take both come from it. A TIFF's directory may lie at its end, and an icon's or a JPEG XL's
// size is read past the head; a JPEG's need also asks whether its last two bytes end it.
TEST_P(EveryFormatFromItsFile, AHeaderCheckReadsOneHeadForTheSizeAndTheNeed)
{
    const TempDir dir;
    const std::string bytes = GetParam().encode(codectest::Noise(600, 400));
    const std::string file = dir.File(std::string("checked.") + GetParam().extension);
    testsupport::WriteBytes(file, bytes);
    const platform::TRasterDecoders& decoders = DecodersOf(GetParam().format);
    platform::codecs::MemorySource memory(bytes);
    platform::TCodecImage image(GetParam().format);
    const long long before = FileBytesRead();
    const long long need = platform::TCodecImageAccess::LoadHeader(image, file, { 150, 100 });
    const long long read = FileBytesRead() - before;
    EXPECT_EQ(QSize(image.Width(), image.Height()), decoders.size(memory));
    EXPECT_EQ(need, platform::DecodeNeed(memory, decoders, 150, 100));
    const TCodecFormat format = GetParam().format;
    // A JPEG's frame header lies in its first bytes: no more than the small first read is taken,
    // and its last two bytes.
    const long long bound = format == cfJpeg ? 16 * 1024 + 2 : 64 * 1024;
    if (format != cfTiff && format != cfIco && format != platform::cfJxl) {
        EXPECT_LE(read, bound) << "of " << bytes.size();
    }
}

// Cut to half or rewritten once the source is open, as a file changes under a reader: the error
// names the file, where decoding what came would have told of damage, or shown another picture.
TEST_P(EveryFormatFromItsFile, AFileCutOrChangedWhileReadIsAnErrorNamingIt)
{
    const TempDir dir;
    const std::string bytes = GetParam().encode(codectest::Noise(600, 400));
    const std::string other = GetParam().encode(
        codectest::Bands(600, 400, { codectest::kRed, codectest::kGreen, codectest::kBlue }));
    const std::string file = dir.File(std::string("changing.") + GetParam().extension);
    for (const bool cut : { true, false }) {
        SCOPED_TRACE(cut ? "cut" : "changed");
        testsupport::WriteBytes(file, bytes);
        TFileSource source(file);
        if (cut) {
            std::filesystem::resize_file(file, bytes.size() / 2);
        } else {
            testsupport::WriteBytes(file, other);
            std::filesystem::last_write_time(
                file, std::filesystem::last_write_time(file) + std::chrono::seconds(1));
        }
        try {
            platform::DecodeChecked(source, [&](platform::codecs::ByteSource& data) {
                return DecodersOf(GetParam().format).decode(data, 150, 100);
            });
            ADD_FAILURE() << "decoded";
        } catch (const platform::EFOpenError& error) {
            EXPECT_NE(error.Message().find(file), std::string::npos) << error.Message();
        }
    }
}

// A share that stops answering halfway through the file, inside the decoder's library: the decode
// sees the data end, and the stall is raised after it, naming the file, with no second wait.
TEST_P(EveryFormatFromItsFile, AReadThatStallsMidwayFailsOnceNamingTheFile)
{
    const TempDir dir;
    const std::string bytes = GetParam().encode(codectest::Noise(600, 400));
    const std::string file = dir.File(std::string("stalled.") + GetParam().extension);
    testsupport::WriteBytes(file, bytes);
    constexpr std::chrono::milliseconds kLimit { 300 };
    const testsupport::StalledReads share(kLimit, "stalled", static_cast<off_t>(bytes.size() / 2));
    const auto start = std::chrono::steady_clock::now();
    try {
        TFileSource source(file);
        platform::DecodeChecked(source, [&](platform::codecs::ByteSource& data) {
            return DecodersOf(GetParam().format).decode(data, 600, 400);
        });
        ADD_FAILURE() << "decoded";
    } catch (const platform::EReadStall& error) {
        EXPECT_NE(error.Message().find(file), std::string::npos) << error.Message();
        EXPECT_NE(error.Message().find("no progress"), std::string::npos) << error.Message();
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(testsupport::StalledReads::Blocked(), 1);
    EXPECT_GE(waited, kLimit);
    EXPECT_LT(waited, 2 * kLimit);
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormatFromItsFile, ::testing::ValuesIn(kEncoded),
    [](const ::testing::TestParamInfo<Encoded>& info) { return std::string(info.param.name); });

// What loading the file through the picture container reads, in bytes.
long long BytesReadLoading(const std::string& file, std::string& error)
{
    const long long before = FileBytesRead();
    platform::TPicture picture;
    try {
        picture.LoadFromFile(file, { 120, 90, false });
    } catch (const platform::Exception& e) {
        error = e.Message();
    }
    return FileBytesRead() - before;
}

// What follows a streamed picture's own data is never read, and a file larger than any read whole
// loads: padding past a JPEG's end marker, a PNG's end chunk, a TIFF's strips, a bitmap's rows,
// a GIF's trailer, a lossy WebP's container.
TEST(StreamedFile, APaddedPictureLoadsReadingOnlyItsOwnBytes)
{
    const TempDir dir;
    const QImage noise = codectest::Noise(800, 600);
    const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        { "padded.jpg", Jpeg(noise, codectest::Progression::Simple) },
        { "padded.png", codectest::SaveWithQt(noise, "PNG") },
        { "padded.tif", codectest::SaveWithQt(noise, "TIFF") },
        { "padded.bmp", codectest::SaveWithQt(noise, "BMP") },
        { "padded.gif", codectest::GifOf({ noise }) },
        { "padded.webp", codectest::SaveWithQt(noise, "WEBP", 90) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = dir.File(row.name);
        testsupport::WriteBytes(file, row.bytes);
        std::filesystem::resize_file(file, 1200ULL << 20); // sparse: nothing written
        std::string error;
        const long long read = BytesReadLoading(file, error);
        EXPECT_EQ(error, "");
        // The probe, the header and the decode each read the picture's own bytes once at most.
        EXPECT_LT(read, 4 * static_cast<long long>(row.bytes.size()));
    }
}

// Metadata that runs to megabytes before the frame is walked over, not read again and again as
// ever longer heads: the header check reads no byte twice over, and the EXIF orientation after
// that metadata still turns the picture.
TEST(StreamedFile, AJpegWithLongMetadataBeforeItsFrameIsCheckedReadingItOnce)
{
    const TempDir dir;
    std::string jpeg
        = codectest::WithExif(Jpeg(codectest::Noise(600, 400), codectest::Progression::Sequential),
            codectest::MakeTiff(codectest::ByteOrder::Intel, { codectest::OrientationEntry(6) }));
    for (int i = 0; i < 60; ++i)
        jpeg = codectest::WithSegment(jpeg, 0xE2, std::string(65533, 'm'));
    const std::string file = dir.File("long-metadata.jpg");
    testsupport::WriteBytes(file, jpeg);
    platform::TCodecImage image(cfJpeg);
    const long long before = FileBytesRead();
    const long long need = platform::TCodecImageAccess::LoadHeader(image, file, { 150, 100 });
    const long long read = FileBytesRead() - before;
    EXPECT_EQ(QSize(image.Width(), image.Height()), QSize(400, 600));
    platform::codecs::MemorySource memory(jpeg);
    EXPECT_EQ(need, platform::DecodeNeed(memory, DecodersOf(cfJpeg), 150, 100));
    // A few bytes of each segment skipped, not the chunk after it.
    EXPECT_LT(read, static_cast<long long>(jpeg.size()) / 4);
    // The need is the frame's own, as without the metadata, not a guess from the file's size.
    const std::string plainJpeg = Jpeg(codectest::Noise(600, 400), codectest::Progression::Sequential);
    platform::codecs::MemorySource plain(plainJpeg);
    EXPECT_EQ(need, platform::DecodeNeed(plain, DecodersOf(cfJpeg), 150, 100));
}

// A JPEG's decode stops reading at its end marker, however much lies past it.
TEST(StreamedFile, APaddedJpegDecodesReadingUpToItsEndMarker)
{
    const TempDir dir;
    const std::string file = dir.File("padded.jpg");
    const std::string jpeg = Jpeg(codectest::Noise(800, 600), codectest::Progression::Sequential);
    testsupport::WriteBytes(file, jpeg);
    std::filesystem::resize_file(file, 1200ULL << 20);
    TFileSource source(file);
    const long long before = FileBytesRead();
    EXPECT_EQ(DecodersOf(cfJpeg).decode(source, 800, 600).size(), QSize(800, 600));
    EXPECT_LT(FileBytesRead() - before, 3 * static_cast<long long>(jpeg.size()));
}

struct ReadShareCase {
    const char* name;
    codectest::Progression progression;
    bool largeView; // the view's decode, else the thumbnail's
    int minWidth;
    double maxShare; // of the file's size
};

class JpegReadShare : public testing::TestWithParam<ReadShareCase> { };

// A JPEG's decode reads its file once, as far as its scans need: a baseline file about once, and
// a progressive file's 1/8 decode through its first scans a part of it. The picture's colours are
// noise throughout, so that every scan, the chroma's first ones too, takes its share of the file.
TEST_P(JpegReadShare, ADecodeReadsTheFileOnceAsFarAsItsScansNeed)
{
    const ReadShareCase& row = GetParam();
    const TempDir dir;
    const std::string jpeg = Jpeg(codectest::Noise(1600, 1200), row.progression);
    const std::string file = dir.File("read.jpg");
    testsupport::WriteBytes(file, jpeg);
    TFileSource source(file);
    const platform::TRasterDecoders& decoders = DecodersOf(cfJpeg);
    const int minHeight = row.minWidth * 3 / 4;
    const long long before = FileBytesRead();
    const QImage image = row.largeView ? decoders.decode(source, row.minWidth, minHeight)
                                       : decoders.thumbnail(source, row.minWidth, minHeight);
    const double share = static_cast<double>(FileBytesRead() - before) / static_cast<double>(jpeg.size());
    EXPECT_FALSE(image.isNull());
    EXPECT_NO_THROW(source.CheckUnchanged());
    EXPECT_LE(share, row.maxShare) << "of " << jpeg.size() << " bytes";
    std::printf("figures: %s read %.3f of the file\n", row.name, share);
}

INSTANTIATE_TEST_SUITE_P(StreamedFile, JpegReadShare,
    testing::Values(
        ReadShareCase { "BaselineThumbnail", codectest::Progression::Sequential, false, 200, 1.1 },
        ReadShareCase { "BaselineLargeView", codectest::Progression::Sequential, true, 1600, 1.1 },
        ReadShareCase { "ProgressiveThumbnail", codectest::Progression::Simple, false, 200, 0.3 },
        ReadShareCase { "ProgressiveLargeViewAtAnEighth", codectest::Progression::Simple, true, 200, 0.3 },
        ReadShareCase { "ProgressiveLargeViewAtFullSize", codectest::Progression::Simple, true, 1600, 1.1 }),
    [](const auto& info) { return std::string(info.param.name); });

// A format read whole keeps its bound on the file's size: such a file is refused before reading.
TEST(StreamedFile, AFormatReadWholeRefusesAFileBeyondItsBound)
{
    const TempDir dir;
    const std::string file = dir.File("padded.ico");
    testsupport::WriteBytes(file, codectest::SaveWithQt(codectest::Noise(64, 64), "ICO"));
    std::filesystem::resize_file(file, 1100ULL << 20);
    std::string error;
    EXPECT_LT(BytesReadLoading(file, error), 256 * 1024);
    EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    EXPECT_NE(error.find(file), std::string::npos) << error;
}

struct NoPicture {
    const char* name;
    std::string bytes;
};

std::string RandomBytes(std::size_t count)
{
    std::mt19937 random(11);
    std::string bytes(count, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

std::string Text(std::size_t count)
{
    std::string text;
    while (text.size() < count)
        text += "Not a picture at all, only words in a file named like one.\n";
    return text;
}

// Each many times the first bytes a file is probed with; only a few chunks are read of any.
TEST(StreamedFile, AHeadThatIsNoPictureOfItsFormatIsRefusedFromItsFirstBytes)
{
    constexpr std::size_t kSize = 16 << 20;
    const NoPicture rows[] = {
        { "zeros.jpg", std::string() },
        { "random.png", RandomBytes(kSize) },
        { "text.png", Text(kSize) },
        { "zeros.tif", std::string() },
        { "random.webp", RandomBytes(kSize) },
        { "text.gif", Text(kSize) },
    };
    const TempDir dir;
    for (const NoPicture& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string file = dir.File(row.name);
        testsupport::WriteBytes(file, row.bytes);
        if (row.bytes.empty())
            std::filesystem::resize_file(file, 1000ULL << 20); // sparse zeros
        std::string error;
        EXPECT_LE(BytesReadLoading(file, error), 3 * 64 * 1024);
        EXPECT_NE(error.find("Invalid"), std::string::npos) << error;
    }
}

} // namespace
