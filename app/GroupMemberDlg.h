#pragma once
// "Участие ТИС в группе автоматического считывания": the small dialog of a
// right click on the station list, as GUI-free logic. It shows the
// station's name, lets the operator enlist the station for group reading or
// take it out, and, for an enlisted station, exclude it from the stations
// read in this run of the program. The station list fills it and reads it
// back (CTisGroupReading). Texts are CP1251.

#include <string>

class CGroupMemberDlg {
public:
    // The exchange of the controls with the members: `save` false when the
    // dialog opens (members to controls), true on OK (controls to members).
    // Either way the opposite radio button follows m_bIncluded and the
    // exclusion box is shown only while "enlisted" is chosen.
    void DoDataExchange(bool save);
    // A click on either radio button.
    void OnMemberRadio();

    std::string m_strName;      // the name line, as the list passes it
    bool m_bIncluded = false;   // "Прибор включён в состав группы"
    bool m_bNotIncluded = true; // "Прибор исключён из состава группы"
    bool m_bExclude = false;    // "Исключить из списка опрашиваемых"

    // The controls as the widget shows them.
    bool m_bIncludedChecked = false;
    bool m_bExcludeChecked = false;
    bool m_bShowExclude = false;  // the exclusion box and its frame
};
