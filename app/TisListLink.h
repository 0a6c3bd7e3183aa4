#pragma once
// The station list as the worker sees it: the attempt and result cells of
// the request row, written through the read engine's station-list link. The
// engine calls it on the user-interface thread (IUiLink::Invoke), so it may
// touch the model directly; the list window repaints the row afterwards.

#include "reading/ReadingLinks.h"

#include <functional>

class CTisListModel;
class CReadEngine;

class CTisListLink : public ITisListLink {
public:
    // `changed` (may be empty) is told the row whose cell was written.
    CTisListLink(CTisListModel& model, CReadEngine& engine, std::function<void(int row)> changed = {});

    // The group-reading round into the request row.
    void ShowAttempt() override;
    // Only after a finished session (the session's done flag; an aborted
    // reading leaves no mark): "+" or, when failed, "/\/\" while the modem
    // line has failed, else ":("; a failure during group reading also tells
    // the engine to move on to the next station.
    void MarkResult(bool failed) override;

private:
    CTisListModel& m_model;
    CReadEngine& m_engine;
    std::function<void(int row)> m_changed;
};
