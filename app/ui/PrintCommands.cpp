// The main window's print commands: the view lays the report out and
// prints it; the frame hides the station-list bar while the preview is up
// and gives it back as it was.

#include "app/ui/MainFrame.h"
#include "report/ui/OstrelView.h"

void CMainFrame::OnFilePrint() { m_pView->OnFilePrint(); }

void CMainFrame::OnFilePrintPreview()
{
    m_pView->OnFilePrintPreview([this](bool preview) { OnSetPreviewMode(preview); });
}

void CMainFrame::OnSetPreviewMode(bool preview)
{
    if (preview) {
        m_bListBarWasVisible = IsListBarVisible();
        ShowListBar(false);
    } else {
        ShowListBar(m_bListBarWasVisible);
    }
}
