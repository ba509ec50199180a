#pragma once
// A picture's file read as the decoders ask for it, a chunk at a time, never held whole unless its
// format needs it so.

#include "ByteSource_p.h"
#include "RasterGraphics_p.h"

#include <exception>

namespace platform {

class TFileSource final : public codecs::ByteSource {
public:
    // Opens a regular file (never a pipe or device); raises EFOpenError naming it when it cannot.
    explicit TFileSource(const String& FileName);
    ~TFileSource() override;

    const TFileStamp& Stamp() const { return FStamp; }
    // Raises what a read of the file raised (EReadStall for one that stalled or was cancelled), or
    // EFOpenError naming the file when it was cut or changed since it was opened.
    void CheckUnchanged() const;
    // Read whole only within the size a picture's file may have.
    std::string_view Whole(std::string& storage) override;

protected:
    std::size_t ReadAt(long long offset, char* into, std::size_t count) override;

private:
    struct TOpened;
    TFileSource(const String& FileName, const TOpened& Opened);

    String FFileName;
    int FFd = -1;
    TFileStamp FStamp;
    // Set by a read that came short of the size the file had when opened, or failed: the decoders
    // see the data end there, and the failure is told once they are done.
    bool FCut = false;
    std::exception_ptr FReadFailure;
};

// Every byte a picture's file gives passes through here, as one read of a chunk at an offset; a
// short count means the file ends there. Raises as ReadUpTo does, naming FileName.
std::size_t ReadFileChunk(int Fd, long long Offset, char* Into, std::size_t Count, const String& FileName);

// What the reads through ReadFileChunk gave so far in this process, for the checks of how much of
// a file a decode reads.
long long FileBytesRead();

// Runs Decode on the source, telling a failure that came from the file changing or being cut while
// it was read as that, naming the file, rather than as damage.
template <typename Decode> auto DecodeChecked(TFileSource& Source, Decode&& decode)
{
    try {
        auto result = decode(static_cast<codecs::ByteSource&>(Source));
        Source.CheckUnchanged();
        return result;
    } catch (const EInvalidGraphic&) {
        Source.CheckUnchanged();
        throw;
    }
}

} // namespace platform
