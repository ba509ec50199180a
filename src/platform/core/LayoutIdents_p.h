#pragma once
// Enumeration values as stored layouts name them ("bvLowered").

#include "Streaming.h"

#include <initializer_list>
#include <utility>

namespace platform {

template <typename E>
E ReadEnumIdent(const TReader& Reader, std::initializer_list<std::pair<const char*, E>> Names)
{
    const String ident = Reader.ReadIdent();
    for (const auto& [name, value] : Names)
        if (ident == name)
            return value;
    throw EReadError(Format("Invalid property value: %s", ident));
}

} // namespace platform
