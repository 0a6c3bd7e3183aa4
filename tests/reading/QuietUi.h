#pragma once
// A user interface that shows nothing: messages are dropped, calls run at
// once on the calling thread, every box answers OK and every reading dialog
// is cancelled.

#include <functional>
#include <string>

#include "reading/ReadingLinks.h"
#include "reading/UiLink.h"

class QuietUi : public IUiLink, public IReadingDialogs {
public:
    void Post(UiMessage) override {}
    void Invoke(const std::function<void()>& fn) override { fn(); }
    int MessageBox(const std::string&) override { return 1; }
    bool RunArchiveDepth(CArchiveDepthDlg&) override { return false; }
    bool RunChooseRecord(CChooseRecordDlg&) override { return false; }
};
