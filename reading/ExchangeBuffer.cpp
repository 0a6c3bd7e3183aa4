/*
 * Passes single rows between two threads without a lock: the flag says whose turn it is to touch
 * the mailbox.
 */
#include "reading/ExchangeBuffer.h"

#include <cstring>

CExchangeBuffer g_Exchange;

int CExchangeBuffer::PutRecord(const ReportRecord& row)
{
    if (m_bMailFull.load(std::memory_order_acquire))
        return 0;
    m_MailRecord = row;
    m_bMailFull.store(1, std::memory_order_release);
    return 1;
}

int CExchangeBuffer::GetRecord(ReportRecord& row)
{
    if (!m_bMailFull.load(std::memory_order_acquire))
        return 0;
    row = m_MailRecord;
    // Lowered only after the copy; earlier, the writer could overwrite the row being read.
    m_bMailFull.store(0, std::memory_order_release);
    return 1;
}

void CExchangeBuffer::ClearArchive()
{
    std::memset(static_cast<void*>(m_Archive), 0, sizeof(ReportRecord) * kMaxArchiveRows);
}
