#include "app/ui/QtUiLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/gui/GuiTestSupport.h"

using guitest::App;
using guitest::WaitUntil;

TEST(QtUiLink, PostedMessagesArriveInOrderWithTheirOwnCopies)
{
    App();
    CQtUiLink link;
    std::vector<std::string> got;
    std::vector<std::size_t> rowCounts;
    link.SetSink([&](UiMessage& m) {
        got.push_back(m.text);
        rowCounts.push_back(m.rows.size());
    });
    std::thread worker([&] {
        std::string text = "first";
        UiMessage m;
        m.nMessage = WM_STATUS_TEXT;
        m.text = text;
        link.Post(m);
        text = "changed";  // a later change never reaches a queued message
        for (int i = 0; i < 50; ++i) {
            UiMessage a;
            a.nMessage = WM_ARCHIVE_RECORDS;
            a.text = std::to_string(i);
            a.rows.resize(static_cast<std::size_t>(i));
            link.Post(std::move(a));
        }
    });
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return got.size() == 51; }));
    EXPECT_EQ(got[0], "first");
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(got[static_cast<std::size_t>(i) + 1], std::to_string(i));
        EXPECT_EQ(rowCounts[static_cast<std::size_t>(i) + 1], static_cast<std::size_t>(i));
    }
}

TEST(QtUiLink, InvokeRunsOnTheUiThreadWhileTheWorkerWaits)
{
    App();
    CQtUiLink link;
    const auto uiThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    int value = 0;
    std::thread worker([&] {
        link.Invoke([&] {
            ranOn = std::this_thread::get_id();
            value = 42;
        });
        // The function has run completely before Invoke returns.
        EXPECT_EQ(value, 42);
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, uiThread);

    // On the UI thread itself the call runs at once.
    bool direct = false;
    link.Invoke([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(QtUiLink, WaitServingKeepsServingTheWorkersCalls)
{
    App();
    CQtUiLink link;
    std::atomic<bool> ended{false};
    int marks = 0;
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            link.Invoke([&] { ++marks; });
        ended = true;
    });
    // The UI thread waits for the worker as at shut-down; without serving
    // the calls this would never end.
    CQtUiLink::WaitServing([&] { return ended.load(); }, 10);
    worker.join();
    EXPECT_EQ(marks, 3);
}

TEST(QtUiLink, CloseReleasesAWaitingWorkerWithoutRunningItsCall)
{
    App();
    CQtUiLink link;
    std::atomic<bool> returned{false};
    std::atomic<bool> ran{false};
    std::thread worker([&] {
        link.Invoke([&] { ran = true; });
        returned = true;
    });
    // Let the call be queued, then close before the UI thread handles it.
    while (!returned.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        link.Close();
    }
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.load());

    // Later calls neither block nor run; later posts are dropped.
    int posted = 0;
    link.SetSink([&](UiMessage&) { ++posted; });
    std::thread late([&] {
        link.Invoke([&] { ran = true; });
        link.Post(UiMessage{});
    });
    late.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(posted, 0);
}

TEST(QtUiLink, OnlyTheNewestStatusTextWaitsWhileOtherMessagesKeepTheirOrder)
{
    App();
    CQtUiLink link;
    std::vector<UiMessage> got;
    link.SetSink([&](UiMessage& m) { got.push_back(m); });
    // The worker posts a flood of status texts while the window is busy
    // (no events handled): between them rows and device texts, and at the
    // end a status text of its own.
    auto message = [](unsigned code, std::string text, std::intptr_t w = 0) {
        UiMessage m;
        m.nMessage = code;
        m.text = std::move(text);
        m.wParam = w;
        return m;
    };
    constexpr int kStatuses = 20000;
    std::thread worker([&] {
        for (int i = 0; i < kStatuses; ++i) {
            link.Post(message(WM_STATUS_TEXT, "status " + std::to_string(i)));
            if (i % 1000 == 999) {
                link.Post(message(WM_CURRENT_RECORD, {}, i));
                link.Post(message(WM_DEVICE_SERIAL, "serial " + std::to_string(i)));
            }
        }
        link.Post(message(WM_ARCHIVE_RECORDS, {}, 3));
        link.Post(message(WM_STATUS_TEXT, "last"));
    });
    worker.join();
    ASSERT_TRUE(WaitUntil([&] { return !got.empty() && got.back().text == "last"; }));
    QCoreApplication::processEvents();

    // One status text reached the window, the newest, in the place it was
    // posted: after every other message.
    std::vector<UiMessage> statuses, others;
    for (const UiMessage& m : got)
        (m.nMessage == WM_STATUS_TEXT ? statuses : others).push_back(m);
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_EQ(got.back().text, "last");
    // The rest arrived whole and in order.
    ASSERT_EQ(others.size(), 2u * (kStatuses / 1000) + 1);
    for (int k = 0; k < kStatuses / 1000; ++k) {
        const int i = 1000 * k + 999;
        EXPECT_EQ(others[2 * k].nMessage, WM_CURRENT_RECORD);
        EXPECT_EQ(others[2 * k].wParam, i);
        EXPECT_EQ(others[2 * k + 1].text, "serial " + std::to_string(i));
    }
    EXPECT_EQ(others.back().nMessage, WM_ARCHIVE_RECORDS);
}

TEST(QtUiLink, AStatusTextPostedBeforeABoxIsShownBeforeIt)
{
    App();
    CQtUiLink link;
    std::vector<std::string> seen;
    link.SetSink([&](UiMessage& m) { seen.push_back(m.text); });
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        for (const char* text : {"one", "two"}) {
            UiMessage m;
            m.nMessage = WM_STATUS_TEXT;
            m.text = text;
            link.Post(std::move(m));
            link.Invoke([&, text] { seen.push_back(std::string("box after ") + text); });
        }
        returned = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
    worker.join();
    const std::vector<std::string> expect = {"one", "box after one", "two", "box after two"};
    EXPECT_EQ(seen, expect);
}
