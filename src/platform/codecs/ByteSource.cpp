#include "ByteSource_p.h"

#include <algorithm>
#include <cstring>

namespace platform::codecs {

namespace {

// What a streamed read takes from the data at once: few calls for a long file, little memory.
constexpr std::size_t kChunkSize = 64 * 1024;
// What a read at the start takes first: most headers lie within it. Reading on grows it to a chunk.
constexpr std::size_t kFirstChunkSize = 16 * 1024;
// A read after a seek takes the rest of its page first, so that a walk over long metadata, which
// reads a few bytes between its seeks, reads little of what it skips.
constexpr std::size_t kPageSize = 4096;

} // namespace

ByteSource::ByteSource(long long size)
    : FSize(std::max(0LL, size))
{
}

void ByteSource::Seek(long long offset)
{
    FPosition = std::clamp(offset, 0LL, FSize);
}

std::size_t ByteSource::Read(void* into, std::size_t count)
{
    count = static_cast<std::size_t>(std::min<long long>(static_cast<long long>(count), FSize - FPosition));
    char* out = static_cast<char*>(into);
    if (const std::string_view* data = Contiguous()) {
        const std::string_view part
            = data->substr(std::min(data->size(), static_cast<std::size_t>(FPosition)), count);
        std::memcpy(out, part.data(), part.size());
        FPosition += static_cast<long long>(part.size());
        return part.size();
    }
    std::size_t done = 0;
    while (done < count) {
        const long long bufferEnd = FBufferStart + static_cast<long long>(FBuffer.size());
        if (FPosition >= FBufferStart && FPosition < bufferEnd) {
            const std::size_t from = static_cast<std::size_t>(FPosition - FBufferStart);
            const std::size_t part = std::min(count - done, FBuffer.size() - from);
            std::memcpy(out + done, FBuffer.data() + from, part);
            done += part;
            FPosition += static_cast<long long>(part);
            continue;
        }
        const bool readingOn = !FBuffer.empty() && FPosition == bufferEnd;
        // A buffer smaller than a chunk grows as reading goes on: what it held stays at hand, as a
        // header is often read again from its start.
        if (readingOn && FBuffer.size() < kChunkSize) {
            const std::size_t held = FBuffer.size();
            FBuffer.resize(static_cast<std::size_t>(std::min<long long>(kChunkSize, FSize - FBufferStart)));
            FBuffer.resize(held + ReadAt(bufferEnd, FBuffer.data() + held, FBuffer.size() - held));
            if (FBuffer.size() == held)
                break;
            continue;
        }
        // A large read goes straight to its destination; a small one reads ahead.
        if (count - done >= kChunkSize) {
            const std::size_t got = ReadAt(FPosition, out + done, count - done);
            done += got;
            FPosition += static_cast<long long>(got);
            break;
        }
        const std::size_t ahead = readingOn ? kChunkSize
            : FPosition == 0                ? kFirstChunkSize
                                            : kPageSize - static_cast<std::size_t>(FPosition) % kPageSize;
        FBuffer.resize(static_cast<std::size_t>(std::min<long long>(ahead, FSize - FPosition)));
        FBufferStart = FPosition;
        FBuffer.resize(ReadAt(FPosition, FBuffer.data(), FBuffer.size()));
        if (FBuffer.empty())
            break;
    }
    return done;
}

std::string ByteSource::Head(std::size_t count)
{
    std::string head(
        static_cast<std::size_t>(std::min<long long>(static_cast<long long>(count), FSize)), '\0');
    Seek(0);
    head.resize(Read(head.data(), head.size()));
    Seek(0);
    return head;
}

std::string_view ByteSource::Whole(std::string& storage)
{
    storage.resize(static_cast<std::size_t>(FSize));
    Seek(0);
    storage.resize(Read(storage.data(), storage.size()));
    Seek(0);
    return storage;
}

MemorySource::MemorySource(std::string_view bytes)
    : MemorySource(bytes, static_cast<long long>(bytes.size()))
{
}

MemorySource::MemorySource(std::string_view head, long long size)
    : ByteSource(std::max(size, static_cast<long long>(head.size())))
    , FBytes(head)
{
}

std::size_t MemorySource::ReadAt(long long offset, char* into, std::size_t count)
{
    const std::string_view part
        = FBytes.substr(std::min(FBytes.size(), static_cast<std::size_t>(offset)), count);
    std::memcpy(into, part.data(), part.size());
    return part.size();
}

} // namespace platform::codecs
