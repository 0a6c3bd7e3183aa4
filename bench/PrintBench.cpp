// Printing a 1500-row daily report of the shipped form to a PDF file
// through the view's print path (layout, rows, totals, pages), against the
// floor of the same work: the same cell texts drawn one by one with
// QPainter on the same kind of PDF printer, with no layout at all. The
// report must print in under 2 s; "print_s" is the time, "ratio" the
// print time over the floor.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "report/OstrelDoc.h"
#include "report/PrintLayout.h"
#include "report/ui/OstrelView.h"
#include "tests/report/ReportTestUtil.h"

namespace {

using Clock = std::chrono::steady_clock;

QApplication& App()
{
    static int argc = 1;
    static char name[] = "print_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* a = new QApplication(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return a;
    }();
    return *app;
}

void CopyShippedForm(const std::string& folder, const char* name)
{
    std::filesystem::copy_file(std::string(OSTREL_BIN_DIR) + "/" + name, folder + name,
                               std::filesystem::copy_options::overwrite_existing);
}

void FillDailyReport(COstrelDoc& doc, int rows)
{
    doc.m_Header.nDeviceType = 3000;
    ReportHeader::SetText(doc.m_Header.szKind, "Days");
    ReportHeader::SetText(doc.m_Header.szSerial, "004512");
    doc.m_Header.SetFormula(0, "Q1=M1*(h1-h2)");
    for (int i = 0; i < rows; ++i) {
        ReportRecord r = DatedRecord(1 + i % 28, 1 + (i / 28) % 12, 20 + i / 336);
        for (int k = 0; k < 42; ++k)
            r.fValue[k] = 10.0f + k * 1.37f + i * 0.11f;
        r.fValue[42] = 103;
        r.fValue[46] = 24;
        SetAlarmBytes(r, 0, 0, 0x0B, 3);
        doc.m_arRecords.push_back(r);
    }
}

void PdfPrinter(QPrinter& printer, const std::string& path)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setOutputFileName(QString::fromStdString(path));
}

// The floor: every cell text of the prepared layout drawn at a fixed grid
// position, the same rows per page, no measuring, lines or layout.
void DrawPlainTexts(const CPrintLayout& layout, const std::string& path)
{
    QPrinter printer(QPrinter::HighResolution);
    PdfPrinter(printer, path);
    QPainter painter(&printer);
    painter.setFont(QFont(QStringLiteral("Liberation Serif"), 10));
    const int rowHeight = printer.height() / 60;
    const int cellWidth = printer.width() / 12;
    for (int page = 1; page <= layout.PageCount(); ++page) {
        if (page > 1)
            printer.newPage();
        for (int r = layout.PageBegin(page); r < layout.PageEnd(page); ++r) {
            const int y = (r - layout.PageBegin(page) + 4) * rowHeight;
            const auto& cells = layout.m_arRows[r].arCells;
            for (std::size_t k = 0; k < cells.size(); ++k)
                painter.drawText(static_cast<int>(k) * cellWidth + cellWidth / 4, y,
                                 QString::fromLatin1(cells[k].c_str()));
        }
    }
}

void BM_PrintDailyReport1500(benchmark::State& state)
{
    App();
    TempFolder tmp;
    CopyShippedForm(tmp.Path(), "FRM3000D.INI");
    COstrelDoc doc;
    FillDailyReport(doc, 1500);
    COstrelView view(doc, tmp.Path());
    view.OnUpdate();
    view.Grid().selectAll();

    double printSeconds = 0;
    double floorSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QPrinter printer(QPrinter::HighResolution);
        PdfPrinter(printer, tmp.File("report.pdf"));
        if (!view.PreparePrinting() || !view.PrintTo(printer)) {
            state.SkipWithError("the report did not print");
            break;
        }
        const auto t1 = Clock::now();
        DrawPlainTexts(view.PrintLayout(), tmp.File("plain.pdf"));
        const auto t2 = Clock::now();
        const double print = std::chrono::duration<double>(t1 - t0).count();
        printSeconds += print;
        floorSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(print);
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && floorSeconds > 0) {
        state.counters["pages"] = view.PrintLayout().PageCount();
        state.counters["print_s"] = printSeconds / n;
        state.counters["floor_s"] = floorSeconds / n;
        state.counters["ratio"] = printSeconds / floorSeconds;
        state.counters["limit_s"] = 2.0;
    }
}
BENCHMARK(BM_PrintDailyReport1500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
