// Keeping a report that personal storage did not take: its name in the
// program's folder, numbered when taken, and the whole report in the file.

#include "app/ReportKeeper.h"
#include "platform/CodePage.h"
#include "platform/Profile.h"
#include "report/OstrelDoc.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using plat::Cp;

namespace {

std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// A daily report of `rows` rows, read but not saved anywhere yet.
void FillReport(COstrelDoc& doc, const std::string& titleUtf8, int rows)
{
    doc.OnNewDocument();
    doc.m_Header.nDeviceType = 5000;
    ReportHeader::SetText(doc.m_Header.szSerial, "654321");
    ReportHeader::SetText(doc.m_Header.szKind, "Days");
    doc.m_arRecords.resize(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        doc.m_arRecords[static_cast<std::size_t>(i)].Clear();
        doc.m_arRecords[static_cast<std::size_t>(i)].byDay = static_cast<std::uint8_t>(i + 1);
    }
    doc.SetTitle(Cp(titleUtf8));
    doc.SetModifiedFlag(true);
}

}  // namespace

TEST(ReportKeeper, TheReportsTitleNamesItsFile)
{
    testutil::TempDir dir;
    const CReportKeeper keeper(dir.Path() + "/");
    const struct {
        std::string title, file;
    } cases[] = {
        {"654321_050324_Сут", "654321_050324_Сут.tis"},  // the name the storage gives it
        {"654321_050324_Сут.tis", "654321_050324_Сут.tis"},
        {"Отчёт.TIS", "Отчёт.tis"},
        {"a/b\\c:d|e?f<g>h*", "a_b_cdefgh.tis"},  // what a folder name may not hold
        {"../..", "_...tis"},                   // never a way out of the folder
        {" ..hidden ", "hidden.tis"},
        {"", "Отчёт.tis"},
        {"::", "Отчёт.tis"},
        {std::string(150, 'x'), std::string(100, 'x') + ".tis"},
    };
    for (const auto& c : cases) {
        const std::string path = keeper.PathFor(Cp(c.title));
        EXPECT_EQ(std::filesystem::path(path).parent_path().string(), dir.Path()) << c.title;
        EXPECT_EQ(FileNameOf(path), c.file) << c.title;
    }
}

TEST(ReportKeeper, ANameTakenGetsTheNextNumber)
{
    testutil::TempDir dir;
    const CReportKeeper keeper(dir.Path() + "/");
    ASSERT_TRUE(plat::WriteFileAtomically(dir / "X.tis", "a"));
    EXPECT_EQ(FileNameOf(keeper.PathFor("X")), "X_2.tis");
    std::filesystem::create_directory(dir / "X_2.tis");
    std::filesystem::create_symlink(dir / "nowhere", dir / "X_3.tis");  // a link that leads nowhere counts too
    EXPECT_EQ(FileNameOf(keeper.PathFor("X")), "X_4.tis");
}

TEST(ReportKeeper, KeepsTheWholeReportAndGoesOnInItsOwnFile)
{
    testutil::TempDir dir;
    const CReportKeeper keeper(dir.Path() + "/");
    COstrelDoc doc;
    FillReport(doc, "654321_050324_Сут", 5);
    std::string path;
    std::string error;
    ASSERT_TRUE(keeper.Keep(doc, path, error)) << error;
    EXPECT_EQ(path, dir / "654321_050324_Сут.tis");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName(), path);

    // More rows for the same report: the same file, no second one.
    doc.m_arRecords.resize(7);
    doc.SetModifiedFlag(true);
    std::string again;
    ASSERT_TRUE(keeper.Keep(doc, again, error)) << error;
    EXPECT_EQ(again, path);
    COstrelDoc kept;
    ASSERT_TRUE(kept.OpenFile(path, error)) << error;
    EXPECT_EQ(kept.m_arRecords.size(), 7u);
    EXPECT_EQ(std::string(kept.m_Header.szSerial), "654321");

    // The next report of that name does not overwrite it.
    COstrelDoc next;
    FillReport(next, "654321_050324_Сут", 3);
    ASSERT_TRUE(keeper.Keep(next, again, error)) << error;
    EXPECT_EQ(again, dir / "654321_050324_Сут_2.tis");
    ASSERT_TRUE(kept.OpenFile(path, error)) << error;
    EXPECT_EQ(kept.m_arRecords.size(), 7u);
}

TEST(ReportKeeper, AFolderThatCannotTakeItLeavesTheReportOpenAndModified)
{
    testutil::TempDir dir;
    const CReportKeeper keeper(dir / "missing/");
    COstrelDoc doc;
    FillReport(doc, "654321_050324_Сут", 5);
    std::string path;
    std::string error;
    EXPECT_FALSE(keeper.Keep(doc, path, error));
    EXPECT_EQ(plat::Cp1251ToUtf8(error), "Не удается сохранить файл " + dir / "missing/654321_050324_Сут.tis");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_arRecords.size(), 5u);
    EXPECT_EQ(doc.GetPathName(), "");
}
