/*
 * Builds the local help page's path, checks that the page can be read and hands it to the desktop,
 * turning either failure into a message for the operator.
 */
#include "app/ui/HelpContents.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

QString HelpContentsPath(const std::string& appFolder)
{
    // The folder must end in '/': "/opt/x/" gives "/opt/x/help/index.html", but "/opt/x" would
    // give "/opt/xhelp/index.html".
    return QDir::cleanPath(QString::fromStdString(appFolder) + QStringLiteral("help/index.html"));
}

QString ShowHelpContents(const std::string& appFolder)
{
    const QString path = HelpContentsPath(appFolder);
    const QFileInfo page(path);
    if (!page.isFile() || !page.isReadable())
        return QStringLiteral("Не найден файл справки %1.").arg(QDir::toNativeSeparators(path));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page.absoluteFilePath())))
        return QStringLiteral("Не удалось открыть справку %1: на компьютере не найдена программа "
                              "для просмотра HTML-страниц.")
            .arg(QDir::toNativeSeparators(path));
    return {};
}
