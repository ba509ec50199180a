// Intake of many pictures: folder trees and files dropped from the file manager.
#include "UPanelMiniaturas.h"

#include "FileSearch.h"
#include "PicturePreparation.h"
#include "Progress.h"
#include "ShellApi.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace miniaturas {

using namespace platform;

namespace {

const char* const kFolderText = "...";
// The first chunk is one screenful, prepared before anything else so that it shows at once; the
// later ones grow so that the workers stay busy.
constexpr std::size_t kLargestChunk = 256;

[[noreturn]] void RaiseBusy(const String& path)
{
    throw Exception(Format("Cannot add \"%s\" while other pictures are being added", path));
}

// Read and decoded on the workers ahead of AddImage, which is handed them in turn.
std::unique_ptr<TPicturePreparation> Prepare(const std::vector<String>& files, const TDrawRequest& request)
{
    return std::make_unique<TPicturePreparation>(files, request);
}

String WithDelimiter(String folder)
{
    if (folder.empty() || folder.back() != PathDelim)
        folder += PathDelim;
    return folder;
}

// The files of a tree that match one mask, one at a time in FindFiles' order: a folder's
// matching files, then each subfolder's tree in turn. Each folder is reported as it is entered.
class TFolderWalk {
public:
    using TEntering = std::function<bool(const String& Folder)>;

    TFolderWalk(const String& Root, String Mask, bool Recursive)
        : FGuard(Root)
        , FMask(std::move(Mask))
        , FRecursive(Recursive)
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
                if (FRecursive)
                    QueueSubfolders();
            }
            if (FPending.empty())
                return false;
            FFolder = WithDelimiter(std::move(FPending.back()));
            FPending.pop_back();
            if (!FGuard.Enter(FFolder))
                continue;
            if (Entering && !Entering(FFolder))
                return false;
            FFiles = FindNames(FFolder + FMask, TEntryKind::Files);
            FNextFile = 0;
            FInFolder = true;
        }
    }

private:
    // Listed once the folder's files are taken, so that a subfolder made meanwhile is entered.
    void QueueSubfolders()
    {
        std::vector<String> subfolders;
        for (const String& name : FindNames(FFolder + "*.*", TEntryKind::Folders))
            if (!name.empty() && name.front() != '.')
                subfolders.push_back(FFolder + name);
        // The next folder to enter is the last one pending.
        FPending.insert(FPending.end(), std::make_move_iterator(subfolders.rbegin()),
            std::make_move_iterator(subfolders.rend()));
    }

    TFolderWalkGuard FGuard;
    const String FMask;
    const bool FRecursive;
    std::vector<String> FPending;
    String FFolder;
    std::vector<String> FFiles;
    std::size_t FNextFile = 0;
    bool FInFolder = false;
};

} // namespace

// --- one intake, with its progress and its failures

struct TPanelMiniaturas::TIntake {
    explicit TIntake(TPanelMiniaturas& Strip)
        : FRegistration { Strip }
        , Operation(Strip.FShowIntakeProgress, { "", "Cancelar" })
    {
        Strip.FIntake = this;
    }

    // False once the intake is cancelled; what failed is kept for the intake's one error.
    bool Add(TPicturePreparation& Prepared, const String& AFileName, const String& AText)
    {
        // A picture the workers are still preparing is waited for with the window alive rather
        // than decoded here.
        while (!Operation.Cancelled() && !Prepared.WaitUntilReady(AFileName, TLongOperation::TurnInterval))
            Operation.Step(ProgressShown());
        if (Operation.Cancelled())
            return false;
        {
            const TSourceInUse inUse(Source, Prepared);
            try {
                Strip().AddImage(AFileName, AText);
                ++Added;
            } catch (const Exception& e) {
                Failures.Add(AFileName, e.Message());
            }
        }
        ++Done;
        return Step();
    }

