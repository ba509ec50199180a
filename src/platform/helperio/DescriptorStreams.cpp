/*
 * Repeats read until it returns 0 and write until nothing is left, as either may move less than
 * asked.
 */
#include "DescriptorStreams.h"

#include <unistd.h>

#include <cerrno>

namespace platform::helperio {

// Empty input gives an empty string; an error other than EINTR drops what was read.
std::optional<std::string> ReadAll(int fd)
{
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0)
            data.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0)
            return data;
        else if (errno != EINTR)
            return std::nullopt;
    }
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = write(fd, data.data(), data.size());
        // After 3 of 10 bytes, the next turn offers the other 7.
        if (count >= 0)
            data.remove_prefix(static_cast<std::size_t>(count));
        else if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace platform::helperio
