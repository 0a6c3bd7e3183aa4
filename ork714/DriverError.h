#pragma once
// The driver's one error type and the text and number rules of its answer
// parsers. Port failures and malformed answers are both DriverError, so one
// handler catches them; anything else is an unexpected failure.

#include <exception>
#include <string>
#include <string_view>

namespace Ork714 {

constexpr int DRIVER_ERR_TIMEOUT = -10;        // nothing read or written, or a wait ran out
constexpr int DRIVER_ERR_NO_CONNECTION = -50;  // no port handle
constexpr int DRIVER_ERR_PORT = -10000;        // any other port failure

class DriverError : public std::exception {
public:
    explicit DriverError(std::string text, int code = 0) : m_text(std::move(text)), m_code(code) {}
    const std::string& text() const { return m_text; }  // CP1251
    int code() const { return m_code; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string m_text;
    int m_code;
};

// A system text written in the (UTF-8) source as the CP1251 bytes the
// program expects. Covers ASCII, the Russian alphabet and "№"; any other
// character becomes '?'.
std::string Cp(std::string_view utf8);

// A decimal integer (optional sign, no other characters); anything else
// raises a DriverError.
int ParseInt(std::string_view text);

// A value with a full stop as the decimal point, read the same in every
// locale; a text that is not a number gives -1.0, the driver's marker of an
// unreadable or empty value.
float ParseValue(std::string_view text);

// The character at `pos`; a position beyond the text raises a DriverError.
char CharAt(std::string_view text, std::size_t pos);

// The position of `c` at or after `from`; raises a DriverError when the text
// ends first.
std::size_t FindChar(std::string_view text, char c, std::size_t from);

}  // namespace Ork714
