#pragma once
// The widget edge of the program's texts: the core keeps CP1251 bytes,
// Qt shows QString. Header only, for every Qt library of the program.

#include <QString>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/CodePage.h"

inline QString FromCp(std::string_view cp1251)
{
    return QString::fromStdString(plat::Cp1251ToUtf8(cp1251));
}

inline std::string ToCp(const QString& text)
{
    return plat::Utf8ToCp1251(text.toStdString());
}

// A zero-terminated text field of a record, read no further than the field.
template <std::size_t N>
inline QString FromCpField(const char (&field)[N])
{
    return FromCp(std::string_view(field, ::strnlen(field, N)));
}

// The application title, caption of the program's own message boxes.
inline QString AppTitle()
{
    return QStringLiteral("Острел");
}
