/*
 * Converts text between CP1251, CP866 and UTF-8 and compares it without regard to case. Unicode
 * code points are the meeting point: bytes are looked up to a code point, and the code point is
 * then written as UTF-8 or searched for in the CP1251 table. The UTF-8 readers share one decoder
 * that steps through the text by a position the caller keeps. Malformed input never stops a
 * conversion; it turns into a replacement character and decoding goes on.
 */
#include "platform/CodePage.h"

#include <array>
#include <cstdint>

namespace plat {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Upper half of CP1251 (0x80..0xBF); 0xC0..0xFF are U+0410..U+044F.
constexpr std::array<char32_t, 64> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Upper half of CP866 (0x80..0xFF).
constexpr std::array<char32_t, 128> kCp866High = {
    // 0x80..0xAF: А..Я, а..п
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    // 0xB0..0xDF: shades and box drawing
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0..0xEF: р..я
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
    // 0xF0..0xFF
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,
};

char32_t Cp1251ToCodePoint(unsigned char b)
{
    if (b < 0x80)
        return b;
    // The 64 letters from 0xC0 lie in the same order as in Unicode, so an offset replaces a table:
    // 0xE0 gives 0x0410 + 0x20 = U+0430.
    if (b >= 0xC0)
        return 0x0410 + (b - 0xC0);
    return kCp1251High[b - 0x80];
}

// The CP1251 byte of a code point; -1 when it has none.
int CodePointToCp1251(char32_t cp)
{
    if (cp < 0x80)
        return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F)
        return static_cast<int>(0xC0 + (cp - 0x0410));
    // The table is searched backwards from value to index, so U+2116 found at index 0x39 gives
    // byte 0xB9. The replacement character is excluded because it fills the slot of the undefined
    // byte 0x98; without that test U+FFFD would come out as 0x98 and not as -1.
    for (std::size_t i = 0; i < kCp1251High.size(); ++i)
        if (kCp1251High[i] == cp && cp != kReplacement)
            return static_cast<int>(0x80 + i);
    return -1;
}

// Picks the shortest form for the value and spreads its bits six to each continuation byte. U+0416
// takes two bytes: 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// The lead byte fixes how many continuation bytes follow, the first bits of the value and the
// smallest value that length may carry. Each call that returns true moves `pos` by at least one
// byte, so loops over malformed text still end.
bool NextUtf8CodePoint(std::string_view utf8, std::size_t& pos, char32_t& cp)
{
    if (pos >= utf8.size())
        return false;
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    int extra;
    char32_t value;
    char32_t minimum;
    if (lead < 0x80) {
        cp = lead;
        ++pos;
        return true;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, value = lead & 0x07, minimum = 0x10000;
    } else {
        // A continuation byte without a lead, or a byte from 0xF8 up, starts no sequence; just
        // this byte is skipped.
        ++pos;
        cp = kReplacement;
        return true;
    }
    std::size_t i = pos + 1;
    for (int k = 0; k < extra; ++k, ++i) {
        // The offending byte is not consumed, as it may begin a valid character: D0 41 gives
        // U+FFFD and then 'A'. A sequence cut off by the end of the text also gives one U+FFFD.
        if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            pos = i;  // resume at the byte that broke the sequence
            cp = kReplacement;
            return true;
        }
        value = (value << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    }
    pos = i;
    // Refuses overlong forms, values beyond Unicode and surrogate halves. C0 80 decodes to 0,
    // below the minimum 0x80 for two bytes, so it gives U+FFFD instead of a hidden zero character.
    // The whole sequence has been consumed by then.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        value = kReplacement;
    cp = value;
    return true;
}

