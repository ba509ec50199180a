/*
 * Runs the file search against real folder trees and compares the names, attributes, order and
 * error codes it gives. Each test builds its entries in a TempTree, which removes them when it
 * goes out of scope. The same folders are looked at through the Win32-style calls, the TSearchRec
 * calls built around an attribute set, and FindNames, which splits entries into files and folders;
 * one test holds FindNames against the Win32-style search. Folders must be filled before their
 * permissions are taken away, and tests that depend on a refusal first find out whether
 * permissions stop this process at all.
 */
#include "FileSearch.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

using namespace platform;

namespace {

// Turns a failed system call into an exception carrying errno, so a tree that could not be built
// ends the test there instead of showing up later as a wrong search result.
void Check(int result, const String& what)
{
    if (result != 0)
        throw std::system_error(errno, std::generic_category(), what);
}

// A folder tree of its own under the temp folder, removed with everything in it afterwards.
class TempTree {
public:
    // mkdtemp writes the unique name over the six X's in pattern's own buffer, so FRoot can be set
    // only after the call.
    TempTree()
    {
        String pattern = std::filesystem::temp_directory_path().string() + "/filesearch-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        FRoot = pattern;
    }
    // Restricted folders get their permissions back first, because without them remove_all could
    // neither list nor empty them. The error_code overload keeps a failed removal from throwing
    // out of a destructor.
    ~TempTree()
    {
        for (const String& folder : FLocked)
            chmod(folder.c_str(), 0700);
        std::error_code ignored;
        std::filesystem::remove_all(FRoot, ignored);
    }
    // A copy would remove the folder while the other object still used it.
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const String& Root() const { return FRoot; }
    String Path(const String& relative) const { return FRoot + "/" + relative; }

