// Reads from a file whose share may stall: ordinary files read whole on either path; a stalled
// read fails in time, naming the file; a cancel ends the wait at once; a reader left behind never
// writes into its caller's buffer.
#include "FileReads_p.h"

#include "FileSearch.h"
#include "NamedRows.h"
#include "StalledReads.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using platform::EFOpenError;
using platform::EReadStall;
using platform::ReadUpTo;
using testsupport::PrintTo;
using testsupport::StalledReads;
using testsupport::TempDir;

using Clock = std::chrono::steady_clock;

struct Fd {
    explicit Fd(const std::string& path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~Fd() { ::close(fd); }
    int fd;
};

std::string Pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 % 251);
    return bytes;
}

ssize_t PlainRead(int fd, void* buffer, std::size_t length, off_t offset)
{
    return ::pread(fd, buffer, length, offset);
}

struct ReadRow {
    const char* name;
    std::size_t size;
    off_t offset;
    // Through a reader thread, as an uncached file or a share is read.
    bool onReader;
};

class WholeRead : public testing::TestWithParam<ReadRow> { };

TEST_P(WholeRead, GivesTheFileBytesFromTheOffsetToTheEnd)
{
    const ReadRow& row = GetParam();
    TempDir dir;
    const std::string path = dir.File("f.bin");
    const std::string bytes = Pattern(row.size);
    testsupport::WriteBytes(path, bytes);
    if (row.onReader)
        platform::SetBlockingRead(PlainRead);
    Fd file(path);
    std::string read(row.size + 100, '#');
    const std::size_t got = ReadUpTo(file.fd, read.data(), read.size(), row.offset, path);
    platform::SetBlockingRead(nullptr);
    read.resize(got);
    EXPECT_EQ(read, bytes.substr(std::min<std::size_t>(static_cast<std::size_t>(row.offset), bytes.size())));
}

// Past the reader's chunk, so that a read on the reader comes in several parts.
INSTANTIATE_TEST_SUITE_P(FileReads, WholeRead,
    testing::Values(ReadRow { "EmptyCached", 0, 0, false }, ReadRow { "SmallCached", 10, 0, false },
        ReadRow { "LargeCached", 700 * 1024, 0, false }, ReadRow { "EmptyOnReader", 0, 0, true },
        ReadRow { "SmallOnReader", 10, 3, true }, ReadRow { "LargeOnReader", 700 * 1024, 5, true },
        ReadRow { "OffsetPastEnd", 10, 20, true }),
    [](const auto& info) { return std::string(info.param.name); });

struct OpenRow {
    const char* name;
    // What the name is made as in a fresh folder, beside a regular file "file".
    enum { Regular, Link, Missing, Pipe, Folder } kind;
    int error; // 0: opens
    mode_t type;
};

class OpenForReading : public testing::TestWithParam<OpenRow> { };

// The second open of each comes after the folder was seen to be local: either way the same.
TEST_P(OpenForReading, TellsWhatTheNameIsTheFirstTimeAndAfter)
{
    const OpenRow& row = GetParam();
    TempDir dir;
    testsupport::WriteBytes(dir.File("file"), "bytes");
    const std::string path = dir.File("name");
    int made = 0;
    if (row.kind == OpenRow::Regular)
        testsupport::WriteBytes(path, "bytes");
    else if (row.kind == OpenRow::Link)
        made = ::symlink(dir.File("file").c_str(), path.c_str());
    else if (row.kind == OpenRow::Pipe)
        made = ::mkfifo(path.c_str(), 0600);
    else if (row.kind == OpenRow::Folder)
        made = ::mkdir(path.c_str(), 0700);
    ASSERT_EQ(made, 0) << std::strerror(errno);
    for (const char* when : { "first", "again" }) {
        SCOPED_TRACE(when);
        struct stat info { };
        errno = 0;
        const int fd = platform::OpenForReading(path, info);
        if (row.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, row.error);
            continue;
        }
        ASSERT_GE(fd, 0) << std::strerror(errno);
        EXPECT_EQ(info.st_mode & S_IFMT, row.type);
        if (row.type == S_IFREG) {
            char bytes[5] = {};
            EXPECT_EQ(::read(fd, bytes, sizeof bytes), 5);
            EXPECT_EQ(std::string(bytes, 5), "bytes");
        }
        ::close(fd);
    }
}

