#pragma once
// How the worker thread reaches the user interface without knowing it.
// Posted messages never wait and carry owned copies of their texts and rows;
// Invoke runs a function on the user-interface thread while the caller
// waits (directly when the caller is that thread). The Qt program provides
// the real link; tests provide a recording fake.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "reading/Records.h"

struct UiMessage {
    unsigned nMessage = 0;      // WM_* code of reading/Records.h
    std::intptr_t wParam = 0;   // number parameter where the message has one
    std::intptr_t lParam = 0;
    std::string text;           // CP1251 text of the messages that carry one
    std::vector<ReportRecord> rows;  // the rows of WM_ARCHIVE_RECORDS
};

class IUiLink {
public:
    virtual ~IUiLink() = default;
    // Queues a message for the main window; handled in order on the UI thread.
    virtual void Post(UiMessage message) = 0;
    // Runs `fn` on the UI thread and returns when it has run.
    virtual void Invoke(const std::function<void()>& fn) = 0;
};
