#pragma once
// What the helper programs do alike with their standard streams: read all of their input and
// write all of their answer, through interrupted calls.

#include <optional>
#include <string>
#include <string_view>

namespace platform::helperio {

// Everything up to the end of the stream; none when a read fails.
std::optional<std::string> ReadAll(int fd);
// False when a write fails.
bool WriteAll(int fd, std::string_view data);

} // namespace platform::helperio
