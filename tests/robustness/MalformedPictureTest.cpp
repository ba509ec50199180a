// Files that are not what their names say, or are cut short: each ends in an error naming the
// format its extension promised, and nothing already shown or taken is lost.

#include "PictureLoading.h"
#include "PictureSamples.h"
#include "ShellApi_p.h"

#include "ShellApi.h"
#include "TestFiles.h"
#include "TestPictures.h"
#include "UPanelMiniaturas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace robustness {
namespace {

using testsupport::TempDir;

// A file to be refused. The name becomes part of the file name on disk and labels failed checks,
// so it must be unique within a list.
struct BadFile {
    std::string name;
    std::string bytes;
};

// Empty, text, and every other format behind this format's extension.
std::vector<BadFile> NotPicturesOf(PictureFormat format)
{
    std::vector<BadFile> files { { "empty", "" },
        { "text", "These are the minutes of the meeting, not a picture.\n" } };
    for (const PictureFormat other : kPictureFormats)
        if (other != format)
            files.push_back({ NameOf(other), SamplesOf(other).front().bytes });
    return files;
}

// Every byte of the headers, then evenly spread points of the rest, and the last bytes.
std::vector<std::size_t> CutPoints(std::size_t size)
{
    // For a file of 100 bytes the cuts are 0 to 63, then 66, 70, 75 and so on to 95, then 98 and
    // 99. The set drops points that coincide and returns the rest in ascending order. Every cut is
    // shorter than the file, so the whole file is never among them. The size must be at least 2,
    // or `size - 2` wraps round.
    constexpr std::size_t kHeaderBytes = 64;
    constexpr std::size_t kSpread = 24;
    std::set<std::size_t> points;
    for (std::size_t at = 0; at < std::min(size, kHeaderBytes); ++at)
        points.insert(at);
    for (std::size_t i = 0; i < kSpread; ++i)
        points.insert(size * i / kSpread);
    points.insert(size - 2);
    points.insert(size - 1);
    return { points.begin(), points.end() };
}

// Runs each test once per format. GoogleTest makes a new fixture for every test, so each has its
// own directory and names can recur between tests.
class MalformedPicture : public testing::TestWithParam<PictureFormat> {
protected:
    // The format passed on is always the tested one, whatever the bytes hold; that is how another
    // format's sample ends up behind the wrong extension.
    std::string Write(const std::string& name, const std::string& bytes)
    {
        return WritePictureFile(dir.Path(), name, GetParam(), bytes);
    }

