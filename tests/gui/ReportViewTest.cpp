// The report view on the offscreen platform: a daily report of type 3000
// opened from a .tis file, shown by its form, copied to the clipboard.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QTimer>

#include <memory>

#include "report/OstrelDoc.h"
#include "report/ui/OstrelView.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/report/ReportTestUtil.h"

namespace {

// The folder holds one form, FRM3000D.INI, and one report, days.tis, which SetUp writes through a
// separate document. Tests that open the report read it back into doc, so they cover the file
// round trip as well as the view.
struct ReportViewFixture : ::testing::Test {
    TempFolder tmp;
    COstrelDoc doc;

    void SetUp() override
    {
        guitest::App();
        // The form decides what the grid shows: Position=1 takes fValue[0] and Position=9 takes
        // fValue[8], while -2 gives the date and -11 the hours kept in fValue[46]. Caption2
        // follows Caption1 in brackets, as in "Q (ГДж)". The headings and cell texts expected by
        // the tests depend on this text.
        tmp.WriteIni("FRM3000D.INI",
                     "[HEADER]\n1=Суточный отчёт\n"
                     "[COLUMN1]\nCaption1=Дата\nWidth=200\nPosition=-2\nOutput=2\n"
                     "[COLUMN2]\nCaption1=Q\nCaption2=ГДж\nFormat=%.3f\nWidth=150\nPosition=1\nOutput=2\n"
                     "[COLUMN3]\nCaption1=M1\nCaption2=т\nFormat=%.2f\nWidth=150\nPosition=9\nOutput=2\n"
                     "[COLUMN4]\nCaption1=Тр\nCaption2=ч:мин\nFormat=%d:%02d\nWidth=150\nPosition=-11\nOutput=2\n");
        COstrelDoc source;
        source.m_Header.nDeviceType = 3000;
        source.m_Header.fM3max = 1.5f;
        ReportHeader::SetText(source.m_Header.szKind, "Days");
        for (int d = 0; d < 4; ++d) {
            // Four consecutive days across a month end: d = 0 and 1 give 30 and 31 January. For d
            // = 2 the sum is 32, past 31, so the day becomes d - 1 = 1 in February, and d = 3
            // gives the 2nd.
            ReportRecord r = DatedRecord(30 + d > 31 ? d - 1 : 30 + d, 30 + d > 31 ? 2 : 1, 24);
            r.fValue[0] = 1.25f * (d + 1);
            // The odd values sit in different rows so that their colours can be told apart: 40 t
            // in row 1 and 20.5 hours in row 2. The other rows have 30 t, below 1.5 x 24 = 36, and
            // a full 24 hours.
            r.fValue[8] = d == 1 ? 40.0f : 30.0f;
            r.fValue[46] = d == 2 ? 20.5f : 24.0f;
            SetAlarmBytes(r, 0, 0, 0, 3);
            source.m_arRecords.push_back(r);
        }
        std::string error;
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // the file.
        ASSERT_TRUE(source.SaveFile(tmp.File("days.tis"), error)) << error;
    }
};

TEST_F(ReportViewFixture, OpensADailyReportLaidOutByItsForm)
{
    std::string error;
    ASSERT_TRUE(doc.OpenFile(tmp.File("days.tis"), error)) << error;
    COstrelView view(doc, tmp.Path());
    view.resize(700, 300);
    view.show();
    view.OnUpdate();

    QAbstractItemModel* model = view.Grid().model();
    ASSERT_EQ(model->rowCount(), 4);
    ASSERT_EQ(model->columnCount(), 5);  // four columns and the filler
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Дата"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Q (ГДж)"));
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Тр (ч:мин)"));
    EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("30.01.2024"));
    EXPECT_EQ(model->index(2, 0).data().toString(), QStringLiteral("01.02.2024"));
    EXPECT_EQ(model->index(1, 1).data().toString(), QStringLiteral("2.500"));
    // 20.5 hours through %d:%02d is 20 whole hours and 0.5 x 60 = 30 minutes.
    EXPECT_EQ(model->index(2, 3).data().toString(), QStringLiteral("20:30"));
    // 40 t against 1.5 x 24: over the threshold; 20.5 hours: under a day.
    EXPECT_EQ(model->index(1, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0x77, 0x77));
    EXPECT_EQ(model->index(2, 3).data(Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0, 0));
    EXPECT_EQ(model->index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0xE0, 0xE7, 0xE7));

    view.Grid().selectRow(1);
    view.Grid().CopySelection();
    // Cells are parted by tabs in their displayed format. The tab before the line end leaves an
    // empty fifth field, matching the five columns of the model.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("31.01.2024\t2.500\t40.00\t24:00\t\n"));

    const char* shots = std::getenv("OSTREL_SCREENSHOT_DIR");
    if (shots)
        view.grab().save(QString::fromUtf8(shots) + QStringLiteral("/report-view.png"));
}

