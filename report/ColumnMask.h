#pragma once
// The column masks of the three report kinds as the station list keeps
// them: decimal texts in Tis.ini (ParamDAYS, ParamHOURS, ParamTOTALS) and
// in the list's columns "C", "Ч" and "О". Bit n-1 shows column n of the
// report form, for all 32 columns.

#include <cstdint>
#include <string>
#include <string_view>

// The mask of a text: blanks, an optional sign and decimal digits up to the
// first other character, taken as the 32 bits of a signed or an unsigned
// number, so "-1" and "4294967295" are both every column. No digits give 0;
// a number beyond both ranges is held at their ends (0xFFFFFFFF above,
// 0x80000000 below).
std::uint32_t ColumnMaskOf(std::string_view text);

// The text a mask is stored as: its 32 bits as a signed decimal number
// ("-1" for every column), which every program reading the file with a
// signed 32-bit integer takes back bit for bit.
std::string ColumnMaskText(std::uint32_t mask);
