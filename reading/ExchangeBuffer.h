#pragma once
// The hand-over area between the worker thread and the user interface:
// an archive area that a reader fills before it posts WM_ARCHIVE_RECORDS,
// and a one-row mailbox for current values and totals.

#include <atomic>
#include <cstdint>

#include "reading/Records.h"

class CExchangeBuffer {
public:
    static constexpr int kArchiveRows = 3000;

    CExchangeBuffer() = default;
    CExchangeBuffer(const CExchangeBuffer&) = delete;
    CExchangeBuffer& operator=(const CExchangeBuffer&) = delete;

    // Worker thread. Copies the row into the mailbox and marks it full;
    // returns 0 and drops the row while the mailbox is still full.
    int PutRecord(const ReportRecord& row);
    // UI thread. Takes the mailbox row and marks the mailbox empty; returns
    // 0 and leaves `row` alone when the mailbox is empty.
    int GetRecord(ReportRecord& row);

    // Zeroes rows 0..1499 of the archive area (every archive reader does
    // this before it fills them).
    void ClearArchive();

    // Only the first kMaxArchiveRows rows are ever filled or read; the area
    // belongs to the worker until WM_ARCHIVE_RECORDS is posted and to the
    // UI thread until that message is handled.
    ReportRecord m_Archive[kArchiveRows]{};
    // 1 while the mailbox holds a row. The row is stored before the flag is
    // raised (release) and read after the flag is seen (acquire).
    std::atomic<std::int32_t> m_bMailFull{0};
    ReportRecord m_MailRecord{};
};

// The one exchange buffer of the program. Constant-initialised (all zero),
// so it exists before any other object is built.
extern CExchangeBuffer g_Exchange;
