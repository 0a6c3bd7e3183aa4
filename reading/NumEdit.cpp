/*
 * Filters typed characters and keeps the number within its range by editing a text, a caret and a
 * selection. OnChar decides whether a character is admitted, DefaultChar makes the edit, and for
 * digits OnChar then clamps and reformats the result. Text changes go through ChangeText, which
 * moves the caret to the end and calls m_onChange, so one keystroke can notify more than once.
 * Without a selection, both selection ends equal the caret.
 */
#include "reading/NumEdit.h"

#include <cstdio>

#include "platform/NumberText.h"

CNumEdit::CNumEdit()
{
    char format[32];
    std::snprintf(format, sizeof format, "%c0%d.%d%c", '%', m_nIntDigits, m_nDecimals, 'f');
    m_strFormat = format;
}

void CNumEdit::SetRange(int min, int max)
{
    m_nMin = min;
    m_nMax = max;
}

std::string CNumEdit::Format(double x) const
{
    // The format is always "%0<int digits>.<decimals>f".
    return plat::FormatFixed(x, m_nIntDigits, m_nDecimals, true);
}

void CNumEdit::SetValue(double x) { ChangeText(Format(x)); }

double CNumEdit::GetValue() const { return plat::LeadingDoubleOrInfNan(m_strText); }

void CNumEdit::Validate()
{
    // The value is taken before empty text is replaced, so the maximum is tested against what the
    // operator left.
    const double value = GetValue();
    if (m_strText.empty())
        SetValue(m_nMin);
    if (value > static_cast<double>(m_nMax))
        SetValue(m_nMax);
}

void CNumEdit::SetText(const std::string& text) { ChangeText(text); }

void CNumEdit::SetCaret(int pos)
{
    const int len = static_cast<int>(m_strText.size());
    m_nCaret = pos < 0 ? 0 : (pos > len ? len : pos);
    m_nSelStart = m_nSelEnd = m_nCaret;
}

void CNumEdit::SetSelection(int start, int end)
{
    const int len = static_cast<int>(m_strText.size());
    auto clampPos = [len](int p) { return p < 0 ? 0 : (p > len ? len : p); };
    start = clampPos(start);
    end = clampPos(end);
    if (start > end)
        std::swap(start, end);
    m_nSelStart = start;
    m_nSelEnd = end;
    m_nCaret = end;
}

void CNumEdit::ChangeText(const std::string& text)
{
    m_strText = text;
    m_nCaret = m_nSelStart = m_nSelEnd = static_cast<int>(m_strText.size());
    if (m_onChange)
        m_onChange();
}

void CNumEdit::DefaultChar(char c)
{
    std::string text = m_strText;
    int caret;
    if (c == 8) {
        if (m_nSelStart != m_nSelEnd) {
            text.erase(m_nSelStart, m_nSelEnd - m_nSelStart);
            caret = m_nSelStart;
        } else if (m_nCaret > 0) {
            text.erase(m_nCaret - 1, 1);
            caret = m_nCaret - 1;
        } else {
            // Backspace at the start with nothing selected changes no text and sends no
            // notification.
            return;
        }
    } else {
        // With nothing selected the replaced length is zero, which makes this an insertion at the
        // caret.
        text.replace(m_nSelStart, m_nSelEnd - m_nSelStart, 1, c);
        caret = m_nSelStart + 1;
    }
    ChangeText(text);
    // ChangeText has put the caret at the end, so its place is restored afterwards; m_onChange has
    // already run by then.
    SetCaret(caret);
}

void CNumEdit::OnChar(unsigned c)
{
    const int pos = m_nCaret;
    const bool sel = m_nSelStart != m_nSelEnd;
    const std::string& text = m_strText;
    const int len = static_cast<int>(text.size());
    const std::size_t dotAt = text.find('.');
    const bool hasDot = dotAt != std::string::npos;
    const int dot = hasDot ? static_cast<int>(dotAt) : -1;
    const int intLen = hasDot ? dot : len;
    const int decLen = hasDot ? len - dot - 1 : 0;
    const bool digit = c >= '0' && c <= '9';

    // Backspace is handled before the length test, otherwise full text could not be shortened.
    if (c == 8) {
        DefaultChar(8);
        return;
    }
    // Full text that starts with '0' may still grow, because the reformatting below removes the
    // surplus zero.
    if (len >= m_nMaxLen && !sel && !(len > 0 && text[0] == '0'))
        return;

    bool admit;
    if (sel) {
        admit = true;
        const bool whole = m_nSelStart == 0 && m_nSelEnd == len;
        // A digit may not replace part of the text if the dot lies inside the selection or
        // directly after it; replacing the whole text is allowed.
        if (digit && !whole) {
            const std::size_t dotAfter = text.find('.', m_nSelStart);
            if (dotAfter != std::string::npos && static_cast<int>(dotAfter) <= m_nSelEnd)
                admit = false;
        }
    } else if (hasDot) {
        // The side of the dot on which the caret stands must have room for one more digit.
        admit = pos > dot ? decLen < m_nDecimals : intLen < m_nIntDigits;
    } else if (c == '.') {
        // The new dot splits the text at the caret, and both parts must fit their digit limits.
        // With no decimals it fits only at the end.
        admit = pos <= m_nIntDigits && len - pos <= m_nDecimals;
    } else {
        admit = GetValue() < static_cast<double>(m_nMax) || len < m_nIntDigits;
    }
    if (!admit)
        return;

    if (digit) {
        // The digit goes in first and the result is corrected afterwards. With the default
        // settings, 3 typed after "0003" gives "00033", reformatted to "0033"; typed after "0012"
        // it gives 123, which becomes the maximum, "0050".
        DefaultChar(static_cast<char>(c));
        if (GetValue() > static_cast<double>(m_nMax))
            SetValue(m_nMax);
        if (GetValue() < static_cast<double>(m_nMin))
            SetValue(m_nMin);
        if (!m_strText.empty() && m_strText[0] == '0')
            SetValue(GetValue());
        return;
    }
    if (c == '.') {
        if (hasDot)
            return;
        // A dot is refused after an exponent letter, since an exponent has no decimal part.
        for (int i = 0; i < pos && i < len; ++i)
            if (text[i] == 'e' || text[i] == 'E')
                return;
        DefaultChar('.');
    }
    // '-', 'e', 'E' and every other character are dropped.
}
