// A report printed through the view's print path (the preparation and the
// page code that the print dialog and the preview use) into a PDF file,
// read back with pdftotext and rendered with pdftoppm at 254 dpi, where one
// pixel is a tenth of a millimetre.

#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QProcess>
#include <QRegularExpression>

#include <cstring>
#include <string>

#include "report/OstrelDoc.h"
#include "report/PrintLayout.h"
#include "report/ui/OstrelView.h"
#include "report/ui/ReportPrinter.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/gui/RecordingDevice.h"
#include "tests/report/ReportTestUtil.h"

namespace {

// Runs a tool to its end; its standard output.
QByteArray RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A tool that cannot start, takes over a minute, crashes or reports an error gives the same
    // empty result as one that prints nothing. Callers therefore test the text or the file they
    // expect.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// The left edge and top of the first long vertical dark run (the table's
// frame) in a page image.
bool FindFrame(const QImage& image, int& left, int& top)
{
    const int minRun = 150;  // 15 mm: longer than any letter
    // Columns are scanned from the left and each one from the top, so the first run found is the
    // leftmost one and its highest.
    for (int x = 0; x < image.width(); ++x) {
        int run = 0;
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (++run >= minRun) {
                    left = x;
                    // y is the last pixel of the run, hence the + 1: a run of 150 that reaches y =
                    // 449 began at 300.
                    top = y - run + 1;
                    return true;
                }
            } else {
                // A single light pixel starts the count again, so letters standing above one
                // another do not add up to a long run.
                run = 0;
            }
        }
    }
    // left and top keep the caller's values when no run is long enough.
    return false;
}

// Gives each test a form file in a temporary folder and a document of nine daily records. The
// tests build their own view on the two, so a test may still replace the form before it does so.
struct ReportPrintFixture : ::testing::Test {
    TempFolder tmp;
    COstrelDoc doc;

    void SetUp() override
    {
        guitest::App();
        // A global that outlives the test; TearDown sets it to true again for the tests that
        // follow.
        g_bDateByCurrent = false;
        // The widths add up to 730 tenths of a millimetre, the table width that the tests below
        // expect. A positive Position counts the record's values from 1: Position=1 shows
        // fValue[0] and Position=9 shows fValue[8].
        tmp.WriteIni("FRM3000D.INI",
                     "[COMMON]\nNumberOfRows11=5\nNumberOfRows12=6\nNumberOfRows21=5\nNumberOfRows22=6\nFormat=1\n"
                     "[HEADER]\n1=Отчёт о суточных параметрах\n"
                     "[TEXT1]\n1=Договор № 17\n"
                     "[TEXT2]\n1=Представитель абонента ______\n"
                     "[COLUMN1]\nCaption1=Дата\nWidth=230\nSum=-1\nPosition=-2\nOutput=2\n"
                     "[COLUMN2]\nCaption1=Q\nCaption2=ГДж\nFormat=%.3f\nWidth=200\nSum=1\nPosition=1\nOutput=2\n"
                     "[COLUMN3]\nCaption1=M1\nCaption2=т\nFormat=%.2f\nWidth=150\nSum=1\nPosition=9\nOutput=2\n"
                     "[COLUMN4]\nCaption1=Тр\nCaption2=ч:мин\nFormat=%d:%02d\nWidth=150\nSum=1\nPosition=-11\n"
                     "Output=2\n");
        doc.m_Header.nDeviceType = 3000;
        ReportHeader::SetText(doc.m_Header.szKind, "Days");
        ReportHeader::SetText(doc.m_Header.szSerial, "12345");
        ReportHeader::SetText(doc.m_Header.szName, plat::Cp("Котельная"));
        doc.m_Header.SetFormula(0, "Q=M1*(h1-h2)");
        doc.m_Header.SetFormula(1, plat::Cp("Qг=M3*(h3-hx)"));
        for (int d = 0; d < 9; ++d) {
            // Days run from 27 to 31 January for d = 0 to 4. From d = 5 on, 27 + d passes 31 and d
            // - 4 gives 1 to 4 February. The change of month is needed for the thick line checked
            // in the last test.
            ReportRecord r = DatedRecord(27 + d > 31 ? d - 4 : 27 + d, 27 + d > 31 ? 2 : 1, 24);
            r.fValue[0] = 1.5f;
            r.fValue[8] = 10.0f;
            r.fValue[46] = 24.0f;
            r.fValue[42] = 105;
            SetAlarmBytes(r, 0, 0, 0x0B, 3);
            unsigned char third[4];
            // This value is handled as four raw bytes, not as a number. Copying it out and back
            // changes the second byte alone and avoids reading a float through a pointer of
            // another type.
            std::memcpy(third, &r.fValue[41], 4);
            third[1] = 0x01;
            std::memcpy(&r.fValue[41], third, 4);
            doc.m_arRecords.push_back(r);
        }
    }
    void TearDown() override { g_bDateByCurrent = true; }
};