    // A cancelled intake lets the pictures being prepared end with the window alive.
    void Stop(TPicturePreparation* Prepared)
    {
        while (Prepared && !Prepared->Stop(TLongOperation::TurnInterval))
            Operation.Step(ProgressShown());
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

    std::function<TProgressState()> ProgressShown() const
    {
        return [this] { return State(); };
    }

    TProgressState State() const
    {
        return { Format("Cargando imágenes…\nEncontradas: %d    Añadidas: %d\n%s", Found, Added, Folder),
            Done, Found };
    }

    TPanelMiniaturas& Strip() const { return FRegistration.strip; }

private:
    // A drop's own files and those of a folder dropped with them are prepared apart.
    struct TSourceInUse {
        TSourceInUse(TPicturePreparation*& Source, TPicturePreparation& Prepared)
            : source(Source)
            , outer(Source)
        {
            source = &Prepared;
        }
        ~TSourceInUse() { source = outer; }
        TPicturePreparation*& source;
        TPicturePreparation* const outer;
    };

    // Outlives the operation, whose end still lets events run.
    struct Registration {
        TPanelMiniaturas& strip;
        ~Registration() { strip.FIntake = nullptr; }
    } FRegistration;

public:
    TLongOperation Operation;
    TIntakeFailures Failures;
    int Found = 0;
    int Done = 0;
    int Added = 0;
    String Folder;
    // What AddImage takes its picture from while the intake adds one.
    TPicturePreparation* Source = nullptr;
};

TDrawRequest TPanelMiniaturas::DrawRequest() const
{
    const TRect drawn = PictureRect();
    return { drawn.Width(), drawn.Height(), FUseThumbnailCache };
}

void TPanelMiniaturas::LoadPicture(TPicture& Picture, const String& FileName)
{
    if (FIntake && FIntake->Source)
        FIntake->Source->LoadInto(Picture, FileName, DrawRequest());
    else
        Picture.LoadFromFile(FileName, DrawRequest());
}

void TPanelMiniaturas::CancelIntake()
{
    if (FIntake)
        FIntake->Operation.Cancel();
}

// --- one error for an intake

EIntakeError::EIntakeError(String FirstFile, String FirstMessage, int FailedCount)
    : Exception(FailedCount == 1 ? Format("Cannot add \"%s\": %s", FirstFile, FirstMessage)
                                 : Format("Cannot add \"%s\": %s (%d files could not be added)", FirstFile,
                                     FirstMessage, FailedCount))
    , FFirstFile(std::move(FirstFile))
    , FFirstMessage(std::move(FirstMessage))
    , FFailedCount(FailedCount)
{
}

void TIntakeFailures::Add(const String& fileName, const String& message)
{
    if (FCount++ == 0)
        FFirstFile = fileName, FFirstMessage = message;
}

void TIntakeFailures::Add(const EIntakeError& error)
{
    if (FCount == 0)
        FFirstFile = error.FirstFile(), FFirstMessage = error.FirstMessage();
    FCount += error.FailedCount();
}

void TIntakeFailures::RaiseIfAny() const
{
    if (FCount > 0)
        throw EIntakeError(FFirstFile, FFirstMessage, FCount);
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
    {
        TIntake intake(*this);
        AddFolderTo(intake, APath);
        failures = intake.Failures;
    }
    failures.RaiseIfAny();
}

void TPanelMiniaturas::AddFolderTo(TIntake& Intake, const String& APath)
{
    const TFolderWalk::TEntering entering = [&Intake](const String& folder) {
        Intake.Folder = folder;
        return Intake.Step();
    };
    for (int mask = 0; mask < FFolderMasks->Count(); ++mask) {
        TFolderWalk walk(APath, (*FFolderMasks)[mask], true);
        const int screenful = ClientWidth() / std::max(1, FMiniaturaWidth + FSeparador) + 1;
        std::size_t chunkSize = std::clamp<std::size_t>(screenful, 1, kLargestChunk);
        const auto fill = [&](std::vector<String>& chunk) {
            for (String path; chunk.size() < chunkSize && walk.Next(path, entering); ++Intake.Found)
                chunk.push_back(std::move(path));
            chunkSize = std::min(chunkSize * 2, kLargestChunk);
        };
        std::vector<String> chunk;
        fill(chunk);
        auto prepared = Prepare(chunk, DrawRequest());
        while (!chunk.empty()) {
            std::vector<String> next;
            fill(next);
            std::unique_ptr<TPicturePreparation> preparedNext;
            for (const String& file : chunk) {
                // The next chunk starts once the workers have begun all of this one, so that
                // they never wait and never leave this one for it.
                if (!preparedNext && !next.empty() && prepared->AllStarted())
                    preparedNext = Prepare(next, DrawRequest());
                if (!Intake.Add(*prepared, file, kFolderText)) {
                    Intake.Stop(prepared.get());
                    Intake.Stop(preparedNext.get());
                    return;
                }
            }
            chunk = std::move(next);
            prepared = preparedNext ? std::move(preparedNext) : Prepare(chunk, DrawRequest());
        }
        if (Intake.Operation.Cancelled())
            return;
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
    std::vector<String> paths, files;
    for (UINT i = 0; i < count; ++i) {
        // Paths arrive whole, however long.
        String path(DragQueryFileA(drop, i, nullptr, 0), '\0');
        DragQueryFileA(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
        if (!DirectoryExists(path))
            files.push_back(path);
        paths.push_back(std::move(path));
    }
    if (FIntake)
        RaiseBusy(paths.empty() ? String() : paths.front());
    TIntakeFailures failures;
    {
        TIntake intake(*this);
        intake.Found = static_cast<int>(files.size());
        const auto prepared = Prepare(files, DrawRequest());
        for (const String& path : paths) {
            if (intake.Operation.Cancelled())
                break;
            if (!DirectoryExists(path)) {
                intake.Folder = ExtractFilePath(path);
                intake.Add(*prepared, path, "");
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
        intake.Stop(prepared.get());
        failures = intake.Failures;
    }
    failures.RaiseIfAny();
}

void TPanelMiniaturas::Loaded()
{
    TScrollBox::Loaded();
    DragAcceptFiles(Handle(), true);
}

} // namespace miniaturas
