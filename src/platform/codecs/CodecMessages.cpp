/*
 * Sorts what the codec libraries say into harmless notes and signs of damage, and builds the
 * exceptions that end a failed read. Messages come in through Take, which asks MeansDamage and
 * keeps the first damaging one; RaiseIfDamaged turns that kept text into an exception. The other
 * Raise functions throw at once, with a translated template into which the format's name is
 * filled.
 */
#include "CodecMessages_p.h"

#include "Translation_p.h"

#include <algorithm>
#include <cctype>

namespace platform::codecs {

namespace {

// Words of the warnings libpng, libtiff and giflib give when the data ran out or does not decode.
constexpr std::string_view kDamageWords[]
    = { "truncat", "premature", "not enough", "damaged", "corrupt", "unexpected end", "not terminated" };

bool ContainsWord(std::string_view text, std::string_view word)
{
    // Only the text is lower-cased, so a word has to be given in lower case to match: "truncat"
    // finds "Truncated".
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
        // Only warnings go on to the tests below, where the library and then the wording decide.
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
    // An empty text would leave FDamage empty and Damaged() false, so a placeholder stands in for
    // it. Later damage does not replace the first.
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
    throw EInvalidGraphic(CorruptDataText(format) + ": " + String(reason));
}

String InvalidImageText(std::string_view format)
{
    return Filled(TranslatedText("Pictures", "Invalid %1 image"), { String(format) });
}

String CorruptDataText(std::string_view format)
{
    return Filled(TranslatedText("Pictures", "%1 image data is corrupt"), { String(format) });
}

void RaiseInvalid(std::string_view format)
{
    throw EInvalidGraphic(InvalidImageText(format));
}

void RaiseTruncated(std::string_view format)
{
    throw EInvalidGraphic(Filled(TranslatedText("Pictures", "%1 file is truncated"), { String(format) }));
}

void RaiseOutOfMemory(std::string_view format)
{
    throw EOutOfResources(
        Filled(TranslatedText("Pictures", "Not enough memory to read a %1 image"), { String(format) }));
}

} // namespace platform::codecs
