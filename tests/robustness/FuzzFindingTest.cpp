// What the fuzzing targets found, rebuilt from our own samples: each input is refused with a
// clear error through a picture (in the helper process) and by the conversion itself (in this
// process, where the sanitizer build sees the libraries read out of bounds).

#include "NamedRows.h"
#include "PictureLoading.h"
#include "PictureSamples.h"

#include "EmfBuilder.h"
#include "EmfToSvg.h"
#include "MetafileBuilders.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "WmfToSvg.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <stdexcept>

namespace robustness {
namespace {

using codectest::PutLittleEndian32;
using metafile_test::kEmfFileSizeOffset;
using metafile_test::kPlaceableHeaderSize;

struct Finding {
    const char* name;
    PictureFormat format;
    std::function<std::string()> bytes;
    const char* reason; // the helper's, after "Invalid WMF file: "
};

using testsupport::PrintTo;

constexpr std::size_t kWmfMaxRecordOffset = 12;
constexpr std::size_t kEmfDescriptionOffset = 60;
constexpr std::size_t kEmfPixelFormatOffset = 88;
constexpr std::size_t kEmfHeaderSizeOffset = 4;
constexpr std::size_t kEmfRecordCountOffset = 52;

std::uint32_t LittleEndian32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t { static_cast<unsigned char>(bytes.at(at + i)) } << (8 * i);
    return value;
}

// fuzz_wmf: libwmf allocated the largest record the header claims (here 3.7 GB) before reading one.
std::string WmfClaimingAHugeRecord()
{
    std::string wmf = SamplesOf(PictureFormat::Wmf).front().bytes;
    PutLittleEndian32(wmf, kPlaceableHeaderSize + kWmfMaxRecordOffset, 0x6F74765C);
    return wmf;
}

// fuzz_emf: libemf2svg read a description of length 0 from an offset near the end of the file
// until it met a zero, past the end of the buffer.
std::string EmfWithDescriptionPastItsHeader()
{
    std::string emf = SamplesOf(PictureFormat::Emf).front().bytes;
    PutLittleEndian32(emf, kEmfDescriptionOffset, 0);
    PutLittleEndian32(emf, kEmfDescriptionOffset + 4, static_cast<std::uint32_t>(emf.size() - 2));
    return emf;
}

// fuzz_emf: libemf2svg copied a brush's bitmap from an offset beyond the brush's record.
std::string EmfWithBrushBitmapPastItsRecord()
{
    constexpr std::uint32_t kEmrCreateMonoBrush = 93;
    constexpr std::uint32_t kRecordSize = 32;
    metafile_builders::ByteWriter brush;
    brush.U32(kEmrCreateMonoBrush).U32(kRecordSize).U32(1).U32(0);
    brush.U32(kRecordSize).U32(40).U32(0).U32(0); // the bitmap header: 40 bytes from the record's end
    std::string emf = SamplesOf(PictureFormat::Emf).front().bytes;
    emf.insert(metafile_builders::kEmfHeaderSize, brush.Data());
    PutLittleEndian32(emf, kEmfFileSizeOffset, static_cast<std::uint32_t>(emf.size()));
    PutLittleEndian32(emf, kEmfRecordCountOffset, LittleEndian32(emf, kEmfRecordCountOffset) + 1);
    return emf;
}

// fuzz_emf: libemf2svg stepped from a header of 89 bytes, in a file declaring a size of 0, to an
// address far outside the data.
std::string EmfWithOddHeaderAndNoFileSize()
{
    std::string emf = SamplesOf(PictureFormat::Emf).front().bytes;
    PutLittleEndian32(emf, kEmfHeaderSizeOffset, 89);
    PutLittleEndian32(emf, kEmfFileSizeOffset, 0);
    return emf;
}

// The same with a file size that holds: the record sizes are what must be whole words.
std::string EmfWithOddHeader()
{
    std::string emf = SamplesOf(PictureFormat::Emf).front().bytes;
    PutLittleEndian32(emf, kEmfHeaderSizeOffset, 109);
    return emf;
}

// The same kind of field, next to it in the header.
std::string EmfWithPixelFormatPastItsHeader()
{
    std::string emf = SamplesOf(PictureFormat::Emf).front().bytes;
    PutLittleEndian32(emf, kEmfPixelFormatOffset, 40);
    PutLittleEndian32(emf, kEmfPixelFormatOffset + 4, static_cast<std::uint32_t>(emf.size() - 4));
    return emf;
}

std::string ConvertInThisProcess(const Finding& finding)
{
    try {
        if (finding.format == PictureFormat::Wmf)
            platform::metafile::WmfToSvg(finding.bytes());
        else
            platform::metafile::EmfToSvg(finding.bytes());
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(converted)";
}

class FuzzFinding : public testing::TestWithParam<Finding> { };

TEST_P(FuzzFinding, IsRefusedWithItsReason)
{
    const Finding& finding = GetParam();
    testsupport::TempDir dir;
    const LoadOutcome outcome = LoadAndShow(
        WritePictureFile(dir.Path(), finding.name, finding.format, finding.bytes()), finding.format);
    EXPECT_FALSE(outcome.loaded);
    EXPECT_EQ(outcome.error, std::string("Invalid ") + NameOf(finding.format) + " file: " + finding.reason);
    EXPECT_EQ(ConvertInThisProcess(finding), finding.reason);
}

INSTANTIATE_TEST_SUITE_P(Fuzzing, FuzzFinding,
    testing::Values(Finding { "WmfClaimingAHugeRecord", PictureFormat::Wmf, WmfClaimingAHugeRecord,
                        "largest record beyond the file" },
        Finding { "EmfWithDescriptionPastItsHeader", PictureFormat::Emf, EmfWithDescriptionPastItsHeader,
            "description outside the header" },
        Finding { "EmfWithPixelFormatPastItsHeader", PictureFormat::Emf, EmfWithPixelFormatPastItsHeader,
            "pixel format outside the header" },
        Finding { "EmfWithBrushBitmapPastItsRecord", PictureFormat::Emf, EmfWithBrushBitmapPastItsRecord,
            "bitmap outside its record" },
        Finding { "EmfWithOddHeaderAndNoFileSize", PictureFormat::Emf, EmfWithOddHeaderAndNoFileSize,
            "bad file size" },
        Finding { "EmfWithOddHeader", PictureFormat::Emf, EmfWithOddHeader, "malformed record" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace robustness
