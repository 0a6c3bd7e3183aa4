#pragma once
// The rule every record-by-record archive walk follows. A meter that leaves
// three records in a row unanswered counts as silent: the walk stops there
// instead of asking on for hours. A walk that ends with records missing,
// silent or not, is an error, and the reading ends on a status that says
// how many are missing, never on "Готово". The rows read are handed over
// in every case; a walk the operator stopped ends without an error.

#include <string>

class CReadSession;

class CArchiveWalk {
public:
    static constexpr int kSilentAfter = 3;

    // A walk over `total` records.
    explicit CArchiveWalk(int total) : m_nTotal(total < 0 ? 0 : total) {}

    // Notes one record: answered (valid or empty) or left unanswered after
    // its retries. False once the meter counts as silent.
    bool Note(bool answered);
    bool IsSilent() const { return m_nInRow >= kSilentAfter; }
    // Records not answered, those never asked for included.
    int Missing() const { return m_nTotal - m_nAnswered; }
    int Total() const { return m_nTotal; }

    // After the rows are handed over: a silent meter is "Нет ответа от ТИС",
    // missing records "Не прочитано записей: %d из %d", each through the
    // session's error box; the reading then ends on the missing-records
    // status. A complete walk changes nothing.
    void Finish(CReadSession& session) const;
    // "Не прочитано записей: %d из %d" filled in (CP1251).
    std::string MissingText() const;

private:
    int m_nTotal;
    int m_nAnswered = 0;
    int m_nInRow = 0;
};