    // Makes an empty file. O_EXCL makes a name used twice an error instead of reusing the file.
    // The mode is set by fchmod because open would pass it through the umask: with a umask of 077,
    // 0644 would become 0600.
    String File(const String& relative, mode_t mode = 0644) const
    {
        const String path = Path(relative);
        const int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
        if (fd < 0)
            throw std::system_error(errno, std::generic_category(), "open " + path);
        const int changed = fchmod(fd, mode);
        close(fd);
        Check(changed, "fchmod " + path);
        return path;
    }
    // Makes one level only, so a parent has to be made before its children, as "top" before
    // "top/one".
    String Folder(const String& relative) const
    {
        const String path = Path(relative);
        Check(mkdir(path.c_str(), 0755), "mkdir " + path);
        return path;
    }
    // The target is stored as given and is resolved from the folder the link lies in: Link("one",
    // "top/link") leads to top/one. It need not exist, which is how the dangling and
    // self-referring links are made.
    String Link(const String& target, const String& relative) const
    {
        const String path = Path(relative);
        Check(symlink(target.c_str(), path.c_str()), "symlink " + path);
        return path;
    }
    String Fifo(const String& relative) const
    {
        const String path = Path(relative);
        Check(mkfifo(path.c_str(), 0644), "mkfifo " + path);
        return path;
    }
    // Changes a folder's permissions; they are given back before the tree is removed.
    String Restrict(const String& relative, mode_t mode)
    {
        const String path = Path(relative);
        // Call this after the folder has its contents, since an ordinary user cannot create
        // entries in a folder without write permission. The path is noted only once the change has
        // succeeded.
        Check(chmod(path.c_str(), mode), "chmod " + path);
        FLocked.push_back(path);
        return path;
    }

private:
    String FRoot;
    std::vector<String> FLocked;
};

using Entries = std::vector<std::pair<String, int>>;

// Puts both sides of a comparison in one order, so the expected tables can be written freely. This
// is plain string order, not the order in which the search itself yields names.
Entries Sorted(Entries entries)
{
    std::sort(entries.begin(), entries.end());
    return entries;
}

// Everything the library-level search yields, sorted by name.
Entries Search(const String& path, int attr)
{
    Entries found;
    TSearchRec rec;
    // FindFirst and FindNext return 0 or an error code, so a search that fails at once gives an
    // empty list, just like one that finds nothing. Tests that care which it was call FindFirst
    // themselves.
    for (int result = FindFirst(path, attr, rec); result == 0; result = FindNext(rec))
        found.emplace_back(rec.Name, rec.Attr);
    FindClose(rec);
    return Sorted(std::move(found));
}

std::vector<String> Names(const Entries& entries)
{
    std::vector<String> names;
    for (const auto& entry : entries)
        names.push_back(entry.first);
    return names;
}

// The count includes the descriptor that the iteration itself holds open. That one is there in
// every call, so the difference between two counts is exact while a single count is not.
int OpenDescriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Every requested attribute but the folder one: files of all kinds, hidden and system ones
// included.
constexpr int Set47 = faAnyFile & ~faDirectory;
constexpr int Archive = FILE_ATTRIBUTE_ARCHIVE;
constexpr int Directory = FILE_ATTRIBUTE_DIRECTORY;
constexpr int System = FILE_ATTRIBUTE_SYSTEM;
constexpr int Hidden = FILE_ATTRIBUTE_HIDDEN;
constexpr int ReadOnly = FILE_ATTRIBUTE_READONLY;

// The requested set admits entries rather than selecting them. Hidden entries and folders are left
// out unless their bit is asked for, while read-only and archive never exclude anything. So 0
// still yields a.jpg and ro.jpg, and faHidden adds .hidden.jpg but not .hiddendir, which needs
// faDirectory as well.
TEST(FileSearchTest, RequestedSetDecidesWhichEntriesAreSkipped)
{
    TempTree tree;
    tree.File("a.jpg");
    tree.File("ro.jpg", 0444);
    tree.File(".hidden.jpg");
    tree.Folder("sub");
    tree.Folder(".hiddendir");
    tree.Folder("rodir");
    // With no write bit in its mode the folder is reported read-only, as is the file made with
    // 0444.
    tree.Restrict("rodir", 0555);

    const Entries files
        = { { ".hidden.jpg", Hidden | Archive }, { "a.jpg", Archive }, { "ro.jpg", ReadOnly | Archive } };
    const Entries plainFiles = { { "a.jpg", Archive }, { "ro.jpg", ReadOnly | Archive } };
    // "." and ".." are plain folders here: their leading dot does not make them hidden, unlike
    // that of .hiddendir.
    const Entries everything = { { ".", Directory }, { "..", Directory }, { ".hidden.jpg", Hidden | Archive },
        { ".hiddendir", Hidden | Directory }, { "a.jpg", Archive }, { "ro.jpg", ReadOnly | Archive },
        { "rodir", ReadOnly | Directory }, { "sub", Directory } };
    const Entries visibleAndFolders = { { ".", Directory }, { "..", Directory }, { "a.jpg", Archive },
        { "ro.jpg", ReadOnly | Archive }, { "rodir", ReadOnly | Directory }, { "sub", Directory } };

    const struct {
        int attr;
        Entries expected;
    } rows[] = {
        { Set47, files },
        { faAnyFile, everything },
        { 0, plainFiles },
        { faReadOnly, plainFiles },
        { faArchive, plainFiles },
        { faHidden, files },
        { faDirectory, visibleAndFolders },
        { faHidden | faDirectory, everything },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.attr);
        EXPECT_EQ(Search(tree.Path("*.*"), row.attr), Sorted(row.expected));
    }
}