// Checks the same report in three ways: the text of the PDF, the frame as drawn on a recording
// device, and the frame found in the rendered page.
TEST_F(ReportPrintFixture, TwoPagePdfThroughTheViewsPrintPath)
{
    COstrelView view(doc, tmp.Path());
    // The order matters: the grid is brought up to date, its rows are selected, and
    // PreparePrinting then lays out that selection.
    view.OnUpdate();
    view.Grid().selectAll();
    ASSERT_TRUE(view.PreparePrinting());
    ASSERT_EQ(view.PrintLayout().PageCount(), 2);  // 9 rows and the totals: 6 and 4

    const QString pdf = QString::fromStdString(tmp.File("report.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    ASSERT_TRUE(view.PrintTo(printer));

    const QString text = QString::fromUtf8(RunTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
    ASSERT_FALSE(text.isEmpty());
    // pdftotext ends each page with a form feed. Skipping empty parts drops the piece after the
    // last one, so pages[0] is page 1.
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Отчёт о суточных параметрах")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("за ________________ 20___ г.")) ||
                pages[0].contains(QStringLiteral("за ________________  20___ г.")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Договор № 17")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Схема теплоснабжения 5 (лето)")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Qг=M3*(h3-hx)")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Дата установки: 00.00.00")));
    EXPECT_TRUE(pages[0].contains(QStringLiteral("27.01.2024")));
    // The page number appears from page 2 on.
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Стр.")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Стр. 2")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("ТИС: Кальво-3")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("12345")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Котельная")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("04.02.2024")));
    // Page 1 takes six rows, 27.01 to 01.02, and page 2 the other three and the totals. These two
    // checks make sure that no row at the break is printed on both pages.
    EXPECT_FALSE(pages[1].contains(QStringLiteral("01.02.2024")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("02.02.2024")));
    // The totals row: 9 x 1.5 GJ, 9 x 10 t, 9 x 24 hours.
    EXPECT_TRUE(pages[1].contains(QRegularExpression(QStringLiteral("Всего\\s+13\\.500\\s+90\\.00\\s+216ч 00м"))))
        << pages[1].toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral("нештатная ситуация")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("договорное пороговое значение")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("cntr. = 21010")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Представитель абонента")));

    // The frame of page 1 in tenths of a millimetre, as the layout puts it
    // on a device of that unit of the printable area's size.
    const QRectF paint = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    guitest::RecordingDevice device(static_cast<int>(paint.width() * 10), static_cast<int>(paint.height() * 10));
    {
        QPainter painter(&device);
        CReportPrinter(view.PrintLayout(), doc.m_arRecords, doc.m_Header)
            .OnPrint(painter, QRect(0, 0, device.width(), device.height()), 1);
    }
    ASSERT_FALSE(device.Engine().rects_.empty());
    // The table frame is the last rectangle drawn on the page.
    const QRectF frame = device.Engine().rects_.back().rect;
    EXPECT_EQ(frame.left(), 125);
    EXPECT_EQ(frame.width(), 230 + 200 + 150 + 150);
    // Six rows of data and two of captions, each 50 high: 400.
    EXPECT_EQ(frame.height(), (6 + 2) * 50);

    const QString prefix = QString::fromStdString(tmp.File("page"));
    // The result is ignored because pdftoppm writes to a file; a failure shows when the image is
    // loaded. With -singlefile the name is the prefix and .png, without a page number.
    RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"),
                                     QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                     QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, prefix});
    const QImage image(prefix + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_NEAR(image.width(), 2100, 2);  // A4 at one pixel per tenth
    int left = 0, top = 0;
    ASSERT_TRUE(FindFrame(image, left, top));
    // The frame's pen (0.4 mm) is centred on its edge.
    EXPECT_NEAR(left + 2, paint.left() * 10 + frame.left(), 10);
    // The image shows the whole sheet while the recorded frame counts from the printable area, so
    // the margin is added. The dark run starts half a pen, 2 pixels, outside the edge. The
    // tolerance of 10 is one millimetre.
    EXPECT_NEAR(top + 2, paint.top() * 10 + frame.top(), 10);
}

