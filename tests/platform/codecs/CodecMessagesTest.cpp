// The codec libraries' messages: notes dropped, damage raised, nothing printed, and each decode's
// messages its own while several decode at once.

#include "CodecMessages_p.h"
#include "NamedRows.h"
#include "RasterWriters.h"
#include "ReducedDecode_p.h"
#include "TestPictures.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace codectest;
using platform::codecs::CodecLibrary;
using platform::codecs::MessageLevel;
using platform::codecs::RasterFormat;

namespace {

using testsupport::PrintTo;

// One message as a library would send it, with the verdict expected of MeansDamage; name becomes
// the test's name, so it must be unique in the table.
struct MessageCase {
    const char* name;
    CodecLibrary library;
    MessageLevel level;
    const char* text; // as the library gives it
    bool damage;
};

class CodecMessage : public testing::TestWithParam<MessageCase> { };

// The verdict is a plain function of library, level and text, so the row is checked without
// decoding a picture.
TEST_P(CodecMessage, IsDamageOnlyWhenThePictureIs)
{
    const MessageCase& row = GetParam();
    EXPECT_EQ(platform::codecs::MeansDamage(row.library, row.level, row.text), row.damage);
}

// libpng and libtiff each have warnings on both sides of the verdict: an iCCP note is harmless
// while truncated IDAT data is damage. The level alone therefore cannot decide, and a change to
// the rules has to keep both kinds of row passing.
INSTANTIATE_TEST_SUITE_P(Libraries, CodecMessage,
    testing::Values(MessageCase { "PngKnownIncorrectSrgb", CodecLibrary::Libpng, MessageLevel::Warning,
                        "iCCP: known incorrect sRGB profile", false },
        MessageCase { "PngProfileNote", CodecLibrary::Libpng, MessageLevel::Warning,
            "iCCP: profile 'test': 0h: PCS illuminant is not D50", false },
        MessageCase { "PngTruncatedData", CodecLibrary::Libpng, MessageLevel::Warning,
            "IDAT: Truncated compressed data", true },
        MessageCase { "PngError", CodecLibrary::Libpng, MessageLevel::Error, "IHDR: CRC error", true },
        MessageCase { "TiffUnknownTag", CodecLibrary::Libtiff, MessageLevel::Warning,
            "TIFFReadDirectory: Unknown field with tag 65000 (0xfde8) encountered", false },
        MessageCase { "TiffUnterminatedStrip", CodecLibrary::Libtiff, MessageLevel::Warning,
            "LZWDecode: Strip 0 not terminated with EOI code", true },
        MessageCase { "JpegCorruptData", CodecLibrary::Libjpeg, MessageLevel::Warning,
            "Corrupt JPEG data: 2 extraneous bytes before marker 0xd9", true },
        MessageCase { "JpegTrace", CodecLibrary::Libjpeg, MessageLevel::Trace, "Start of Image", false }),
    [](const auto& info) { return std::string(info.param.name); });

// What the process writes to its standard error while call runs.
std::string StandardErrorDuring(const std::function<void()>& call)
{
    // Text buffered earlier goes to the real standard error, not into the capture.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    // Redirecting the descriptor, not the stream, also catches code that writes to descriptor 2
    // directly. It holds for the whole process, so other threads' output would be captured too.
    dup2(fileno(capture), STDERR_FILENO);
    // call must not throw: an exception would skip the lines that put standard error back.
    call();
    // Flushed while the descriptor still points at the capture; after the restore, the buffered
    // text would reach the real standard error and be missed.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::string text;
    // The duplicated descriptor shares its file offset with capture, which therefore stands after
    // the last byte written.
    std::rewind(capture);
    // c is an int so that a byte of 0xFF stays distinct from EOF.
    for (int c; (c = std::fgetc(capture)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(capture);
    return text;
}

// Qt's profile with its illuminant changed, which libpng notes and takes all the same.
std::string ProfileLibpngNotes()
{
    std::string profile = QColorSpace(QColorSpace::SRgb).iccProfile().toStdString();
    // The illuminant fills bytes 68 to 79 of an ICC header, and byte 68 is the top byte of its X,
    // a 16.16 fixed-point number: the flipped bit moves X by 256. The profile's length stays the
    // same.
    profile[68] ^= 0x01;
    return profile;
}

// A file that must decode silently. bytes is a function, so the file is written only when the test
// asks for it.
struct GoodFile {
    const char* name;
    RasterFormat format;
    std::function<std::string()> bytes;
};

// The writers run after this function has returned, so each lambda holds its own copy of the
// picture. The PNG and the TIFF are built to make their libraries send a note, which has to be
// dropped and not printed.
std::vector<GoodFile> GoodFiles()
{
    const QImage picture = Scene(96, 64, true);
    return {
        { "PngWithANotedProfile", RasterFormat::Png,
            [picture] {
                PngOptions options;
                options.iccProfile = ProfileLibpngNotes();
                return WritePng(picture, options);
            } },
        { "TiffWithAnUnknownTag", RasterFormat::Tiff,
            [picture] {
                TiffOptions options;
                options.unknownTag = true;
                return WriteTiff(picture, options);
            } },
        { "Gif", RasterFormat::Gif,
            [picture] {
                return WriteGif(picture.size(), { { picture, QPoint(0, 0) } });
            } },
        { "WebP", RasterFormat::WebP, [picture] { return WriteWebP(picture); } },
        { "Bmp", RasterFormat::Bmp, [picture] { return SaveWithQt(picture, "BMP"); } },
    };
}

TEST(CodecMessages, GoodFilesPrintNothing)
{
    for (const GoodFile& file : GoodFiles()) {
        // Written before the capture starts, so that anything an encoder prints is not blamed on
        // the decode.
        const std::string bytes = file.bytes();
        std::string error;
        const std::string printed = StandardErrorDuring([&] {
            error
                = InvalidGraphicMessage([&] { platform::codecs::DecodeReduced(bytes, file.format, 40, 0); });
        });
        // An empty error means that the note did not turn into a refusal; the printed text is
        // checked separately, since a decode could succeed and still print.
        EXPECT_EQ(error, "") << file.name;
        EXPECT_EQ(printed, "") << file.name;
    }
}

// Each decode hears only its own library's messages: the damaged files fail and the good ones
// decode, however their decodes interleave on the workers.
TEST(CodecMessages, EachDecodeKeepsItsOwnWhileSeveralRun)
{
    // damaged is the outcome expected of the decode: true when it has to end in an error.
    struct Input {
        RasterFormat format;
        std::string bytes;
        bool damaged;
    };
    const QImage picture = Noise(200, 120);
    TiffOptions lzw;
    lzw.compression = 5;
    const std::string tiff = WriteTiff(picture, lzw);
    // The damaged TIFF and GIF each sit beside a good file of the same library, so a message that
    // reached the wrong decode would fail a good file or let a damaged one pass. The workers share
    // the list and only read it.
    const std::vector<Input> inputs {
        { RasterFormat::Tiff, tiff, false },
        { RasterFormat::Tiff, TiffWithShortStrip(picture), true },
        { RasterFormat::Png, WritePng(picture), false },
        { RasterFormat::Gif, WriteGif(picture.size(), { { picture, QPoint(0, 0) } }), false },
        { RasterFormat::Gif, GifWithHalfItsImageData(WriteGif(picture.size(), { { picture, QPoint(0, 0) } })),
            true },
    };
    // Counted atomically by all the workers and checked once, after they have finished.
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 6; ++worker)
        workers.emplace_back([&, worker] {
            for (int round = 0; round < 20; ++round) {
                // Each worker starts one input further on, so different files are decoded side by
                // side: in round 0 workers 0 to 4 take inputs 0 to 4 and worker 5 wraps round to
                // input 0. In all, 6 workers make 20 decodes each, 120 together.
                const Input& input = inputs[static_cast<std::size_t>(worker + round) % inputs.size()];
                const std::string error = InvalidGraphicMessage(
                    [&] { platform::codecs::DecodeReduced(input.bytes, input.format, 50, 30); });
                // Both mistakes count: a damaged file with no error, and a good file with one.
                if (error.empty() == input.damaged)
                    ++wrong;
            }
        });
    // The workers use this function's locals by reference, so they must end before it returns and
    // before wrong is read.
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
