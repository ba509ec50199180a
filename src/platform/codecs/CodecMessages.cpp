#include "CodecMessages_p.h"

#include <algorithm>
#include <cctype>

namespace platform::codecs {

namespace {

// Words of the warnings libpng, libtiff and giflib give when the data ran out or does not decode.
constexpr std::string_view kDamageWords[]
    = { "truncat", "premature", "not enough", "damaged", "corrupt", "unexpected end", "not terminated" };

bool ContainsWord(std::string_view text, std::string_view word)
{
    return std::search(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    }) != text.end();
}

} // namespace

bool MeansDamage(CodecLibrary library, MessageLevel level, std::string_view text)
{
    switch (level) {
    case MessageLevel::Trace:
        return false;
    case MessageLevel::Error:
        return true;
    case MessageLevel::Warning:
        break;
    }
    // libjpeg warns only of corrupt data, after which it goes on with grey rows.
    if (library == CodecLibrary::Libjpeg)
        return true;
    return std::any_of(std::begin(kDamageWords), std::end(kDamageWords),
        [text](std::string_view word) { return ContainsWord(text, word); });
}

bool CodecMessages::Take(MessageLevel level, std::string_view text)
{
    if (!MeansDamage(FLibrary, level, text))
        return false;
    if (FDamage.empty())
        FDamage = text.empty() ? "unknown error" : std::string(text);
    return true;
}

void CodecMessages::RaiseIfDamaged(std::string_view format) const
{
    if (Damaged())
        RaiseCorrupt(format, FDamage);
}

void RaiseCorrupt(std::string_view format, std::string_view reason)
{
    throw EInvalidGraphic(String(format) + " image data is corrupt: " + String(reason));
}

} // namespace platform::codecs
