#include "FileSearch.h"

#include "FileReads_p.h"
#include "FileSearch_p.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

namespace platform {

struct TFindState {
    struct Entry {
        String Name;
        unsigned char ListedType;
    };
    String Folder;
    // The matching entries in search order, the next one to report, and why the listing ended.
    std::vector<Entry> Entries;
    std::size_t Next = 0;
    DWORD EndError = ERROR_NO_MORE_FILES;
    // The errno of a listing that failed, at its opening or part way; 0 when it was whole.
    int ListingError = 0;
};

namespace {

thread_local DWORD LastError = 0;

std::atomic<TBlockingOpenDir> g_blockingOpenDir { nullptr };

DIR* OpenDir(const String& folder)
{
    if (const TBlockingOpenDir openDir = g_blockingOpenDir)
        return openDir(folder.c_str());
    return opendir(folder.c_str());
}

// Runs call on a reader thread: ETIMEDOUT when it made no progress within the stall limit,
// ECANCELED when this thread's reads were cancelled, else 0. What call holds, it owns: once it
// stalled, it is left behind and its caller looks at none of it.
int OnReader(std::function<void(const std::function<void()>&)> call, const String& path)
{
    try {
        RunOnReader(std::move(call), path);
        return 0;
    } catch (const EReadStall&) {
        return ReadsCancelled() ? ECANCELED : ETIMEDOUT;
    }
}

bool Fail(DWORD error)
{
    LastError = error;
    return false;
}

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    default:
        return ERROR_GEN_FAILURE;
    }
}

constexpr auto npos = std::string_view::npos;

// The length of the UTF-8 sequence at pos, or 1 where the bytes are not one.
std::size_t CharLength(std::string_view text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (pos + length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80)
            return 1;
    return length;
}

char FoldCase(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// '*' and '?' over the whole name, backtracking to the last '*' on a mismatch.
bool MatchWildcards(std::string_view name, std::string_view mask)
{
    std::size_t n = 0, m = 0;
    std::size_t starMask = npos, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask[m] == '*') {
            starMask = ++m;
            starName = n;
        } else if (m < mask.size() && mask[m] == '?') {
            n += CharLength(name, n);
            ++m;
        } else if (m < mask.size() && FoldCase(mask[m]) == FoldCase(name[n])) {
            ++n;
            ++m;
        } else if (starMask == npos) {
            return false;
        } else {
            ++starName;
            n = starName;
            m = starMask;
        }
    }
    while (m < mask.size() && mask[m] == '*')
        ++m;
    return m == mask.size();
}

// The classic rules, on bytes: ASCII letters match either case; '*' matches any run and
// '?' exactly one character (a whole UTF-8 sequence, else one byte). A name without a dot
// may leave out a final "." or ".*" of the mask, so "*.*" matches every name and "*." only
// names without a dot. There are no short 8.3 names, so "*.jpg" does not match "a.jpgx".
bool MatchesMask(std::string_view name, std::string_view mask)
{
    const bool noDot = name.find('.') == npos;
    if (mask.ends_with(".*"))
        return MatchWildcards(name, mask) || (noDot && MatchWildcards(name, mask.substr(0, mask.size() - 2)));
    if (mask.ends_with('.'))
        return noDot && MatchWildcards(name, mask.substr(0, mask.size() - 1));
    return MatchWildcards(name, mask);
}

std::string_view BaseName(std::string_view path)
{
    while (path.size() > 1 && path.back() == PathDelim)
        path.remove_suffix(1);
    const auto slash = path.rfind(PathDelim);
    return slash == npos ? path : path.substr(slash + 1);
}

DWORD NameAttributes(std::string_view name)
{
    const bool dotEntry = name == "." || name == "..";
    return !dotEntry && name.starts_with('.') ? FILE_ATTRIBUTE_HIDDEN : 0;
}

DWORD ModeAttributes(mode_t mode)
{
    const DWORD type = S_ISDIR(mode) ? FILE_ATTRIBUTE_DIRECTORY
        : S_ISREG(mode)              ? FILE_ATTRIBUTE_ARCHIVE
                                     : FILE_ATTRIBUTE_SYSTEM;
    return (mode & S_IWUSR) ? type : type | FILE_ATTRIBUTE_READONLY;
}

