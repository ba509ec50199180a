// Intake of many pictures: folder trees and files dropped from the file manager.
#include "UPanelMiniaturas.h"

#include "UPanelMiniaturasFillProgress.h"

#include "BackgroundWalk.h"
#include "FileSearch.h"
#include "PictureOnWorker.h"
#include "Progress.h"
#include "ShellApi.h"
#include "ThumbnailFill.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace miniaturas {

using namespace platform;

namespace {

const char* const kFolderText = "...";
// Headers are checked a chunk at a time, each while this thread makes the items of the one before:
// the first chunk one screenful, so that it shows at once, the later ones larger, so that few
// chunks' checks wait for the workers to end the thumbnails they took meanwhile.
constexpr std::size_t kLargestChunk = 4096;

[[noreturn]] void RaiseBusy(const String& path)
{
    throw Exception(
        Format(Translate("Intake", "Cannot add \"%s\" while other pictures are being added"), path));
}

String WithDelimiter(String folder)
{
    if (folder.empty() || folder.back() != PathDelim)
        folder += PathDelim;
    return folder;
}

// The files of a tree that match one mask, one at a time in FindFiles' order: a folder's
// matching files, then each subfolder's tree in turn. Each folder is reported as it is entered,
// and each one whose listing failed (with the errno) as it is skipped.
class TFolderWalk {
public:
    using TEntering = std::function<bool(const String& Folder)>;
    using TSkipping = std::function<void(const String& Folder, int Error)>;

    TFolderWalk(const String& Root, String Mask, bool Recursive, TSkipping Skipping = nullptr)
        : FGuard(Root)
        , FMask(std::move(Mask))
        , FRecursive(Recursive)
        , FSkipping(std::move(Skipping))
        , FPending { Root }
    {
    }

    // The next file's path; false at the end, or when Entering a folder said to stop.
    bool Next(String& Path, const TEntering& Entering)
    {
        for (;;) {
            if (FInFolder) {
                if (FNextFile < FFiles.size()) {
                    Path = FFolder + FFiles[FNextFile++];
                    return true;
                }
                FInFolder = false;
                // Listing a stalled folder again would only wait as long again.
                if (FRecursive && !FFolderStalled)
                    QueueSubfolders();
            }
            if (FPending.empty())
                return false;
            FFolder = WithDelimiter(std::move(FPending.back()));
            FPending.pop_back();
            if (!FGuard.Enter(FFolder))
                continue;
            if (Entering && !Entering(FFolder)) {
                FStopped = true;
                return false;
            }
            FFolderStalled = false;
            FFiles = List(FMask, TEntryKind::Files);
            FNextFile = 0;
            FInFolder = true;
        }
    }

    // Whether Entering a folder said to stop.
    bool Stopped() const { return FStopped; }

private:
    // Listed once the folder's files are taken, so that a subfolder made meanwhile is entered.
    void QueueSubfolders()
    {
        std::vector<String> subfolders;
        for (const String& name : List("*.*", TEntryKind::Folders))
            if (!name.empty() && name.front() != '.')
                subfolders.push_back(FFolder + name);
        // The next folder to enter is the last one pending.
        FPending.insert(FPending.end(), std::make_move_iterator(subfolders.rbegin()),
            std::make_move_iterator(subfolders.rend()));
    }

    std::vector<String> List(const String& Mask, TEntryKind Kind)
    {
        int error = 0;
        std::vector<String> names = FindNames(FFolder + Mask, Kind, &error);
        FFolderStalled = error == ETIMEDOUT;
        // A folder no longer there (removed, or replaced by a file) held nothing the walk could
        // still reach under its name, and a cancelled walk is over; any other failure hides what
        // the folder holds.
        if (error != 0 && error != ENOENT && error != ENOTDIR && error != ECANCELED && FSkipping)
            FSkipping(FFolder, error);
        return names;
    }

