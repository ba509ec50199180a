// Intake of many pictures: folder trees and files dropped from the file manager.
#include "UPanelMiniaturas.h"

#include "FileSearch.h"
#include "PicturePreparation.h"
#include "ShellApi.h"
#include "ThumbnailCache.h"

#include <set>
#include <utility>
#include <vector>

namespace miniaturas {

using namespace platform;

namespace {

constexpr int kFilesOnly = 47;
constexpr int kEverything = 63;
const char* const kFolderMasks[] = { "*.jpg", "*.bmp", "*.wmf", "*.emf" };
const char* const kFolderText = "...";

struct FolderIdentityLess {
    bool operator()(const TFileIdentity& a, const TFileIdentity& b) const
    {
        return std::pair(a.device, a.inode) < std::pair(b.device, b.inode);
    }
};
using TVisitedFolders = std::set<TFileIdentity, FolderIdentityLess>;

void FindFilesIn(
    String folder, const String& mask, bool recursive, TStringList& list, TVisitedFolders& visited)
{
    if (folder.empty() || folder.back() != PathDelim)
        folder += PathDelim;
    // A folder reached again through a link is not searched twice.
    TFileIdentity identity;
    if (GetFileIdentity(folder, identity) && !visited.insert(identity).second)
        return;

    TSearchRec found;
    if (FindFirst(folder + mask, kFilesOnly, found) == 0) {
        do
            list.Add(folder + found.Name);
        while (FindNext(found) == 0);
    }
    FindClose(found);
    if (!recursive)
        return;

    TStringList subfolders;
    if (FindFirst(folder + "*.*", kEverything, found) == 0) {
        do
            if ((found.Attr & faDirectory) && !found.Name.empty() && found.Name.front() != '.')
                subfolders.Add(folder + found.Name);
        while (FindNext(found) == 0);
    }
    FindClose(found);
    for (int i = 0; i < subfolders.Count(); ++i)
        FindFilesIn(subfolders[i], mask, recursive, list, visited);
}

} // namespace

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
    TVisitedFolders visited;
    FindFilesIn(APath, AMask, ARecursive, AList, visited);
}

void TPanelMiniaturas::AddFolder(const String& APath)
{
    TStringList list;
    for (const char* mask : kFolderMasks)
        FindFiles(APath, mask, true, list);
    std::vector<String> files;
    for (int i = 0; i < list.Count(); ++i)
        files.push_back(list[i]);
    // Read and decoded on the workers ahead of AddImage, which takes them in turn.
    const TThumbnailCacheUse cache(FUseThumbnailCache, PictureRect().Width(), PictureRect().Height());
    const TPicturePreparation prepared(files, PictureRect().Width(), PictureRect().Height());
    TIntakeFailures failures;
    for (int i = 0; i < list.Count(); ++i) {
        try {
            AddImage(list[i], kFolderText);
        } catch (const Exception& e) {
            failures.Add(list[i], e.Message());
        }
    }
    failures.RaiseIfAny();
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
    const TThumbnailCacheUse cache(FUseThumbnailCache, PictureRect().Width(), PictureRect().Height());
    const TPicturePreparation prepared(files, PictureRect().Width(), PictureRect().Height());
    TIntakeFailures failures;
    for (const String& path : paths) {
        try {
            if (DirectoryExists(path))
                AddFolder(path);
            else
                AddImage(path, "");
        } catch (const EIntakeError& e) {
            failures.Add(e);
        } catch (const Exception& e) {
            failures.Add(path, e.Message());
        }
    }
    failures.RaiseIfAny();
}

void TPanelMiniaturas::Loaded()
{
    TScrollBox::Loaded();
    DragAcceptFiles(Handle(), true);
}

} // namespace miniaturas
