#pragma once
// The one handler for what the codec libraries report: harmless notes (an ICC profile libpng
// knows to be slightly wrong, a tag libtiff does not know) are dropped; messages that mean the
// picture is damaged are kept and make its decode raise. Nothing is printed. Each decode keeps
// its own CodecMessages, fed only by its own library callbacks, so workers share nothing.

#include "System.h"

#include <string>
#include <string_view>

namespace platform::codecs {

enum class CodecLibrary { Libjpeg, Libpng, Libtiff, Giflib, Libwebp };
enum class MessageLevel { Trace, Warning, Error };

// Whether a library's message means that the picture it decodes is damaged.
bool MeansDamage(CodecLibrary library, MessageLevel level, std::string_view text);

class CodecMessages {
public:
    explicit CodecMessages(CodecLibrary library)
        : FLibrary(library)
    {
    }

    // Takes one message; returns whether it means damage (the first such one is kept).
    bool Take(MessageLevel level, std::string_view text);
    bool Damaged() const { return !FDamage.empty(); }
    const std::string& Damage() const { return FDamage; }
    // Raises "<format> image data is corrupt: <the first damage message>" when there is one.
    void RaiseIfDamaged(std::string_view format) const;

private:
    CodecLibrary FLibrary;
    std::string FDamage;
};

// Raises the damage of a decode whose library gave no message of its own.
[[noreturn]] void RaiseCorrupt(std::string_view format, std::string_view reason);

// What every codec words alike, in the user's language: "Invalid PNG image", "PNG image data is
// corrupt", "PNG file is truncated", "Not enough memory to read a PNG image".
String InvalidImageText(std::string_view format);
String CorruptDataText(std::string_view format);
[[noreturn]] void RaiseInvalid(std::string_view format);
[[noreturn]] void RaiseTruncated(std::string_view format);
[[noreturn]] void RaiseOutOfMemory(std::string_view format);

} // namespace platform::codecs