TEST_F(ReportPrintFixture, LandscapeFormTurnsThePrinter)
{
    // Replaces the form written by SetUp, and must do so before the view is used. Format=2 is what
    // asks for landscape here.
    tmp.WriteIni("FRM3000D.INI", "[COMMON]\nFormat=2\nNumberOfRows11=40\nNumberOfRows12=40\n"
                                 "[COLUMN1]\nCaption1=Q\nFormat=%.3f\nWidth=200\nPosition=1\nOutput=2\n");
    COstrelView view(doc, tmp.Path());
    view.OnUpdate();
    view.Grid().selectAll();
    ASSERT_TRUE(view.PreparePrinting());
    EXPECT_EQ(view.PrintLayout().PageCount(), 1);  // 9 rows on 24
    const QString pdf = QString::fromStdString(tmp.File("wide.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    ASSERT_TRUE(view.PrintTo(printer));
    // Nothing in this test sets the orientation, and PreparePrinting never sees this local
    // printer, so PrintTo must have turned it.
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {pdf}));
    // pdfinfo gives points: 297 mm are 841.9 and 210 mm are 595.3. The pattern takes 841 or 842
    // with or without decimals.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+84[12][.\\d]* x 595")))) << info.toStdString();
}

TEST_F(ReportPrintFixture, NothingSelectedStopsBeforeAnyPage)
{
    // Has to exist before the call below: the message is a modal window and would otherwise wait
    // for a user.
    guitest::ModalCatcher modals;
    COstrelView view(doc, tmp.Path());
    view.OnUpdate();
    EXPECT_FALSE(view.PreparePrinting());
    ASSERT_EQ(modals.Closed().size(), 1);
    // Compares the end only, as the noted entry may have more in front of the message.
    EXPECT_TRUE(modals.Closed()[0].endsWith(QStringLiteral("Нет выбранных строк")));
}

}  // namespace

namespace {

TEST_F(ReportPrintFixture, PrintDialogPrintsToTheChosenPdfFile)
{
    guitest::ModalCatcher modals;
    // An active catcher would close the print dialog, which counts as a cancel. It is paused so
    // that the timer below can accept the dialog instead.
    modals.Pause(true);
    COstrelView view(doc, tmp.Path());
    view.OnUpdate();
    view.Grid().selectAll();
    const QString pdf = QString::fromStdString(tmp.File("chosen.pdf"));
    // OnFilePrint prints to the view's own printer, so the PDF format and the file name are set on
    // that one, before the dialog opens.
    view.Printer().setOutputFormat(QPrinter::PdfFormat);
    view.Printer().setOutputFileName(pdf);

    QString title;
    QTimer driver;
    driver.setInterval(20);
    // OnFilePrint does not return while its dialog is open, but the dialog's event loop still
    // fires this timer. Modal windows of another type are left alone.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* dlg = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
            title = dlg->windowTitle();
            dlg->accept();
        }
    });
    driver.start();
    view.OnFilePrint();
    driver.stop();
    // The title is filled in by the timer alone, so this proves that the dialog was really shown
    // and accepted.
    EXPECT_FALSE(title.isEmpty());
    const QString info = QString::fromUtf8(RunTool(QStringLiteral("pdfinfo"), {pdf}));
    // The word boundary keeps a count such as 20 from matching.
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\b")))) << info.toStdString();
}