std::string Cp1251ToUtf8(std::string_view cp1251)
{
    std::string out;
    // Two bytes fit each Cyrillic letter; signs such as U+20AC need three, and the string then
    // grows as required.
    out.reserve(cp1251.size() * 2);
    for (char c : cp1251)
        AppendUtf8(out, Cp1251ToCodePoint(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    char32_t cp;
    while (NextUtf8CodePoint(utf8, pos, cp)) {
        // One decoded character gives exactly one byte, so a malformed sequence shows up as a
        // single '?', however many bytes it spanned.
        const int b = CodePointToCp1251(cp);
        out += b < 0 ? '?' : static_cast<char>(b);
    }
    return out;
}

char Cp866ToCp1251(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80)
        return c;
    // Goes through Unicode: 0x80 is U+0410 and becomes 0xC0, while the shade 0xB0 is U+2591, has
    // no CP1251 byte and becomes '?'.
    const int mapped = CodePointToCp1251(kCp866High[b - 0x80]);
    return mapped < 0 ? '?' : static_cast<char>(mapped);
}

std::string Cp866ToCp1251(std::string_view cp866)
{
    std::string out(cp866);
    for (char& c : out)
        c = Cp866ToCp1251(c);
    return out;
}

char Cp1251ToUpper(char c)
{
    const auto b = static_cast<unsigned char>(c);
    if (b >= 'a' && b <= 'z')
        return static_cast<char>(b - 0x20);
    // Small letters 0xE0..0xFF sit 0x20 above their capitals 0xC0..0xDF.
    if (b >= 0xE0)
        return static_cast<char>(b - 0x20);
    // These letters have no fixed distance to their capitals (0xB3 to 0xB2, but 0xBF to 0xAF), so
    // each pair is listed.
    switch (b) {
    case 0x83: return static_cast<char>(0x81);  // ѓ
    case 0x90: return static_cast<char>(0x80);  // ђ
    case 0x9A: return static_cast<char>(0x8A);  // љ
    case 0x9C: return static_cast<char>(0x8C);  // њ
    case 0x9D: return static_cast<char>(0x8D);  // ќ
    case 0x9E: return static_cast<char>(0x8E);  // ћ
    case 0x9F: return static_cast<char>(0x8F);  // џ
    case 0xA2: return static_cast<char>(0xA1);  // ў
    case 0xB3: return static_cast<char>(0xB2);  // і
    case 0xB4: return static_cast<char>(0xA5);  // ґ
    case 0xB8: return static_cast<char>(0xA8);  // ё
    case 0xBA: return static_cast<char>(0xAA);  // є
    case 0xBC: return static_cast<char>(0xA3);  // ј
    case 0xBE: return static_cast<char>(0xBD);  // ѕ
    case 0xBF: return static_cast<char>(0xAF);  // ї
    default: return c;
    }
}

std::string Cp1251ToUpper(std::string_view cp1251)
{
    std::string out(cp1251);
    for (char& c : out)
        c = Cp1251ToUpper(c);
    return out;
}

bool Cp1251EqualNoCase(std::string_view a, std::string_view b)
{
    // Capitals take one byte just as small letters do, so texts of different length cannot be
    // equal.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Cp1251ToUpper(a[i]) != Cp1251ToUpper(b[i]))
            return false;
    return true;
}

bool Utf8EqualNoCase(std::string_view a, std::string_view b)
{
    // Compare letter by letter after folding Latin and Cyrillic capitals;
    // anything else must match exactly.
    auto fold = [](char32_t cp) -> char32_t {
        if (cp >= 'A' && cp <= 'Z')
            return cp + 0x20;
        if (cp >= 0x0410 && cp <= 0x042F)
            return cp + 0x20;
        // This block of capitals lies 0x50 below its small letters, unlike the 0x20 of the main
        // alphabet: U+0401 folds to U+0451.
        if (cp >= 0x0400 && cp <= 0x040F)
            return cp + 0x50;
        if (cp == 0x0490)
            return 0x0491;
        return cp;
    };
    std::size_t pa = 0, pb = 0;
    char32_t ca, cb;
    for (;;) {
        const bool ha = NextUtf8CodePoint(a, pa, ca);
        const bool hb = NextUtf8CodePoint(b, pb, cb);
        // Equal only when both texts end at the same step; if one is a prefix of the other, the
        // flags differ.
        if (!ha || !hb)
            return ha == hb;
        if (fold(ca) != fold(cb))
            return false;
    }
}

}  // namespace plat
