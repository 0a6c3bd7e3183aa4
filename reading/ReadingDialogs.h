#pragma once
// The two dialogs readers show in the middle of a reading, as GUI-free
// logic: what each control shows and what OK does. Texts are CP1251. The
// widgets in reading/ui show them; tests drive the logic directly.

#include <cstdint>
#include <string>
#include <vector>

#include "reading/NumEdit.h"

// "Выбор глубины архива": how many days or hours of an archive to read.
class CArchiveDepthDlg {
public:
    // Fills the controls from m_nMode, m_bHideHourNote and m_nMaxDepth.
    void OnInitDialog();
    // Updates the note number after every change of the depth.
    void OnChangeDepth();
    // m_nDepth from the edit, kept within 1..m_nMaxDepth.
    void OnOK();

    int m_nMode = 0;          // 0 days, 1 hours
    int m_bHideHourNote = 0;  // days mode: hide the note on the extra hourly reading
    int m_nDepth = 0;         // the result of OK
    int m_nMaxDepth = 0;      // days or hours the archive holds
    CNumEdit m_Edit;          // the depth

    // The controls' texts and visibility after OnInitDialog.
    std::string m_strMaxDepth;   // the available number
    std::string m_strUnit;       // "суток" or "часов", after both numbers
    std::string m_strDaysNote;   // days mode note text
    std::string m_strHoursNote;  // hours mode note text
    std::string m_strNoteValue;  // the note's number
    bool m_bShowDaysNote = true;   // the days note, its number and its unit
    bool m_bShowHoursNote = true;  // the hours note
};

// "Выберите запись": one of the records stored in the portable data device.
class CChooseRecordDlg {
public:
    static constexpr int kMaxEntries = 24;
    static constexpr int kEntrySize = 56;

    // Builds the list lines and selects the first.
    void OnInitDialog();
    enum class OkResult { Stay, NoData, Accept };
    // Accept: m_nSel = the selected line. NoData: the caller shows "Нет
    // данных в этой записи" and the dialog stays open. Stay: nothing to take.
    OkResult OnOK();
    // The text of the "no data" box.
    static std::string NoDataText();

    std::uint8_t m_Headers[kMaxEntries][kEntrySize] = {};
    int m_nCount = 0;
    int m_nSel = -1;

    std::vector<std::string> m_Lines;  // the drop-down list
    int m_nCurSel = -1;                // its selected line
};