TEST(FileSearchTest, MasksFollowTheClassicRules)
{
    TempTree tree;
    const String utf8Cafe = "caf\xc3\xa9.jpg";
    const String latin1Cafe = "caf\xe9.jpg";
    const std::vector<String> all = { ".profile", "A.JPG", "a.jpeg", "a.jpg.txt", "a.jpgx", "ab.bmp",
        "abc.bmp", "b.jpg", latin1Cafe, utf8Cafe, "noext" };
    for (const String& name : all)
        tree.File(name);

    const struct {
        const char* mask;
        std::vector<String> expected;
    } rows[] = {
        { "*.jpg", { "A.JPG", "b.jpg", latin1Cafe, utf8Cafe } },
        { "*.JPG", { "A.JPG", "b.jpg", latin1Cafe, utf8Cafe } },
        { "*.jpeg", { "a.jpeg" } },
        { "*.*", all },
        { "*", all },
        { "*.", { "noext" } },
        { "noext.*", { "noext" } },
        { "*t.*", { "noext" } },
        { "*x.*", {} },
        { "a.*", { "A.JPG", "a.jpeg", "a.jpg.txt", "a.jpgx" } },
        { "a.jpg", { "A.JPG" } },
        { "?.jpg", { "A.JPG", "b.jpg" } },
        { "a?.bmp", { "ab.bmp" } },
        { "a??.bmp", { "abc.bmp" } },
        { "??.bmp", { "ab.bmp" } },
        { "*.jp?", { "A.JPG", "b.jpg", latin1Cafe, utf8Cafe } },
        { "CAF?.JPG", { latin1Cafe, utf8Cafe } },
        { "caf??.jpg", {} },
        { "*.txt", { "a.jpg.txt" } },
        { "*jpg*", { "A.JPG", "a.jpg.txt", "a.jpgx", "b.jpg", latin1Cafe, utf8Cafe } },
        { "zzz*", {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mask);
        std::vector<String> expected = row.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(Search(tree.Path(row.mask), Set47)), expected);
    }
}