// stat follows links; a link that leads nowhere is described by lstat instead.
bool TypeAttributes(const String& path, DWORD& attributes)
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0 && lstat(path.c_str(), &info) != 0)
        return false;
    attributes = ModeAttributes(info.st_mode);
    return true;
}

// In a folder that may be listed but not searched every stat fails; the listing's own
// type keeps such entries in the search.
DWORD ListedTypeAttributes(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return FILE_ATTRIBUTE_DIRECTORY;
    case DT_REG:
        return FILE_ATTRIBUTE_ARCHIVE;
    default:
        return FILE_ATTRIBUTE_SYSTEM;
    }
}

DWORD EntryAttributes(const TFindState& search, const String& name, unsigned char listedType)
{
    DWORD attributes = 0;
    if (!TypeAttributes(search.Folder + PathDelim + name, attributes))
        attributes = ListedTypeAttributes(listedType);
    return attributes | NameAttributes(name);
}

char UpperCase(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The order of the classic platform's usual file system, so a folder lists alike everywhere:
// names compared by their upper-cased bytes (ASCII letters only; other bytes as they are), a
// tie between two spellings of one name broken by the bytes themselves.
bool SearchOrder(const TFindState::Entry& a, const TFindState::Entry& b)
{
    const auto upper = [](char x, char y) {
        return static_cast<unsigned char>(UpperCase(x)) < static_cast<unsigned char>(UpperCase(y));
    };
    if (std::lexicographical_compare(a.Name.begin(), a.Name.end(), b.Name.begin(), b.Name.end(), upper))
        return true;
    if (std::lexicographical_compare(b.Name.begin(), b.Name.end(), a.Name.begin(), a.Name.end(), upper))
        return false;
    return a.Name < b.Name;
}

// Reads the whole folder first, as the order is not the one it lists in; a read that fails
// part way keeps what came before and reports the failure after it. Unsorted.
void ReadMatching(
    DIR* dir, std::string_view mask, TFindState& search, const std::function<void()>& progressed)
{
    for (;;) {
        if (progressed)
            progressed();
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            if (errno != 0) {
                search.ListingError = errno;
                search.EndError = ErrorFromErrno(errno);
            }
            break;
        }
        if (MatchesMask(entry->d_name, mask))
            search.Entries.push_back({ entry->d_name, entry->d_type });
    }
}

// The entries of folder + "/" + mask, unsorted; false when the folder cannot be read.
bool ReadSearch(const String& path, TFindState& search, const std::function<void()>& progressed = nullptr)
{
    const auto slash = path.rfind(PathDelim);
    search.Folder = slash == npos ? String(".") : slash == 0 ? String(1, PathDelim) : path.substr(0, slash);
    const std::string_view mask
        = slash == npos ? std::string_view(path) : std::string_view(path).substr(slash + 1);
    DIR* dir = OpenDir(search.Folder);
    if (dir == nullptr) {
        search.ListingError = errno;
        LastError = ErrorFromErrno(errno);
        return false;
    }
    // The files listed open next, most on this folder's own disk.
    LearnFolder(search.Folder, dirfd(dir));
    ReadMatching(dir, mask, search, progressed);
    closedir(dir);
    return true;
}