    TFolderWalkGuard FGuard;
    const String FMask;
    const bool FRecursive;
    const TSkipping FSkipping;
    std::vector<String> FPending;
    String FFolder;
    std::vector<String> FFiles;
    std::size_t FNextFile = 0;
    bool FInFolder = false;
    bool FFolderStalled = false;
    bool FStopped = false;
};

// The files of a tree for each mask in turn: every match of the first mask in the whole tree,
// then every match of the second, and so on. The tree is walked once, whatever the masks: a walk
// per mask would list every folder again for each of them. The first mask's matches come as the
// walk finds them, the others' once it has ended.
class TTreeSearch {
public:
    // Skipping hears of each folder skipped once, though both its listings fail.
    TTreeSearch(const String& Root, std::vector<String> Masks, TFolderWalk::TSkipping Skipping)
        : FWalk(Root, "*.*", true,
            [this, skipping = std::move(Skipping)](const String& folder, int error) {
                if (FSkipped.insert(folder).second)
                    skipping(folder, error);
            })
        , FMasks(std::move(Masks))
    {
        FLater.resize(FMasks.size());
    }

    // The next file's path; false at the end, or when Entering a folder said to stop.
    bool Next(String& Path, const TFolderWalk::TEntering& Entering)
    {
        while (!FWalked) {
            if (!FWalk.Next(Path, Entering)) {
                FWalked = true;
                if (FWalk.Stopped())
                    FLater.clear();
                break;
            }
            const String name = Path.substr(Path.rfind(PathDelim) + 1);
            for (std::size_t mask = 1; mask < FMasks.size(); ++mask)
                if (MatchesFileMask(name, FMasks[mask]))
                    FLater[mask].push_back(Path);
            if (!FMasks.empty() && MatchesFileMask(name, FMasks.front()))
                return true;
        }
        for (; FMask < FLater.size(); ++FMask, FNext = 0)
            if (FNext < FLater[FMask].size()) {
                Path = std::move(FLater[FMask][FNext++]);
                return true;
            }
        return false;
    }

private:
    std::set<String> FSkipped;
    TFolderWalk FWalk;
    std::vector<String> FMasks;
    // The later masks' matches, each in the walk's order.
    std::vector<std::vector<String>> FLater;
    bool FWalked = false;
    std::size_t FMask = 1;
    std::size_t FNext = 0;
};

// Why a folder's pictures were not looked for: its path is past what the system opens, or the
// system's own reason it could not be listed.
String SkippedFolderReason(int error)
{
    if (error == ENAMETOOLONG)
        return Translate("Intake", "The folder's path is too long to open");
    if (error == ETIMEDOUT)
        return Format(
            Translate("Intake", "Cannot list the folder: no progress for %d s"), ListingStallSeconds());
    return Format(Translate("Intake", "Cannot list the folder. %s"), String(std::strerror(error)));
}

// The folder as a user names it: without the walk's trailing delimiter.
String FolderName(String folder)
{
    if (folder.size() > 1 && folder.back() == PathDelim)
        folder.pop_back();
    return folder;
}

} // namespace

// --- one intake, with its progress and its failures

struct TPanelMiniaturas::TIntake {
    explicit TIntake(TPanelMiniaturas& Strip)
        : FRegistration { Strip }
        , Operation(Strip.FShowIntakeProgress, { "", Translate("Intake", "Cancel") })
    {
        Strip.FIntake = this;
    }

    // False once the intake is cancelled; what failed is kept for the intake's one error.
    bool Add(const String& AFileName, const String& AText)
    {
        try {
            Strip().AddImage(AFileName, AText);
            ++Added;
        } catch (const Exception& e) {
            Failures.Add(AFileName, e.Message());
        }
        ++Done;
        return Step();
    }

    // After each picture and each folder entered.
    bool Step()
    {
        bool cancel = false;
        if (Strip().FOnIntakeProgress)
            Strip().FOnIntakeProgress(&Strip(), Done, Found, cancel);
        if (cancel)
            Operation.Cancel();
        return Operation.Step(ProgressShown());
    }

