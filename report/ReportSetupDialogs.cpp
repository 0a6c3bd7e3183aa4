/*
 * Holds the data side of three report setup dialogs: column choices become box and edit contents,
 * and the states the widgets hand back become choices again. For columns and widths the order is
 * SetChoices, then the opening call, then OnOK or OnCancel, after which the caller reads
 * m_arChoices. Shown state 2 links the two, checking a box in one dialog and enabling a width row
 * in the other. The dating texts are computed from a time the caller passes in.
 */
#include "report/ReportSetupDialogs.h"

#include <charconv>

#include "platform/CodePage.h"

namespace {

template <std::size_t First, std::size_t Count>
void AppendRange(std::vector<int>& ids)
{
    for (std::size_t i = 0; i < Count; ++i)
        ids.push_back(static_cast<int>(First + i));
}

// Copies by position: ids beyond N are dropped and a short list leaves zeros at the end, so the
// ranges below have to add up to N.
template <std::size_t N>
std::array<int, N> ToArray(const std::vector<int>& ids)
{
    std::array<int, N> a{};
    for (std::size_t i = 0; i < N && i < ids.size(); ++i)
        a[i] = ids[i];
    return a;
}

// An id's position is its row number, so the order of the ranges matters: box 5 is control 1030
// and box 10 is 1015. The counts 5 + 5 + 5 + 20 + 10 + 5 give the 50 boxes.
std::array<int, CTableColumnsDlg::kBoxCount> MakeBoxIds()
{
    std::vector<int> ids;
    AppendRange<1005, 5>(ids);
    AppendRange<1030, 5>(ids);
    AppendRange<1015, 5>(ids);
    AppendRange<1035, 20>(ids);
    AppendRange<1060, 10>(ids);
    AppendRange<1075, 5>(ids);
    return ToArray<CTableColumnsDlg::kBoxCount>(ids);
}

// Three groups of eight edits plus three single ones make the 27 rows. The last id jumps from 1072
// to 1100 because 1073 to 1099 belong to the labels.
std::array<int, CColumnWidthDlg::kRowCount> MakeEditIds()
{
    std::vector<int> ids{1021, 1024};
    AppendRange<1053, 6>(ids);
    ids.insert(ids.end(), {1022, 1025});
    AppendRange<1059, 6>(ids);
    ids.insert(ids.end(), {1023, 1026});
    AppendRange<1065, 6>(ids);
    ids.insert(ids.end(), {1071, 1072, 1100});
    return ToArray<CColumnWidthDlg::kRowCount>(ids);
}

std::array<int, CColumnWidthDlg::kRowCount> MakeLabelIds()
{
    std::vector<int> ids;
    AppendRange<1073, 27>(ids);
    return ToArray<CColumnWidthDlg::kRowCount>(ids);
}

// An edit's text as an unsigned decimal number: the digits after leading
// blanks, up to the first other character; false when there are none or
// they are too large for a width.
bool ReadWidth(const std::string& text, int& value)
{
    const std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos)
        return false;
    const char* first = text.data() + b;
    const char* last = text.data() + text.size();
    unsigned v = 0;
    // from_chars accepts no sign for an unsigned value, so "-5" fails, while "  12mm" gives 12. On
    // failure `value` is left as it was.
    auto [ptr, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || ptr == first || v > 1000000)
        return false;
    value = static_cast<int>(v);
    return true;
}

}  // namespace

const std::array<int, CTableColumnsDlg::kBoxCount> CTableColumnsDlg::kBoxIds = MakeBoxIds();
const std::array<int, CColumnWidthDlg::kRowCount> CColumnWidthDlg::kLabelIds = MakeLabelIds();
const std::array<int, CColumnWidthDlg::kRowCount> CColumnWidthDlg::kEditIds = MakeEditIds();

CColumnWidthDlg::CColumnWidthDlg()
{
    for (CNumEdit& e : m_Edits)
        e.SetRange(kMinWidth, kMaxWidth);
}

void CTableColumnsDlg::SetChoices(std::vector<ColumnChoice> choices)
{
    if (choices.size() > static_cast<std::size_t>(kBoxCount))
        choices.resize(kBoxCount);
    m_arChoices = std::move(choices);
    m_nCount = static_cast<int>(m_arChoices.size());
    m_bChanged = false;
}