TEST_F(ReportPrintFixture, CancelledPrintDialogPrintsNothing)
{
    guitest::ModalCatcher modals;  // closes the dialog: a cancel
    COstrelView view(doc, tmp.Path());
    view.OnUpdate();
    view.Grid().selectAll();
    const QString pdf = QString::fromStdString(tmp.File("never.pdf"));
    view.Printer().setOutputFormat(QPrinter::PdfFormat);
    view.Printer().setOutputFileName(pdf);
    view.OnFilePrint();
    // One closed window means that the dialog did open and that no message followed the cancel.
    ASSERT_EQ(modals.Closed().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

}  // namespace

namespace {

// Page 1 and page 2 of the fixture's report on a recording device: where
// the thick lines, the page number and the meter line go.
TEST_F(ReportPrintFixture, PagesOnARecordingDevice)
{
    COstrelView view(doc, tmp.Path());
    view.OnUpdate();
    view.Grid().selectAll();
    ASSERT_TRUE(view.PreparePrinting());
    const CPrintLayout& layout = view.PrintLayout();
    ASSERT_EQ(layout.PageCount(), 2);

    // Table rows count from 0 and include the two caption rows. On page 1 the sixth record, 01.02,
    // is row 2 + 5 = 7, so the month's line lies under row 6. On page 2 three records fill rows 2
    // to 4 and the totals take row 5.
    struct PageCase {
        int page;
        // In drawing order: the line above the month or the totals comes before the one under the
        // captions.
        std::vector<int> thickUnder;  // table rows with a thick line under them
        int tableRows;
    } cases[] = {
        {1, {6, 1}, 6 + 2},  // above 01.02 (table row 7) a month starts; under the captions
        {2, {4, 1}, 4 + 2},  // above the totals row (table row 5); under the captions
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.page);
        guitest::RecordingDevice device;
        {
            QPainter painter(&device);
            CReportPrinter(layout, doc.m_arRecords, doc.m_Header)
                .OnPrint(painter, QRect(0, 0, device.width(), device.height()), c.page);
        }
        const auto& rects = device.Engine().rects_;
        // The frame is the only rectangle on a page, so index 0 is enough.
        ASSERT_EQ(rects.size(), 1u);
        const QRectF frame = rects[0].rect;
        EXPECT_EQ(rects[0].penWidth, 4);
        EXPECT_EQ(frame.height(), c.tableRows * 50);
        std::vector<int> thick;
        for (const auto& l : device.Engine().lines_) {
            // Pen 5 marks the thick lines; the thinner lines of the grid are passed over.
            if (l.penWidth == 5) {
                EXPECT_EQ(l.line.x1(), 125);
                EXPECT_EQ(l.line.x2(), 125 + 730);
                thick.push_back(static_cast<int>((l.line.y1() - frame.top()) / 50) - 1);
            }
        }
        EXPECT_EQ(thick, c.thickUnder);
        const auto& texts = device.Engine().texts_;
        ASSERT_FALSE(texts.empty());
        if (c.page == 2) {
            EXPECT_EQ(texts[0].text, QStringLiteral("Стр. 2"));
            // Baseline minus ascent is the top of the text, which starts 5 mm down the page.
            EXPECT_NEAR(texts[0].baseline.y() - texts[0].ascent, 50, 2);
            EXPECT_NEAR(texts[0].baseline.x() + texts[0].width / 2, device.width() / 2.0, 1);
            EXPECT_TRUE(texts[1].text.startsWith(QStringLiteral("ТИС: Кальво-3  № 12345")));
        } else {
            EXPECT_EQ(texts[0].text, QStringLiteral("Отчёт о суточных параметрах"));
        }
    }
}

}  // namespace