    // Between header checks: the loop turns at the operation's pace, and the progress event, which
    // tells nothing new meanwhile, is raised at that pace too rather than after every check.
    bool TurnWhileChecking()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now - FLastReport < TLongOperation::TurnInterval)
            return Operation.Step(ProgressShown());
        FLastReport = now;
        return Step();
    }

    // Asked for at each turn of the loop: the strip's bar, painted in the turn, is brought up to
    // date then rather than after every picture.
    std::function<TProgressState()> ProgressShown() const
    {
        return [this] {
            Strip().ShowFillProgress();
            return State();
        };
    }

    TProgressState State() const
    {
        return { Format(Translate("Intake", "Loading pictures…\nFound: %d    Added: %d\n%s"), Found, Added,
                     Folder),
            Done, Found, FoldersToWalk <= 0 };
    }

    TPanelMiniaturas& Strip() const { return FRegistration.strip; }

private:
    // Outlives the operation, whose end still lets events run.
    struct Registration {
        TPanelMiniaturas& strip;
        ~Registration() { strip.FIntake = nullptr; }
    } FRegistration;
    std::chrono::steady_clock::time_point FLastReport = std::chrono::steady_clock::now();

public:
    TLongOperation Operation;
    TIntakeFailures Failures;
    int Found = 0;
    // Until every folder's walk has ended, Found still grows.
    int FoldersToWalk = 0;
    int Done = 0;
    int Added = 0;
    String Folder;
};

TDrawRequest TPanelMiniaturas::DrawRequest() const
{
    const TRect drawn = PictureRect();
    return { drawn.Width(), drawn.Height(), FUseThumbnailCache };
}

void TPanelMiniaturas::LoadPicture(TMiniaturaItem& Item, const String& FileName)
{
    TPicture& picture = *Item.ImagenMiniatura();
    if (!FIntake) {
        LoadAlone(picture, FileName);
        return;
    }
    // The item outlives the call: freeing it frees its picture, whose thumbnail is then not made.
    FFill->LoadInto(picture, FileName, DrawRequest(), [this, &Item] {
        if (TPanelImagen* view = GetPanel(IndexOfMiniatura(&Item)))
            view->Invalidate();
        ShowFillProgress();
    });
}

// The intake's progress dialog shows once the file has taken long, its operation made only then
// for the few files that are not loaded at once.
void TPanelMiniaturas::LoadAlone(TPicture& Picture, const String& FileName)
{
    std::optional<TIntake> intake;
    const bool loaded = LoadPictureOnWorker(Picture, FileName, DrawRequest(), [&] {
        if (!intake) {
            intake.emplace(*this);
            intake->Found = 1;
            intake->Folder = ExtractFilePath(FileName);
        }
        return intake->Operation.Step(intake->ProgressShown());
    });
    if (!loaded)
        throw Exception(Format(Translate("Intake", "Adding \"%s\" was cancelled"), FileName));
}

void TPanelMiniaturas::ShowFillProgress()
{
    const int planned = FFill->PlannedCount(), made = FFill->MadeCount();
    if (planned == 0 || made >= planned) {
        delete std::exchange(FFillProgress, nullptr);
        return;
    }
    if (!FFillProgress) {
        FFillProgress = new TFillProgress(this);
        FFillProgress->SetParent(this);
    }
    FFillProgress->Pin();
    FFillProgress->Show(made, planned);
}

// What the intakes and their thumbnails met: one error, after the work, from the event loop
// rather than from an intake or a paint; to the caller of WaitForThumbnails when one waits.
void TPanelMiniaturas::ThumbnailsMade()
{
    for (const TThumbnailFill::TFailure& failure : FFill->TakeFailures())
        FIntakeFailures.Add(failure.FileName, failure.Message);
    const TIntakeFailures failures = std::exchange(FIntakeFailures, {});
    ShowFillProgress();
    if (FOnThumbnailsReady)
        FOnThumbnailsReady(this);
    if (FWaitingForThumbnails > 0)
        FWaitedFailures.Add(failures);
    else if (failures.Count() > 0 && Application)
        Application->Guard(this, [&] { failures.RaiseIfAny(); });
}

void TPanelMiniaturas::WaitForThumbnails()
{
    ++FWaitingForThumbnails;
    struct Waited {
        int& waiting;
        ~Waited() { --waiting; }
    } waited { FWaitingForThumbnails };
    FFill->WaitUntilFinished();
    std::exchange(FWaitedFailures, {}).RaiseIfAny();
}

void TPanelMiniaturas::CancelIntake()
{
    if (FIntake)
        FIntake->Operation.Cancel();
}

