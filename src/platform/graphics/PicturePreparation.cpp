#include "PicturePreparation_p.h"

#include "RasterDecoders_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace platform {

namespace {

// How far a file is read, in turn, to learn what its decode takes.
constexpr std::size_t kHeadSizes[] = { 64 * 1024, 1024 * 1024, 32 * 1024 * 1024 };

} // namespace

// What preparing a file takes in memory: its bytes and what decoding them needs beyond, from as
// few of its first bytes as tell it. A file that cannot be read needs nothing: its preparation fails at once.
long long Probe(const String& file, const TRasterDecoders& decoders, const TDrawRequest& request)
{
    long long need = 0;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return need;
    struct stat info { };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const long long size = info.st_size;
        const auto peakOfFirst = [&](std::size_t length) {
            std::string head(std::min<std::size_t>(length, static_cast<std::size_t>(size)), '\0');
            const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
            head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
            return decoders.peakBytes(head, size, request.Width, request.Height);
        };
        // A head that does not tell (a HEIF's boxes, a PNG's long text chunks) is read further.
        long long peak = kPeakNeedsWholeFile;
        for (const std::size_t length : kHeadSizes) {
            peak = peakOfFirst(length);
            if (peak != kPeakNeedsWholeFile)
                break;
        }
        // Still untold: a guess, as pictures rarely compress their pixels below a sixteenth.
        if (peak == kPeakNeedsWholeFile)
            peak = size * 16;
        need = size + peak;
    }
    ::close(fd);
    return need;
}

} // namespace platform
