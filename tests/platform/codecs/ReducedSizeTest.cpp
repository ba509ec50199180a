// The size a reduced decode aims at: the smallest of the picture's aspect that covers the
// request, never larger than the picture.

#include "DecodedImage_p.h"
#include "NamedRows.h"

#include <gtest/gtest.h>

namespace {

using testsupport::PrintTo;

// Checks the size calculation alone, without decoding a picture. Each row gives a full size, the
// least width and height wanted, and the size expected, which one test compares with the
// function's result. A minimum of zero leaves that side free.
struct Reduction {
    const char* name;
    QSize full;
    int minWidth, minHeight;
    QSize expected;
};

class ReducedSize : public testing::TestWithParam<Reduction> { };

TEST_P(ReducedSize, CoversTheRequestWithTheAspectKept)
{
    const Reduction& row = GetParam();
    EXPECT_EQ(platform::codecs::ReducedSize(row.full, row.minWidth, row.minHeight), row.expected);
}

// At 100 wide, 333 x 100 would be 30.03 high and is rounded up to 31. Asking 640 of a picture 320
// wide returns it unenlarged.
INSTANTIATE_TEST_SUITE_P(Codecs, ReducedSize,
    testing::Values(Reduction { "WideByHeight", { 4000, 3000 }, 120, 120, { 160, 120 } },
        Reduction { "TallByWidth", { 3000, 4000 }, 120, 120, { 120, 160 } },
        Reduction { "WidthOnly", { 320, 240 }, 80, 0, { 80, 60 } },
        Reduction { "HeightOnly", { 320, 240 }, 0, 60, { 80, 60 } },
        Reduction { "RoundedUp", { 333, 100 }, 100, 0, { 100, 31 } },
        Reduction { "ThinSideKeepsAPixel", { 1000, 1 }, 500, 0, { 500, 1 } },
        Reduction { "NothingAsked", { 320, 240 }, 0, 0, { 320, 240 } },
        Reduction { "LargerThanThePicture", { 320, 240 }, 640, 100, { 320, 240 } },
        Reduction { "ItsOwnSize", { 320, 240 }, 320, 240, { 320, 240 } }),
    [](const auto& info) { return info.param.name; });

} // namespace
