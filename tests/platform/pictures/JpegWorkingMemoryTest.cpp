// The memory a progressive JPEG's decode is reserved: at 1/8 its coefficients take little where
// the output reads the DCs alone.

#include "JpegWorkingMemory_p.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;

constexpr long long kMegabyte = 1024 * 1024;

// The start marker and a frame header; samplings as hv, one per component.
std::string FrameHead(unsigned char marker, int width, int height, const std::vector<int>& samplings)
{
    const auto count = static_cast<int>(samplings.size());
    std::string head { '\xFF', '\xD8', '\xFF', static_cast<char>(marker) };
    const int length = 8 + 3 * count;
    for (const int byte :
        { length >> 8, length & 255, 8, height >> 8, height & 255, width >> 8, width & 255, count })
        head += static_cast<char>(byte);
    for (int c = 0; c < count; ++c)
        for (const int byte : { c + 1, samplings[c] / 10 << 4 | samplings[c] % 10, c == 0 ? 0 : 1 })
            head += static_cast<char>(byte);
    return head;
}

struct FigureCase {
    const char* name;
    std::vector<int> samplings;
    int minWidth, minHeight; // the request; an eighth of the picture is 705 x 397
    bool cut; // the file ends before its end marker: every scan is read
    long long atLeast, below; // what the coefficients add to the baseline file's figure
};

class JpegWorkingMemory : public testing::TestWithParam<FigureCase> { };

TEST_P(JpegWorkingMemory, CountsTheCoefficientsTheDecodeKeeps)
{
    const FigureCase& row = GetParam();
    const auto figure = [&](unsigned char marker) {
        return platform::JpegWorkingMemory(
            FrameHead(marker, 5640, 3172, row.samplings), 0, row.minWidth, row.minHeight, !row.cut);
    };
    const long long progressive = figure(0xC2) - figure(0xC0);
    EXPECT_GE(progressive, row.atLeast);
    EXPECT_LT(progressive, row.below);
}

constexpr long long kLumaBlocks = 705LL * 397 * 128;
// 4:2:0 chroma is decoded to 2 x 2 per block, from whole blocks: 353 x 199 of 128 bytes each.
constexpr long long kChromaBlocks420 = 2LL * 353 * 199 * 128;

// Past an eighth, or of a file cut short, every component keeps whole blocks. The head does not
// tell the picture's orientation, so a request that fits an eighth one way only counts them too.
INSTANTIATE_TEST_SUITE_P(Pictures, JpegWorkingMemory,
    testing::Values(FigureCase { "Gray", { 11 }, 0, 0, false, 705 * 397 * 2, 2 * kMegabyte },
        FigureCase { "Colour444", { 11, 11, 11 }, 0, 0, false, 3 * 705 * 397 * 2, 2 * kMegabyte },
        FigureCase { "Colour422", { 21, 11, 11 }, 0, 0, false, 2 * 705 * 397 * 2, 2 * kMegabyte },
        FigureCase { "Colour420", { 22, 11, 11 }, 0, 0, false, kChromaBlocks420 + 705 * 397 * 2,
            kChromaBlocks420 + 2 * kMegabyte },
        FigureCase { "Colour420AtAnEighthEitherWay", { 22, 11, 11 }, 397, 397, false,
            kChromaBlocks420 + 705 * 397 * 2, kChromaBlocks420 + 2 * kMegabyte },
        FigureCase {
            "GrayWiderThanAnEighth", { 11 }, 706, 0, false, kLumaBlocks, kLumaBlocks + 2 * kMegabyte },
        FigureCase { "Colour444TallerThanAnEighth", { 11, 11, 11 }, 0, 398, false, 3 * kLumaBlocks,
            3 * kLumaBlocks + 2 * kMegabyte },
        FigureCase { "Colour444CutShort", { 11, 11, 11 }, 0, 0, true, 3 * kLumaBlocks,
            3 * kLumaBlocks + 2 * kMegabyte },
        FigureCase { "Colour420AtAnEighthOneWayOnly", { 22, 11, 11 }, 600, 300, false,
            kLumaBlocks + kChromaBlocks420, kLumaBlocks + kChromaBlocks420 + 2 * kMegabyte }),
    [](const auto& info) { return info.param.name; });

} // namespace
