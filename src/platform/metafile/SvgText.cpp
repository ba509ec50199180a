/*
 * Cleans text for SVG in passes that keep no state and each build a new string. One turns
 * single-byte text into escaped UTF-8. The other two take a whole document: one decodes it
 * character by character and replaces what XML refuses, the other rewrites font sizes in place and
 * copies the rest.
 */
#include "SvgText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

namespace platform::metafile {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252's characters at 0x80..0x9F; 0 where it has none.
constexpr char16_t kWindows1252High[32] = { 0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178 };

// The only characters below 0x20 that XML 1.0 allows.
bool IsAllowedControl(char32_t c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

// Does not check c, so callers must pass a valid code point. U+20AC takes the three-byte branch
// and becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The code point of the UTF-8 sequence at `at` and its length; length 0 when it is not one
// (overlong forms and surrogates included).
std::pair<char32_t, std::size_t> DecodeUtf8(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned first = byte(0);
    const std::size_t length = first < 0x80 ? 1
        : first >> 5 == 6                   ? 2
        : first >> 4 == 14                  ? 3
        : first >> 3 == 30                  ? 4
                                            : 0;
    // Tested before any continuation byte is read, so a sequence cut off by the end of the text is
    // refused.
    if (length == 0 || at + length > text.size())
        return { 0, 0 };
    // A lead byte of a longer sequence keeps its low 7 - length bits: for length 3 the mask is
    // 0x0F, and 0xE2 gives 2.
    char32_t c = length == 1 ? first : first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (byte(i) >> 6 != 2)
            return { 0, 0 };
        c = c << 6 | (byte(i) & 0x3F);
    }
    // Indexed by length: the smallest code point that needs so many bytes. C0 AF decodes to 0x2F,
    // below 0x80, and is refused as overlong.
    constexpr char32_t kSmallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
    if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return { 0, 0 };
    return { c, length };
}

} // namespace

std::string XmlTextFromAnsi(std::string_view text)
{
    std::string out;
    for (const char byte : text) {
        // Where char is signed, bytes from 0x80 up would be negative and miss the range tests.
        // Those from 0xA0 up equal their code points and need no table.
        const auto c = static_cast<unsigned char>(byte);
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c < 0x20 && !IsAllowedControl(c))
            AppendUtf8(out, kReplacement);
        else if (c >= 0x80 && c < 0xA0)
            AppendUtf8(out, kWindows1252High[c - 0x80] ? kWindows1252High[c - 0x80] : kReplacement);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string WithValidCharacters(std::string_view document)
{
    std::string out;
    out.reserve(document.size());
    for (std::size_t at = 0; at < document.size();) {
        const auto [c, length] = DecodeUtf8(document, at);
        const bool valid = length > 0 && (c >= 0x20 || IsAllowedControl(c)) && c != 0xFFFE && c != 0xFFFF;
        if (valid)
            out.append(document.substr(at, length));
        else
            AppendUtf8(out, kReplacement);
        // After a bad sequence only one byte is skipped, so E2 41 gives U+FFFD and then A; a
        // decoded but forbidden character is skipped whole.
        at += length > 0 ? length : 1;
    }
    return out;
}

std::string WithPositiveFontSizes(std::string_view document, double defaultSize)
{
    constexpr std::string_view kAttribute = "font-size=\"";
    std::string out;
    std::size_t at = 0;
    for (std::size_t found; (found = document.find(kAttribute, at)) != std::string_view::npos;) {
        const std::size_t start = found + kAttribute.size();
        const std::size_t end = document.find('"', start);
        // With no closing quote the scan stops, and the final append copies the remainder
        // unchanged.
        if (end == std::string_view::npos)
            break;
        double size = 0;
        const auto parsed = std::from_chars(document.data() + start, document.data() + end, size);
        out.append(document.substr(at, start - at));
        // The number must fill the whole value: "-12" becomes 12, while "12px", "0" and an empty
        // value get defaultSize. from_chars also accepts "inf" and "nan", hence the finiteness
        // test.
        if (parsed.ec == std::errc() && parsed.ptr == document.data() + end && std::isfinite(size)
            && size != 0)
            size = std::abs(size);
        else
            size = defaultSize;
        std::array<char, 32> number {};
        out.append(number.data(), std::to_chars(number.data(), number.data() + number.size(), size).ptr);
        // Resumes at the closing quote, which is copied with the next piece.
        at = end;
    }
    out.append(document.substr(at));
    return out;
}

} // namespace platform::metafile
