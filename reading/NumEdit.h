#pragma once
// The numeric edit of the reading dialogs, as GUI-free logic: one
// non-negative number shown with a fixed format ("%04.0f"), typed
// characters filtered, the value clamped to an integer range while the
// operator types. A widget keeps its text, caret and selection here and
// feeds typed characters to OnChar.

#include <functional>
#include <string>

class CNumEdit {
public:
    CNumEdit();

    void SetRange(int min, int max);
    // Sets the text to `x` formatted with m_strFormat.
    void SetValue(double x);
    // The text read as a decimal number (0 when it is none).
    double GetValue() const;
    // Empty text becomes the minimum; a value above the maximum becomes the
    // maximum; a value below the minimum is left as it is.
    void Validate();
    // The key filter: admits, drops or rewrites the typed character `c`.
    void OnChar(unsigned c);

    // The edit's state, as a widget shows it. Setting the text puts the
    // caret at its end and clears the selection.
    const std::string& GetText() const { return m_strText; }
    void SetText(const std::string& text);
    int GetCaret() const { return m_nCaret; }
    // Caret and selection (start <= end); a selection puts the caret at its end.
    void SetCaret(int pos);
    void SetSelection(int start, int end);
    int GetSelStart() const { return m_nSelStart; }
    int GetSelEnd() const { return m_nSelEnd; }

    // Called after every change of the text (the program's own too).
    std::function<void()> m_onChange;

    std::string m_strFormat;
    int m_nIntDigits = 4;
    int m_nDecimals = 0;
    int m_nMaxLen = 5;
    int m_nMin = 0;
    int m_nMax = 50;

private:
    // What the edit itself does with a typed character: insert it at the
    // caret or put it in place of the selection.
    void DefaultChar(char c);
    void ChangeText(const std::string& text);
    std::string Format(double x) const;

    std::string m_strText;
    int m_nCaret = 0;
    int m_nSelStart = 0;
    int m_nSelEnd = 0;
};