// --- one error for an intake

namespace {

String FailureLine(const TIntakeFailure& failure)
{
    return Format("\"%s\": %s", failure.FileName, failure.Message);
}

String IntakeMessage(const std::vector<TIntakeFailure>& failures)
{
    if (failures.size() == 1)
        return Format(Translate("Intake", "Cannot add \"%s\": %s"), failures.front().FileName,
            failures.front().Message);
    String message
        = Format(Translate("Intake", "%d files could not be added:"), static_cast<int>(failures.size()));
    const std::size_t named = std::min(failures.size(), EIntakeError::kNamedInMessage);
    for (std::size_t i = 0; i < named; ++i)
        message += "\n" + FailureLine(failures[i]);
    if (failures.size() > named)
        message += "\n"
            + Format(Translate("Intake", "and %d more, listed in the details"),
                static_cast<int>(failures.size() - named));
    return message;
}

String IntakeDetails(const std::vector<TIntakeFailure>& failures)
{
    if (failures.size() == 1)
        return {};
    String details;
    for (const TIntakeFailure& failure : failures)
        details += FailureLine(failure) + "\n";
    return details;
}

} // namespace

EIntakeError::EIntakeError(std::vector<TIntakeFailure> Failures)
    : Exception(IntakeMessage(Failures), IntakeDetails(Failures))
    , FFailures(std::move(Failures))
{
}

void TIntakeFailures::Add(const String& fileName, const String& message)
{
    FFailures.push_back({ fileName, message });
}

void TIntakeFailures::Add(const TIntakeFailures& other)
{
    FFailures.insert(FFailures.end(), other.FFailures.begin(), other.FFailures.end());
}

void TIntakeFailures::Add(const EIntakeError& error)
{
    FFailures.insert(FFailures.end(), error.Failures().begin(), error.Failures().end());
}

void TIntakeFailures::RaiseIfAny() const
{
    if (!FFailures.empty())
        throw EIntakeError(FFailures);
}

// --- folders

void FindFiles(const String& APath, const String& AMask, bool ARecursive, TStringList& AList)
{
    TFolderWalk walk(APath, AMask, ARecursive);
    for (String path; walk.Next(path, nullptr);)
        AList.Add(path);
}

void TPanelMiniaturas::AddFolder(const String& APath)
{
    if (FIntake) {
        // A drop's folder joins the drop's intake; one asked for from an event while the intake
        // lets events run would begin another inside it.
        if (FIntake->Operation.Turning())
            RaiseBusy(APath);
        AddFolderTo(*FIntake, APath);
        return;
    }
    TIntakeFailures failures;
    int added = 0;
    {
        TIntake intake(*this);
        intake.FoldersToWalk = 1;
        AddFolderTo(intake, APath);
        failures = intake.Failures;
        added = intake.Added;
    }
    EndIntake(added, failures);
}

void TPanelMiniaturas::EndIntake(int Added, const TIntakeFailures& Failures)
{
    FFill->DropChecked();
    ShowFillProgress();
    if (FOnIntakeDone)
        FOnIntakeDone(this, Added, Failures.Count());
    // Told with what the thumbnails meet, once they are made.
    FIntakeFailures.Add(Failures);
    FFill->TellWhenFinished();
}