INSTANTIATE_TEST_SUITE_P(FileReads, OpenForReading,
    testing::Values(OpenRow { "Regular", OpenRow::Regular, 0, S_IFREG },
        OpenRow { "LinkToARegularFile", OpenRow::Link, 0, S_IFREG },
        OpenRow { "Missing", OpenRow::Missing, ENOENT, 0 },
        // Opened without waiting for a writer; the callers refuse what is not a regular file.
        OpenRow { "NamedPipe", OpenRow::Pipe, 0, S_IFIFO },
        OpenRow { "Folder", OpenRow::Folder, 0, S_IFDIR }),
    [](const auto& info) { return std::string(info.param.name); });

// A listed folder's files open at once, as its listing learned what disk it lies on; in a folder
// not listed the first open goes to a reader, which learns it for the next.
TEST(FileReads, AListedFolderOpensItsFilesWithNoReaderBetween)
{
    for (const bool listed : { true, false }) {
        SCOPED_TRACE(listed ? "listed" : "not listed");
        TempDir dir;
        for (const char* name : { "a", "b" })
            testsupport::WriteBytes(dir.File(name), "bytes");
        if (listed) {
            ASSERT_EQ(platform::FindNames(dir.Path() + "/*.*", platform::TEntryKind::Files).size(), 2u);
        }
        const long long before = platform::ReaderCalls();
        for (const char* name : { "a", "b" }) {
            struct stat info { };
            const int fd = platform::OpenForReading(dir.File(name), info);
            ASSERT_GE(fd, 0) << std::strerror(errno);
            ::close(fd);
        }
        EXPECT_EQ(platform::ReaderCalls() - before, listed ? 0 : 1);
    }
}

TEST(FileReads, AFolderIsAReadErrorNamingIt)
{
    TempDir dir;
    Fd folder(dir.Path());
    char byte = 0;
    try {
        platform::ReadSome(folder.fd, &byte, 1, 0, dir.Path());
        FAIL() << "a folder was read";
    } catch (const EReadStall& e) {
        FAIL() << "a read error taken for a stall: " << e.Message();
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message().find(dir.Path()), std::string::npos) << e.Message();
    }
}

TEST(FileReads, AStalledReadFailsAtTheLimitNamingTheFileAndLeavesTheBufferAlone)
{
    TempDir dir;
    const std::string path = dir.File("stalled.jpg");
    testsupport::WriteBytes(path, Pattern(1000));
    std::string buffer(1000, '#');
    {
        const StalledReads share(300ms);
        Fd file(path);
        const auto start = Clock::now();
        try {
            ReadUpTo(file.fd, buffer.data(), buffer.size(), 0, path);
            FAIL() << "a stalled read returned";
        } catch (const EReadStall& e) {
            EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("no progress"), std::string::npos) << e.Message();
        }
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, 300ms);
        EXPECT_LT(waited, 3s);
    }
    // The share answers now; what the reader left behind reads goes into its own buffer.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(buffer, std::string(1000, '#'));
}

ssize_t SlowRead(int fd, void* buffer, std::size_t length, off_t offset)
{
    std::this_thread::sleep_for(150ms);
    return ::pread(fd, buffer, length, offset);
}

