/*
 * Puts the program's questions to the operator through modal Qt boxes and file dialogs. Each call
 * blocks until the answer is given and returns it as a plain value, so callers need no Qt dialog
 * types. Dismissing a question gives the answer that does nothing, and a cancelled file dialog
 * gives an empty path.
 */
#include "app/ui/FrameDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "ui_common/QtText.h"

namespace {
const QString kReportFilter = QStringLiteral("Report Files (*.tis)");
}

IFrameDialogs::SaveAnswer CQtFrameDialogs::AskSaveChanges(QWidget* parent, const QString& title)
{
    const auto b = QMessageBox::question(parent, AppTitle(), QStringLiteral("Сохранить изменения в  %1?").arg(title),
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (b == QMessageBox::Yes)
        return SaveAnswer::Yes;
    if (b == QMessageBox::No)
        return SaveAnswer::No;
    // Also reached when the box is closed with Escape.
    return SaveAnswer::Cancel;
}

QString CQtFrameDialogs::AskOpenPath(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Открыть"), QString(), kReportFilter);
}

QString CQtFrameDialogs::AskSavePath(QWidget* parent, const QString& suggested)
{
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Сохранить как"), suggested, kReportFilter);
}

void CQtFrameDialogs::ShowMessage(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, AppTitle(), text);
}

bool CQtFrameDialogs::Confirm(QWidget* parent, const QString& caption, const QString& text)
{
    // Cancel is the default button, so a stray Enter does not confirm.
    return QMessageBox::question(parent, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) ==
           QMessageBox::Ok;
}

bool CQtFrameDialogs::AskYesNo(QWidget* parent, const QString& text)
{
    // No is the default for the same reason.
    return QMessageBox::question(parent, AppTitle(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
           QMessageBox::Yes;
}

QString CQtFrameDialogs::AskImagePath(QWidget* parent)
{
    QFileDialog dlg(parent, QStringLiteral("Сохранить"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setNameFilters({QStringLiteral("*.bin (*.bin)"), QStringLiteral("*.* (*)")});
    // Added when the typed name has no extension: "image" becomes "image.bin".
    dlg.setDefaultSuffix(QStringLiteral("bin"));
    // The empty test protects first(), which needs at least one element.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return {};
    return dlg.selectedFiles().first();
}
