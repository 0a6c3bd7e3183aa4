#pragma once
// Plays the operator at a portable device's record choice: notes the lines
// the dialog offers and picks one; any other window that opens meanwhile is
// noted and closed.

#include <QApplication>
#include <QComboBox>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include "reading/ui/ReadingDialogsQt.h"

namespace guitest {

class RecordChoiceOperator {
public:
    explicit RecordChoiceOperator(int pick) : m_pick(pick)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }
    void Stop() { m_timer.stop(); }

    QStringList lines;   // the lines of the last record choice
    QStringList others;  // "title: text" of every other window closed

private:
    void Look()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto* dlg = dynamic_cast<CChooseRecordDialog*>(modal)) {
            lines.clear();
            for (int i = 0; i < dlg->Combo()->count(); ++i)
                lines << dlg->Combo()->itemText(i);
            dlg->Combo()->setCurrentIndex(m_pick);
            dlg->accept();
            return;
        }
        others << modal->windowTitle() + QStringLiteral(": ") + modal->property("text").toString();
        modal->close();
    }

    int m_pick;
    QTimer m_timer;
};

}  // namespace guitest
