/*
 * Builds each picture as a string of bytes and returns it; nothing is written to disk here. Most
 * functions copy a sample from SamplesOf and overwrite its size fields at fixed offsets, so the
 * pixel data still has the sample's real size. RunLengthBmpClaiming and BlackPng assemble a whole
 * file instead, and the two progressive JPEG functions encode a flat image and then repeat one of
 * its scans. The fixed offsets and the choice of first or last sample tie this code to the layout
 * and order of those samples.
 */
#include "HostileFiles.h"

#include "MetafileBuilders.h"
#include "PictureSamples.h"
#include "TestPictures.h"

#include <limits>
#include <stdexcept>
#include <string_view>

#include <QByteArray>
#include <QImage>

namespace robustness {

using codectest::PutLittleEndian32;

std::string ProgressiveJpegWithScans(int width, int height, int scans)
{
    using namespace codectest;
    // Quality 75 is libjpeg's default.
    const std::string jpeg = EncodeWithLibjpeg(
        FlatGray(width, height, 128), { Progression::SpectralOnly, JCS_UNKNOWN, true, 75 });
    // The encoded grey file already has two scans, DC and AC, so only the rest are added: for 10
    // scans, 8 more copies of scan 1 give one DC and nine AC. `scans` must be at least 2.
    return WithScanRepeated(jpeg, 1, scans - 2);
}

std::string ProgressiveColourJpegWithDcScans(int width, int height, int scans)
{
    using namespace codectest;
    QImage flat(width, height, QImage::Format_RGB32);
    flat.fill(0xFF4080C0);
    // One DC scan and an AC scan for each of the three components.
    const std::string jpeg
        = EncodeWithLibjpeg(Samples(flat), { Progression::SpectralOnly, JCS_UNKNOWN, true, 75 });
    // The encoder's four scans count towards the total: for 10 scans, 6 more copies of scan 0 give
    // seven DC and three AC. `scans` must be at least 4.
    return WithScanRepeated(jpeg, 0, scans - 4);
}

std::string JpegClaiming(int width, int height, bool progressive)
{
    const auto& samples = SamplesOf(PictureFormat::Jpeg);
    // Relies on the JPEG samples' order: baseline first, progressive second.
    return codectest::WithFrameSize(samples[progressive ? 1 : 0].bytes, width, height);
}

std::string BmpClaiming(int width, int height)
{
    std::string bmp = SamplesOf(PictureFormat::Bmp).front().bytes;
    // The 14-byte file header comes first, then the info header with its own 4-byte size, so the
    // width is at 18 and the height at 22. The cast keeps a negative height's bits: -5 is stored
    // as 0xFFFFFFFB.
    PutLittleEndian32(bmp, 18, static_cast<std::uint32_t>(width));
    PutLittleEndian32(bmp, 22, static_cast<std::uint32_t>(height));
    return bmp;
}

std::string RunLengthBmpClaiming(int width, int height)
{
    metafile_builders::ByteWriter bmp;
    // File header, info header and two palette entries of 4 bytes: 62. The two data bytes make the
    // file size 64.
    constexpr std::uint32_t kPixelOffset = 14 + 40 + 4 * 2;
    bmp.Bytes("BM").U32(kPixelOffset + 2).U32(0).U32(kPixelOffset);
    bmp.U32(40).I32(width).I32(height).U16(1).U16(8).U32(1).U32(2).U32(2835).U32(2835).U32(2).U32(0);
    bmp.U32(0x000000).U32(0xFFFFFF);
    // The explicit length is needed because the data starts with a zero byte, at which a plain C
    // string would end. The pair 0, 1 is the run-length code for the end of the bitmap.
    return bmp.Bytes(std::string("\0\1", 2)).Data();
}

std::string IcoClaiming(int width, int height)
{
    std::string ico = SamplesOf(PictureFormat::Ico).front().bytes;
    // The 6-byte icon directory and its single 16-byte entry come first, so the bitmap header
    // starts at 22. The directory entry's own size bytes stay as they were.
    constexpr std::size_t kEntryHeader = 6 + 16;
    PutLittleEndian32(ico, kEntryHeader + 4, static_cast<std::uint32_t>(width));
    PutLittleEndian32(ico, kEntryHeader + 8, static_cast<std::uint32_t>(height) * 2);
    return ico;
}

std::string PngIcoClaiming(int width, int height)
{
    std::string ico = SamplesOf(PictureFormat::Ico).back().bytes;
    // The PNG also starts at 22, and its width follows 8 bytes of signature, 4 of length and 4 of
    // type, at 38. PNG numbers are big-endian, unlike those of the icon around it.
    constexpr std::size_t kPngHeader = 6 + 16 + 16; // signature, IHDR length and type
    codectest::PutBigEndian32(ico, kPngHeader, static_cast<std::uint32_t>(width));
    codectest::PutBigEndian32(ico, kPngHeader + 4, static_cast<std::uint32_t>(height));
    return ico;
}

namespace {

using codectest::PngChunk;

std::string PngHeader(int width, int height, int colourType)
{
    // The last three bytes stay zero: deflate compression, the standard filter method and no
    // interlacing.
    std::string header(13, '\0');
    codectest::PutBigEndian32(header, 0, static_cast<std::uint32_t>(width));
    codectest::PutBigEndian32(header, 4, static_cast<std::uint32_t>(height));
    header[8] = 8; // bits per sample
    header[9] = static_cast<char>(colourType);
    return PngChunk("IHDR", header);
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

} // namespace

std::string PngClaiming(int width, int height)
{
    return codectest::WithPngSize(SamplesOf(PictureFormat::Png).front().bytes,
        static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
}

std::string BlackPng(int width, int height, int colourType, int rows)
{
    // Each row starts with a filter byte, so an RGB row of 100 pixels takes 301 bytes. Zeros
    // throughout mean both "no filter" and black.
    const std::size_t rowSize = 1 + static_cast<std::size_t>(width) * (colourType == 2 ? 3 : 1);
    const QByteArray pixels(
        static_cast<qsizetype>(rowSize * static_cast<std::size_t>(rows < 0 ? height : rows)), '\0');
    // qCompress puts the length before the zlib stream.
    const QByteArray stream = qCompress(pixels, 9).mid(4);
    return std::string(kPngSignature) + PngHeader(width, height, colourType)
        + PngChunk("IDAT", stream.toStdString()) + PngChunk("IEND", "");
}

std::string GifClaiming(int width, int height)
{
    std::string gif = SamplesOf(PictureFormat::Gif).front().bytes;
    // The logical screen size follows the 6-byte signature as two little-endian 16-bit values:
    // 1000 (0x03E8) becomes E8 03. Bits above the sixteenth are dropped.
    gif[6] = static_cast<char>(width & 0xFF), gif[7] = static_cast<char>(width >> 8 & 0xFF);
    gif[8] = static_cast<char>(height & 0xFF), gif[9] = static_cast<char>(height >> 8 & 0xFF);
    return gif;
}

std::string WebPClaiming(int width, int height)
{
    std::string webp = SamplesOf(PictureFormat::WebP).back().bytes; // lossless
    constexpr std::size_t kSizeBits = 21; // after RIFF, WEBP, the VP8L chunk's header and signature
    if (webp.substr(12, 4) != "VP8L")
        throw std::logic_error("the lossless sample is no simple VP8L file");
    // Only the top four bits of this field, the alpha flag and the version, must survive, and they
    // sit in its last byte; the two middle bytes hold nothing but size bits and need not be read.
    const auto old = static_cast<std::uint32_t>(static_cast<unsigned char>(webp[kSizeBits]))
        | static_cast<std::uint32_t>(static_cast<unsigned char>(webp[kSizeBits + 3])) << 24;
    // Each side is stored less one in 14 bits: 16384 becomes 0x3FFF, the largest that fits. A
    // larger width would spill into the height's bits.
    const std::uint32_t value = (old & 0xF0000000u) | static_cast<std::uint32_t>(width - 1)
        | static_cast<std::uint32_t>(height - 1) << 14;
    PutLittleEndian32(webp, kSizeBits, value);
    return webp;
}

std::string TiffClaiming(int width, int height)
{
    // Qt writes little-endian classic TIFF with its sizes as LONG values.
    std::string tiff = SamplesOf(PictureFormat::Tiff).front().bytes;
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(
            static_cast<unsigned char>(tiff[at]) | static_cast<unsigned char>(tiff[at + 1]) << 8);
    };
    // The 32-bit offset of the first directory is at byte 4, read as two 16-bit halves.
    const std::size_t directory = u16(4) | u16(6) << 16;
    for (std::size_t i = 0, count = u16(directory); i < count; ++i) {
        // A directory is a 2-byte count followed by entries of 12 bytes: tag, type, count, then
        // the value at +8. Tags 256 and 257 are the width and the height.
        const std::size_t entry = directory + 2 + i * 12;
        if (u16(entry) != 256 && u16(entry) != 257)
            continue;
        tiff[entry + 2] = 4; // LONG
        PutLittleEndian32(tiff, entry + 8, static_cast<std::uint32_t>(u16(entry) == 256 ? width : height));
    }
    return tiff;
}

std::string WmfClaimingHugeBounds()
{
    // The largest bounding box at one unit per inch: 3,145,632 pixels a side at 96 dpi.
    return metafile_test::SampleWmf(
        { std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::max(), 1 });
}

std::string StandardWmfDrawingHugeExtent()
{
    return metafile_test::SampleStandardWmf({ 32000, 32000 });
}

std::string EmfClaimingHugeFrame()
{
    // A frame of 20 km a side, in hundredths of a millimetre.
    return metafile_test::SampleEmf({ 32000, 32000 }, { 2'000'000'000, 2'000'000'000 });
}

} // namespace robustness
