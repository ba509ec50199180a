#pragma once
// Reads from files that may stall, as on a share whose server stopped answering. What may block in
// the kernel runs on a reader thread that owns what it reads into, and is left behind when it
// answers too late or the read is cancelled: no worker, cancel or exit ever waits for it.

#include "System.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>

namespace platform {

// A read that makes no progress for this long fails.
constexpr std::chrono::seconds kReadStallLimit { 10 };

// A read that stalled, or was cancelled: trying the file again at once would only wait again.
class EReadStall : public EFOpenError {
public:
    using EFOpenError::EFOpenError;
};

// Reads at most Length bytes at Offset of Fd into Buffer: the count read, 0 only at the file's end.
// Raises EFOpenError naming FileName when the read fails, EReadStall when it makes no progress
// within the limit or the reads of this thread are cancelled.
std::size_t ReadSome(int Fd, char* Buffer, std::size_t Length, off_t Offset, const String& FileName);
// The same until Length bytes are read or the file ends: the count read.
std::size_t ReadUpTo(int Fd, char* Buffer, std::size_t Length, off_t Offset, const String& FileName);

// Runs Call on a reader thread, which owns what Call holds and may be left behind, and waits for it
// as a read does: raises EReadStall naming FileName when Call tells of no progress within the limit
// or the reads of this thread are cancelled.
void RunOnReader(std::function<void(const std::function<void()>& Progressed)> Call, const String& FileName);

// Opens a file to read it, never a pipe's writer nor a terminal, and tells what it is: the
// descriptor, or -1 with errno set. Raises EReadStall as a read does when the open does not answer.
int OpenForReading(const String& FileName, struct stat& Info);

// Tells the opens to come that Folder's files lie on a local disk when Fd, open on the folder, lies
// on one, so that they open with no reader thread between. Fd's file system is asked, which on a
// share may wait: only for a thread that may.
void LearnFolder(const String& Folder, int Fd);

// Ends, once cancelled, the reads of the threads that named it in a TReadCancelScope.
class TReadCancel {
public:
    void Cancel();
    bool Cancelled() const { return FCancelled; }

private:
    std::atomic<bool> FCancelled { false };
};

// While it lives, this thread's reads end when Cancel is cancelled, or that of a scope it lies in.
class TReadCancelScope {
public:
    explicit TReadCancelScope(const TReadCancel& Cancel);
    ~TReadCancelScope();
    TReadCancelScope(const TReadCancelScope&) = delete;
    TReadCancelScope& operator=(const TReadCancelScope&) = delete;

    // Whether this thread's reads are to end.
    static bool Cancelled();

private:
    const TReadCancel& FCancel;
    const TReadCancelScope* FOuter;
};

// Ends every read waiting and every one to come: the program is ending.
void CancelAllReads();
// Whether this thread's reads end at once: cancelled, or the program is ending.
bool ReadsCancelled();
// The limit in force.
std::chrono::milliseconds ReadStallLimit();

// For tests: a shorter limit, and a stand-in for the kernel's pread that every read then goes
// through on a reader thread. Each returns what it replaces; a null read restores the kernel's.
std::chrono::milliseconds SetReadStallLimit(std::chrono::milliseconds Limit);
using TBlockingRead = ssize_t (*)(int Fd, void* Buffer, std::size_t Length, off_t Offset);
TBlockingRead SetBlockingRead(TBlockingRead Read);
// For tests: how many calls were handed to reader threads so far in this process.
long long ReaderCalls();

} // namespace platform