std::array<CTableColumnsDlg::Box, CTableColumnsDlg::kBoxCount> CTableColumnsDlg::BoxesOnOpen() const
{
    std::array<Box, kBoxCount> boxes;
    for (int k = 0; k < kBoxCount; ++k) {
        // Both limits are tested because m_nCount and m_arChoices are public and can be set apart
        // from each other.
        if (k < m_nCount && k < static_cast<int>(m_arChoices.size())) {
            boxes[k].text = ReportHeader::GetText(m_arChoices[k].caption);
            boxes[k].bEnabled = true;
            boxes[k].nState = m_arChoices[k].nShown == 2 ? kBoxChecked : kBoxUnchecked;
        } else {
            boxes[k].text = plat::Cp("пусто");
            boxes[k].bEnabled = false;
        }
    }
    return boxes;
}

void CTableColumnsDlg::OnOK(const std::array<int, kBoxCount>& states)
{
    for (int k = 0; k < m_nCount && k < static_cast<int>(m_arChoices.size()); ++k) {
        if (states[k] == kBoxChecked)
            m_arChoices[k].nShown = 2;
        else if (states[k] == kBoxUnchecked)
            m_arChoices[k].nShown = 0;
    }
}

void CTableColumnsDlg::OnCancel(const std::array<int, kBoxCount>& states)
{
    m_bChanged = false;
    // The comparison has to come before OnOK, which overwrites the stored states. A choice stored
    // as 2 whose box is now unchecked sets the flag and then becomes 0, ready to be saved if the
    // operator agrees.
    for (int k = 0; k < m_nCount && k < static_cast<int>(m_arChoices.size()); ++k) {
        const int stored = m_arChoices[k].nShown == 2 ? kBoxChecked : kBoxUnchecked;
        if (states[k] != kBoxIndeterminate && states[k] != stored)
            m_bChanged = true;
    }
    OnOK(states);
}

void CColumnWidthDlg::SetChoices(std::vector<ColumnChoice> choices, int count)
{
    // A longer list is cut to 27 rows and a shorter one padded with blank choices. The count is
    // kept as passed, so it may differ from the list's size.
    choices.resize(kRowCount, MakeColumnChoice("", 0, 0));
    m_arChoices = std::move(choices);
    m_nCount = count;
    m_bChanged = false;
}

std::array<CColumnWidthDlg::Row, CColumnWidthDlg::kRowCount> CColumnWidthDlg::RowsOnOpen() const
{
    std::array<Row, kRowCount> rows;
    for (int k = 0; k < kRowCount && k < static_cast<int>(m_arChoices.size()); ++k) {
        rows[k].caption = ReportHeader::GetText(m_arChoices[k].caption);
        rows[k].width = std::to_string(m_arChoices[k].nWidth);
        rows[k].bEnabled = m_arChoices[k].nShown == 2;
    }
    return rows;
}

void CColumnWidthDlg::OnInitDialog()
{
    const auto rows = RowsOnOpen();
    for (int k = 0; k < kRowCount; ++k) {
        // The callback is detached while the text goes in, so that filling the edits does not
        // count as a change. The new callback holds `this`, so the dialog object must stay in
        // place while the edits are in use.
        m_Edits[k].m_onChange = nullptr;
        m_Edits[k].SetText(rows[k].width);
        m_Edits[k].m_onChange = [this] { OnChangeWidth(); };
    }
}

void CColumnWidthDlg::OnOK()
{
    for (int k = 0; k < kRowCount && k < static_cast<int>(m_arChoices.size()); ++k) {
        int w = 0;
        const bool number = ReadWidth(m_Edits[k].GetText(), w);
        // A shown row gets 45 from "45" but 1 from "0" or from no number; a hidden row may store
        // 0.
        if (m_arChoices[k].nShown == 2)
            m_arChoices[k].nWidth = number && w >= kMinWidth ? w : kMinWidth;
        else if (number)
            m_arChoices[k].nWidth = w;
    }
}

void CColumnWidthDlg::OnCancel()
{
    m_nCount = 0;
    m_bChanged = false;
}

std::string MonthName(int month)
{
    static const char* const kMonths[12] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                                            "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};
    if (month < 1 || month > 12)
        return {};
    return plat::Cp(kMonths[month - 1]);
}

namespace {

std::string MonthAndYear(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and tm_year from 1900, so 4 and 124 give May 2024. The local time zone
    // decides the month around midnight on its last day.
    return MonthName(local.tm_mon + 1) + "  " + std::to_string(local.tm_year + 1900) + plat::Cp(" г.");
}

}  // namespace

std::string CReportDatingDlg::CurrentMonthText(std::time_t now) { return plat::Cp(" за  ") + MonthAndYear(now); }

std::string CReportDatingDlg::SecondChoiceText() { return plat::Cp(" за ______________  20___г."); }

std::string DatingLine(bool byCurrent, std::time_t now)
{
    if (!byCurrent)
        return plat::Cp("за ________________  20___ г.");
    return plat::Cp("за  ") + MonthAndYear(now);
}
