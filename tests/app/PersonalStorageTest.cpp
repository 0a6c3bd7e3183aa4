// Personal storage names: the folder cleaning rule, the storage root from
// rfolder.ini, and that every report path stays inside the root.

#include "platform/CodePage.h"
#include "report/PersonalStorage.h"
#include "report/ReportHeader.h"
#include "tests/platform/TempDir.h"

#include <gtest/gtest.h>

using plat::Cp;

namespace {

// Takes the calendar's year and month and converts them to the offsets of std::tm: 2024 becomes
// 124 and March becomes 2. Noon keeps the date clear of clock changes around midnight.
std::time_t LocalTime(int year, int month, int day, int hour = 12)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    // Minus one lets mktime find out whether summer time applies; a fixed value could shift the
    // hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// The texts are expected in CP1251, so callers wrap Cyrillic in Cp.
ReportHeader Header(const std::string& serial, const std::string& kind, const std::string& abonent,
                    const std::string& name)
{
    ReportHeader h{};
    ReportHeader::SetText(h.szSerial, serial);
    ReportHeader::SetText(h.szKind, kind);
    ReportHeader::SetText(h.szAbonent, abonent);
    ReportHeader::SetText(h.szName, name);
    return h;
}

TEST(PersonalStorageTest, SanitizeFolderName)
{
    // In the long case the outer spaces go, each double quote becomes two apostrophes, both
    // slashes become underscores, and the other forbidden signs are dropped, which joins
    // c:d|e?f<g>h* into cdefgh.
    const struct {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"_", "_"},
        {Cp("  ООО \"Тепло\" _Котельная a/b\\c:d|e?f<g>h*  "), Cp("ООО ''Тепло'' _Котельная a_b_cdefgh")},
        {"..", ".."},  // the folder rule alone keeps dots
        {" . ", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeFolderName(c.in), c.out) << c.in;
}

TEST(PersonalStorageTest, StorageSafeNames)
{
    // Stricter than the folder rule: leading dots and spaces and control characters go too.
    // "../../x" first becomes ".._.._x" and then "_.._x"; dots inside a name stay. The result can
    // be empty, so callers need a fallback.
    const struct {
        std::string in, out;
    } cases[] = {
        {"..", ""},
        {"../../x", "_.._x"},  // slashes become underscores, then the leading dots go
        {"/abs", "_abs"},
        {".hidden", "hidden"},
        {". .x", "x"},
        {"a\r\nb\x01", "ab"},
        {"12345", "12345"},
        {Cp("Тепло.1"), Cp("Тепло.1")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StorageSafeName(c.in), c.out) << c.in;
}

TEST(PersonalStorageTest, NormalPathAndContainment)
{
    // Works on the text alone: the doubled slash and "." vanish, ".." removes c, and the final
    // slash is dropped.
    EXPECT_EQ(NormalPath("/a//b/./c/../d/"), "/a/b/d");
    // An absolute path cannot climb above its root, so the ".." is dropped; the relative path
    // below keeps the one that has nothing left to remove.
    EXPECT_EQ(NormalPath("/../x"), "/x");
    EXPECT_EQ(NormalPath("a/../../b"), "../b");
    // Containment goes by whole components after normalising: "/rx/a" only shares letters with
    // "/r/", and "/r/a/../.." is "/". The root does not count as inside itself.
    const struct {
        const char* root;
        const char* path;
        bool inside;
    } cases[] = {
        {"/r/", "/r/a", true},     {"/r", "/r/a/b", true},  {"/r/", "/r", false},
        {"/r/", "/r/../x", false}, {"/r/", "/rx/a", false}, {"/", "/a", true},
        {"/r/", "/r/a/../..", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInsideRoot(c.root, c.path), c.inside) << c.root << " " << c.path;
}

TEST(PersonalStorageTest, NamesOfADailyReport)
{
    CPersonalStorage storage;
    storage.m_strStorageRoot = "/data/store/";
    std::string title;
    ASSERT_TRUE(storage.MakeStoragePath(Header("012345", "Days", Cp("ООО \"Тепло\""), Cp("Котельная/2: юг ")),
                                        LocalTime(2024, 3, 5), title));
    // Serial, then day, month and year in two digits each, then the kind suffix. Title and file
    // name are CP1251, while the full paths below are UTF-8.
    EXPECT_EQ(title, Cp("012345_050324_Сут"));
    EXPECT_EQ(storage.m_strReportFileName, Cp("012345_050324_Сут.tis"));
    EXPECT_EQ(storage.m_strDateFolder, "2024-03-05/");
    // The subscriber text and the station name are cleaned and joined by an underscore; the slash
    // in the name cannot open another folder level.
    EXPECT_EQ(storage.m_strObjectFolder, Cp("ООО ''Тепло''_Котельная_2 юг"));
    EXPECT_EQ(storage.m_strReportFolderPath, "/data/store/2024-03-05/ООО ''Тепло''_Котельная_2 юг");
    EXPECT_EQ(storage.m_strReportFilePath, storage.m_strReportFolderPath + "/012345_050324_Сут.tis");
}

// A report whose reading told no serial is named after its station; a new
// report forgets the names of the last one, not the root.
TEST(PersonalStorageTest, NamesAfterTheStationAndForgottenForANewReport)
{
    // Shared by all cases, so NamedByStation has to return a changed copy and leave this header
    // alone.
    const ReportHeader read = Header("000031", "Days", Cp("Абонент"), Cp("Кальво"));
    const struct {
        std::string id, base;
    } cases[] = {
        {"31", "31_050324"},
        {"000031", "000031_050324"},
        {"", "000031_050324"},    // nothing to name it by: the header's own text
        {"..", "000031_050324"},  // nothing left of it for a file name
        {"../..", "_.._050324"},   // one name inside the day's station folder
        {"a/b", "a_b_050324"},
    };
    for (const auto& c : cases) {
        CPersonalStorage storage;
        storage.m_strStorageRoot = "/srv/st/";
        std::string base;
        ASSERT_TRUE(storage.MakeStoragePath(CPersonalStorage::NamedByStation(read, c.id), LocalTime(2024, 3, 5), base))
            << c.id;
        EXPECT_EQ(base, c.base + Cp("_Сут")) << c.id;
        // The base name comes back in CP1251 and must be converted before it is compared with the
        // path.
        EXPECT_EQ(storage.m_strReportFilePath, "/srv/st/2024-03-05/Абонент_Кальво/" + plat::Cp1251ToUtf8(base) + ".tis")
            << c.id;
        // The object can serve the next report without reading its root again: only the names
        // derived from the last report are emptied.
        storage.ClearNames();
        EXPECT_EQ(storage.m_strStorageRoot, "/srv/st/");
        for (const std::string* name : {&storage.m_strDateFolder, &storage.m_strObjectFolder,
                                        &storage.m_strReportFileName, &storage.m_strReportFolderPath,
                                        &storage.m_strReportFilePath})
            EXPECT_TRUE(name->empty()) << c.id;
    }
}

TEST(PersonalStorageTest, KindLetterSuffix)
{
    const struct {
        const char* kind;
        std::string suffix;
    } cases[] = {{"Current", "_Тек"}, {"Days", "_Сут"}, {"Hours", "_Час"}, {"Total", "_Тот"}, {"", ""}, {"X", ""}};
    // BaseNameOf takes broken-down time, so no time zone is involved. Month 11 is December, which
    // gives 311224.
    std::tm local{};
    local.tm_year = 2024 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 31;
    // A kind that is not known, such as "X", gets no suffix and still yields a usable name.
    for (const auto& c : cases)
        EXPECT_EQ(CPersonalStorage::BaseNameOf(Header("7", c.kind, "", ""), local), "7_311224" + Cp(c.suffix))
            << c.kind;
}

TEST(PersonalStorageTest, HostileSerialsAndNamesStayInsideTheRoot)
{
    const struct {
        std::string serial, abonent, name;
    } cases[] = {
        {"..", "", ""},
        {"../../x", "..", ".."},
        {"/abs", "/etc", "passwd"},
        {".hidden", ".", ""},
        {"12\r\n34", "a\x01", "b\x7f"},
        {"\\..\\..\\x", "..\\..", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.serial);
        CPersonalStorage storage;
        storage.m_strStorageRoot = "/data/store/";
        std::string title;
        // Such texts are cleaned, not refused: a report with a bad serial must still get a place
        // in the storage.
        ASSERT_TRUE(storage.MakeStoragePath(Header(c.serial, "Days", c.abonent, c.name), LocalTime(2024, 3, 5), title));
        const std::string& path = storage.m_strReportFilePath;
        EXPECT_TRUE(IsInsideRoot("/data/store", path)) << path;
        // Stronger than containment alone: a path could contain ".." and still end up inside the
        // root.
        EXPECT_EQ(NormalPath(path), path);  // no "." or ".." components at all
        const std::string file = path.substr(path.rfind('/') + 1);
        EXPECT_NE(file.front(), '.');
        EXPECT_NE(storage.m_strObjectFolder.front(), '.');
        // The cast matters: UTF-8 bytes above 0x7F are negative where char is signed and would
        // fail the comparison.
        for (char ch : path)
            EXPECT_GE(static_cast<unsigned char>(ch), 0x20);
    }
    // Both texts empty give the folder "_".
    CPersonalStorage storage;
    storage.m_strStorageRoot = "/r/";
    std::string title;
    ASSERT_TRUE(storage.MakeStoragePath(Header("1", "Days", "", ""), LocalTime(2024, 3, 5), title));
    // What remains is the underscore that joins the two texts.
    EXPECT_EQ(storage.m_strObjectFolder, "_");
}

TEST(PersonalStorageTest, JoinRefusesNamesThatLeaveTheRoot)
{
    // Refused although /r/2024-03-05/../f.tis would still lie under /r/: a part may not climb at
    // all, not just out of the root. An empty result means refusal.
    EXPECT_EQ(CPersonalStorage::JoinInsideRoot("/r/", "2024-03-05/", "..", "f.tis"), "");
    EXPECT_EQ(CPersonalStorage::JoinInsideRoot("/r/", "2024-03-05/", "a", "../f.tis"), "");
    EXPECT_EQ(CPersonalStorage::JoinInsideRoot("/r/", "../", "a", "f.tis"), "");
    EXPECT_EQ(CPersonalStorage::JoinInsideRoot("/r/", "2024-03-05/", "", "f.tis"), "");
    EXPECT_EQ(CPersonalStorage::JoinInsideRoot("/r/", "2024-03-05/", "a", "f.tis"), "/r/2024-03-05/a/f.tis");
    EXPECT_EQ(CPersonalStorage::JoinInsideRoot("/r/", "2024-03-05/", "a", ""), "/r/2024-03-05/a");
}

TEST(PersonalStorageTest, LongCyrillicFolderNameFitsTheFileSystem)
{
    CPersonalStorage storage;
    storage.m_strStorageRoot = "/r/";
    std::string title;
    std::string longName;
    // 63 and 79 letters with the joining underscore take 143 bytes in CP1251 but 285 in UTF-8, so
    // the limit of 255 has to be applied to the converted name.
    for (int i = 0; i < 63; ++i)
        longName += "Ж";
    std::string longAbonent;
    for (int i = 0; i < 79; ++i)
        longAbonent += "Щ";
    ASSERT_TRUE(storage.MakeStoragePath(Header("1", "Days", Cp(longAbonent), Cp(longName)), LocalTime(2024, 3, 5), title));
    const std::string& folder = storage.m_strReportFolderPath;
    const std::string last = folder.substr(folder.rfind('/') + 1);
    EXPECT_LE(last.size(), 255u);
    EXPECT_EQ(plat::Utf8ToCp1251(last).find('?'), std::string::npos);  // cut between characters
}

class StorageRootTest : public ::testing::Test {
protected:
    // A null pointer writes no settings file. Each later call overwrites the file in the same
    // folder, and a fresh storage object reads it.
    std::string RootFor(const std::string* folderPath)
    {
        if (folderPath)
            testutil::WriteFile(m_dir / "RFolder.INI", "[PATH]\r\nFolderPath=" + *folderPath + "\r\n");
        CPersonalStorage storage;
        storage.LoadStorageRoot(m_dir.Path() + "/");
        return storage.m_strStorageRoot;
    }
    testutil::TempDir m_dir;
};

TEST_F(StorageRootTest, RootFromRfolderIni)
{
    // Has to be the first call: once a settings file has been written, it stays in the folder for
    // the rest of the test.
    EXPECT_EQ(RootFor(nullptr), DefaultStorageRoot());
    // Only the last 19 characters, the length of the literal, are compared; the part before them
    // is left open.
    EXPECT_EQ(DefaultStorageRoot().substr(DefaultStorageRoot().size() - 19), "/OstrelDataStorage/");
    // Values are read as CP1251 and the root is UTF-8 with forward slashes and exactly one closing
    // slash. The long value of 201 characters is cut to 159, and the slash makes it 160.
    const struct {
        std::string value, root;
    } cases[] = {
        {"/srv/data", "/srv/data/"},
        {"/srv/data/", "/srv/data/"},
        {"", "/"},
        {"\\\\srv\\data\\", "//srv/data/"},
        {"/" + Cp("Отчёты"), "/Отчёты/"},
        {"/" + std::string(200, 'a'), "/" + std::string(158, 'a') + "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RootFor(&c.value), c.root) << c.value;
}

}  // namespace
