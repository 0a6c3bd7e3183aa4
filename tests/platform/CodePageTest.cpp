/*
 * Checks the conversions between UTF-8, CP1251 and CP866 and the case folding built on them. Fixed
 * texts pin the letters, then loops over all 256 byte values compare the tables with iconv. Input
 * that cannot be converted yields a question mark rather than an error.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>

namespace {

// The C library's converter, as an independent table to check ours against.
std::optional<std::string> Iconv(const char* to, const char* from, const std::string& in)
{
    // An empty result means that iconv lacks the code page or rejects the input, which lets a
    // caller tell this from an empty text.
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string src = in;
    // Four bytes for each input byte is the longest UTF-8 form, so the output cannot run out of
    // room; the unused tail is cut off below.
    std::string out(in.size() * 4 + 4, '\0');
    char* ip = src.data();
    char* op = out.data();
    std::size_t il = src.size(), ol = out.size();
    const std::size_t r = ::iconv(cd, &ip, &il, &op, &ol);
    ::iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        return std::nullopt;
    out.resize(out.size() - ol);
    return out;
}

TEST(CodePage, GoldenLettersAndSymbols)
{
    const struct {
        const char* utf8;
        const char* cp1251;
    } cases[] = {
        {"АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ",
         "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
         "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF"},
        {"абвгдежзийклмнопрстуфхцчшщъыьэюя",
         "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
         "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF"},
        {"Ёё", "\xA8\xB8"},
        {"№«»€°±", "\xB9\xAB\xBB\x88\xB0\xB1"},
        {"Готово 12.5", "\xC3\xEE\xF2\xEE\xE2\xEE 12.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::Cp(c.utf8), c.cp1251) << c.utf8;
        EXPECT_EQ(plat::Cp1251ToUtf8(c.cp1251), c.utf8) << c.utf8;
    }
}

TEST(CodePage, EveryCp1251ByteMatchesTheCLibraryAndRoundTrips)
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const std::string utf8 = plat::Cp1251ToUtf8(byte);
        // CP1251 assigns no character to 0x98. It reads as U+FFFD, which has no CP1251 byte, so
        // this one value does not survive the round trip.
        if (b == 0x98) {
            EXPECT_EQ(utf8, "\xEF\xBF\xBD");
            EXPECT_EQ(plat::Utf8ToCp1251(utf8), "?");
            continue;
        }
        EXPECT_EQ(plat::Utf8ToCp1251(utf8), byte) << "byte " << b;
        if (auto ref = Iconv("UTF-8", "CP1251", byte)) {
            EXPECT_EQ(utf8, *ref) << "byte " << b;
        }
    }
}

TEST(CodePage, UnmappableAndMalformedUtf8BecomeQuestionMarks)
{
    EXPECT_EQ(plat::Utf8ToCp1251("a\xE2\x95\x94z"), "a?z");  // box drawing
    EXPECT_EQ(plat::Utf8ToCp1251("中"), "?");
    EXPECT_EQ(plat::Utf8ToCp1251("a\xD0"), "a?");             // cut sequence
    EXPECT_EQ(plat::Utf8ToCp1251("\xD0z"), "?z");             // broken sequence keeps the next letter
    EXPECT_EQ(plat::Utf8ToCp1251("\xC0\xAF"), "?");           // overlong form
    // The byte 0xFF cannot occur in UTF-8 at all.
    EXPECT_EQ(plat::Utf8ToCp1251("\xFF"), "?");
}

TEST(CodePage, Cp866MatchesTheCLibrary)
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const auto utf8 = Iconv("UTF-8", "CP866", byte);
        ASSERT_TRUE(utf8) << "byte " << b;
        // CP866 box-drawing characters have no CP1251 byte, so both sides give a question mark for
        // them. One byte always gives one byte, and the text keeps its length.
        EXPECT_EQ(std::string(1, plat::Cp866ToCp1251(static_cast<char>(b))), plat::Utf8ToCp1251(*utf8))
            << "byte " << b;
    }
    EXPECT_EQ(plat::Cp866ToCp1251(std::string("\x8F\xE0\xA8\xA2\xA5\xE2 \xF0\xF1 \xFC \xC9")),
              plat::Cp("Привет Ёё № ?"));
}

TEST(CodePage, CaseFolding)
{
    // In CP1251 the letters а to я lie 0x20 above their capitals, but ё and ї only 0x10 (0xB8 to
    // 0xA8, 0xBF to 0xAF), so one fixed offset would not do.
    EXPECT_EQ(plat::Cp1251ToUpper(plat::Cp("ёжик abc ї")), plat::Cp("ЁЖИК ABC Ї"));
    EXPECT_TRUE(plat::Cp1251EqualNoCase(plat::Cp("Котельная"), plat::Cp("КОТЕЛЬНАЯ")));
    EXPECT_FALSE(plat::Cp1251EqualNoCase("abc", "abd"));
    EXPECT_TRUE(plat::Utf8EqualNoCase("Отчёт.INI", "ОТЧЁТ.ini"));
    // Folding joins cases only: ё and е remain different letters.
    EXPECT_FALSE(plat::Utf8EqualNoCase("Отчёт", "Отчет"));
}

}  // namespace
