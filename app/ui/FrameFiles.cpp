// The main window's report files: the save question, new, open and save,
// the recent-file list, files dropped on the window, the reports a group
// reading files in personal storage, and those an unattended group reading
// keeps in the program's folder instead of asking.

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

#include "app/ReportKeeper.h"
#include "app/TisListModel.h"
#include "app/ui/AutoModeCommands.h"
#include "app/ui/FrameDialogs.h"
#include "app/ui/MainFrame.h"
#include "app/ui/TisListCtrl.h"
#include "platform/CodePage.h"
#include "report/OstrelDoc.h"
#include "report/PersonalStorage.h"
#include "report/ui/OstrelView.h"
#include "ui_common/QtText.h"

bool CMainFrame::SaveModified()
{
    if (!m_Doc.IsModified())
        return true;
    switch (m_Dialogs.AskSaveChanges(this, FromCp(m_Doc.GetTitle()))) {
    case IFrameDialogs::SaveAnswer::Yes: return OnFileSave();
    case IFrameDialogs::SaveAnswer::No: return true;
    case IFrameDialogs::SaveAnswer::Cancel: break;
    }
    return false;
}

void CMainFrame::OnFileNew()
{
    // Every other way of discarding a report asks first; so does this one.
    if (!SaveModified())
        return;
    ForgetStorageNames();
    m_Doc.OnFileNew();
}

void CMainFrame::OnFileOpen()
{
    const QString path = m_Dialogs.AskOpenPath(this);
    if (!path.isEmpty())
        OpenDocumentFile(path);
}

bool CMainFrame::OpenDocumentFile(const QString& path)
{
    m_bStatusHeld = false;  // the operator's command (the recent list, a drop)
    if (!SaveModified())
        return false;
    std::string error;
    const std::string file = QFileInfo(path).absoluteFilePath().toStdString();
    if (!m_Doc.OpenFile(file, error)) {
        m_Dialogs.ShowMessage(this, FromCp(error));
        return false;
    }
    // The storage names belong to the reading that made them, not to the
    // report opened now: filing it under them would overwrite that reading.
    ForgetStorageNames();
    AddRecentFile(QString::fromStdString(file));
    // The document has refilled the views already.
    UpdateCommandUi();
    return true;
}

bool CMainFrame::OnFileSave()
{
    if (m_Doc.GetPathName().empty())
        return OnFileSaveAs();
    return SaveDocumentAs(QString::fromStdString(m_Doc.GetPathName()));
}

bool CMainFrame::OnFileSaveAs()
{
    QString suggested;
    if (!m_Doc.GetPathName().empty()) {
        suggested = QString::fromStdString(m_Doc.GetPathName());
    } else {
        QString name = FromCp(m_Doc.GetTitle());
        name.replace(QLatin1Char('/'), QLatin1Char('_'));
        if (!name.endsWith(QStringLiteral(".tis"), Qt::CaseInsensitive))
            name += QStringLiteral(".tis");
        suggested = QDir::current().filePath(name);
    }
    QString path = m_Dialogs.AskSavePath(this, suggested);
    if (path.isEmpty())
        return false;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".tis");
    return SaveDocumentAs(path);
}

bool CMainFrame::SaveDocumentAs(const QString& path)
{
    std::string error;
    const std::string file = QFileInfo(path).absoluteFilePath().toStdString();
    if (!m_Doc.SaveFile(file, error)) {
        m_Dialogs.ShowMessage(this, FromCp(error));
        return false;
    }
    AddRecentFile(QString::fromStdString(file));
    UpdateCaption();
    return true;
}

void CMainFrame::LoadRecentFiles()
{
    m_recent.clear();
    for (int i = 1; i <= kMaxRecentFiles; ++i) {
        const QString f = m_Settings.value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        if (!f.isEmpty())
            m_recent << f;
    }
    UpdateRecentMenu();
}

void CMainFrame::SaveRecentFiles()
{
    m_Settings.remove(QStringLiteral("Recent File List"));
    for (int i = 0; i < m_recent.size(); ++i)
        m_Settings.setValue(QStringLiteral("Recent File List/File%1").arg(i + 1), m_recent[i]);
    m_Settings.sync();
}

void CMainFrame::AddRecentFile(const QString& path)
{
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kMaxRecentFiles)
        m_recent.removeLast();
    UpdateRecentMenu();
    SaveRecentFiles();
}

void CMainFrame::UpdateRecentMenu()
{
    for (int i = 0; i < kMaxRecentFiles; ++i) {
        QAction* a = m_recentActions[i];
        if (i < m_recent.size()) {
            a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QFileInfo(m_recent[i]).fileName()));
            a->setVisible(true);
        } else {
            a->setVisible(false);
        }
    }
    if (m_recentSeparator)
        m_recentSeparator->setVisible(!m_recent.isEmpty());
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
    for (const QUrl& url : e->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        e->acceptProposedAction();
        // A report dropped during a reading would receive its rows.
        if (CommandUiOf(cmd::kFileOpen).bEnabled)
            OpenDocumentFile(url.toLocalFile());
        return;
    }
}

void CMainFrame::ForgetStorageNames()
{
    m_bStorageNameKnown = 0;
    m_bSerialTold = false;
    m_Storage.ClearNames();
}

void CMainFrame::FileGroupReport()
{
    // A reading that told no serial (Кальво-1, ОРК714) has left its report
    // without names: it is filed after its station, under the identifier
    // the station list shows, in the day folder of its rows.
    if (!m_bSerialTold) {
        const CTisListModel& list = m_pList->Model();
        const int row = list.m_nRequestRow;
        const std::string id = list.IsRow(row) ? list.CellText(row, kColId) : std::string();
        MakeStoragePath(CPersonalStorage::NamedByStation(m_Doc.m_Header, id));
    }
    if (m_pView->SaveToPersonalStorage(m_Storage) == StorageSaveResult::Saved)
        return;
    // Not filed: the station's session counts as failed, and its rows are
    // kept where the walk can go on without a question about them.
    m_pAutoMode->Controller().Group().ReportNotFiled();
    KeepReport(true);
}

bool CMainFrame::SaveBeforeNewReport()
{
    if (!m_pAutoMode->Controller().WalksUnattended())
        return SaveModified();
    // Nobody is there to answer a question: a modified report is kept.
    if (!m_Doc.IsModified() || KeepReport(false))
        return true;
    // It can be neither kept nor dropped: the walk ends here, and the
    // report stays open for the operator. The text comes last.
    m_pAutoMode->Controller().StopGroupReading(m_strStatusText + plat::Cp(". Групповое считывание остановлено"));
    return false;
}

bool CMainFrame::KeepReport(bool unfiled)
{
    std::string path;
    std::string error;
    if (!CReportKeeper(m_strAppFolder).Keep(m_Doc, path, error)) {
        OnStatusText(error);
        return false;
    }
    m_pAutoMode->Controller().ReportKept(path);
    const char* said = unfiled ? "Отчёт не записан в Личное хранилище и сохранён в файл " : "Отчёт сохранён в файл ";
    OnStatusText(plat::Cp(said) + plat::Utf8ToCp1251(path));
    UpdateCaption();
    return true;
}
