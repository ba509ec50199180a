// A progressive file's 1/8 decode keeps the DCs alone of the components whose output reads
// nothing else; whatever its scans, it shows the pixels of the decode that keeps whole blocks.

#include "ArenaState.h"
#include "ImageCodecs_p.h"
#include "JpegArena_p.h"
#include "JpegCoefficients_p.h"
#include "NamedRows.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace codectest;
using platform::codecs::DecodeJpegThumbnail;
using platform::codecs::ThumbnailSource;
using platform::codecs::UseDcStores;

namespace {

using testsupport::PrintTo;

struct Eighth {
    QImage image;
    ThumbnailSource source;
    std::size_t blockBytes; // the largest arena block the decode borrowed
    std::string error;
};

// The size of the largest idle block: each loan is the smallest idle block, until none is left
// and a new one is mapped.
std::size_t LargestIdleBlockBytes()
{
    std::vector<platform::codecs::ArenaLoan> loans;
    std::size_t largest = 0;
    for (;;) {
        const long maps = platform::codecs::ArenaMapCount();
        loans.push_back(platform::codecs::BorrowArena(1));
        if (platform::codecs::ArenaMapCount() != maps)
            break;
        largest = std::max(largest, loans.back().size);
    }
    for (const platform::codecs::ArenaLoan& loan : loans)
        platform::codecs::ReturnArena(loan, 0);
    FreeIdleBlocks();
    return largest;
}

Eighth DecodeAtAnEighth(const std::string& jpeg, bool dcStores)
{
    const platform::codecs::ImageInfo info = platform::codecs::ReadJpegInfo(jpeg);
    UseDcStores(dcStores);
    FreeIdleBlocks();
    Eighth decoded {};
    decoded.error = InvalidGraphicMessage([&] {
        auto thumbnail = DecodeJpegThumbnail(jpeg, (info.width + 7) / 8, (info.height + 7) / 8);
        decoded.image = thumbnail.image;
        decoded.source = thumbnail.source;
    });
    UseDcStores(true);
    decoded.blockBytes = LargestIdleBlockBytes();
    return decoded;
}

jpeg_scan_info Dc(int component, int ah, int al)
{
    return { 1, { component }, 0, 0, ah, al };
}

jpeg_scan_info Ac(int component, int ss, int se, int ah, int al)
{
    return { 1, { component }, ss, se, ah, al };
}

const jpeg_scan_info kAllDc { 3, { 0, 1, 2 }, 0, 0, 0, 0 };

// The first component's DC refined, and its AC set in bands, before the others' first DC scans.
const std::vector<jpeg_scan_info> kLumaFirst { Dc(0, 0, 1), Dc(0, 1, 0), Ac(0, 1, 5, 0, 0),
    Ac(0, 6, 63, 0, 0), Dc(1, 0, 0), Dc(2, 0, 0), Ac(1, 1, 63, 0, 0), Ac(2, 1, 63, 0, 0) };
// An AC refinement of the first component before the others' first scans: it reads which of
// its coefficients earlier scans set.
const std::vector<jpeg_scan_info> kLumaRefinedFirst { Dc(0, 0, 0), Ac(0, 1, 63, 0, 1), Ac(0, 1, 63, 1, 0),
    Dc(1, 0, 0), Dc(2, 0, 0), Ac(1, 1, 63, 0, 0), Ac(2, 1, 63, 0, 0) };
const std::vector<jpeg_scan_info> kDcRefinedAfterChroma { { 3, { 0, 1, 2 }, 0, 0, 0, 2 }, Ac(1, 1, 63, 0, 0),
    Ac(2, 1, 63, 0, 0), Ac(0, 1, 63, 0, 0), { 3, { 0, 1, 2 }, 0, 0, 2, 1 }, { 3, { 0, 1, 2 }, 0, 0, 1, 0 } };

struct StoreCase {
    const char* name;
    int width, height;
    bool gray;
    JpegEncoding encoding;
    // The most the decode's block may take of the one with whole blocks, in percent: 4:2:0
    // chroma is scaled to 2 x 2 per block, which reads its AC coefficients too. 100: the decode
    // takes whole blocks after all.
    std::size_t percentOfWhole;
};

std::string JpegOf(const StoreCase& row)
{
    QImage noise = Noise(row.width, row.height);
    if (row.gray)
        noise = noise.convertToFormat(QImage::Format_Grayscale8);
    return EncodeWithLibjpeg(Samples(noise), row.encoding);
}

JpegEncoding Encoding(Progression progression, int lumaSampling, int restartRows = 0,
    std::vector<jpeg_scan_info> script = {}, bool arithmetic = false)
{
    return { progression, JCS_UNKNOWN, true, 90, lumaSampling, restartRows, arithmetic, std::move(script) };
}

class JpegDcStore : public testing::TestWithParam<StoreCase> { };

TEST_P(JpegDcStore, ShowsThePixelsOfWholeBlocks)
{
    const StoreCase& row = GetParam();
    const std::string jpeg = JpegOf(row);
    const Eighth whole = DecodeAtAnEighth(jpeg, false);
    const Eighth dcs = DecodeAtAnEighth(jpeg, true);
    ASSERT_EQ(whole.error, "");
    ASSERT_EQ(dcs.error, "");
    EXPECT_EQ(whole.source, ThumbnailSource::DcScans);
    EXPECT_EQ(dcs.source, ThumbnailSource::DcScans);
    EXPECT_EQ(dcs.image, whole.image);
    if (row.percentOfWhole == 100)
        EXPECT_EQ(dcs.blockBytes, whole.blockBytes);
    else
        EXPECT_LE(dcs.blockBytes * 100, whole.blockBytes * row.percentOfWhole);
}

INSTANTIATE_TEST_SUITE_P(Codecs, JpegDcStore,
    testing::Values(StoreCase { "Simple420", 333, 211, false, Encoding(Progression::Simple, 22), 40 },
        StoreCase { "Simple444", 333, 211, false, Encoding(Progression::Simple, 11), 15 },
        StoreCase { "Simple422", 330, 217, false, Encoding(Progression::Simple, 21), 15 },
        StoreCase { "GrayOddSize", 201, 157, true, Encoding(Progression::Simple, 0), 15 },
        StoreCase { "SpectralOnly444", 250, 190, false, Encoding(Progression::SpectralOnly, 11), 15 },
        StoreCase { "LumaRefinedAndInBandsFirst444", 250, 190, false,
            Encoding(Progression::Script, 11, 0, kLumaFirst), 15 },
        StoreCase { "LumaRefinedAndInBandsFirst420", 250, 190, false,
            Encoding(Progression::Script, 22, 0, kLumaFirst), 40 },
        StoreCase { "DcRefinedAfterChroma420", 257, 181, false,
            Encoding(Progression::Script, 22, 0, kDcRefinedAfterChroma), 40 },
        StoreCase { "RestartEveryRow420", 333, 211, false, Encoding(Progression::Simple, 22, 1), 40 },
        StoreCase { "RestartEveryRow444Bands", 250, 190, false,
            Encoding(Progression::Script, 11, 1, kLumaFirst), 15 },
        StoreCase {
            "Arithmetic444", 250, 190, false, Encoding(Progression::Script, 11, 2, kLumaFirst, true), 15 },
        StoreCase { "AcRefinedFirst444", 250, 190, false,
            Encoding(Progression::Script, 11, 0, kLumaRefinedFirst), 100 },
        StoreCase { "AcRefinedFirstArithmetic444", 250, 190, false,
            Encoding(Progression::Script, 11, 0, kLumaRefinedFirst, true), 100 }),
    [](const auto& info) { return info.param.name; });

// Ones throughout are no Huffman code at all; stuffed, they stay inside the scan's data.
std::string WithInvalidCodesInScan(const std::string& jpeg, std::size_t index)
{
    const JpegSegment scan = SegmentsOf(jpeg, kSOS).at(index);
    return std::string(jpeg).replace(
        (scan.headerEnd + scan.end) / 2, 8, "\xFF\x00\xFF\x00\xFF\x00\xFF\x00", 8);
}

struct DamageCase {
    const char* name;
    std::vector<jpeg_scan_info> script;
    std::size_t damagedScan;
};

class DamagedJpegDcStore : public testing::TestWithParam<DamageCase> { };

TEST_P(DamagedJpegDcStore, FailsAsWholeBlocksFail)
{
    const DamageCase& row = GetParam();
    const std::string jpeg = WithInvalidCodesInScan(
        EncodeWithLibjpeg(Samples(Noise(250, 190)), Encoding(Progression::Script, 11, 0, row.script)),
        row.damagedScan);
    const Eighth whole = DecodeAtAnEighth(jpeg, false);
    const Eighth dcs = DecodeAtAnEighth(jpeg, true);
    EXPECT_NE(whole.error, "");
    EXPECT_EQ(dcs.error, whole.error);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DamagedJpegDcStore,
    testing::Values(DamageCase { "InTheDcRefinement", kLumaFirst, 1 },
        DamageCase { "InALumaBand", kLumaFirst, 3 }, DamageCase { "InTheLastDcScan", kLumaFirst, 5 },
        DamageCase { "InTheAcRefinement", kLumaRefinedFirst, 2 }),
    [](const auto& info) { return info.param.name; });

} // namespace