// What EntryAttributes says of faDirectory. Only a link, or an entry the listing gives no type,
// needs the stat: any other type is the one stat would find.
bool IsFolder(const TFindState& search, const TFindState::Entry& entry)
{
    if (entry.ListedType != DT_LNK && entry.ListedType != DT_UNKNOWN)
        return entry.ListedType == DT_DIR;
    return (EntryAttributes(search, entry.Name, entry.ListedType) & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

} // namespace

HANDLE FindFirstFileA(const String& lpFileName, WIN32_FIND_DATAA& data)
{
    auto search = std::make_unique<TFindState>();
    if (!ReadSearch(lpFileName, *search))
        return INVALID_HANDLE_VALUE;
    std::sort(search->Entries.begin(), search->Entries.end(), SearchOrder);
    if (FindNextFileA(search.get(), data))
        return search.release();
    const DWORD error = LastError == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : LastError;
    FindClose(search.release());
    LastError = error;
    return INVALID_HANDLE_VALUE;
}

bool FindNextFileA(HANDLE hFindFile, WIN32_FIND_DATAA& data)
{
    if (hFindFile == INVALID_HANDLE_VALUE)
        return Fail(ERROR_INVALID_HANDLE);
    if (hFindFile->Next == hFindFile->Entries.size())
        return Fail(hFindFile->EndError);
    const TFindState::Entry& entry = hFindFile->Entries[hFindFile->Next++];
    data.cFileName = entry.Name;
    data.dwFileAttributes = EntryAttributes(*hFindFile, entry.Name, entry.ListedType);
    return true;
}

bool FindClose(HANDLE hFindFile)
{
    if (hFindFile == INVALID_HANDLE_VALUE)
        return Fail(ERROR_INVALID_HANDLE);
    delete hFindFile;
    return true;
}

bool MatchesFileMask(const String& Name, const String& Mask)
{
    return MatchesMask(Name, Mask);
}

std::vector<String> FindNames(const String& Path, TEntryKind Kind, int* ListingError)
{
    struct TListing {
        TFindState search;
        bool opened = false;
    };
    auto listing = std::make_shared<TListing>();
    const int stalled = OnReader(
        [listing, Path, Kind](const std::function<void()>& progressed) {
            TFindState& search = listing->search;
            listing->opened = ReadSearch(Path, search, progressed);
            if (!listing->opened)
                return;
            // Sorting only the entries kept spares the order of the rest.
            std::erase_if(search.Entries, [&](const TFindState::Entry& entry) {
                progressed();
                return IsFolder(search, entry) != (Kind == TEntryKind::Folders);
            });
            std::sort(search.Entries.begin(), search.Entries.end(), SearchOrder);
        },
        Path);
    if (ListingError)
        *ListingError = stalled != 0 ? stalled : listing->search.ListingError;
    if (stalled != 0 || !listing->opened)
        return {};
    TFindState& search = listing->search;
    std::vector<String> names;
    names.reserve(search.Entries.size());
    for (TFindState::Entry& entry : search.Entries)
        names.push_back(std::move(entry.Name));
    return names;
}

long long ListingStallSeconds()
{
    return std::chrono::ceil<std::chrono::seconds>(ReadStallLimit()).count();
}

TBlockingOpenDir SetBlockingOpenDir(TBlockingOpenDir OpenDir)
{
    return g_blockingOpenDir.exchange(OpenDir);
}

DWORD GetLastError()
{
    return LastError;
}

DWORD GetFileAttributesA(const String& path)
{
    DWORD attributes = 0;
    if (!TypeAttributes(path, attributes))
        return INVALID_FILE_ATTRIBUTES;
    return attributes | NameAttributes(BaseName(path));
}

bool DirectoryExists(const String& path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

constexpr int faSpecial = faHidden | faSysFile | faVolumeID | faDirectory;

// Steps over the entries the record's set excludes, then fills in the first one left.
int FindMatchingFile(TSearchRec& F, WIN32_FIND_DATAA& data)
{
    while ((static_cast<int>(data.dwFileAttributes) & F.ExcludeAttr) != 0)
        if (!FindNextFileA(F.FindHandle, data))
            return static_cast<int>(GetLastError());
    F.Name = data.cFileName;
    F.Attr = static_cast<int>(data.dwFileAttributes);
    return 0;
}

} // namespace

TSearchRec::~TSearchRec()
{
    FindClose(*this);
}

int FindFirst(const String& Path, int Attr, TSearchRec& F)
{
    FindClose(F);
    F.ExcludeAttr = ~Attr & faSpecial;
    WIN32_FIND_DATAA data;
    F.FindHandle = FindFirstFileA(Path, data);
    if (F.FindHandle == INVALID_HANDLE_VALUE)
        return static_cast<int>(GetLastError());
    const int result = FindMatchingFile(F, data);
    if (result != 0)
        FindClose(F);
    return result == static_cast<int>(ERROR_NO_MORE_FILES) ? static_cast<int>(ERROR_FILE_NOT_FOUND) : result;
}

int FindNext(TSearchRec& F)
{
    WIN32_FIND_DATAA data;
    if (!FindNextFileA(F.FindHandle, data))
        return static_cast<int>(GetLastError());
    return FindMatchingFile(F, data);
}

void FindClose(TSearchRec& F)
{
    if (F.FindHandle == INVALID_HANDLE_VALUE)
        return;
    FindClose(F.FindHandle);
    F.FindHandle = INVALID_HANDLE_VALUE;
}

// --- walks that stay inside their tree

namespace {

// Pseudo file systems that tell themselves apart by their kind. devtmpfs reports tmpfs' kind,
// so the mount table tells it apart.
constexpr decltype(statfs::f_type) kPseudoFileSystems[]
    = { PROC_SUPER_MAGIC, SYSFS_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC, TRACEFS_MAGIC,
          SECURITYFS_MAGIC, DEVPTS_SUPER_MAGIC, BPF_FS_MAGIC, PSTOREFS_MAGIC };

std::pair<std::uint64_t, std::uint64_t> Key(const struct stat& info)
{
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino) };
}

} // namespace

