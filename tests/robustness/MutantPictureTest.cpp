// Bit-flipped copies of our own samples, from a seeded generator: whatever the flips hit, a
// file either shows as a picture or ends in the platform's error, within seconds, and no
// decoder hands back rows it filled in.

#include "PictureLoading.h"
#include "PictureSamples.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <random>

namespace robustness {
namespace {

constexpr int kMutantsPerFormat = 300;
constexpr int kMaxFlips = 4;
// The headers hold the sizes, offsets and tables a decoder trusts: half the flips go there.
constexpr std::size_t kHeaderBytes = 64;

std::string Mutant(std::string bytes, std::mt19937& random)
{
    const int flips = std::uniform_int_distribution<int>(1, kMaxFlips)(random);
    for (int i = 0; i < flips; ++i) {
        const std::size_t span = random() % 2 == 0 ? std::min(bytes.size(), kHeaderBytes) : bytes.size();
        const std::size_t at = std::uniform_int_distribution<std::size_t>(0, span - 1)(random);
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
    }
    return bytes;
}

class BitFlippedPicture : public testing::TestWithParam<PictureFormat> { };

TEST_P(BitFlippedPicture, ShowsOrFailsCleanlyWithinSeconds)
{
    const PictureFormat format = GetParam();
    const std::vector<PictureSample>& samples = SamplesOf(format);
    std::mt19937 random(20261222u + static_cast<unsigned>(format));
    testsupport::TempDir dir;
    OutcomeTally tally(std::string("bit-flipped, ") + NameOf(format));
    for (int i = 0; i < kMutantsPerFormat; ++i) {
        const PictureSample& sample = samples[static_cast<std::size_t>(i) % samples.size()];
        const std::string name = sample.name + "-" + std::to_string(i);
        const LoadOutcome outcome
            = LoadAndShow(WritePictureFile(dir.Path(), name, format, Mutant(sample.bytes, random)), format);
        tally.Add(outcome);
        EXPECT_FALSE(outcome.filledIn) << name;
        EXPECT_LT(outcome.time.count(), 5.0) << name;
        EXPECT_TRUE(outcome.loaded || !outcome.error.empty()) << name;
    }
    tally.Print();
}

INSTANTIATE_TEST_SUITE_P(Formats, BitFlippedPicture, testing::ValuesIn(kPictureFormats),
    [](const auto& info) { return std::string(NameOf(info.param)); });

} // namespace
} // namespace robustness