TEST_F(ReportViewFixture, GridSettingsOfTheWindow)
{
    std::string error;
    ASSERT_TRUE(doc.OpenFile(tmp.File("days.tis"), error)) << error;
    COstrelView view(doc, tmp.Path());
    view.resize(700, 300);
    view.show();
    view.OnUpdate();
    CReportGridCtrl& grid = view.Grid();

    // No column is resized by the mouse, and no row.
    for (int c = 0; c < grid.model()->columnCount(); ++c)
        EXPECT_EQ(grid.horizontalHeader()->sectionResizeMode(c), QHeaderView::Fixed) << c;
    EXPECT_EQ(grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_EQ(grid.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid.selectionBehavior(), QAbstractItemView::SelectRows);

    // A cell that has the focus is drawn like one that has not: no focus frame.
    const QModelIndex cell = grid.model()->index(0, 1);
    // Renders the same cell off screen with a single difference, the focus flag, so that comparing
    // the two images pixel by pixel shows whether focus changes the drawing.
    auto paint = [&](bool focus) {
        QStyleOptionViewItem option;
        option.initFrom(&grid);
        option.rect = QRect(0, 0, 80, 20);
        // Assigned, not added: initFrom copies the state of the grid, which may already include
        // focus, and that would make both images alike for the wrong reason.
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        if (focus)
            option.state |= QStyle::State_HasFocus;
        QImage image(80, 20, QImage::Format_ARGB32);
        // A new QImage has undefined pixels; without the fill, whatever the delegate leaves
        // unpainted could differ between the two images.
        image.fill(Qt::white);
        QPainter painter(&image);
        grid.itemDelegate()->paint(&painter, option, cell);
        return image;
    };
    EXPECT_EQ(paint(true), paint(false));
}

TEST(ReportViewBoxes, SaveQuestionAfterACancelledColumnChoice)
{
    guitest::App();
    // With no parent, nothing else would delete the box, so the test owns it. The box is examined
    // without being shown.
    std::unique_ptr<QMessageBox> box(COstrelView::NewSaveChoiceBox(nullptr));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Формирование таблицы"));
    EXPECT_EQ(box->text(), QStringLiteral("Cохранить изменения?"));
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
}

TEST_F(ReportViewFixture, UnknownFormGoesToTheStatusWhileQuiet)
{
    std::string error;
    ASSERT_TRUE(doc.OpenFile(tmp.File("days.tis"), error)) << error;
    // Changed after loading, so the report itself is valid and the missing form is the one thing
    // that goes wrong. The type and the daily kind make up the form name, here FRM3999D, and the
    // folder has a form for 3000 alone.
    doc.m_Header.nDeviceType = 3999;
    COstrelView view(doc, tmp.Path());
    std::vector<std::string> status;
    view.SetStatusSink([&](const std::string& s) { status.push_back(s); });
    view.SetQuiet(true);
    view.OnUpdate();
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], plat::Cp("Режим не поддерживается: FRM3999D"));
    // Without a form the grid has no columns at all, not even the filler.
    EXPECT_EQ(view.Grid().model()->columnCount(), 0);
}

TEST_F(ReportViewFixture, MessagesWhileABoxIsUpGoToTheStatusInsteadOfStackingBoxes)
{
    COstrelView view(doc, tmp.Path());
    std::vector<std::string> status;
    view.SetStatusSink([&](const std::string& s) { status.push_back(s); });
    int boxesSeen = 0;
    // Runs inside the first box's event loop, as a row arriving meanwhile would.
    QTimer::singleShot(0, [&] {
        // The first box is still up at this point, so this text has to go to the status sink and
        // the call has to return without a loop of its own.
        view.Grid().ShowMessage("second");
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible())
                ++boxesSeen;
        // Ends the first box's event loop; otherwise the outer ShowMessage would wait for a user
        // and the test would hang.
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    view.Grid().ShowMessage("first");
    EXPECT_EQ(boxesSeen, 1);
    // "first" is missing from the status because it was shown in the box.
    EXPECT_EQ(status, std::vector<std::string>{"second"});
}

}  // namespace
