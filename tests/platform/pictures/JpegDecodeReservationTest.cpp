// A JPEG decode takes no more coefficient memory than the budget holds for it: what its figure
// reserved, and what it adds when it finds it needs whole blocks where the figure counted DCs.

#include "ByteSource_p.h"
#include "ImageCodecs_p.h"
#include "JpegArena_p.h"
#include "MemoryBudget_p.h"
#include "NamedRows.h"
#include "RasterDecoders_p.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

using namespace codectest;
using platform::TBudgetReservation;
using platform::TMemoryBudget;

namespace {

using testsupport::PrintTo;

struct Loan {
    std::size_t bytes;
    // As it was made: by every decode in flight, and what the budget held beside
    long long reserved, held;
};

std::mutex g_mutex;
std::vector<Loan> g_loans;

void Record(std::size_t bytes)
{
    const long long reserved = TMemoryBudget::Instance().Reserved();
    const long long held = TMemoryBudget::Instance().Held();
    const std::lock_guard lock(g_mutex);
    g_loans.push_back({ bytes, reserved, held });
}

std::vector<Loan> Loans()
{
    const std::lock_guard lock(g_mutex);
    return g_loans;
}

// Records the coefficient blocks lent while it lives.
class LoansSeen {
public:
    LoansSeen()
    {
        g_loans.clear();
        platform::codecs::ObserveArenaLoans(Record);
    }
    ~LoansSeen() { platform::codecs::ObserveArenaLoans(nullptr); }
    LoansSeen(const LoansSeen&) = delete;
    LoansSeen& operator=(const LoansSeen&) = delete;
};

constexpr int kWidth = 1024, kHeight = 768;

// 4:4:4, so that at 1/8 every component keeps its DCs alone: whole blocks take 64 times more.
const std::string& Progressive(Progression progression, std::vector<jpeg_scan_info> script = {})
{
    static std::map<Progression, std::string> files;
    std::string& file = files[progression];
    if (file.empty())
        file = EncodeWithLibjpeg(Samples(Noise(kWidth, kHeight)),
            { progression, JCS_UNKNOWN, true, 90, 11, 0, false, std::move(script) });
    return file;
}

std::string Whole()
{
    return Progressive(Progression::Simple);
}

// Cut short: the thumbnail reads every scan, with block smoothing, and its figure counts so.
std::string Cut()
{
    const std::string& whole = Whole();
    return whole.substr(0, whole.size() * 6 / 10);
}

// Its structure stops inside a table's segment after its first scan, which runs past the end marker
// it ends with: the thumbnail reads the first scan alone, within the DCs its figure counts.
std::string CutInASegment()
{
    const std::string& whole = Whole();
    return whole.substr(0, whole.rfind("\xFF\xC4") + 4) + "\xFF\xD9";
}

// An AC refinement of the luma before the chroma's first scans: the first scans need the AC
// coefficients an earlier scan set, so the decode starts again with whole blocks.
std::string AcRefinedFirst()
{
    const auto scan = [](int component, int ss, int se, int ah, int al) {
        return jpeg_scan_info { 1, { component }, ss, se, ah, al };
    };
    return Progressive(Progression::Script,
        { scan(0, 0, 0, 0, 0), scan(0, 1, 63, 0, 1), scan(0, 1, 63, 1, 0), scan(1, 0, 0, 0, 0),
            scan(2, 0, 0, 0, 0), scan(1, 1, 63, 0, 0), scan(2, 1, 63, 0, 0) });
}

enum class Use { Thumbnail, View };

struct ReservationCase {
    const char* name;
    std::string (*file)();
    Use use;
    int minWidth, minHeight;
    bool reserved; // as a worker's decode; otherwise as AddImage's, which reserves nothing
    // Whether it takes whole blocks where its figure counted DCs, and so adds to its reservation;
    // otherwise the budget is asked for nothing it counted already.
    bool grows;
    std::string error; // "" when it decodes
};

class JpegDecodeReservation : public testing::TestWithParam<ReservationCase> { };

// Decoded as the pictures do, its figure reserved first when the row says so. A decode that
// reserved nothing still holds what it added, beside the figure it did not reserve. An AC
// refinement's retry takes its second block as the last.
TEST_P(JpegDecodeReservation, TakesNoMoreThanTheBudgetHolds)
{
    const ReservationCase& row = GetParam();
    ASSERT_EQ(TMemoryBudget::Instance().Reserved(), 0);
    const std::string file = row.file();
    platform::codecs::MemorySource source(file);
    const platform::TRasterDecoders& decoders = platform::JpegDecoders();
    const long long figure = platform::DecodeNeed(source, decoders, row.minWidth, row.minHeight);
    const LoansSeen seen;
    {
        const TBudgetReservation reserved(row.reserved ? figure : 0);
        EXPECT_EQ(InvalidGraphicMessage([&] {
            const QImage image = (row.use == Use::View ? decoders.decode : decoders.thumbnail)(
                source, row.minWidth, row.minHeight);
            EXPECT_GE(image.width(), row.minWidth);
            EXPECT_GE(image.height(), row.minHeight);
        }),
            row.error);
    }
    const long long own = row.reserved ? figure : 0;
    const std::vector<Loan> loans = Loans();
    ASSERT_FALSE(loans.empty());
    for (const Loan& loan : loans)
        EXPECT_LE(static_cast<long long>(loan.bytes), loan.reserved + figure - own);
    EXPECT_EQ(loans.back().reserved > own, row.grows);
    EXPECT_EQ(TMemoryBudget::Instance().Reserved(), 0) << "what the decode added is given back";
}

constexpr int kEighthWide = kWidth / 8, kEighthHigh = kHeight / 8;
constexpr const char* kPrematureEnd = "JPEG error: Premature end of JPEG file";

INSTANTIATE_TEST_SUITE_P(Decodes, JpegDecodeReservation,
    testing::Values(ReservationCase { "ThumbnailFromDcs", Whole, Use::Thumbnail, 96, 72, true, false, "" },
        ReservationCase { "ThumbnailOfACutFile", Cut, Use::Thumbnail, 96, 72, true, false, kPrematureEnd },
        ReservationCase {
            "ThumbnailOfACutFileUnreserved", Cut, Use::Thumbnail, 96, 72, false, false, kPrematureEnd },
        ReservationCase {
            "ThumbnailOfAFileCutInASegment", CutInASegment, Use::Thumbnail, 96, 72, true, false, "" },
        ReservationCase { "ThumbnailOfAFileCutInASegmentUnreserved", CutInASegment, Use::Thumbnail, 96, 72,
            false, false, "" },
        ReservationCase { "ViewOfAFileCutInASegment", CutInASegment, Use::View, kWidth, kHeight, true, false,
            kPrematureEnd },
        ReservationCase {
            "ThumbnailAfterAnAcRefinement", AcRefinedFirst, Use::Thumbnail, 96, 72, true, true, "" },
        ReservationCase { "ThumbnailAfterAnAcRefinementUnreserved", AcRefinedFirst, Use::Thumbnail, 96, 72,
            false, true, "" },
        ReservationCase { "ViewAtAnEighth", Whole, Use::View, kEighthWide, kEighthHigh, true, false, "" },
        ReservationCase {
            "ViewPastAnEighth", Whole, Use::View, kEighthWide + 1, kEighthHigh, true, false, "" },
        ReservationCase {
            "ViewPastAnEighthUnreserved", Whole, Use::View, 0, kEighthHigh + 1, false, false, "" }),
    [](const auto& info) { return info.param.name; });

// Polls for up to 10 s.
bool Eventually(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(JpegDecodeReservation, AnEnlargedDecodeWaitsForTheRoomHoldingNone)
{
    TMemoryBudget& budget = TMemoryBudget::Instance();
    const long long capacity = budget.Capacity();
    const std::string file = AcRefinedFirst();
    platform::codecs::MemorySource source(file);
    const long long need = platform::DecodeNeed(source, platform::JpegDecoders(), 96, 72);
    const long long whole = 3LL * kEighthWide * kEighthHigh * 128;
    ASSERT_GT(whole, need) << "the figure counts the DCs alone";
    // Room for the other's reservation beside this decode's figure, not beside its whole blocks.
    const long long other = whole / 2;
    budget.SetCapacity(need + whole);
    budget.Reserve(other);
    const LoansSeen seen;
    std::atomic<bool> reserved { false };
    std::thread decode([&] {
        platform::codecs::MemorySource input(file);
        const TBudgetReservation reservation(need);
        reserved = true;
        InvalidGraphicMessage([&] { platform::JpegDecoders().thumbnail(input, 96, 72); });
    });
    const bool waiting = Eventually([&] { return reserved && budget.Reserved() == other; });
    const std::size_t loansWhileWaiting = Loans().size();
    budget.Release(other);
    decode.join();
    budget.SetCapacity(capacity);
    EXPECT_TRUE(waiting) << "the waiting decode lets go of its own reservation";
    // Its first try, on the DCs its figure counts, met the AC refinement and let its block go; the
    // retry with whole blocks took none before the room was there.
    EXPECT_EQ(loansWhileWaiting, 1u);
    const std::vector<Loan> loans = Loans();
    ASSERT_EQ(loans.size(), 2u);
    EXPECT_LE(static_cast<long long>(loans[0].bytes), need);
    EXPECT_LE(static_cast<long long>(loans[1].bytes), loans[1].reserved);
    EXPECT_LE(loans[1].reserved, need + whole);
    EXPECT_EQ(budget.Reserved(), 0);
}

// The idle block a reservation counted on, too small for the decode, which maps one anew, is held
// beside the reservation again, where the budget may let go of it.
TEST(JpegDecodeReservation, AnIdleBlockTooSmallForTheDecodeIsHeldBesideIt)
{
    TMemoryBudget& budget = TMemoryBudget::Instance();
    const long long capacity = budget.Capacity();
    // Lets go of every idle block.
    budget.SetCapacity(0);
    budget.SetCapacity(capacity);
    const std::string file = Whole();
    platform::codecs::MemorySource source(file);
    const platform::TRasterDecoders& decoders = platform::JpegDecoders();
    decoders.thumbnail(source, 96, 72);
    const long long idle = budget.Held();
    ASSERT_GT(idle, 0) << "the thumbnail's block of DCs";
    const LoansSeen seen;
    {
        const TBudgetReservation reserved(platform::DecodeNeed(source, decoders, kEighthWide + 1, 0));
        EXPECT_EQ(budget.Held(), 0) << "the reservation counts on the idle block";
        decoders.decode(source, kEighthWide + 1, 0);
    }
    const std::vector<Loan> loans = Loans();
    ASSERT_EQ(loans.size(), 1u);
    EXPECT_GT(static_cast<long long>(loans[0].bytes), idle);
    EXPECT_EQ(loans[0].held, idle);
}

// Of two idle blocks of the same size, a decode takes the one its reservation counted on: taking
// the other would leave the counted one to be held again, or freed when the budget is full, and
// the next decode to map it anew.
TEST(JpegDecodeReservation, ADecodeTakesTheIdleBlockItsReservationCountedOn)
{
    TMemoryBudget& budget = TMemoryBudget::Instance();
    const long long capacity = budget.Capacity();
    budget.SetCapacity(0);
    budget.SetCapacity(capacity);
    constexpr std::size_t kBytes = 1 << 20;
    const platform::codecs::ArenaLoan first = platform::codecs::BorrowArena(kBytes);
    const platform::codecs::ArenaLoan second = platform::codecs::BorrowArena(kBytes);
    ASSERT_TRUE(first.base && second.base);
    platform::codecs::ReturnArena(first, kBytes);
    platform::codecs::ReturnArena(second, kBytes);
    ASSERT_EQ(budget.Held(), static_cast<long long>(2 * kBytes));
    {
        const TBudgetReservation reserved(kBytes + kBytes / 2);
        const void* counted = budget.CoveredSpare();
        ASSERT_NE(counted, nullptr);
        const long maps = platform::codecs::ArenaMapCount();
        const platform::codecs::ArenaLoan loan = platform::codecs::BorrowArena(kBytes);
        EXPECT_EQ(loan.block, counted);
        EXPECT_EQ(platform::codecs::ArenaMapCount(), maps);
        EXPECT_EQ(budget.Held(), static_cast<long long>(kBytes)) << "the other block, still held";
        platform::codecs::ReturnArena(loan, kBytes);
    }
    EXPECT_EQ(budget.Held(), static_cast<long long>(2 * kBytes));
    budget.SetCapacity(0);
    budget.SetCapacity(capacity);
}

} // namespace
