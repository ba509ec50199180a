/*
 * Formats text, converts numbers, splits paths and reports exceptions that may not travel further.
 * FormatArgs scans the pattern and passes each directive with its next argument to FormatOne,
 * which leaves the layout to snprintf. The path functions look only at the text, not at the disk.
 * The escaped-exception handler is one pointer shared by the whole process.
 */
#include "System.h"

#include "Translation_p.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// Runs snprintf twice: once without a buffer to learn the length, then into a string of that size.
// The extra byte in the second call is for the terminator; a failed measurement gives an empty
// string.
String FormatOne(std::string_view directive, char conversion, const FormatArg& arg)
{
    if (conversion == 's') {
        // An integer is accepted for %s and written in decimal; the reverse, a string for a
        // number, throws below.
        const String text(arg.IsString() ? String(arg.AsString()) : IntToStr(arg.AsInt()));
        const String fmt = String(directive) + "s";
        const int size = std::snprintf(nullptr, 0, fmt.c_str(), text.c_str());
        String out(static_cast<std::size_t>(std::max(size, 0)), '\0');
        std::snprintf(out.data(), out.size() + 1, fmt.c_str(), text.c_str());
        return out;
    }
    if (arg.IsString())
        throw EConvertError(
            "Format '" + String(directive) + conversion + "' invalid or incompatible with argument");
    // Integers are held as long long, so the length modifier must match: "%05" with 'd' becomes
    // "%05lld".
    const String fmt = String(directive) + "ll" + conversion;
    const long long value = arg.AsInt();
    const int size = std::snprintf(nullptr, 0, fmt.c_str(), value);
    String out(static_cast<std::size_t>(std::max(size, 0)), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt.c_str(), value);
    return out;
}

} // namespace

String FormatArgs(std::string_view format, const FormatArg* args, std::size_t count)
{
    String out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        // strchr also finds the terminating zero, so a zero byte in the pattern has to be ruled
        // out separately. A '*' is not in the set and is refused below, since no width argument is
        // passed on.
        while (j < format.size() && format[j] != '\0' && std::strchr("-+ #0123456789.", format[j]))
            ++j;
        if (j >= format.size() || format[j] == '\0' || !std::strchr("dusxX", format[j]))
            throw EConvertError("Format '" + String(format) + "' invalid or incompatible with argument");
        // Too few arguments throw; surplus ones are ignored.
        if (next >= count)
            throw EConvertError("Format '" + String(format) + "' invalid or incompatible with argument");
        out += FormatOne(format.substr(i, j - i), format[j], args[next++]);
        // For "%-5s", i is 0 and j is 3: FormatOne gets "%-5" and 's', and the loop goes on at 4.
        i = j;
    }
    return out;
}

String IntToStr(long long value)
{
    return std::to_string(value);
}

bool TryStrToInt(std::string_view text, int& value)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // Refuses trailing characters, as in "12a", and numbers outside int; value is then left
    // untouched.
    if (error != std::errc() || end != text.data() + text.size())
        return false;
    value = parsed;
    return true;
}

String ExtractFilePath(std::string_view fileName)
{
    const auto slash = fileName.rfind(PathDelim);
    return slash == std::string_view::npos ? String() : String(fileName.substr(0, slash + 1));
}

String ExtractFileName(std::string_view fileName)
{
    return String(fileName.substr(ExtractFilePath(fileName).size()));
}

String ExtractFileExt(std::string_view fileName)
{
    const auto dot = fileName.rfind('.');
    const auto slash = fileName.rfind(PathDelim);
    // A dot before the last separator belongs to a folder: "a.b/c" has no extension.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return String();
    return String(fileName.substr(dot));
}

String LowerCase(std::string_view text)
{
    String out(text);
    // The unsigned char parameter matters: tolower is undefined for negative values other than
    // EOF.
    std::transform(out.begin(), out.end(), out.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

namespace {
TEscapedExceptionHandler g_escapedExceptionHandler = nullptr;
} // namespace

void SetEscapedExceptionHandler(TEscapedExceptionHandler Handler)
{
    g_escapedExceptionHandler = Handler;
}

// Call it only while an exception is being handled, as the bare throw needs one to rethrow. An
// exception leaving the handler itself is caught here too and printed.
void HandleEscapedException() noexcept
{
    try {
        if (g_escapedExceptionHandler) {
            g_escapedExceptionHandler();
            return;
        }
        throw;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Unknown exception\n");
    }
}

String Translate(const char* Context, const char* Text)
{
    return TranslatedText(Context, Text);
}

} // namespace platform