// The tree is walked on a thread of its own, what it finds told here in its order.
void TPanelMiniaturas::AddFolderTo(TIntake& Intake, const String& APath)
{
    std::vector<String> masks;
    for (int i = 0; i < FFolderMasks->Count(); ++i)
        masks.push_back((*FFolderMasks)[i]);
    TBackgroundWalk walk([root = APath, masks = std::move(masks)](const TBackgroundWalk::TPost& post) {
        using TKind = TWalkFinding::TKind;
        TTreeSearch search(root, masks, [&post](const String& folder, int error) {
            post({ TKind::Skipped, folder, error });
        });
        const TFolderWalk::TEntering entering = [&post](const String& folder) {
            return post({ TKind::Entered, folder, 0 });
        };
        for (String path; search.Next(path, entering);)
            if (!post({ TKind::File, std::move(path), 0 }))
                return;
    });
    // False at the walk's end or once the intake is cancelled.
    const auto found = [&](String& path) {
        for (TWalkFinding finding; walk.Next(finding, [&Intake] { return Intake.TurnWhileChecking(); });) {
            switch (finding.Kind) {
            case TWalkFinding::TKind::File:
                path = std::move(finding.Path);
                return true;
            case TWalkFinding::TKind::Entered:
                Intake.Folder = std::move(finding.Path);
                if (!Intake.Step())
                    return false;
                break;
            case TWalkFinding::TKind::Skipped:
                Intake.Failures.Add(FolderName(finding.Path), SkippedFolderReason(finding.Error));
                break;
            }
        }
        return false;
    };
    const int screenful = ClientWidth() / std::max(1, FMiniaturaWidth + FSeparador) + 1;
    std::size_t chunkSize = std::clamp<std::size_t>(screenful, 1, kLargestChunk);
    bool searched = false;
    const auto fill = [&](std::vector<String>& chunk) {
        for (String path; chunk.size() < chunkSize && !searched;) {
            if (found(path)) {
                chunk.push_back(std::move(path));
                ++Intake.Found;
                continue;
            }
            searched = true;
            --Intake.FoldersToWalk;
        }
        chunkSize = std::min(chunkSize * 2, kLargestChunk);
    };
    std::vector<String> chunk;
    fill(chunk);
    // Checks left unfinished at a return are dropped.
    TThumbnailFill::TBegunChecks checks = FFill->BeginChecks(chunk, DrawRequest());
    while (!chunk.empty() && !Intake.Operation.Cancelled()) {
        if (!FFill->FinishChecks(checks, [&Intake] { return Intake.TurnWhileChecking(); }))
            return;
        std::vector<String> next;
        fill(next);
        checks = FFill->BeginChecks(next, DrawRequest());
        for (const String& file : chunk)
            if (!Intake.Add(file, kFolderText))
                return;
        chunk = std::move(next);
    }
}

// --- drops

void TPanelMiniaturas::WMDropFiles(TMessage& Message)
{
    auto* drop = reinterpret_cast<HDROP>(Message.WParam);
    struct Finish {
        HDROP drop;
        ~Finish() { DragFinish(drop); }
    } finish { drop };

    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    std::vector<String> paths;
    for (UINT i = 0; i < count; ++i) {
        // Paths arrive whole, however long.
        String path(DragQueryFileA(drop, i, nullptr, 0), '\0');
        DragQueryFileA(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
        paths.push_back(std::move(path));
    }
    if (FIntake)
        RaiseBusy(paths.empty() ? String() : paths.front());
    // The file manager's drag ends now; the files join the plan once the event loop is back.
    FFill->Later([this, paths = std::move(paths)] {
        if (Application)
            Application->Guard(this, [&] { AddDropped(paths); });
    });
}

void TPanelMiniaturas::AddDropped(const std::vector<String>& Paths)
{
    if (FIntake)
        RaiseBusy(Paths.empty() ? String() : Paths.front());
    std::vector<String> files;
    for (const String& path : Paths)
        if (!DirectoryExists(path))
            files.push_back(path);
    TIntakeFailures failures;
    int added = 0;
    {
        TIntake intake(*this);
        intake.Found = static_cast<int>(files.size());
        intake.FoldersToWalk = static_cast<int>(Paths.size() - files.size());
        if (FFill->CheckHeaders(files, DrawRequest(), [&intake] { return intake.TurnWhileChecking(); }))
            for (const String& path : Paths) {
                if (intake.Operation.Cancelled())
                    break;
                if (!DirectoryExists(path)) {
                    intake.Folder = ExtractFilePath(path);
                    intake.Add(path, "");
                    continue;
                }
                try {
                    AddFolder(path);
                } catch (const EIntakeError& e) {
                    intake.Failures.Add(e);
                } catch (const Exception& e) {
                    intake.Failures.Add(path, e.Message());
                }
            }
        failures = intake.Failures;
        added = intake.Added;
    }
    EndIntake(added, failures);
}

void TPanelMiniaturas::Loaded()
{
    TScrollBox::Loaded();
    DragAcceptFiles(Handle(), true);
}

} // namespace miniaturas