    TempDir dir;
};

TEST_P(MalformedPicture, ANonPictureIsRefusedNamingTheFormat)
{
    const PictureFormat format = GetParam();
    OutcomeTally tally(std::string("not a picture, ") + NameOf(format));
    for (const BadFile& file : NotPicturesOf(format)) {
        const LoadOutcome outcome = LoadAndShow(Write(file.name, file.bytes), format);
        tally.Add(outcome);
        EXPECT_FALSE(outcome.loaded) << file.name;
        // The message must name the format promised by the extension, even where the bytes are a
        // valid picture of another one.
        EXPECT_NE(outcome.error.find(NameOf(format)), std::string::npos)
            << file.name << ": " << outcome.error;
    }
    tally.Print();
}

// Cut anywhere, a file is damaged: an error, never a picture with grey or black rows.
TEST_P(MalformedPicture, EveryCutOfEverySampleIsAnError)
{
    const PictureFormat format = GetParam();
    OutcomeTally tally(std::string("truncated, ") + NameOf(format));
    for (const PictureSample& sample : SamplesOf(format)) {
        // The whole sample has to load first: if it did not, the errors for its cuts would prove
        // nothing. The assertion ends the test there.
        ASSERT_TRUE(LoadAndShow(Write(sample.name, sample.bytes), format).loaded) << sample.name;
        for (const std::size_t cut : CutPoints(sample.bytes.size())) {
            const std::string name = sample.name + "-" + std::to_string(cut);
            const LoadOutcome outcome = LoadAndShow(Write(name, sample.bytes.substr(0, cut)), format);
            tally.Add(outcome);
            EXPECT_FALSE(outcome.loaded) << name;
            EXPECT_NE(outcome.error.find(NameOf(format)), std::string::npos) << name << ": " << outcome.error;
        }
    }
    tally.Print();
    EXPECT_EQ(tally.Loaded(), 0);
}

// One picture goes through all the bad files in turn, so damage left by one failed load also shows
// in the checks after the next. Comparing the graphic's pointer catches a replacement that happens
// to have the same size.
TEST_P(MalformedPicture, AFailedLoadLeavesThePictureAsItWas)
{
    const PictureFormat format = GetParam();
    const PictureSample& good = SamplesOf(format).front();
    platform::TPicture picture;
    picture.LoadFromFile(Write("good", good.bytes));
    const int width = picture.Width(), height = picture.Height();
    const platform::TGraphic* shown = picture.Graphic();
    for (const BadFile& file : NotPicturesOf(format)) {
        EXPECT_THROW(picture.LoadFromFile(Write(file.name, file.bytes)), platform::Exception) << file.name;
        EXPECT_EQ(picture.Graphic(), shown) << file.name;
        EXPECT_EQ(picture.Width(), width) << file.name;
        EXPECT_EQ(picture.Height(), height) << file.name;
    }
}

// One drop of good and bad files: the strip takes every good one, in order, and names every bad
// one once in its one error, after the work. A file cut short where its header does not show it
// keeps its place, broken.
TEST_P(MalformedPicture, ADropKeepsEveryGoodFile)
{
    const PictureFormat format = GetParam();
    std::vector<std::string> paths, good, cut;
    for (const PictureSample& sample : SamplesOf(format)) {
        // For each sample the drop holds the good file, then the files that are no pictures, then
        // the cut one. The check on FirstFile below relies on this order: paths[1] is the first
        // sample's "empty" file.
        good.push_back(Write(sample.name, sample.bytes));
        paths.push_back(good.back());
        for (const BadFile& file : NotPicturesOf(format))
            paths.push_back(Write(sample.name + "-" + file.name, file.bytes));
        cut.push_back(Write(sample.name + "-cut", sample.bytes.substr(0, sample.bytes.size() / 2)));
        paths.push_back(cut.back());
    }
    // Created without an owner, so the test deletes it at the end, after the last checks on it.
    auto* strip = new miniaturas::TPanelMiniaturas(nullptr);
    std::vector<std::string> added;
    // Set before the drop, so that no added file is missed.
    strip->SetOnAddedImage([&](const std::string& name) { added.push_back(name); });
    std::vector<miniaturas::TIntakeFailure> refused;
    try {
        strip->Perform(
            platform::WM_DROPFILES, reinterpret_cast<std::uintptr_t>(platform::NewDropHandle(paths)), 0);
        // Both calls stay inside the try block because the error for the whole drop may come only
        // once the thumbnails are done. Reaching the next line means that nothing was thrown.
        strip->WaitForThumbnails();
        ADD_FAILURE() << "no error for the bad files";
    } catch (const miniaturas::EIntakeError& error) {
        refused = error.Failures();
        EXPECT_EQ(error.FirstFile(), paths[1]);
        EXPECT_NE(error.FirstMessage().find(NameOf(format)), std::string::npos) << error.FirstMessage();
    }
    // Counts how often a path occurs among the failures, so that a file reported twice fails as
    // surely as one left out.
    const auto named = [&](const std::string& file) {
        return std::count_if(refused.begin(), refused.end(),
            [&](const miniaturas::TIntakeFailure& failure) { return failure.FileName == file; });
    };
    std::vector<std::string> kept = good;
    for (const std::string& file : paths) {
        if (std::find(good.begin(), good.end(), file) == good.end()) {
            EXPECT_EQ(named(file), 1) << file << ": every bad file once, in the one error";
        }
    }
    // A cut file may be added or not, depending on whether its header gives the damage away, so
    // what the strip reported decides if it is expected. Either way it must be among the failures.
    for (const std::string& file : cut)
        if (std::find(added.begin(), added.end(), file) != added.end())
            kept.push_back(file);
    // With every bad file named exactly once, an equal total leaves no room for a good file among
    // the failures. One good file among 12 paths, for example, means 11 failures.
    EXPECT_EQ(refused.size(), paths.size() - good.size());
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> addedSorted = added;
    std::sort(addedSorted.begin(), addedSorted.end());
    // Compares membership only, on sorted copies: a missing good file or an added text file fails
    // here. The order is checked next on the unsorted list, by each file's position in `paths`.
    EXPECT_EQ(addedSorted, kept);
    EXPECT_TRUE(std::is_sorted(added.begin(), added.end(), [&](const std::string& a, const std::string& b) {
        return std::find(paths.begin(), paths.end(), a) < std::find(paths.begin(), paths.end(), b);
    })) << "in drop order";
    EXPECT_EQ(strip->Count(), static_cast<int>(kept.size()));
    // The drop handle must be released even though the intake ended in an error.
    EXPECT_EQ(platform::LiveDropHandles(), 0);
    delete strip;
}

// The format's name becomes the end of the test's name, so it must be unique and made of
// characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Formats, MalformedPicture, testing::ValuesIn(kPictureFormats),
    [](const auto& info) { return std::string(NameOf(info.param)); });

} // namespace
} // namespace robustness
