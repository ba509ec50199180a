#pragma once
// File search in the classic desktop style over POSIX directory reading: the Win32-style calls,
// the library-level search with its attribute filter, and folder identity for safe walks.

#include "PlatformExport.h"

#include "System.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace platform {

using DWORD = std::uint32_t;

// Attribute bits as POSIX entries get them: directory when stat (following links) says so;
// archive for regular files; system for anything else (fifo, socket, device, dangling link);
// read-only without the owner-write bit; hidden for a name starting with "." (not "." or "..").
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

// Why the last search call of this thread failed (GetLastError).
constexpr DWORD ERROR_FILE_NOT_FOUND = 2; // the folder holds no entry matching the mask
constexpr DWORD ERROR_PATH_NOT_FOUND = 3; // the folder is missing or is not a folder
constexpr DWORD ERROR_ACCESS_DENIED = 5; // the folder may not be read
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_GEN_FAILURE = 31;

struct MINIATURAS_PLATFORM_EXPORT WIN32_FIND_DATAA {
    DWORD dwFileAttributes = 0;
    String cFileName; // without its folder, the bytes the file system gives
};

struct TFindState;
using HANDLE = TFindState*;
inline constexpr HANDLE INVALID_HANDLE_VALUE = nullptr;

// lpFileName is folder + "/" + mask; without a "/" the folder is the current one. Entries come
// in the classic file system's order, the same on every machine: by name with ASCII letters
// upper-cased, other bytes as they are; "." and ".." are included. A folder that cannot be
// read, or one without a matching entry, gives INVALID_HANDLE_VALUE.
MINIATURAS_PLATFORM_EXPORT HANDLE FindFirstFileA(const String& lpFileName, WIN32_FIND_DATAA& data);
MINIATURAS_PLATFORM_EXPORT bool FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA& data);
MINIATURAS_PLATFORM_EXPORT bool FindClose(HANDLE hFindFile);
MINIATURAS_PLATFORM_EXPORT DWORD GetLastError();

// For walks, which need to know of each entry only whether it is a folder: the names
// FindFirstFileA and FindNextFileA give for the same path, in their order, of the entries whose
// attributes have FILE_ATTRIBUTE_DIRECTORY (Folders) or lack it (Files). The listing's own
// types settle most entries, so only links and entries of unknown type cost a stat. Empty when
// the folder cannot be read or nothing of the kind matches. ListingError, when given, gets the
// errno of a listing that failed (the folder could not be opened, or its reading broke off and
// only the names before the break are given), else 0. The listing runs on a reader thread, as the
// reads of files do: one that makes no progress within their stall limit fails with ETIMEDOUT,
// one whose reads are cancelled with ECANCELED, and either is left behind, never waited for.
enum class TEntryKind { Files, Folders };
MINIATURAS_PLATFORM_EXPORT std::vector<String> FindNames(
    const String& Path, TEntryKind Kind, int* ListingError = nullptr);
// The stall limit of listings and reads, in whole seconds.
MINIATURAS_PLATFORM_EXPORT long long ListingStallSeconds();

// Whether a name matches a mask by the rules FindFirstFileA applies, so that one listing of "*.*"
// serves several masks.
MINIATURAS_PLATFORM_EXPORT bool MatchesFileMask(const String& Name, const String& Mask);

// INVALID_FILE_ATTRIBUTES when the path names nothing.
MINIATURAS_PLATFORM_EXPORT DWORD GetFileAttributesA(const String& path);
MINIATURAS_PLATFORM_EXPORT bool DirectoryExists(const String& path);

constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

// One search in progress; the record owns its handle and closes it when it goes away.
struct MINIATURAS_PLATFORM_EXPORT TSearchRec {
    String Name;
    int Attr = 0;
    int ExcludeAttr = 0;
    HANDLE FindHandle = INVALID_HANDLE_VALUE;

    TSearchRec() = default;
    TSearchRec(const TSearchRec&) = delete;
    TSearchRec& operator=(const TSearchRec&) = delete;
    ~TSearchRec();
};

// An entry is skipped when it carries hidden, system, volume label or directory and Attr lacks
// that bit; read-only and archive never cause a skip. Both return 0 for an entry, else an
// error code (FindFirst: ERROR_FILE_NOT_FOUND when nothing qualifies; FindNext:
// ERROR_NO_MORE_FILES at the end). FindFirst closes a search the record still holds.
MINIATURAS_PLATFORM_EXPORT int FindFirst(const String& Path, int Attr, TSearchRec& F);
MINIATURAS_PLATFORM_EXPORT int FindNext(TSearchRec& F);
// Safe on a record that was never used or is closed already.
MINIATURAS_PLATFORM_EXPORT void FindClose(TSearchRec& F);

// The folders a walk of one tree may enter, so that it stays inside the tree and ends: each
// folder once, however many names lead to it; never the root or one of its ancestors reached
// again through a link (a link to "/" would take the walk over the whole disk); never a pseudo
// file system (proc, sysfs, devtmpfs, cgroup, debugfs and their kin), whose entries are no
// pictures and can be endless. What it asks of the file system waits as a listing does; a folder
// whose question stalls is let in, for its listing to fail.
class MINIATURAS_PLATFORM_EXPORT TFolderWalkGuard {
public:
    explicit TFolderWalkGuard(const String& Root);
    // True when the walk may enter Folder; a folder is let in once.
    bool Enter(const String& Folder);

private:
    bool OnDeviceFileSystem(std::uint64_t device);

    std::set<std::pair<std::uint64_t, std::uint64_t>> FRefused;
    // The devices of devtmpfs mounts, read the first time a folder of tmpfs' kind is met.
    std::set<std::uint64_t> FDeviceFileSystems;
    bool FMountsRead = false;
};

} // namespace platform
