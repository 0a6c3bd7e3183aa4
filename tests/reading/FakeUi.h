#pragma once
// A recording stand-in for the user interface: posted messages are kept in
// order, blocking calls run at once on the calling thread, message boxes
// and dialogs answer from a script, station-list calls are counted.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "reading/ExchangeBuffer.h"
#include "reading/ReadingDialogs.h"
#include "reading/ReadingLinks.h"
#include "reading/UiLink.h"

class FakeUi : public IUiLink, public IReadingDialogs, public ITisListLink {
public:
    // IUiLink
    void Post(UiMessage message) override
    {
        if (onPost)
            onPost(message);
        std::lock_guard<std::mutex> lock(m_mutex);
        // As the report grid does: take the mailbox row on WM_CURRENT_RECORD.
        if (message.nMessage == WM_CURRENT_RECORD && m_exchange) {
            ReportRecord row;
            if (m_exchange->GetRecord(row))
                m_rows.push_back(row);
        }
        m_messages.push_back(std::move(message));
        m_changed.notify_all();
    }
    void Invoke(const std::function<void()>& fn) override
    {
        m_invokes.fetch_add(1);
        fn();
    }

    // IReadingDialogs
    int MessageBox(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_boxes.push_back(text);
        m_events.push_back("box:" + text);
        return 1;
    }
    bool RunArchiveDepth(CArchiveDepthDlg& dlg) override
    {
        dlg.OnInitDialog();
        if (m_depthAnswer < 0)
            return false;
        dlg.m_Edit.SetValue(m_depthAnswer);
        dlg.OnOK();
        return true;
    }
    bool RunChooseRecord(CChooseRecordDlg& dlg) override
    {
        dlg.OnInitDialog();
        if (m_recordAnswer < 0)
            return false;
        dlg.m_nCurSel = m_recordAnswer;
        return dlg.OnOK() == CChooseRecordDlg::OkResult::Accept;
    }

    // ITisListLink
    void ShowAttempt() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back("attempt");
    }
    void MarkResult(bool failed) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(failed ? "mark:failed" : "mark:ok");
    }

    // Inspection (any thread).
    std::vector<UiMessage> Messages() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_messages.begin(), m_messages.end()};
    }
    std::vector<UiMessage> Messages(unsigned code) const
    {
        std::vector<UiMessage> out;
        for (auto& m : Messages())
            if (m.nMessage == code)
                out.push_back(m);
        return out;
    }
    int Count(unsigned code) const { return static_cast<int>(Messages(code).size()); }
    std::vector<std::string> Statuses() const
    {
        std::vector<std::string> out;
        for (auto& m : Messages(WM_STATUS_TEXT))
            out.push_back(m.text);
        return out;
    }
    std::vector<std::string> Boxes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_boxes;
    }
    std::vector<std::string> Events() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Waits (real time, bounded) until `pred` holds over the messages.
    bool WaitFor(const std::function<bool(const FakeUi&)>& pred, int timeoutMs = 20000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!pred(*this)) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::milliseconds(2));
        }
        return true;
    }
    std::vector<ReportRecord> Rows() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rows;
    }
    // The exchange buffer whose mailbox WM_CURRENT_RECORD empties.
    void TakeRowsFrom(CExchangeBuffer* exchange) { m_exchange = exchange; }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
        m_boxes.clear();
        m_events.clear();
    }

    // Called on the posting thread before a message is kept.
    std::function<void(const UiMessage&)> onPost;
    int m_depthAnswer = -1;   // -1 cancels the archive-depth dialog
    int m_recordAnswer = -1;  // -1 cancels the record-choice dialog
    std::atomic<int> m_invokes{0};

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<UiMessage> m_messages;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_events;
    std::vector<ReportRecord> m_rows;
    CExchangeBuffer* m_exchange = nullptr;
};
