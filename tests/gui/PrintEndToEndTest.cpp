// A daily report read from the simulated Кальво-3 meter through the whole
// workstation, then printed to a PDF file through the view's print path:
// the header block carries the meter's supply scheme and heat formulas,
// the meter line its serial number.

#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPrinter>
#include <QProcess>

#include "platform/Clock.h"
#include "report/ui/OstrelView.h"
#include "tests/gui/GuiTestSupport.h"
#include "tests/sim/Kalvo3Meter.h"
#include "tests/sim/SimLink.h"

using guitest::WaitUntil;
using guitest::Workstation;
using guitest::WorkstationSetup;

// Takes one report from a simulated meter on a pseudo-terminal, through the main window's read
// command, into the document and out as a PDF whose text is checked. The meter and its terminal
// are set up before the workstation is built. The read must have ended before the grid rows are
// selected, and PreparePrinting must have accepted that selection before PrintTo runs. The checks
// use the text that pdftotext takes from the finished file, so they see what reached the paper and
// not what the layout held in memory.
TEST(PrintEndToEnd, Kalvo3DaysReadAndPrinted)
{
    plat::ScaledClock clock(20);
    plat::ScopedClock useClock(clock);

    sim::Kalvo3Meter meter(1, 26);
    sim::FillKalvo3(meter);
    sim::PtyServer pty(meter);
    ASSERT_TRUE(pty.Ok());
    pty.PointComPort(1);

    WorkstationSetup setup;
    setup.tisIni = guitest::Kalvo3StationIni();
    Workstation w(setup);
    ASSERT_TRUE(w.started);
    // Ten days from 26.01.2024 end on 04.02.2024: six in January and four in February. Both end
    // dates are looked for in the PDF below.
    w.readingDialogs.depthAnswer = 10;
    CMainFrame& f = w.Frame();
    f.show();

    f.OnCommand(cmd::kFileNew);
    f.OnCommand(cmd::kReadDays);
    // Both conditions are needed: an idle engine may simply not have started yet, and ten rows may
    // be there while the read is still running.
    ASSERT_TRUE(WaitUntil([&] { return !w.Engine().IsBusy() && w.Doc().m_arRecords.size() >= 10; }, 60000))
        << "rows: " << w.Doc().m_arRecords.size() << ", status: " << f.MessagePaneText().toStdString();
    QCoreApplication::processEvents();
    f.UpdateCommandUi();
    ASSERT_TRUE(f.Action(cmd::kFilePrint)->isEnabled());

    COstrelView& view = f.View();
    view.Grid().selectAll();
    ASSERT_TRUE(view.PreparePrinting());
    const QString pdf = QString::fromStdString(w.dir / "days.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(view.PrintTo(printer));

    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // Also false if pdftotext could not be started, so the tool has to be installed for this test
    // to pass.
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Схема теплоснабжения 2 (зима)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Алгоритмы вычисления тепловой мощности:")));
    EXPECT_TRUE(text.contains(QStringLiteral("Q1=M1(h1-h2)")));
    EXPECT_TRUE(text.contains(QStringLiteral("Q2=M3(h2-hx)")));
    // pdftotext rebuilds gaps from positions on the page, so the double space may come back as a
    // single one.
    EXPECT_TRUE(text.contains(QStringLiteral("ТИС: Кальво-3  № 123456")) ||
                text.contains(QStringLiteral("ТИС: Кальво-3 № 123456")));
    EXPECT_TRUE(text.contains(QStringLiteral("26.01.2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("04.02.2024")));
    EXPECT_TRUE(text.contains(QStringLiteral("Всего")));
    EXPECT_TRUE(w.modals.Closed().isEmpty()) << w.modals.Closed().join(QStringLiteral("; ")).toStdString();
}
