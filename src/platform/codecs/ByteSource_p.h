#pragma once
// Where a decoder reads a picture's encoded bytes: sequential reads and seeks over data of a known
// size. Decoders that stream hold a chunk of it at a time; those whose library needs the whole
// file ask for it whole, once.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codecs {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    ByteSource(const ByteSource&) = delete;
    ByteSource& operator=(const ByteSource&) = delete;

    long long Size() const { return FSize; }
    // Whether the data lies in memory, where reading it whole costs nothing.
    bool InMemory() const
    {
        const std::string_view* data = Contiguous();
        return data && static_cast<long long>(data->size()) == FSize;
    }
    long long Position() const { return FPosition; }
    // Clamped to the data.
    void Seek(long long offset);
    void Skip(long long count) { Seek(FPosition + count); }
    // Up to count bytes from the position; fewer only where the data ends.
    std::size_t Read(void* into, std::size_t count);
    // The first count bytes (fewer in a shorter source); the position goes back to the start.
    std::string Head(std::size_t count);
    // The data whole: a memory source's own bytes, else read into storage. Raises when the data
    // is beyond what a picture read whole may take.
    virtual std::string_view Whole(std::string& storage);

protected:
    explicit ByteSource(long long size);
    // Up to count bytes at offset, from the data itself; fewer only where it ends.
    virtual std::size_t ReadAt(long long offset, char* into, std::size_t count) = 0;
    // A source whose data lies in memory in one piece gives it here, and is then read unbuffered.
    virtual const std::string_view* Contiguous() const { return nullptr; }

private:
    long long FSize;
    long long FPosition = 0;
    // What was last read ahead, from FBufferStart.
    std::vector<char> FBuffer;
    long long FBufferStart = 0;
};

// Bytes in memory, which must outlive the source.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes);
    // The first bytes of data of size bytes: what lies past them reads as its end.
    MemorySource(std::string_view head, long long size);
    std::string_view Whole(std::string&) override { return FBytes; }

protected:
    std::size_t ReadAt(long long offset, char* into, std::size_t count) override;
    const std::string_view* Contiguous() const override { return &FBytes; }

private:
    std::string_view FBytes;
};

} // namespace platform::codecs
