#pragma once
// Small helpers of the report tests: a temporary folder of the test's own,
// files written and read as bytes, report rows built field by field.

#include <cstring>
#include <string>

#include "platform/CodePage.h"
#include "reading/Records.h"
#include "tests/platform/TempDir.h"

class TempFolder {
public:
    TempFolder() : m_path(m_dir.Path().empty() ? std::string() : m_dir.Path() + "/") {}

    // The folder with its trailing '/'.
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + name; }

    // Writes an ini text given in UTF-8 as CP1251 with CR LF line ends.
    void WriteIni(const std::string& name, const std::string& utf8) const
    {
        std::string text;
        for (char c : plat::Cp(utf8)) {
            if (c == '\n')
                text += '\r';
            text += c;
        }
        WriteBytes(name, text);
    }
    void WriteBytes(const std::string& name, const std::string& bytes) const
    {
        testutil::WriteFile(File(name), bytes);
    }
    std::string ReadBytes(const std::string& name) const { return testutil::ReadFile(File(name)); }

private:
    testutil::TempDir m_dir;  // made before m_path, which is taken from it
    std::string m_path;
};

inline ReportRecord MakeRecord()
{
    ReportRecord r;
    r.Clear();
    return r;
}

inline ReportRecord DatedRecord(int day, int month, int year, int hour = 0, int minute = 0, int second = 0)
{
    ReportRecord r = MakeRecord();
    r.byDay = static_cast<std::uint8_t>(day);
    r.byMonth = static_cast<std::uint8_t>(month);
    r.byYear = static_cast<std::uint8_t>(year);
    r.byCentury = 20;
    r.byHour = static_cast<std::uint8_t>(hour);
    r.byMinute = static_cast<std::uint8_t>(minute);
    r.bySecond = static_cast<std::uint8_t>(second);
    return r;
}

// Sets the four flag bytes of fValue[43] (A0, A1, T, K) and the first byte
// of fValue[41] (A2).
inline void SetAlarmBytes(ReportRecord& r, int a0, int a1, int t, int k, int a2 = 0)
{
    unsigned char flags[4] = {static_cast<unsigned char>(a0), static_cast<unsigned char>(a1),
                              static_cast<unsigned char>(t), static_cast<unsigned char>(k)};
    std::memcpy(&r.fValue[43], flags, 4);
    unsigned char third[4] = {static_cast<unsigned char>(a2), 0, 0, 0};
    std::memcpy(&r.fValue[41], third, 4);
}
