#pragma once
// Single-byte Cyrillic code pages. The core keeps texts as CP1251 bytes;
// the GUI and the file system speak UTF-8.

#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// CP1251 bytes to UTF-8. Every byte maps (0x98, undefined in CP1251, maps
// to U+FFFD).
std::string Cp1251ToUtf8(std::string_view cp1251);

// UTF-8 to CP1251. Characters without a CP1251 form, and malformed UTF-8,
// become '?'.
std::string Utf8ToCp1251(std::string_view utf8);

// One CP866 (DOS Cyrillic) byte as CP1251; box-drawing and other symbols
// without a CP1251 form become '?' (the conversion OEM text gets on the
// original platform's ANSI code page).
char Cp866ToCp1251(char c);
std::string Cp866ToCp1251(std::string_view cp866);

// Capital form of a CP1251 letter (Latin and Cyrillic, Ё and the other
// Cyrillic letters of the upper half included); other bytes unchanged.
char Cp1251ToUpper(char c);
std::string Cp1251ToUpper(std::string_view cp1251);
// CP1251 texts equal without regard to letter case.
bool Cp1251EqualNoCase(std::string_view a, std::string_view b);
// UTF-8 texts (file names) equal without regard to the case of Latin and
// Cyrillic letters.
bool Utf8EqualNoCase(std::string_view a, std::string_view b);

// Decodes the UTF-8 code point at `pos` and moves `pos` past it; malformed
// bytes give U+FFFD. False at the end of the text.
bool NextUtf8CodePoint(std::string_view utf8, std::size_t& pos, char32_t& cp);

// A system text written in the (UTF-8) source, as the CP1251 bytes the core
// works with: Cp("Готово").
inline std::string Cp(std::string_view utf8) { return Utf8ToCp1251(utf8); }

}  // namespace plat
