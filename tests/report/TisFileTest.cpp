// The .tis report file: golden bytes of the stored form, the old format's
// conversion, loads that fail or are cut short, and the save range.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "report/OstrelDoc.h"
#include "tests/report/FifoWatchdog.h"
#include "tests/report/ReportTestUtil.h"

namespace {

// Builds .tis images byte by byte and checks them against what COstrelDoc stores and loads.
// SampleDoc and SampleGolden describe the same report twice, once through the document's fields
// and once as raw bytes, so a change to one needs the matching change to the other. The load tests
// use hand-made images in memory, while the open and save tests go through real files in a
// TempFolder. Poke overwrites in place, so an image keeps its length as long as the text fits; a
// plain literal passed to it ends at its first zero byte.
void Poke(std::string& bytes, std::size_t at, std::string_view what) { bytes.replace(at, what.size(), what); }

// Lays a number out low byte first, whatever the byte order of the machine: 504 is 0x1F8 and
// becomes F8 01 00 00.
std::string U32(std::uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Sets fields spread over the header, from its first number to the phone near its end, so a
// shifted field shows up as a byte difference. The two rows use the first and the last of the 48
// values for the same reason.
COstrelDoc SampleDoc()
{
    COstrelDoc doc;
    ReportHeader& h = doc.m_Header;
    h.nDeviceType = 3000;
    h.nTisId = 123456;
    h.byInstallDay = 5;
    h.byInstallMonth = 3;
    h.byInstallYear = 24;
    h.nParamDays = 0x80000005;
    h.fM3max = 1.5f;
    h.wHCflags = 0x0102;
    ReportHeader::SetText(h.szKind, "Days");
    ReportHeader::SetText(h.szSerial, "123456");
    ReportHeader::SetText(h.szName, plat::Cp("Котельная"));
    // At 24 characters the formula is longer than one 15-character half, so it is stored in two
    // pieces.
    h.SetFormula(0, "Q1=M1*(h1-h2)+M3*(h3-hx)");
    ReportHeader::SetText(h.szAbPhone, "555");
    ReportRecord a = DatedRecord(1, 2, 24, 10, 20, 30);
    a.fValue[0] = 1.0f;
    ReportRecord b = DatedRecord(2, 2, 24);
    b.fValue[47] = -2.0f;
    doc.m_arRecords = {a, b};
    return doc;
}

// The bytes SampleDoc must store, laid out by hand from the file format.
std::string SampleGolden()
{
    // The magic and the length take 8 bytes and the header 504, so rows begin at 512. With 200
    // bytes to a row the second begins at 712. Bytes not set below must be stored as zero.
    std::string g(512 + 2 * 200, '\0');
    Poke(g, 0, "TIS2");
    Poke(g, 4, U32(504));
    Poke(g, 8 + 0, U32(3000));
    Poke(g, 8 + 4, U32(123456));
    // Day 5, month 3, year 24. The next number starts at offset 12, so the byte at 11 is a gap
    // that must stay zero.
    Poke(g, 8 + 8, "\x05\x03\x18");
    Poke(g, 8 + 12, U32(0x80000005));
    Poke(g, 8 + 24, U32(0x3FC00000));  // 1.5f
    Poke(g, 8 + 36, "\x02\x01");
    Poke(g, 8 + 40, "Days");
    Poke(g, 8 + 56, "123456");
    Poke(g, 8 + 88, plat::Cp("Котельная"));
    Poke(g, 8 + 216, "Q1=M1*(h1-h2)+M");  // 15 characters, then the second half
    g[8 + 216 + 15] = 0;
    Poke(g, 8 + 216 + 16, "3*(h3-hx)");
    Poke(g, 8 + 448, "555");
    Poke(g, 512 + 0, U32(0x3F800000));  // 1.0f
    // The eight bytes after the 48 floats are second 30, minute 20, hour 10, a zero, day 1, month
    // 2, year 24, century 20. The length is given because the zero byte would otherwise end the
    // text after three bytes.
    Poke(g, 512 + 192, std::string_view("\x1E\x14\x0A\x00\x01\x02\x18\x14", 8));
    Poke(g, 712 + 47 * 4, U32(0xC0000000));  // -2.0f
    Poke(g, 712 + 196, "\x02\x02\x18\x14");
    return g;
}

TEST(TisFile, StoresGoldenBytes)
{
    COstrelDoc doc = SampleDoc();
    EXPECT_EQ(doc.StoreToBytes(), SampleGolden());
}

// A successful save clears the modified flag and gives the document the file's name as its title.
// Header and rows are then compared as raw memory, 400 bytes being two rows, so unused bytes have
// to survive the trip too.
TEST(TisFile, SaveAndOpenRoundTrip)
{
    TempFolder tmp;
    COstrelDoc doc = SampleDoc();
    doc.SetModifiedFlag(true);
    std::string error;
    ASSERT_TRUE(doc.SaveFile(tmp.File("r.tis"), error)) << error;
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetTitle(), "r.tis");
    EXPECT_EQ(tmp.ReadBytes("r.tis"), SampleGolden());

    COstrelDoc back;
    ASSERT_TRUE(back.OpenFile(tmp.File("r.tis"), error)) << error;
    EXPECT_EQ(std::memcmp(&back.m_Header, &doc.m_Header, sizeof(ReportHeader)), 0);
    ASSERT_EQ(back.m_arRecords.size(), 2u);
    EXPECT_EQ(std::memcmp(back.m_arRecords.data(), doc.m_arRecords.data(), 400), 0);
    // Loading also sets the save range to cover the rows just read.
    EXPECT_EQ(back.m_nSaveEnd, 2);
    EXPECT_EQ(back.GetPathName(), tmp.File("r.tis"));
}

// A formula occupies two 16-byte halves, each with its own zero byte, so 30 characters fit. Of the
// 36 given here, "0" to "e" go to the first half, "f" to "t" to the second, and "u" to "z" are
// dropped.
TEST(TisFile, FormulaLabelHalves)
{
    ReportHeader h;
    h.Clear();
    h.SetFormula(1, "0123456789abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(std::string(h.szFormula[1]), "0123456789abcde");
    EXPECT_EQ(std::string(h.szFormula[1] + 16), "fghijklmnopqrst");
    EXPECT_EQ(h.Formula(1), "0123456789abcdefghijklmnopqrst");
    // A short formula must also empty the second half; otherwise the old tail would be read back
    // after "Q2".
    h.SetFormula(1, "Q2");
    EXPECT_EQ(h.Formula(1), "Q2");
    // Index 2 is past the two formulas and must change nothing.
    h.SetFormula(2, "ignored");
    EXPECT_EQ(h.Formula(0), "");
}

TEST(TisFile, ConvertsOldFormat)
{
    struct Case {
        std::int32_t model;
        std::int32_t deviceType;  // 0: not a known model, "Неверный формат файла"
    };
    // Models 0 to 99 become 2000 plus the model, and from 100 on 2900 plus the model, up to 9999:
    // 120 gives 3020, 7099 gives 9999, and 7100 is refused. 2147480748 plus 2900 is one more than
    // a 32-bit int can hold, so the range has to be checked before adding.
    const Case cases[] = {{0, 2000},  {5, 2005},    {99, 2099},        {100, 3000},        {120, 3020},
                          {7099, 9999}, {7100, 0},  {-1, 0},           {2147480748, 0},    {2147483647, 0},
                          {-2147483647 - 1, 0}};
    for (const Case& c : cases) {
        // The old header is 80 bytes: the kind at 0, the station name at 10 and the model number
        // at 76. Rows already have the 200-byte shape, with the day at 196.
        std::string old(8 + 80, '\0');
        Poke(old, 0, "TIS1");
        Poke(old, 4, U32(80));
        Poke(old, 8 + 0, "Days");
        Poke(old, 8 + 10, plat::Cp("Станция"));
        Poke(old, 8 + 76, U32(static_cast<std::uint32_t>(c.model)));
        std::string row(200, '\0');
        row[196] = 7;
        COstrelDoc doc;
        if (c.deviceType == 0) {
            EXPECT_EQ(doc.LoadFromBytes(old + row), TisLoadResult::BadFormat) << c.model;
            EXPECT_EQ(doc.m_Header.nDeviceType, 0) << c.model;
            EXPECT_TRUE(doc.m_arRecords.empty()) << c.model;
            continue;
        }
        // The three bytes after the second row are too few for another row and are dropped without
        // an error.
        ASSERT_EQ(doc.LoadFromBytes(old + row + row + "xyz"), TisLoadResult::Ok);
        EXPECT_EQ(doc.m_Header.nDeviceType, c.deviceType) << c.model;
        EXPECT_EQ(ReportHeader::GetText(doc.m_Header.szKind), "Days");
        EXPECT_EQ(ReportHeader::GetText(doc.m_Header.szName), plat::Cp("Станция"));
        EXPECT_EQ(doc.m_Header.nTisId, 0);
        ASSERT_EQ(doc.m_arRecords.size(), 2u);
        EXPECT_EQ(doc.m_arRecords[1].byDay, 7);
    }
}

TEST(TisFile, OldFormatTextsAreCutToTheirPlaces)
{
    // A kind text without its zero byte runs into the station name in the
    // old header: only 15 characters are taken, and 63 of the name.
    std::string old(8 + 80, 'A');
    // The image starts as nothing but 'A', so magic, length and model must be written over it for
    // the load to get as far as the texts.
    Poke(old, 0, "TIS1");
    Poke(old, 4, U32(80));
    Poke(old, 8 + 76, U32(5));
    COstrelDoc doc;
    ASSERT_EQ(doc.LoadFromBytes(old), TisLoadResult::Ok);
    EXPECT_EQ(ReportHeader::GetText(doc.m_Header.szKind), std::string(15, 'A'));
    EXPECT_EQ(ReportHeader::GetText(doc.m_Header.szName), std::string(63, 'A'));
}

// A file that ends early is accepted with the whole rows it holds, even none; a wrong magic, or a
// length that does not belong to the magic, is refused.
TEST(TisFile, LoadTable)
{
    const std::string header504 = std::string("TIS2") + U32(504) + std::string(504, '\0');
    const std::string row(200, '\x01');
    struct Case {
        const char* name;
        std::string bytes;
        TisLoadResult result;
        std::size_t rows;
    };
    const Case cases[] = {
        {"empty file", "", TisLoadResult::Ok, 0},
        {"magic only", "TIS2", TisLoadResult::Ok, 0},
        {"header only", header504, TisLoadResult::Ok, 0},
        {"three rows and a partial one", header504 + row + row + row + std::string(50, '\x02'), TisLoadResult::Ok, 3},
        {"header cut short", std::string("TIS2") + U32(504) + std::string(100, '\0'), TisLoadResult::Ok, 0},
        {"wrong length for TIS2", std::string("TIS2") + U32(80) + std::string(504, '\0'), TisLoadResult::BadFormat, 0},
        {"wrong length for TIS1", std::string("TIS1") + U32(504) + std::string(80, '\0'), TisLoadResult::BadFormat, 0},
        {"unknown magic", std::string("TIS3") + U32(504) + std::string(504, '\0'), TisLoadResult::BadFormat, 0},
        {"text file", "hello, this is not a report at all", TisLoadResult::BadFormat, 0},
    };
    for (const Case& c : cases) {
        // The document starts with two rows, so the row counts prove that old rows are gone after
        // a refused load as well. Keeping the old report is what OpenFile does, not LoadFromBytes.
        COstrelDoc doc = SampleDoc();
        EXPECT_EQ(doc.LoadFromBytes(c.bytes), c.result) << c.name;
        EXPECT_EQ(doc.m_arRecords.size(), c.rows) << c.name;
        EXPECT_EQ(doc.m_nSaveStart, 0) << c.name;
        EXPECT_EQ(doc.m_nSaveEnd, static_cast<int>(c.rows)) << c.name;
    }
}

TEST(TisFile, HeaderCutShortKeepsTheBytesRead)
{
    // The file ends one byte into nTisId. That byte is the lowest one and the rest stay zero,
    // which gives 7.
    std::string bytes = std::string("TIS2") + U32(504) + U32(3000) + "\x07";
    COstrelDoc doc;
    ASSERT_EQ(doc.LoadFromBytes(bytes), TisLoadResult::Ok);
    EXPECT_EQ(doc.m_Header.nDeviceType, 3000);
    EXPECT_EQ(doc.m_Header.nTisId, 7);
}

TEST(TisFile, HeaderTextsFromAFileEndInsideTheirFields)
{
    // No text field has a zero byte here, so the loader must put one in the last place of each.
    // Without it strlen would run on into the next field.
    std::string bytes = std::string("TIS2") + U32(504) + std::string(504, 'X');
    COstrelDoc doc;
    ASSERT_EQ(doc.LoadFromBytes(bytes), TisLoadResult::Ok);
    const ReportHeader& h = doc.m_Header;
    EXPECT_EQ(std::strlen(h.szKind), 15u);
    EXPECT_EQ(std::strlen(h.szSerial), 31u);
    EXPECT_EQ(std::strlen(h.szName), 63u);
    EXPECT_EQ(std::strlen(h.szObject), 63u);
    EXPECT_EQ(std::strlen(h.szFormula[0]), 15u);
    EXPECT_EQ(std::strlen(h.szFormula[1] + 16), 15u);
    EXPECT_EQ(std::strlen(h.szAbonent), 79u);
    EXPECT_EQ(std::strlen(h.szAddress), 63u);
    EXPECT_EQ(std::strlen(h.szResponsible), 23u);
    EXPECT_EQ(std::strlen(h.szAbPhone), 31u);
}

TEST(TisFile, FailedOpenLeavesTheDocumentAsItWas)
{
    TempFolder tmp;
    // Length and size are right, so the magic alone causes the refusal.
    tmp.WriteBytes("bad.tis", "TIS9" + U32(504) + std::string(504, '\0'));
    COstrelDoc doc = SampleDoc();
    std::string error;
    ASSERT_TRUE(doc.SaveFile(tmp.File("good.tis"), error));
    doc.SetModifiedFlag(true);

    EXPECT_FALSE(doc.OpenFile(tmp.File("bad.tis"), error));
    EXPECT_EQ(error, plat::Cp("Неверный формат файла"));
    EXPECT_EQ(doc.GetPathName(), tmp.File("good.tis"));
    EXPECT_EQ(doc.GetTitle(), "good.tis");
    EXPECT_EQ(doc.m_arRecords.size(), 2u);
    EXPECT_TRUE(doc.IsModified());

    // Emptied so that the message of the first failure cannot pass for one from the second.
    error.clear();
    EXPECT_FALSE(doc.OpenFile(tmp.File("missing.tis"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(doc.GetPathName(), tmp.File("good.tis"));
    // The file that failed was not touched.
    EXPECT_EQ(tmp.ReadBytes("bad.tis").substr(0, 4), "TIS9");
}

// Only a regular file is read as a report: a folder, a FIFO or a device
// gets the message with its path, nothing is read from it and nothing
// throws; the document stays as it was. A link to a report opens it.
TEST(TisFile, OnlyRegularFilesAreOpened)
{
    TempFolder tmp;
    COstrelDoc doc = SampleDoc();
    std::string error;
    ASSERT_TRUE(doc.SaveFile(tmp.File("good.tis"), error)) << error;
    doc.SetModifiedFlag(true);
    ASSERT_EQ(::mkdir(tmp.File("folder.tis").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(tmp.File("x.tis").c_str(), 0600), 0);
    // The links show that the target decides: the one to a folder is refused, the one to a report
    // opens.
    ASSERT_EQ(::symlink(tmp.File("folder.tis").c_str(), tmp.File("to-folder.tis").c_str()), 0);
    ASSERT_EQ(::symlink(tmp.File("good.tis").c_str(), tmp.File("to-good.tis").c_str()), 0);

    // /dev/null reads as empty, and empty bytes load as a valid report without rows, so it has to
    // be refused by its file type before its content counts.
    for (const std::string path : {tmp.File("folder.tis"), tmp.File("x.tis"), tmp.File("to-folder.tis"),
                                   std::string("/dev/null"), tmp.File("missing.tis")}) {
        error.clear();
        // One watchdog per path, started before the open, so Fired speaks for this path alone.
        // Leaving the loop body stops its thread without waiting out the 30 seconds.
        FifoWatchdog watchdog(tmp.File("x.tis"));
        EXPECT_FALSE(doc.OpenFile(path, error)) << path;
        EXPECT_FALSE(watchdog.Fired()) << path << " was waited for";
        EXPECT_EQ(error, plat::Cp("Не удается открыть файл") + path);
        EXPECT_EQ(doc.GetPathName(), tmp.File("good.tis")) << path;
        EXPECT_EQ(doc.m_arRecords.size(), 2u) << path;
        EXPECT_TRUE(doc.IsModified()) << path;
    }

    COstrelDoc other;
    ASSERT_TRUE(other.OpenFile(tmp.File("to-good.tis"), error)) << error;
    EXPECT_EQ(other.m_arRecords.size(), 2u);
    // The document keeps the path it was given, not the target of the link.
    EXPECT_EQ(other.GetPathName(), tmp.File("to-good.tis"));
}

TEST(TisFile, FailedSaveKeepsTheOldFile)
{
    TempFolder tmp;
    COstrelDoc doc = SampleDoc();
    std::string error;
    // The folder does not exist, so nothing can be written, and a document that had no path must
    // not take on the failed one.
    EXPECT_FALSE(doc.SaveFile(tmp.File("no-such-folder/r.tis"), error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(doc.GetPathName().empty());
}

TEST(TisFile, SaveRangeServesOnlyTheSaveThatSetIt)
{
    TempFolder tmp;
    COstrelDoc doc;
    // Row i carries day i + 1, so a stored day tells which row was written.
    for (int i = 0; i < 12; ++i)
        doc.m_arRecords.push_back(DatedRecord(i + 1, 1, 24));
    std::string error;
    // A selection save of records 4..8.
    ASSERT_TRUE(doc.SaveRangeToFile(tmp.File("sel.tis"), 4, 9, error));
    // The end of the range is exclusive: 4 to 9 writes five rows, and the first of them has day 5.
    EXPECT_EQ(tmp.ReadBytes("sel.tis").size(), 512u + 5 * 200);
    EXPECT_EQ(static_cast<unsigned char>(tmp.ReadBytes("sel.tis")[512 + 196]), 5);
    // The next plain save writes every row.
    EXPECT_EQ(doc.StoreToBytes().size(), 512u + 12 * 200);

    // "Stop" sets the end to the rows read so far; rows that come later
    // are still saved by the next plain save after the one it served.
    doc.m_nSaveEnd = 12;
    EXPECT_EQ(doc.StoreToBytes().size(), 512u + 12 * 200);
    doc.m_arRecords.push_back(DatedRecord(30, 1, 24));
    // The end of 12 was used up by the store before, so the thirteenth row is written as well.
    EXPECT_EQ(doc.StoreToBytes().size(), 512u + 13 * 200);

    // A range reaching beyond the last row is cut there.
    doc.m_nSaveStart = 10;
    doc.m_nSaveEnd = 40;
    // Of 13 rows, those from index 10 on are 10, 11 and 12, hence three.
    EXPECT_EQ(doc.StoreToBytes().size(), 512u + 3 * 200);
}

TEST(TisFile, NewDocumentEmptiesTheReport)
{
    COstrelDoc doc = SampleDoc();
    doc.SetPathName("/tmp/x.tis");
    doc.SetModifiedFlag(true);
    doc.m_nSaveStart = 1;
    int updates = 0;
    // Set after the preparation above, so the count covers OnFileNew alone, which must report the
    // change exactly once.
    doc.SetUpdateHandler([&] { ++updates; });
    doc.OnFileNew();
    EXPECT_TRUE(doc.m_arRecords.empty());
    EXPECT_EQ(doc.m_Header.nDeviceType, 0);
    EXPECT_EQ(doc.m_nSaveStart, 0);
    EXPECT_EQ(doc.m_nSaveEnd, 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(doc.GetPathName().empty());
    EXPECT_EQ(doc.GetTitle(), plat::Cp("Нет данных"));
    EXPECT_EQ(updates, 1);
}

}  // namespace
