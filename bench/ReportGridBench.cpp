// The report on screen, through the real main window (offscreen):
// - opening a report file and filling the grid, at 150, 1500 and 15000
//   rows, beside the file's parse alone in the same run ("vs_parse") and per
//   row against the 150-row open ("per_row_vs_150": 1.0 for linear growth);
// - current-values polling: 1000 rows arriving one by one into a report of
//   1500 rows, per row against the first 10 rows into an empty report
//   per row against 100 rows into a report of 150 rows, which fills the
//   window as well ("per_row_vs_150": 1.0 when a row costs the same
//   whatever the length of the report).

#include "reading/ExchangeBuffer.h"
#include "reading/UiLink.h"
#include "report/OstrelDoc.h"
#include "tests/gui/GuiTestSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Seconds = std::chrono::duration<double>;

std::string ReportFile(guitest::Workstation& ws, int rows, const char* kind)
{
    COstrelDoc doc;
    doc.m_Header.nDeviceType = 5000;
    doc.m_Header.nTisId = 123456;
    ReportHeader::SetText(doc.m_Header.szKind, kind);
    ReportHeader::SetText(doc.m_Header.szName, plat::Cp("Котельная"));
    for (int i = 0; i < rows; ++i) {
        ReportRecord r{};
        r.byDay = static_cast<std::uint8_t>(1 + i % 28);
        r.byMonth = static_cast<std::uint8_t>(1 + (i / 28) % 12);
        r.byYear = 24;
        r.byCentury = 20;
        r.fValue[0] = 100.0f + static_cast<float>(i) * 0.5f;
        r.fValue[1] = static_cast<float>(i % 7);
        r.fValue[46] = 24.0f;
        doc.m_arRecords.push_back(r);
    }
    const std::string path = ws.dir / (std::string(kind) + std::to_string(rows) + ".tis");
    std::string error;
    doc.SaveFile(path, error);
    return path;
}

double OpenSeconds(guitest::Workstation& ws, const std::string& path)
{
    ws.Doc().OnNewDocument();
    QCoreApplication::processEvents();
    const auto start = std::chrono::steady_clock::now();
    ws.Frame().OpenDocumentFile(QString::fromStdString(path));
    QCoreApplication::processEvents();
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

double ParseSeconds(const std::string& path)
{
    const auto start = std::chrono::steady_clock::now();
    COstrelDoc doc;
    std::string error;
    doc.OpenFile(path, error);
    benchmark::DoNotOptimize(doc.m_arRecords.size());
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

void BM_OpenReport(benchmark::State& state)
{
    const int rows = static_cast<int>(state.range(0));
    guitest::Workstation ws;
    const std::string path = ReportFile(ws, rows, "Days");
    const std::string small = ReportFile(ws, 150, "Days");
    double open = 0, parse = 0, reference = 0;
    for (auto _ : state) {
        open += OpenSeconds(ws, path);
        parse += ParseSeconds(path);
        reference += OpenSeconds(ws, small);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_open_fill"] = open / n * 1e3;
    state.counters["vs_parse"] = open / parse;
    state.counters["per_row_vs_150"] = (open / rows) / (reference / 150);
}
BENCHMARK(BM_OpenReport)->Arg(150)->Arg(1500)->Arg(15000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Seconds for `rows` current-value rows arriving one by one.
double LiveRowsSeconds(guitest::Workstation& ws, int rows)
{
    UiMessage m;
    m.nMessage = WM_CURRENT_RECORD;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rows; ++i) {
        ReportRecord r{};
        r.fValue[0] = static_cast<float>(i);
        g_Exchange.PutRecord(r);
        ws.Frame().OnUiMessage(m);
        QCoreApplication::processEvents();
    }
    return Seconds(std::chrono::steady_clock::now() - start).count();
}

void BM_LiveRowsInto1500(benchmark::State& state)
{
    guitest::Workstation ws;
    const std::string shown = ReportFile(ws, 1500, "Current");
    const std::string small = ReportFile(ws, 150, "Current");
    double live = 0, reference = 0;
    for (auto _ : state) {
        OpenSeconds(ws, small);
        reference += LiveRowsSeconds(ws, 100) / 100;
        OpenSeconds(ws, shown);
        live += LiveRowsSeconds(ws, 1000) / 1000;
    }
    const double n = static_cast<double>(state.iterations());
    ws.Doc().SetModifiedFlag(false);
    state.counters["ms_per_row"] = live / n * 1e3;
    state.counters["per_row_vs_150"] = live / reference;
}
BENCHMARK(BM_LiveRowsInto1500)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv)
{
    guitest::App();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