TEST(FileSearchTest, NothingMatchingIsFileNotFound)
{
    TempTree tree;
    tree.File("a.bmp");
    tree.Folder("sub.jpg");

    // The Win32-style search filters nothing by attributes.
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(tree.Path("*.jpg"), data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.cFileName, "sub.jpg");
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(FindClose(search));

    // The folder exists and only the mask finds nothing, hence "file not found". A folder that is
    // missing itself gives ERROR_PATH_NOT_FOUND.
    EXPECT_EQ(FindFirstFileA(tree.Path("*.wmf"), data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    TSearchRec rec;
    EXPECT_EQ(FindFirst(tree.Path("*.wmf"), faAnyFile, rec), static_cast<int>(ERROR_FILE_NOT_FOUND));
    // The only match is a folder, which set 47 leaves out.
    EXPECT_EQ(FindFirst(tree.Path("*.jpg"), Set47, rec), static_cast<int>(ERROR_FILE_NOT_FOUND));
    // A failed FindFirst leaves no handle in the record, so nothing is left to close.
    EXPECT_EQ(rec.FindHandle, INVALID_HANDLE_VALUE);
}

TEST(FileSearchTest, NamesThatAreNotUtf8ComeThroughWithTheirBytes)
{
    TempTree tree;
    // The byte 0xFF never occurs in UTF-8, so any conversion on the way would change or reject
    // this name. It is tried both as an entry found and as the folder part of a pattern.
    const String folder = "fotos\xff";
    tree.Folder(folder);
    tree.File(folder + "/caf\xe9.jpg");

    EXPECT_EQ(Search(tree.Path("*.*"), faDirectory),
        Sorted({ { ".", Directory }, { "..", Directory }, { folder, Directory } }));

    TSearchRec rec;
    ASSERT_EQ(FindFirst(tree.Path(folder + "/*.jpg"), Set47, rec), 0);
    EXPECT_EQ(rec.Name, "caf\xe9.jpg");
    // The name just found, joined to its folder, must lead back to the same file.
    EXPECT_EQ(GetFileAttributesA(tree.Path(folder + "/" + rec.Name)), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_EQ(FindNext(rec), static_cast<int>(ERROR_NO_MORE_FILES));
}

// A link is reported as what it leads to: file-link.jpg as a file, dir-link as a folder. A pipe, a
// link to nothing and a link to itself have no such answer and come out as system entries. They
// stay in the listing unless the requested set lacks faSysFile, as in the last row.
TEST(FileSearchTest, SpecialEntriesAreSystemAndDoNotEndTheSearch)
{
    TempTree tree;
    tree.File("ok.jpg");
    tree.Fifo("pipe.jpg");
    tree.Link("missing.jpg", "dangling.jpg");
    tree.Link("self.jpg", "self.jpg");
    tree.Link("ok.jpg", "file-link.jpg");
    tree.Folder("sub");
    tree.Link("sub", "dir-link");

    const struct {
        const char* mask;
        int attr;
        Entries expected;
    } rows[] = {
        { "*", faAnyFile,
            { { ".", Directory }, { "..", Directory }, { "dangling.jpg", System }, { "dir-link", Directory },
                { "file-link.jpg", Archive }, { "ok.jpg", Archive }, { "pipe.jpg", System },
                { "self.jpg", System }, { "sub", Directory } } },
        { "*.jpg", Set47,
            { { "dangling.jpg", System }, { "file-link.jpg", Archive }, { "ok.jpg", Archive },
                { "pipe.jpg", System }, { "self.jpg", System } } },
        { "*.jpg", Set47 & ~faSysFile, { { "file-link.jpg", Archive }, { "ok.jpg", Archive } } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mask);
        SCOPED_TRACE(row.attr);
        EXPECT_EQ(Search(tree.Path(row.mask), row.attr), Sorted(row.expected));
    }
}

// The order does not depend on how the folder happens to list its entries: names made in an
// order of their own come out by their upper-cased bytes.
TEST(FileSearchTest, EntriesComeInTheClassicOrder)
{
    TempTree tree;
    // Digits compare as characters, so "10" comes before "2". A.jpg and a.jpg are equal once
    // upper-cased, and the capital goes first. Z.jpg precedes _x.jpg because Z is 0x5A and the
    // underscore 0x5F; lower-casing would turn them round, as z is 0x7A. The names with bytes
    // above 0x7F follow their ASCII neighbours: "cafe" comes before "caf\xe9".
    const std::vector<String> expected = { ".", "..", "10.jpg", "2.jpg", "A.jpg", "a.jpg", "a1.jpg", "B",
        "b.jpg", "cafe.jpg", "caf\xe9.jpg", "Z.jpg", "_x.jpg", "\xc3\xa9t\xc3\xa9.jpg" };
    for (const char* name : { "b.jpg", "_x.jpg", "Z.jpg", "a1.jpg", "cafe.jpg", "\xc3\xa9t\xc3\xa9.jpg",
             "a.jpg", "10.jpg", "caf\xe9.jpg", "A.jpg", "2.jpg" })
        tree.File(name);
    tree.Folder("B");

    std::vector<String> found;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(tree.Path("*"), data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // FindFirstFileA has already filled data with the first entry, so the body has to run before
    // the first FindNextFileA.
    do {
        found.push_back(data.cFileName);
        if (data.cFileName == "." || data.cFileName == "..") {
            EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY) << data.cFileName;
        }
    } while (FindNextFileA(search, data));
    // Read before FindClose, which is a call of its own and might set another error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(found, expected);

    // The library-level search and a mask keep the order.
    std::vector<String> jpegs;
    TSearchRec rec;
    for (int result = FindFirst(tree.Path("*.JPG"), Set47, rec); result == 0; result = FindNext(rec))
        jpegs.push_back(rec.Name);
    // The expected list filtered by its ending: ".", ".." and the folder B drop out, and what
    // remains must come in the same relative order.
    std::vector<String> expectedJpegs = expected;
    std::erase_if(expectedJpegs, [](const String& name) { return !name.ends_with(".jpg"); });
    EXPECT_EQ(jpegs, expectedJpegs);
}

TEST(FileSearchTest, FolderPartIsEverythingUpToTheLastSlash)
{
    TempTree tree;
    tree.Folder("sub");
    tree.File("sub/a.jpg");
    // The first component of the tree's path: for "/tmp/filesearch-ab12cd" the second slash is at
    // 4, so substr(1, 3) gives "tmp".
    const String topFolder = tree.Root().substr(1, tree.Root().find('/', 1) - 1);

    // Without a slash the search runs in the current folder.
    const String previous = std::filesystem::current_path().string();
    // The current folder belongs to the whole process, so it is put back before anything is
    // expected. The result is kept in a variable until then.
    Check(chdir(tree.Path("sub").c_str()), "chdir");
    const Entries inCurrent = Search("*.jpg", Set47);
    Check(chdir(previous.c_str()), "chdir");
    EXPECT_EQ(inCurrent, (Entries { { "a.jpg", Archive } }));

    EXPECT_EQ(Search(tree.Path("sub//*.jpg"), Set47), (Entries { { "a.jpg", Archive } }));
    // Here the folder part is just "/" and the mask is a plain name, so the search yields the
    // folder itself and not its contents.
    EXPECT_EQ(Search("/" + topFolder, faDirectory), (Entries { { topFolder, Directory } }));
}

TEST(FileSearchTest, FolderThatIsNotThereGivesNoSearch)
{
    TempTree tree;
    tree.File("plain.jpg");

    // A missing folder and a file used as a folder give the same code here, whereas FindNames
    // reports ENOENT and ENOTDIR for them.
    const struct {
        String pattern;
        DWORD error;
    } rows[] = {
        { tree.Path("missing/*.*"), ERROR_PATH_NOT_FOUND },
        { tree.Path("plain.jpg/*.*"), ERROR_PATH_NOT_FOUND },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pattern);
        WIN32_FIND_DATAA data;
        EXPECT_EQ(FindFirstFileA(row.pattern, data), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), row.error);

        TSearchRec rec;
        EXPECT_EQ(FindFirst(row.pattern, faAnyFile, rec), static_cast<int>(row.error));
        EXPECT_EQ(rec.FindHandle, INVALID_HANDLE_VALUE);
        // Going on with a record whose search never began must report an error, so a caller's loop
        // ends.
        EXPECT_NE(FindNext(rec), 0);
    }
}

// Permissions stop nobody with the rights to read any folder (root, typically).
bool PermissionsHold(const String& folder)
{
    // Any failure to open counts as permissions holding, so the answer means something only for a
    // folder that exists and has been restricted.
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return true;
    closedir(dir);
    return false;
}

TEST(FileSearchTest, UnreadableFolderGivesNoSearch)
{
    TempTree tree;
    tree.Folder("locked");
    tree.File("locked/a.jpg");
    const String locked = tree.Restrict("locked", 0);
    if (!PermissionsHold(locked))
        GTEST_SKIP() << "this process reads folders whatever their permissions (running as root?)";

    WIN32_FIND_DATAA data;
    EXPECT_EQ(FindFirstFileA(locked + "/*.*", data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    TSearchRec rec;
    EXPECT_EQ(FindFirst(locked + "/*.*", faAnyFile, rec), static_cast<int>(ERROR_ACCESS_DENIED));
    FindClose(rec);
}

// Why a folder gave no names, for a walk to say which folders it could not look into. Run as
// root, the test runs itself again as nobody, whom permissions stop.
TEST(FileSearchTest, ListingErrorsOfUnreadableMissingAndOverlongFolders)
{
    // The second run is no longer root, so it passes this branch and does the real checks. The run
    // as root has nothing further to test.
    if (geteuid() == 0) {
        testsupport::ExpectPassesAsNobody();
        return;
    }
    TempTree tree;
    tree.File("a.jpg");
    tree.Folder("sub");
    tree.Folder("locked");
    tree.File("locked/b.jpg");
    tree.Folder("searchonly");
    tree.File("searchonly/c.jpg");
    tree.Restrict("locked", 0);
    // Mode 0111 lets a process reach entries whose names it knows but not list them, so the
    // listing is refused although c.jpg itself could be reached.
    tree.Restrict("searchonly", 0111);
    // Grows by two characters a step until it is longer than PATH_MAX. The system refuses such a
    // path for its length alone, so the "d" folders need not exist.
    String overlong = tree.Root();
    while (overlong.size() <= PATH_MAX)
        overlong += "/d";

    const struct {
        String path;
        TEntryKind kind;
        int error;
        std::vector<String> names;
    } rows[] = {
        { tree.Path("*.jpg"), TEntryKind::Files, 0, { "a.jpg" } },
        { tree.Path("*.*"), TEntryKind::Folders, 0, { ".", "..", "locked", "searchonly", "sub" } },
        { tree.Path("sub/*.*"), TEntryKind::Files, 0, {} },
        { tree.Path("missing/*.*"), TEntryKind::Files, ENOENT, {} },
        { tree.Path("a.jpg/*.*"), TEntryKind::Folders, ENOTDIR, {} },
        { tree.Path("locked/*.*"), TEntryKind::Files, EACCES, {} },
        { tree.Path("searchonly/*.*"), TEntryKind::Folders, EACCES, {} },
        { overlong + "/*.*", TEntryKind::Files, ENAMETOOLONG, {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path.substr(tree.Root().size()));
        // Starting from -1 shows that FindNames also writes 0 on success. That 0 is what tells the
        // empty folder "sub" from one that could not be read: both give no names.
        int error = -1;
        EXPECT_EQ(FindNames(row.path, row.kind, &error), row.names);
        EXPECT_EQ(error, row.error) << std::strerror(error);
    }
}

TEST(FileSearchTest, FolderListedButNotSearchableStillYieldsItsEntries)
{
    TempTree tree;
    tree.Folder("listonly");
    tree.File("listonly/a.jpg");
    tree.Folder("listonly/sub");
    // Mode 0444 is the reverse of a search-only folder: the names can be listed, but no entry can
    // be reached through it.
    const String folder = tree.Restrict("listonly", 0444);
    struct stat info;
    // Reaching the file in spite of the mode means that permissions do not bind this process, and
    // the case under test cannot arise.
    if (stat((folder + "/a.jpg").c_str(), &info) == 0)
        GTEST_SKIP() << "this process reaches entries whatever the folder's permissions (running as root?)";

    // Without stat only the listing's own type is known.
    EXPECT_EQ(Search(folder + "/*", faAnyFile),
        Sorted({ { ".", Directory }, { "..", Directory }, { "a.jpg", Archive }, { "sub", Directory } }));
}

// What the walk's listing gives is what the search gives, split by the directory bit and in the
// search's order, for every kind of entry: the listing's types must not tell otherwise than stat.
TEST(FileSearchTest, NamesOfOneKindAreTheSearchsOwn)
{
    TempTree tree;
    for (const char* name : { "b.jpg", "A.JPG", ".hidden.jpg", "caf\xe9.jpg", "notes.txt" })
        tree.File(name);
    tree.File("ro.jpg", 0444);
    tree.Fifo("pipe.jpg");
    tree.Link("missing.jpg", "dangling.jpg");
    tree.Link("self.jpg", "self.jpg");
    tree.Link("b.jpg", "file-link.jpg");
    tree.Folder("sub.jpg");
    tree.Folder("Sub2");
    tree.Folder(".hiddendir");
    // It ends in .jpg like the files around it but leads to a folder, so it belongs among the
    // folders. A listing's own type would say only that it is a link.
    tree.Link("Sub2", "dir-link.jpg");
    tree.Folder("listonly");
    tree.File("listonly/a.jpg");
    tree.Folder("listonly/sub");
    tree.Link("../b.jpg", "listonly/link.jpg");
    tree.Restrict("listonly", 0444);

    // The search's entries of one kind, in its order.
    const auto searched = [](const String& path, TEntryKind kind) {
        std::vector<String> names;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA(path, data);
        if (search == INVALID_HANDLE_VALUE)
            return names;
        // Both sides are truth values: an entry is kept when "has the directory bit" equals
        // "folders are wanted". For Files, a.jpg gives false == false and stays, while sub gives
        // true == false and is dropped.
        do
            if (((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) == (kind == TEntryKind::Folders))
                names.push_back(data.cFileName);
        while (FindNextFileA(search, data));
        FindClose(search);
        return names;
    };
    const std::vector<String> files = { ".hidden.jpg", "A.JPG", "b.jpg", "caf\xe9.jpg", "dangling.jpg",
        "file-link.jpg", "notes.txt", "pipe.jpg", "ro.jpg", "self.jpg" };
    // "sub.jpg" comes before "Sub2" because case is ignored and the dot (0x2E) sorts before the 2
    // (0x32).
    const std::vector<String> folders
        = { ".", "..", ".hiddendir", "dir-link.jpg", "listonly", "sub.jpg", "Sub2" };
    const std::vector<String> jpegFiles = { ".hidden.jpg", "A.JPG", "b.jpg", "caf\xe9.jpg", "dangling.jpg",
        "file-link.jpg", "pipe.jpg", "ro.jpg", "self.jpg" };
    const std::vector<String> jpegFolders = { "dir-link.jpg", "sub.jpg" };

    const struct {
        String path;
        TEntryKind kind;
        std::vector<String> expected;
    } rows[] = {
        { tree.Path("*.*"), TEntryKind::Files, files },
        { tree.Path("*.*"), TEntryKind::Folders, folders },
        { tree.Path("*.jpg"), TEntryKind::Files, jpegFiles },
        { tree.Path("*.jpg"), TEntryKind::Folders, jpegFolders },
        { tree.Path("*.bmp"), TEntryKind::Files, {} },
        { tree.Path("missing/*.*"), TEntryKind::Folders, {} },
        { tree.Path("b.jpg/*.*"), TEntryKind::Files, {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        SCOPED_TRACE(row.kind == TEntryKind::Files ? "files" : "folders");
        // The written list and the live search are both compared, so an error shared by FindNames
        // and the search would still show against the list.
        EXPECT_EQ(FindNames(row.path, row.kind), row.expected);
        EXPECT_EQ(FindNames(row.path, row.kind), searched(row.path, row.kind));
    }
    // Where no stat reaches the entries the listing's types decide, as in the search.
    for (const TEntryKind kind : { TEntryKind::Files, TEntryKind::Folders }) {
        SCOPED_TRACE(kind == TEntryKind::Files ? "files" : "folders");
        EXPECT_EQ(FindNames(tree.Path("listonly/*"), kind), searched(tree.Path("listonly/*"), kind));
    }
}

TEST(FileSearchTest, FileAttributesOfAPath)
{
    TempTree tree;
    tree.File("a.jpg");
    tree.File("ro.jpg", 0444);
    tree.File(".hidden");
    tree.Folder("sub");
    tree.Folder(".hiddendir");
    tree.Link("sub", "dir-link");
    tree.Link("missing", "dangling");
    tree.Fifo("pipe");

    // The hidden bit follows the last component even with a slash after it, as ".hiddendir/"
    // shows, but "sub/.." is not hidden. A dangling link does exist and is a system entry; only a
    // path that leads to no entry gives INVALID_FILE_ATTRIBUTES.
    const struct {
        String path;
        DWORD attributes;
        bool directory;
    } rows[] = {
        { tree.Path("a.jpg"), FILE_ATTRIBUTE_ARCHIVE, false },
        { tree.Path("ro.jpg"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, false },
        { tree.Path(".hidden"), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN, false },
        { tree.Path("sub"), FILE_ATTRIBUTE_DIRECTORY, true },
        { tree.Path("sub/"), FILE_ATTRIBUTE_DIRECTORY, true },
        { tree.Path(".hiddendir/"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN, true },
        { tree.Path("sub/.."), FILE_ATTRIBUTE_DIRECTORY, true },
        { tree.Path("dir-link"), FILE_ATTRIBUTE_DIRECTORY, true },
        { tree.Path("dangling"), FILE_ATTRIBUTE_SYSTEM, false },
        { tree.Path("pipe"), FILE_ATTRIBUTE_SYSTEM, false },
        { tree.Path("missing"), INVALID_FILE_ATTRIBUTES, false },
        { tree.Path("a.jpg/x"), INVALID_FILE_ATTRIBUTES, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(GetFileAttributesA(row.path), row.attributes);
        // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so
        // DirectoryExists has to answer false for the missing paths rather than just test that
        // bit.
        EXPECT_EQ(DirectoryExists(row.path), row.directory);
    }
}

// A walk enters each folder once by whatever name, never its root or an ancestor again, and
// no pseudo file system; folders outside the tree that are none of those stay open to it.
TEST(FileSearchTest, WalkGuardKeepsAWalkInsideItsTree)
{
    TempTree tree;
    tree.Folder("top");
    tree.Folder("top/one");
    tree.Folder("top/two");
    tree.Folder("aside");
    tree.Link("one", "top/link");
    const String top = tree.Path("top");

    // The root is given with a slash at its end, yet the first row enters it without one: folders
    // are recognised whatever way their path is written.
    TFolderWalkGuard guard(top + "/");
    struct Row {
        String folder;
        bool entered;
    };
    // The guard remembers what it has let in, so the order of the rows matters. top/link is
    // refused because top/one came just before it, and the root is accepted once and refused when
    // it returns as "top/.".
    const Row rows[] = {
        { top, true }, { tree.Path("top/one"), true },
        { tree.Path("top/link"), false }, // one, by another name
        { tree.Path("top/two/../one/."), false }, { tree.Path("top/two"), true },
        { top + "/.", false }, // the root again
        { tree.Root(), false }, // its parent
        { "/", false }, { "/proc", false }, { "/proc/self", false }, { "/sys", false },
        { tree.Path("aside"), true }, { tree.Path("missing"), true }, // its search tells what is wrong
    };
    for (const Row& row : rows)
        EXPECT_EQ(guard.Enter(row.folder), row.entered) << row.folder;

    // The device file system reports tmpfs' kind; it is refused all the same, unlike a tmpfs.
    struct statfs kind;
    // Checked only where /dev/shm really is a tmpfs, which depends on the machine. Each of these
    // checks uses a fresh guard, so nothing entered above affects it.
    if (statfs("/dev/shm", &kind) == 0 && kind.f_type == TMPFS_MAGIC) {
        EXPECT_TRUE(TFolderWalkGuard("/tmp").Enter("/dev/shm"));
    }
    std::ifstream mounts("/proc/self/mounts");
    bool devtmpfs = false;
    // Each line begins with the device, the mount point and the type. The options after them are
    // skipped up to the end of the line, or at most 4096 characters.
    for (std::string device, point, type; mounts >> device >> point >> type; mounts.ignore(1 << 12, '\n'))
        devtmpfs = devtmpfs || (point == "/dev" && type == "devtmpfs");
    if (devtmpfs) {
        EXPECT_FALSE(TFolderWalkGuard("/tmp").Enter("/dev"));
    }
}

TEST(FileSearchTest, SearchRecordOwnsItsHandle)
{
    TempTree tree;
    tree.Folder("first");
    tree.File("first/1.jpg");
    tree.Folder("second");
    tree.File("second/2.jpg");

    // A record that never searched can be closed, even twice, and asking it for a next entry gives
    // an error code.
    TSearchRec unused;
    FindClose(unused);
    FindClose(unused);
    EXPECT_EQ(FindNext(unused), static_cast<int>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
    WIN32_FIND_DATAA data;
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, data));

    TSearchRec reused;
    ASSERT_EQ(FindFirst(tree.Path("first/*.jpg"), Set47, reused), 0);
    EXPECT_EQ(reused.Name, "1.jpg");
    // The record still holds the first search here. Starting another one replaces it without a
    // FindClose in between.
    ASSERT_EQ(FindFirst(tree.Path("second/*.jpg"), Set47, reused), 0);
    EXPECT_EQ(reused.Name, "2.jpg");
    EXPECT_EQ(FindNext(reused), static_cast<int>(ERROR_NO_MORE_FILES));
    // The end of a search is lasting: asking again gives the same code and does not start over.
    EXPECT_EQ(FindNext(reused), static_cast<int>(ERROR_NO_MORE_FILES));
    FindClose(reused);
    FindClose(reused);
    EXPECT_EQ(reused.FindHandle, INVALID_HANDLE_VALUE);

    // Searches left open, restarted or failing must give every descriptor back.
    const int before = OpenDescriptors();
    // A hundred rounds make a leak of even one descriptor a round plain in the final count.
    for (int i = 0; i < 100; ++i) {
        TSearchRec scoped;
        ASSERT_NE(FindFirst(tree.Path("first/*.wmf"), faAnyFile, scoped), 0);
        // Opens the folder, then finds only folders, which the set leaves out.
        ASSERT_NE(FindFirst(tree.Path("*"), Set47, scoped), 0);
        // Left open for the record to close as it goes.
        ASSERT_EQ(FindFirst(tree.Path("first/*.*"), faAnyFile, scoped), 0);
        // reused lives outside the loop, so from the second round on this restarts a search that
        // is still open.
        ASSERT_EQ(FindFirst(tree.Path("second/*.*"), faAnyFile, reused), 0);
    }
    // Closes the search of the last round. The scoped records have already closed theirs on
    // leaving the loop body, so the count must be back where it began.
    FindClose(reused);
    EXPECT_EQ(OpenDescriptors(), before);
}

} // namespace