// Each part comes well within the limit, the whole read not.
TEST(FileReads, AReadThatComesSlowlyButSteadilyIsNoStall)
{
    TempDir dir;
    const std::string path = dir.File("slow.jpg");
    const std::string bytes = Pattern(3 * 4096);
    testsupport::WriteBytes(path, bytes);
    const auto limit = platform::SetReadStallLimit(400ms);
    platform::SetBlockingRead(SlowRead);
    Fd file(path);
    std::string read(bytes.size(), '#');
    std::string error;
    try {
        read.resize(ReadUpTo(file.fd, read.data(), read.size(), 0, path));
    } catch (const EFOpenError& e) {
        error = e.Message();
    }
    platform::SetBlockingRead(nullptr);
    platform::SetReadStallLimit(limit);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(read == bytes) << "bytes read differ";
}

// Readers left in the kernel by stalled files leave their turns to the files read after them.
TEST(FileReads, StalledFilesLeaveOtherFilesReadable)
{
    TempDir dir;
    const std::string bytes = Pattern(5000);
    for (const char* name : { "a-stalled", "b-stalled", "c-stalled", "d-stalled", "e-stalled", "ok" })
        testsupport::WriteBytes(dir.File(name), bytes);
    const StalledReads share(300ms, "stalled");
    std::vector<std::future<bool>> stalled;
    for (const char* name : { "a-stalled", "b-stalled", "c-stalled", "d-stalled", "e-stalled" })
        stalled.push_back(std::async(std::launch::async, [path = dir.File(name)] {
            Fd file(path);
            char byte = 0;
            try {
                platform::ReadSome(file.fd, &byte, 1, 0, path);
            } catch (const EReadStall&) {
                return true;
            }
            return false;
        }));
    for (auto& read : stalled)
        EXPECT_TRUE(read.get());
    EXPECT_EQ(StalledReads::Blocked(), 5);
    platform::SetBlockingRead(PlainRead);
    const auto start = Clock::now();
    Fd file(dir.File("ok"));
    std::string read(bytes.size(), '#');
    std::string error;
    try {
        read.resize(ReadUpTo(file.fd, read.data(), read.size(), 0, dir.File("ok")));
    } catch (const EFOpenError& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, "");
    EXPECT_TRUE(read == bytes);
    EXPECT_LT(Clock::now() - start, 1s);
}

// A read inside two scopes, as a job's inside its owner's: either one's cancel ends it.
TEST(FileReads, ACancelEndsTheWaitAtOnce)
{
    TempDir dir;
    const std::string path = dir.File("stalled.jpg");
    testsupport::WriteBytes(path, Pattern(1000));
    for (const bool outer : { false, true }) {
        SCOPED_TRACE(outer ? "the enclosing scope's cancel" : "its own scope's cancel");
        const StalledReads share;
        platform::TReadCancel enclosing, own;
        auto reading = std::async(std::launch::async, [&] {
            const platform::TReadCancelScope outerScope(enclosing);
            const platform::TReadCancelScope innerScope(own);
            Fd file(path);
            char byte = 0;
            try {
                platform::ReadSome(file.fd, &byte, 1, 0, path);
            } catch (const EReadStall& e) {
                return e.Message();
            }
            return std::string("read");
        });
        ASSERT_TRUE(StalledReads::WaitUntilBlocked());
        const auto start = Clock::now();
        (outer ? enclosing : own).Cancel();
        ASSERT_EQ(reading.wait_for(2s), std::future_status::ready);
        EXPECT_LT(Clock::now() - start, 1s);
        const std::string message = reading.get();
        EXPECT_NE(message.find("cancelled"), std::string::npos) << message;
        EXPECT_NE(message.find(path), std::string::npos) << message;
    }
}

TEST(FileReads, ACancelOfAnotherThreadLeavesThisOneReading)
{
    TempDir dir;
    const std::string path = dir.File("f.bin");
    testsupport::WriteBytes(path, Pattern(1000));
    platform::TReadCancel cancel;
    cancel.Cancel();
    platform::SetBlockingRead(PlainRead);
    Fd file(path);
    std::string read(1000, '#');
    EXPECT_EQ(ReadUpTo(file.fd, read.data(), read.size(), 0, path), 1000u);
    platform::SetBlockingRead(nullptr);
    EXPECT_EQ(read, Pattern(1000));
}

} // namespace