TFolderWalkGuard::TFolderWalkGuard(const String& Root)
{
    using TKeys = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    auto ancestors = std::make_shared<TKeys>();
    const auto find = [ancestors, Root](const std::function<void()>& progressed) {
        char* resolved = realpath(Root.c_str(), nullptr);
        if (resolved == nullptr)
            return;
        String path = resolved;
        std::free(resolved);
        // The root's ancestors, "/" included; the root itself is refused once entered.
        while (path.size() > 1) {
            progressed();
            path.erase(std::max<std::size_t>(path.rfind(PathDelim), 1));
            struct stat info;
            if (stat(path.c_str(), &info) == 0)
                ancestors->push_back(Key(info));
        }
    };
    if (OnReader(find, Root) == 0)
        FRefused.insert(ancestors->begin(), ancestors->end());
}

bool TFolderWalkGuard::OnDeviceFileSystem(std::uint64_t device)
{
    if (!FMountsRead) {
        FMountsRead = true;
        // Each line: id, parent, major:minor, root, mount point, options, ... " - " kind ...
        std::ifstream mounts("/proc/self/mountinfo");
        for (std::string line; std::getline(mounts, line);) {
            std::istringstream fields(line);
            std::string id, parent, numbers;
            fields >> id >> parent >> numbers;
            unsigned major = 0, minor = 0;
            const auto kind = line.find(" - ");
            if (kind != npos && line.compare(kind + 3, 9, "devtmpfs ") == 0
                && std::sscanf(numbers.c_str(), "%u:%u", &major, &minor) == 2)
                FDeviceFileSystems.insert(makedev(major, minor));
        }
    }
    return FDeviceFileSystems.count(device) != 0;
}

bool TFolderWalkGuard::Enter(const String& Folder)
{
    struct TAnswers {
        struct stat info { };
        struct statfs kind { };
        bool found = false;
        bool kindKnown = false;
    };
    auto answers = std::make_shared<TAnswers>();
    const auto ask = [answers, Folder](const std::function<void()>&) {
        answers->found = stat(Folder.c_str(), &answers->info) == 0;
        answers->kindKnown = answers->found && statfs(Folder.c_str(), &answers->kind) == 0;
    };
    // Nothing to tell it by: the search of it reports what is wrong.
    if (OnReader(ask, Folder) != 0 || !answers->found)
        return true;
    const struct stat& info = answers->info;
    const struct statfs& kind = answers->kind;
    if (answers->kindKnown) {
        if (std::find(std::begin(kPseudoFileSystems), std::end(kPseudoFileSystems), kind.f_type)
            != std::end(kPseudoFileSystems))
            return false;
        if (kind.f_type == TMPFS_MAGIC && OnDeviceFileSystem(static_cast<std::uint64_t>(info.st_dev)))
            return false;
    }
    return FRefused.insert(Key(info)).second;
}

} // namespace platform
