#include "ArenaState.h"
#include "ImageCodecs_p.h"
#include "JpegArena_p.h"
#include "NamedRows.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace codectest;
using platform::codecs::ArenaMapCount;
using platform::codecs::DecodeJpeg;
using platform::codecs::DecodeJpegThumbnail;

namespace {

using testsupport::PrintTo;

struct ArenaCase {
    const char* name;
    std::function<std::string()> jpeg;
    long maps; // of whole-image coefficient buffers, by a fresh eighth and a fresh full decode
};

class JpegArena : public testing::TestWithParam<ArenaCase> { };

// What is left of another file in a reused block never shows, at an eighth (from the first
// scans) or in full, and the block serves the decode without a new mapping.
TEST_P(JpegArena, AReusedBlockDecodesWhatFreshMemoryDecodes)
{
    const ArenaCase& row = GetParam();
    const std::string jpeg = row.jpeg();
    const platform::codecs::ImageInfo info = platform::codecs::ReadJpegInfo(jpeg);
    const auto eighth
        = [&] { return DecodeJpegThumbnail(jpeg, (info.width + 7) / 8, (info.height + 7) / 8).image; };
    const auto full = [&] { return DecodeJpeg(jpeg, 0, 0); };
    const long mapsBefore = ArenaMapCount();
    FreeIdleBlocks();
    const QImage freshEighth = eighth();
    FreeIdleBlocks();
    const QImage freshFull = full();
    EXPECT_EQ(ArenaMapCount() - mapsBefore, row.maps);

    FreeIdleBlocks();
    LeaveDataInTheArena();
    const long maps = ArenaMapCount();
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(eighth(), freshEighth) << "round " << round;
        EXPECT_EQ(full(), freshFull) << "round " << round;
        LeaveDataInTheArena();
    }
    EXPECT_EQ(ArenaMapCount(), maps);
}

std::string NoiseJpeg(int width, int height, Progression progression, bool gray = false)
{
    QImage noise = Noise(width, height);
    if (gray)
        noise = noise.convertToFormat(QImage::Format_Grayscale8);
    return EncodeWithLibjpeg(Samples(noise), { progression, JCS_UNKNOWN, true, 90 });
}

// An AC refinement of the luma before the chroma's first scans: the eighth reads the luma's AC
// coefficients that the scan before set, in whole blocks after a first try with its DCs alone.
std::string LumaAcRefinedFirst()
{
    const auto scan = [](int component, int ss, int se, int ah, int al) {
        return jpeg_scan_info { 1, { component }, ss, se, ah, al };
    };
    const std::vector<jpeg_scan_info> script { scan(0, 0, 0, 0, 0), scan(0, 1, 63, 0, 1),
        scan(0, 1, 63, 1, 0), scan(1, 0, 0, 0, 0), scan(2, 0, 0, 0, 0), scan(1, 1, 63, 0, 0),
        scan(2, 1, 63, 0, 0) };
    return EncodeWithLibjpeg(
        Samples(Noise(250, 190)), { Progression::Script, JCS_UNKNOWN, true, 90, 11, 0, false, script });
}

INSTANTIATE_TEST_SUITE_P(Codecs, JpegArena,
    testing::Values(ArenaCase { "Baseline", [] { return NoiseJpeg(320, 200, Progression::Sequential); }, 0 },
        ArenaCase { "Progressive", [] { return NoiseJpeg(320, 240, Progression::Simple); }, 2 },
        ArenaCase { "ProgressiveOddSize", [] { return NoiseJpeg(333, 211, Progression::Simple); }, 2 },
        ArenaCase { "SpectralOnlyOddSize", [] { return NoiseJpeg(157, 93, Progression::SpectralOnly); }, 2 },
        ArenaCase { "ProgressiveGray", [] { return NoiseJpeg(101, 77, Progression::Simple, true); }, 2 },
        ArenaCase { "ProgressiveSmallerThanABlock", [] { return NoiseJpeg(7, 5, Progression::Simple); }, 2 },
        ArenaCase { "LumaAcRefinedFirst", LumaAcRefinedFirst, 3 }),
    [](const auto& info) { return info.param.name; });

} // namespace
