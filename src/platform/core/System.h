#pragma once
// Basic types, exceptions and string routines of the platform layer.

#include "PlatformExport.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace platform {

// Strings are byte strings; the user-visible texts are UTF-8.
using String = std::string;
using Cardinal = std::uint32_t;
using Byte = std::uint8_t;
using Word = std::uint16_t;

class MINIATURAS_PLATFORM_EXPORT Exception : public std::exception {
public:
    explicit Exception(String message, String details = {})
        : FMessage(std::move(message))
        , FDetails(std::move(details))
    {
    }
    const String& Message() const { return FMessage; }
    // More than the message tells, for an error box's details; often empty.
    const String& Details() const { return FDetails; }
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    String FMessage;
    String FDetails;
};

class MINIATURAS_PLATFORM_EXPORT EListError : public Exception {
public:
    using Exception::Exception;
};

class MINIATURAS_PLATFORM_EXPORT EConvertError : public Exception {
public:
    using Exception::Exception;
};

class MINIATURAS_PLATFORM_EXPORT EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class MINIATURAS_PLATFORM_EXPORT EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

class MINIATURAS_PLATFORM_EXPORT EFOpenError : public Exception {
public:
    using Exception::Exception;
};

// printf-style formatting for %d, %u, %x, %s and %% (with flags, width and precision).
// Arguments are passed as ints, unsigned ints or strings.
class MINIATURAS_PLATFORM_EXPORT FormatArg {
public:
    FormatArg(int v)
        : FKind(kInt)
        , FInt(v)
    {
    }
    FormatArg(long v)
        : FKind(kInt)
        , FInt(v)
    {
    }
    FormatArg(long long v)
        : FKind(kInt)
        , FInt(v)
    {
    }
    FormatArg(unsigned v)
        : FKind(kInt)
        , FInt(v)
    {
    }
    FormatArg(unsigned long v)
        : FKind(kInt)
        , FInt(static_cast<long long>(v))
    {
    }
    FormatArg(const char* v)
        : FKind(kString)
        , FString(v)
    {
    }
    FormatArg(const String& v)
        : FKind(kString)
        , FString(v)
    {
    }
    FormatArg(std::string_view v)
        : FKind(kString)
        , FString(v)
    {
    }

    bool IsString() const { return FKind == kString; }
    long long AsInt() const { return FInt; }
    std::string_view AsString() const { return FString; }

private:
    enum Kind { kInt, kString } FKind;
    long long FInt = 0;
    std::string_view FString;
};

MINIATURAS_PLATFORM_EXPORT String FormatArgs(
    std::string_view format, const FormatArg* args, std::size_t count);

template <typename... Args> String Format(std::string_view format, const Args&... args)
{
    const FormatArg list[] = { FormatArg(args)..., FormatArg(0) };
    return FormatArgs(format, list, sizeof...(Args));
}

MINIATURAS_PLATFORM_EXPORT String IntToStr(long long value);

// One of the program's own texts in the user's language, found under its context: as given
// (English) when no catalogue for that language is loaded.
MINIATURAS_PLATFORM_EXPORT String Translate(const char* Context, const char* Text);
// Parses a whole decimal integer (surrounding blanks allowed); false when it is none.
MINIATURAS_PLATFORM_EXPORT bool TryStrToInt(std::string_view text, int& value);

// The folder part of a path, with its trailing separator ("" when there is none).
MINIATURAS_PLATFORM_EXPORT String ExtractFilePath(std::string_view fileName);
// The name after the folder part.
MINIATURAS_PLATFORM_EXPORT String ExtractFileName(std::string_view fileName);
// The extension with its dot (".jpg"), or "" when the name has none.
MINIATURAS_PLATFORM_EXPORT String ExtractFileExt(std::string_view fileName);
MINIATURAS_PLATFORM_EXPORT String LowerCase(std::string_view text);

constexpr char PathDelim = '/';

// Where an exception goes that must not leave the code it was raised in (a destructor, say):
// the handler set here (the application object's), or standard error when there is none.
using TEscapedExceptionHandler = void (*)();
MINIATURAS_PLATFORM_EXPORT void SetEscapedExceptionHandler(TEscapedExceptionHandler Handler);
// Runs step; an exception escaping it is handed to the escaped-exception handler.
template <typename F> void RunWithoutThrowing(F&& step) noexcept;
MINIATURAS_PLATFORM_EXPORT void HandleEscapedException() noexcept;

template <typename F> void RunWithoutThrowing(F&& step) noexcept
{
    try {
        step();
    } catch (...) {
        HandleEscapedException();
    }
}

} // namespace platform
