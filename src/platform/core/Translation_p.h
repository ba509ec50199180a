#pragma once
// The program's own texts in the user's language, for the platform's code.

#include "System.h"

#include <QCoreApplication>
#include <QString>

#include <initializer_list>

namespace platform {

// Text in the language of the catalogue loaded, found under its context; as given when none is.
inline String TranslatedText(const char* Context, const char* Text)
{
    return QCoreApplication::translate(Context, Text).toStdString();
}

// Pattern with %1, %2 ... filled with Args in turn.
inline String Filled(const String& Pattern, std::initializer_list<String> Args)
{
    QString text = QString::fromStdString(Pattern);
    for (const String& arg : Args)
        text = text.arg(QString::fromStdString(arg));
    return text.toStdString();
}

} // namespace platform
