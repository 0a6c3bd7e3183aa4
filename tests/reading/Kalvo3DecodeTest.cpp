// The Кальво-3 reader's decoders on bytes: the meter's number format, the
// identity text, ring positions and walk order, formula texts, rows and
// volumes.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "reading/Kalvo3Reader.h"
#include "reading/WaterVolume.h"
#include "tests/sim/Kalvo3Meter.h"

namespace {

// Puts the bytes together low byte first. The last one is widened before the shift, because a byte
// of 0x80 or more moved up by 24 would reach the sign bit of an int.
std::uint32_t Raw(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3)
{
    return b0 | b1 << 8 | b2 << 16 | std::uint32_t(b3) << 24;
}

// Writes four bytes in the meter's own format, so the caller must leave room for four at the given
// place. No alignment is needed.
void PutFloat(std::uint8_t* at, float v)
{
    const auto b = sim::Kalvo3Float(v);
    std::memcpy(at, b.data(), 4);
}

// Some float slots of a row carry four raw bytes instead of a number. Copying the memory shows
// them as they are; a numeric conversion would lose them.
std::array<std::uint8_t, 4> SlotBytes(float slot)
{
    std::array<std::uint8_t, 4> b;
    std::memcpy(b.data(), &slot, 4);
    return b;
}

}  // namespace

// Byte 0 holds the sign and the top seven mantissa bits, byte 1 the exponent with 128 for 2^0,
// byte 3 the middle and byte 2 the low mantissa bits. For 48 86 00 40: 2^(134 - 128) = 64, and the
// mantissa is 1 + 72/128 + 1/512 = 1.564453125, which gives 100.125.
TEST(Kalvo3Decode, DeviceFloatGoldenBytes)
{
    struct Case {
        std::uint8_t b[4];
        float value;
    };
    const Case cases[] = {
        {{0x00, 0x00, 0x00, 0x00}, 0.0f},
        {{0x00, 0x01, 0xFF, 0xFF}, 0.0f},  // exponent byte 1: no value
        {{0x00, 0x80, 0x00, 0x00}, 1.0f},
        {{0x80, 0x81, 0x00, 0x00}, -2.0f},
        {{0x40, 0x80, 0x00, 0x00}, 1.5f},
        {{0x48, 0x86, 0x00, 0x40}, 100.125f},
        {{0x7F, 0xFF, 0xFF, 0xFF}, FLT_MAX},  // the largest exponent is still finite
        {{0xFF, 0xFF, 0xFF, 0xFF}, -FLT_MAX},
        {{0x00, 0x02, 0x00, 0x00}, FLT_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CKalvo3Reader::DeviceFloat(Raw(c.b[0], c.b[1], c.b[2], c.b[3])), c.value) << c.value;
        EXPECT_EQ(CKalvo3Reader::DeviceFloatAt(c.b), c.value);
        // Zeros are left out of the way back: several byte patterns decode to 0, so the encoder
        // cannot return the one it started from.
        if (c.b[1] > 1) {
            const auto encoded = sim::Kalvo3Float(c.value);  // the simulator speaks the same format
            EXPECT_EQ(std::vector<std::uint8_t>(c.b, c.b + 4), encoded) << c.value;
        }
    }
}

TEST(Kalvo3Decode, IdentityTextSerialObjectAndVersion)
{
    struct Case {
        const char* serial;
        const char* object;
        bool postObject;
        std::int32_t number;
    };
    // The serial and the object name are two strings in one block, parted by a zero byte. The name
    // is posted when the serial has at most six characters, and dropped from seven on.
    const Case cases[] = {
        {"123456", "Obj", true, 123456},
        {"1234567", "Obj", false, 1234567},
        {"12345678901234567890", "Obj", false, INT32_MAX},  // bounded, no overflow
        {"12ab", "X", true, 12},                            // a non-digit ends the number
        {"", "Only object", true, 0},
    };
    for (const Case& c : cases) {
        // Cleared first, so whatever follows the object name is zero and the second string has an
        // end too.
        char text[57] = {};
        std::strcpy(text, c.serial);
        std::strcpy(text + std::strlen(c.serial) + 1, c.object);
        const auto t = CKalvo3Reader::SplitIdentity(text);
        EXPECT_EQ(t.serial, c.serial);
        EXPECT_EQ(t.bPostObject, c.postObject) << c.serial;
        EXPECT_EQ(t.object, c.postObject ? c.object : "") << c.serial;
        EXPECT_EQ(CKalvo3Reader::SerialNumber(text), c.number) << c.serial;
    }
    // A serial that fills the whole block ends at byte 56.
    char full[57];
    std::memset(full, '7', 56);
    // All 56 bytes are digits and there is no zero inside the block, so this extra byte is what
    // stops the scan; the object name must not be looked for beyond it.
    full[56] = 0;
    EXPECT_EQ(CKalvo3Reader::SplitIdentity(full).serial.size(), 56u);

    struct VersionCase {
        std::uint8_t b1, b6, b7;
        int version, days, hours;
    };
    // Byte 1 counts as the version when bytes 6 and 7 are 'F' and 'I'; otherwise the version is 1,
    // whatever byte 1 says. From 26 the rings change to 184 days and 1440 hours, before that they
    // hold 365 and 1080.
    for (const VersionCase& v : {VersionCase{26, 'F', 'I', 26, 184, 1440}, VersionCase{25, 'F', 'I', 25, 365, 1080},
                                 VersionCase{26, 'F', 'X', 1, 365, 1080}, VersionCase{30, 0, 0, 1, 365, 1080}}) {
        std::uint8_t block[12] = {};
        block[1] = v.b1;
        block[6] = v.b6;
        block[7] = v.b7;
        const int version = CKalvo3Reader::VersionOf(block);
        EXPECT_EQ(version, v.version);
        EXPECT_EQ(CKalvo3Reader::DayDepthFor(version), v.days);
        EXPECT_EQ(CKalvo3Reader::HourDepthFor(version), v.hours);
    }
}

TEST(Kalvo3Decode, RingPositionsAndWalkOrder)
{
    struct DayCase {
        int version, position, newest;
    };
    // The position is where the next record will be written, after a 40-byte head. For version 26
    // and 40 + 5 * 54 = 310: (310 - 40) / 54 = 5 records, so the newest is slot 4. Nothing written
    // since the start means the last slot, and a position past the ring gives -1.
    const DayCase days[] = {
        {26, 40, 183},               // back at the start: the last slot is the newest
        {26, 40 + 5 * 54, 4},        // five records written
        {15, 40 + 5 * 52, 4},        // 52-byte records up to version 15
        {16, 40 + 5 * 54, 4},
        {26, 0, 0},                  // inside the first record
        {26, 40 + 184 * 54, 183},
        {26, 40 + 185 * 54, -1},     // past the ring
        {25, 40 + 366 * 54, -1},
    };
    for (const DayCase& c : days)
        EXPECT_EQ(CKalvo3Reader::NewestDay(c.version, c.position), c.newest) << c.version << "/" << c.position;

    struct HourCase {
        int version;
        std::uint8_t lo, hi, flags;
        int position, newest;
    };
    // Hour positions have no head, so one record of 56 bytes gives 56 / 56 - 1 = slot 0. The extra
    // high bit is needed because 1440 records of 56 bytes take 80640 bytes, more than 16 bits can
    // address.
    const HourCase hours[] = {
        {25, 0x00, 0x00, 0x00, 0, 1079},
        {25, 0x38, 0x00, 0x00, 56, 0},
        {25, 0x00, 0x10, 0x02, 0x9000, 0x9000 / 56 - 1},   // the extra high bit is 0x8000 below 26
        {26, 0x00, 0x10, 0x02, 0x11000, 0x11000 / 56 - 1}, // and 0x10000 from 26
        {15, 0x37, 0x00, 0x00, 55, 0},                      // 55-byte records up to version 15
        {25, 0xFF, 0xFF, 0x02, 0x17FFF, -1},                // past the ring
    };
    for (const HourCase& c : hours) {
        // Bytes 0 and 1 are the low and high part, byte 4 the flags. The extra part is added, not
        // merged bit by bit: 0xFFFF + 0x8000 = 0x17FFF, whereas an OR would leave 0xFFFF.
        const std::uint8_t pointers[6] = {c.lo, c.hi, 0, 0, c.flags, 0};
        const int position = CKalvo3Reader::HourPosition(c.version, pointers);
        EXPECT_EQ(position, c.position);
        EXPECT_EQ(CKalvo3Reader::NewestHour(c.version, position), c.newest) << c.version << "/" << position;
    }

    struct WalkCase {
        const char* name;
        int newest, count, depth;
        std::vector<int> order;
    };
    // A wrapped ring is passed as newest + depth. 2 + 184 thus starts at slot 2 and continues from
    // slot 0 to slot 183; without the addition the walk goes down towards slot 0, where no older
    // record exists.
    const WalkCase walks[] = {
        {"not wrapped", 4, 5, 184, {4, 3, 2, 1, 0}},
        {"not wrapped, fewer asked", 4, 2, 184, {4, 3}},
        {"wrapped", 2 + 184, 5, 184, {2, 1, 0, 183, 182}},
        {"pointer at the ring's end", 183 + 184, 3, 184, {183, 182, 181}},
    };
    for (const WalkCase& w : walks)
        EXPECT_EQ(CKalvo3Reader::WalkOrder(w.newest, w.count, w.depth), w.order) << w.name;
    // 0x00 and 0xFF stand for a slot without a record, so the ring has not gone round; a value
    // such as 0x20 shows that it has.
    EXPECT_TRUE(CKalvo3Reader::RingWrapped(0x20));
    EXPECT_FALSE(CKalvo3Reader::RingWrapped(0x00));
    EXPECT_FALSE(CKalvo3Reader::RingWrapped(0xFF));
}

TEST(Kalvo3Formula, ComposedFromTheMetersCodes)
{
    std::uint16_t codes[28];
    // Codes are kept different from positions, so a lookup that used a code as an index would fail
    // at once.
    for (int i = 0; i < 28; ++i)
        codes[i] = static_cast<std::uint16_t>(500 + i);
    auto c = [](int position) { return static_cast<std::uint16_t>(500 + position); };
    // Words 0 and 1 are a pair of masses, 2 and 3 a pair of enthalpies; 4 to 7 repeat this for the
    // second term, and word 8 is the sign, 1 for minus. The code at position 24 means "absent": M2
    // with nothing, h1 with h2, and an empty second term give M2(h1-h2).
    const std::uint16_t q1[9] = {c(14), c(24), c(19), c(20), c(24), c(24), c(24), c(24), 0};
    EXPECT_EQ(CKalvo3Reader::FormulaText(codes, q1), "M2(h1-h2)");
    const std::uint16_t q2[9] = {c(13), c(24), c(19), c(23), c(14), c(24), c(20), c(23), 1};
    EXPECT_EQ(CKalvo3Reader::FormulaText(codes, q2), "M1(h1-hx)-M2(h2-hx)");
    const std::uint16_t plus[9] = {c(13), c(24), c(19), c(23), c(14), c(24), c(20), c(23), 0};
    EXPECT_EQ(CKalvo3Reader::FormulaText(codes, plus), "M1(h1-hx)+M2(h2-hx)");
    const std::uint16_t zeros[9] = {c(24), c(24), c(24), c(24), c(24), c(24), c(24), c(24), 0};
    EXPECT_EQ(CKalvo3Reader::FormulaText(codes, zeros), "0");
    // Only Y present: a minus sign in front, or nothing with sign word 0.
    const std::uint16_t onlyY[9] = {c(24), c(24), c(24), c(24), c(14), c(24), c(20), c(23), 1};
    EXPECT_EQ(CKalvo3Reader::FormulaText(codes, onlyY), "-M2(h2-hx)");
    const std::uint16_t onlyYPlus[9] = {c(24), c(24), c(24), c(24), c(14), c(24), c(20), c(23), 0};
    EXPECT_EQ(CKalvo3Reader::FormulaText(codes, onlyYPlus), "0");
    // A code the list lacks leaves its side empty; a duplicate code is named by its first position.
    const std::uint16_t unknown[9] = {c(13), 9999, c(19), c(20), c(24), c(24), c(24), c(24), 0};
    EXPECT_EQ(CKalvo3Reader::FormulaText(codes, unknown), "(M1-)(h1-h2)");
    // Positions 19 and 20 now share a code, and the search from the front finds h1 before h2.
    codes[20] = c(19);
    EXPECT_EQ(CKalvo3Reader::ParamName(codes, c(19)), "h1");
    EXPECT_EQ(CKalvo3Reader::FormulaTextEx(" 0", "h2"), "(-h2)");
    EXPECT_EQ(CKalvo3Reader::FormulaTextEx("", ""), "");
}

// Version 1 and versions from 21 on take fixed texts from a table, chosen by scheme and season. A
// scheme outside the table gives empty texts, not a failure.
TEST(Kalvo3Formula, TextsByVersionSchemeAndSeason)
{
    struct Case {
        int version, scheme;
        bool summer;
        const char* q1;
        const char* q2;
    };
    const Case cases[] = {
        {1, 5, true, "Q1=0", "Q2=M1(h1-hx)"},
        {1, 10, false, "", ""},  // version 1 knows schemes 1 to 9
        {1, 0, false, "", ""},
        {21, 8, false, "Q1=M1(h1-hx)-M2(h2-hx)", "Q2=0"},
        {21, 8, true, "Q1=M1(h1-hx)", "Q2=M2(h2-hx)"},
        {26, 4, false, "Q1=M1(h1-h2)", "Q2=M3(h3-h4)+(M3-M4)(h4-hx)"},
        {26, 6, true, "Q1=0", "Q2=M2(h2-hx)"},
        {26, 11, false, "Q1=         ", "Q2=         "},
        {26, 13, false, "Q1=M1h1-M2h2-(M1-M2)h3", "Q2=(M1-M2)(h2-h3)"},
        {26, 17, false, "Q1=M1(h1-h2)+M5(h2-hx)", "Q2=M4(h4-h3)"},
        {26, 18, true, "Q1=M1(h1-hx)", "Q2=M2(h2-hx)"},
        {26, 21, false, "Q1=M1(h1-h2)+(M1-M2+M3)(h2-hx)", "Q2=(M1-M2)(h2-hx)"},
        {26, 23, false, "Q1= --- M1(h1-h2)", "Q2= --- M1(h1-h2)"},
        {26, 24, false, "", ""},  // no table text above 23
    };
    // Empty blocks and an incomplete descriptor on purpose: the table texts must not depend on
    // them, so they are still marked for posting.
    const std::uint16_t codes[28] = {};
    const std::uint16_t block[9] = {};
    for (const Case& c : cases) {
        CKalvo3Reader::ArchiveConfig cfg;
        cfg.nScheme = c.scheme;
        cfg.bSummer = c.summer;
        CKalvo3Reader::BuildFormulaTexts(c.version, cfg, codes, block, block, false);
        EXPECT_EQ(cfg.q1, c.q1) << c.version << "/" << c.scheme;
        EXPECT_EQ(cfg.q2, c.q2) << c.version << "/" << c.scheme;
        EXPECT_TRUE(cfg.bPostTexts);
    }
    // Every scheme of the heating season has its two texts on version 21 and up.
    for (int s = 1; s <= 23; ++s) {
        ASSERT_NE(CKalvo3Reader::TableText(0, false, s), nullptr);
        ASSERT_NE(CKalvo3Reader::TableText(1, true, s), nullptr);
    }

    // Versions 2 to 20, and scheme 0 from 21: composed from the meter's blocks;
    // held back when the descriptor was incomplete.
    std::uint16_t list[28];
    // Code = position + 1. Code 14 is therefore position 13, M1; 20 and 21 are h1 and h2; 25 is
    // position 24, "absent". That makes the first block M1(h1-h2), and in the second one 16 is M3
    // and 24 is hx.
    for (int i = 0; i < 28; ++i)
        list[i] = static_cast<std::uint16_t>(i + 1);
    const std::uint16_t q1[9] = {14, 25, 20, 21, 25, 25, 25, 25, 0};
    const std::uint16_t q2[9] = {16, 25, 21, 24, 25, 25, 25, 25, 0};
    for (int version : {2, 20, 21}) {
        CKalvo3Reader::ArchiveConfig cfg;
        cfg.nScheme = version == 21 ? 0 : 5;
        CKalvo3Reader::BuildFormulaTexts(version, cfg, list, q1, q2, true);
        EXPECT_EQ(cfg.q1, "Q1=M1(h1-h2)") << version;
        EXPECT_EQ(cfg.q2, "Q2=M3(h2-hx)") << version;
        EXPECT_TRUE(cfg.bPostTexts);
        // The same configuration is used again, so the call has to take back the true it set
        // before and not merely leave the flag alone.
        CKalvo3Reader::BuildFormulaTexts(version, cfg, list, q1, q2, false);
        EXPECT_FALSE(cfg.bPostTexts);
    }
}

TEST(Kalvo3Formula, DescriptorEntriesStayInsideTheBlock)
{
    std::uint8_t d[384] = {};
    // Stores a word low byte first.
    auto put = [&](int at, unsigned v) {
        d[at] = std::uint8_t(v);
        d[at + 1] = std::uint8_t(v >> 8);
    };
    // The word at 12 is the table's address, with the block starting at 0xC000, and the word at 14
    // is its length in bytes. From offset 360 there are 24 bytes left, room for three entries of
    // eight, whatever the length claims.
    put(12, 0xC000 + 360);
    put(14, 64);  // eight entries, but only three fit before byte 384
    EXPECT_EQ(CKalvo3Reader::DescriptorTable(d).size(), 3u);
    put(12, 0x1000);  // a position before the block
    EXPECT_TRUE(CKalvo3Reader::DescriptorTable(d).empty());
    put(12, 0xC000 + 100);
    put(14, 60);  // ceil(60 / 8) = 8 entries
    // Entry 5 starts at 100 + 40 = 140, and its third word lies four bytes further on.
    put(100 + 8 * 5 + 4, 0x0E00);
    const auto table = CKalvo3Reader::DescriptorTable(d);
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table[5].w2, 0x0E00);
}

TEST(Kalvo3Volumes, WaterVolumeGuards)
{
    // The reader's function must agree exactly with the shared one for ordinary input; the guards
    // below are for input where a density makes no sense.
    EXPECT_EQ(CKalvo3Reader::WaterVolume(1, 70, 0.6f), WaterVolume(1, 70, 0.6f));
    EXPECT_NEAR(CKalvo3Reader::WaterVolume(1, 70, 0.6f), 1.02245, 5e-6);
    // Exact equality holds because the volume is proportional to the mass, and doubling a binary
    // floating-point number does not round.
    EXPECT_EQ(CKalvo3Reader::WaterVolume(2, 70, 0.6f), 2 * CKalvo3Reader::WaterVolume(1, 70, 0.6f));
    EXPECT_EQ(CKalvo3Reader::WaterVolume(7.5f, 0.05f, 0.6f), 7.5);  // too cold: the mass itself
    // Any comparison with NaN is false, so the guard has to be written in such a way that NaN ends
    // up on the side of the plain mass.
    EXPECT_EQ(CKalvo3Reader::WaterVolume(7.5f, NAN, 0.6f), 7.5);
    EXPECT_EQ(CKalvo3Reader::WaterVolume(0, 70, 0.6f), 0.0);
}

TEST(Kalvo3Volumes, CombinedValueBySchemeAndVersion)
{
    auto V = [](float m, float t, float p) { return static_cast<float>(CKalvo3Reader::WaterVolume(m, t, p)); };
    ReportRecord base;
    base.Clear();
    // Slots 0 to 2 are temperatures, 4 and 5 pressures, 6 to 9 masses. Slot 3 serves twice: as the
    // pressure of the third circuit and as the temperature of the fourth.
    const float n[10] = {70, 50, 40, 0.3f, 0.6f, 0.4f, 10, 9.5f, 5, 4};
    std::memcpy(base.fValue, n, sizeof n);
    struct Case {
        int scheme, version;
        double combined;
    };
    // The expected parts are named after the slot of their mass: v8 takes 5 from slot 8 with slots
    // 1 and 5, and v8b takes the same mass with slots 2 and 3.
    const double v8 = static_cast<double>(CKalvo3Reader::WaterVolume(5, 50, 0.4f));
    const double v8b = CKalvo3Reader::WaterVolume(5, 40, 0.3f);
    const double v6 = CKalvo3Reader::WaterVolume(10, 70, 0.6f);
    const double v7 = CKalvo3Reader::WaterVolume(9.5f, 50, 0.4f);
    const Case cases[] = {
        {1, 20, 0},
        {9, 20, 0},
        {2, 20, v8},
        {3, 20, v8b},
        {5, 20, v8b},
        {4, 20, CKalvo3Reader::WaterVolume(5, 40, 0.4f) - CKalvo3Reader::WaterVolume(4, 0.3f, 0.4f)},
        {7, 20, v8b + v6},
        {8, 20, v6 - v7},
        {10, 11, v6 - v7},
        {10, 12, 0},
    };
    for (const Case& c : cases) {
        // The volumes are written into the row itself, so each case needs a new copy of base.
        ReportRecord row = base;
        CKalvo3Reader::ArchiveVolumes(row, c.scheme, c.version, true);
        EXPECT_EQ(row.fValue[20], static_cast<float>(c.combined)) << "scheme " << c.scheme << " v" << c.version;
        // The combined value is stored twice, in slots 20 and 25, and the two must stay equal.
        EXPECT_EQ(row.fValue[25], row.fValue[20]);
        // The circuits of a day row are filled whatever the scheme.
        EXPECT_EQ(row.fValue[21], V(10, 70, 0.6f));
        EXPECT_EQ(row.fValue[22], V(9.5f, 50, 0.4f));
        EXPECT_EQ(row.fValue[23], c.scheme == 2 ? V(5, 50, 0.4f) : V(5, 40, 0.3f));  // N3 as a pressure
        EXPECT_EQ(row.fValue[24], V(4, 0.3f, 0.4f));                                 // N3 as a temperature
    }
    // Scheme 8 with the return larger than the supply: 0, not a negative value.
    ReportRecord row = base;
    row.fValue[7] = 20;
    // 20 in the return against 10 in the supply makes the difference negative, and it is held at
    // 0.
    CKalvo3Reader::ArchiveVolumes(row, 8, 20, true);
    EXPECT_EQ(row.fValue[20], 0.0f);
    // Hour rows get only the combined value.
    row = base;
    CKalvo3Reader::ArchiveVolumes(row, 2, 20, false);
    EXPECT_EQ(row.fValue[20], static_cast<float>(v8));
    EXPECT_EQ(row.fValue[21], 0.0f);
    EXPECT_EQ(row.fValue[24], 0.0f);
}

TEST(Kalvo3Rows, CurrentAndTotalsByVersion)
{
    // The clock takes two decimal digits a byte: day, month, century, year, then minutes before
    // hours; byte 6 is passed over and the seconds are in byte 7. This gives 05.02.2024 14:30:15.
    std::uint8_t a[36] = {0x05, 0x02, 0x20, 0x24, 0x30, 0x14, 0, 0x15};
    std::uint8_t b[56] = {}, c[4] = {}, cfg[56] = {}, d[64] = {};
    for (int i = 0; i < 7; ++i)
        PutFloat(a + 8 + 4 * i, 1.0f + i);
    // Each value is 100 plus its own offset, so a row slot tells where it was read: 108 comes from
    // offset 8. Offset 30 is not a multiple of four because bytes 28 and 29 hold raw codes, as
    // byte 38 does.
    for (int at : {0, 4, 8, 12, 16, 20, 24, 30, 40, 44, 48, 52})
        PutFloat(b + at, 100.0f + at);
    b[28] = 0xA1;
    b[29] = 0xA0;
    b[38] = 0xA2;
    PutFloat(c, 77.0f);
    cfg[48] = 0x11;
    cfg[49] = 0x22;
    const std::uint8_t noConfig[56] = {};
    // One version on the old and one on the new side of the changes that the checks below depend
    // on: after 15, from 19, and after 20.
    for (int version : {15, 21}) {
        const std::uint8_t* config = version > 15 ? cfg : noConfig;
        // The fourth argument changes its meaning with the version: above 20 it is the short block
        // with one more value, otherwise the larger parameter block, which must not be read as
        // that value.
        const ReportRecord row = CKalvo3Reader::CurrentRow(version, a, b, version > 20 ? c : d, config);
        EXPECT_EQ(row.fValue[0], 1.0f);
        EXPECT_EQ(row.fValue[6], 7.0f);
        EXPECT_EQ(row.fValue[9], 108.0f);
        EXPECT_EQ(row.fValue[13], 140.0f);
        EXPECT_EQ(row.fValue[16], 152.0f);
        EXPECT_EQ(row.fValue[20], 112.0f);
        EXPECT_EQ(row.fValue[23], 124.0f);
        EXPECT_EQ(row.fValue[18], version >= 19 ? 130.0f : 0.0f);
        EXPECT_EQ(row.fValue[19], version > 20 ? 77.0f : 0.0f);
        EXPECT_EQ(SlotBytes(row.fValue[41]), (std::array<std::uint8_t, 4>{0xA2, std::uint8_t(version > 15 ? 0x22 : 0), 0, 0}));
        // Bytes 28 and 29 enter the slot in reverse order. Up to version 15 there is no
        // configuration, so its byte and the mark in the last place are 0.
        EXPECT_EQ(SlotBytes(row.fValue[43]),
                  (std::array<std::uint8_t, 4>{0xA0, 0xA1, std::uint8_t(version > 15 ? 0x11 : 0), std::uint8_t(version > 15)}));
        EXPECT_EQ(row.byDay, 5);
        EXPECT_EQ(row.byMonth, 2);
        EXPECT_EQ(row.byCentury, 20);
        EXPECT_EQ(row.byYear, 24);
        EXPECT_EQ(row.byHour, 14);
        EXPECT_EQ(row.byMinute, 30);
        EXPECT_EQ(row.bySecond, 15);
    }
    // Bytes 0 and 1 are a word, low byte first: 0x1234. Bytes 10 and 11 are another, 0x0101 = 257,
    // which ends up in slot 47.
    d[0] = 0x34;
    d[1] = 0x12;
    d[4] = 9;
    d[9] = 0x42;
    d[10] = 0x01;
    d[11] = 0x01;
    d[12] = 0x15;
    d[13] = 0x01;
    d[15] = 0x23;
    for (int i = 0; i < 12; ++i)
        PutFloat(d + 16 + 4 * i, 10.0f + i);
    const ReportRecord totals = CKalvo3Reader::TotalsRow(21, d, a);
    EXPECT_EQ(totals.fValue[0], 10.0f);
    EXPECT_EQ(totals.fValue[4], 0x1234);
    EXPECT_EQ(totals.fValue[6], 9.0f);
    EXPECT_EQ(totals.fValue[7], 14.0f);
    EXPECT_EQ(totals.fValue[14], 21.0f);
    EXPECT_EQ(totals.fValue[47], 257.0f);
    EXPECT_EQ(totals.byAux, 0x42);
    // The twelfth value is not known to version 18, so its slot stays 0 although the block
    // contains a number there.
    EXPECT_EQ(CKalvo3Reader::TotalsRow(18, d, a).fValue[14], 0.0f);
    // The date is packed as year, month and day from bytes 15, 13 and 12, two digits each; byte 14
    // is not part of it.
    EXPECT_EQ(CKalvo3Reader::InstallDate(d), 0x230115);
}

TEST(Kalvo3Rows, DayAndHourRecordsByVersion)
{
    const std::uint8_t cfg[56] = {};
    const std::uint8_t install[4] = {15, 1, 23, 20};
    // Neighbouring versions, 7 with 8 and 20 with 21, are taken because the record layout changes
    // between them; 26 adds the latest change.
    for (int version : {7, 8, 20, 21, 26}) {
        sim::Kalvo3Meter meter(1, version);
        meter.WriteDays(1, {2024, 2, 4, 0});
        meter.WriteHours(1, {2024, 2, 4, 13});
        std::uint8_t r[108] = {}, e[8] = {}, h[108] = {}, he[8] = {};
        // Lengths are counted in registers of two bytes, so 54 registers fill the 108-byte buffer.
        // The record and its extra part are stored apart and need two reads.
        ASSERT_EQ(meter.Read(1, 0x8000, CKalvo3Reader::DayRegisters(version), r), 1);
        meter.Read(1, 0x9000, 4, e);
        ASSERT_EQ(meter.Read(1, 0xC000, CKalvo3Reader::HourRegisters(version), h), 1);
        meter.Read(1, 0xD000, 2, he);
        ReportRecord row;
        ASSERT_TRUE(CKalvo3Reader::DayRow(version, 2, true, r, e, cfg, install, row)) << version;
        EXPECT_EQ(row.byDay, 4);
        EXPECT_EQ(row.byMonth, 2);
        EXPECT_EQ(row.byYear, 24);
        EXPECT_EQ(row.byCentury, 20);
        EXPECT_EQ(row.fValue[0], 70.0f);
        EXPECT_EQ(row.fValue[42], 102.0f);
        EXPECT_EQ(row.fValue[44], row.fValue[6] - row.fValue[7]);
        EXPECT_EQ(row.fValue[45], 20.0f);
        // Operating hours: unknown up to version 7, else a fraction of hours.
        const float hours = version <= 7 ? -1.0f : version <= 20 ? 22.0f : 23.0f;
        EXPECT_EQ(row.fValue[46], hours) << version;
        EXPECT_EQ(row.fValue[12], version <= 7 ? 0.0f : version <= 20 ? 2.5f : version <= 25 ? 3.5f : 4.5f);
        // Before version 21 the volume is computed from mass, temperature and pressure; from 21 on
        // the meter delivers its own, here 11, and that one must win.
        EXPECT_EQ(row.fValue[21], version < 21 ? static_cast<float>(CKalvo3Reader::WaterVolume(10, 70, 0.6f)) : 11.0f);
        EXPECT_EQ(row.fValue[29], version >= 26 ? 1.0f : 0.0f);
        // The last byte of slot 43 tells the kind of row once a configuration exists: 3 for a day,
        // 2 for an hour, and 1 for a current row.
        EXPECT_EQ(SlotBytes(row.fValue[43])[3], version > 15 ? 3 : 0);

        // The row still holds the values of the day above. HourRow has to clear it, or version 8
        // would keep the day's 2.5 in slot 12.
        ASSERT_TRUE(CKalvo3Reader::HourRow(version, 2, false, h, he, cfg, row)) << version;
        EXPECT_EQ(row.byHour, 13);
        EXPECT_EQ(row.byMinute, 60);  // no minute without operation in the first hour
        EXPECT_EQ(row.fValue[12], version == 20 ? 0.5f : version >= 21 && version <= 25 ? 2.5f
                                                           : version >= 26 ? 1.5f : 0.0f);
        EXPECT_EQ(row.fValue[21], version < 21 ? 0.0f : 0.5f);
        EXPECT_EQ(SlotBytes(row.fValue[43])[3], version > 15 ? 2 : 0);
    }
    // Invalid dates give no row; the installation day has no operating time.
    sim::Kalvo3Meter meter(1, 21);
    // The same date as in install, so DayRow must answer -1, "unknown", for the operating hours
    // instead of a number for a part of a day.
    meter.WriteDays(1, {2023, 1, 15, 0});
    std::uint8_t r[108] = {}, e[8] = {};
    meter.Read(1, 0x8000, 54, r);
    ReportRecord row;
    ASSERT_TRUE(CKalvo3Reader::DayRow(21, 2, false, r, e, cfg, install, row));
    EXPECT_EQ(row.fValue[46], -1.0f);
    // Each case spoils one byte of a valid record. Bytes 48 and 49 are day and month in decimal
    // digits, so 0x32 is a 32nd day and 0x13 a 13th month.
    for (auto [at, value] : {std::pair{50, 0xFF}, {50, 0x00}, {50, 0x21}, {48, 0x32}, {49, 0x13}, {49, 0x00}}) {
        std::uint8_t bad[108];
        std::memcpy(bad, r, sizeof bad);
        bad[at] = static_cast<std::uint8_t>(value);
        EXPECT_FALSE(CKalvo3Reader::DayRow(21, 2, false, bad, e, cfg, install, row)) << at << "=" << value;
    }
}

TEST(Kalvo3Rows, PortableSpanInLocalTime)
{
    const char* saved = std::getenv("TZ");
    // Copied now, because the pointer from getenv may no longer be good once setenv has run.
    const std::string old = saved ? saved : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    std::uint8_t d[64] = {}, a[36] = {};
    d[12] = 0x15;  // installed 15.01.(20)23
    d[13] = 0x01;
    d[15] = 0x23;
    const std::uint8_t clock[8] = {0x05, 0x02, 0x20, 0x24, 0x30, 0x14, 0x00, 0x15};  // 05.02.2024 14:30:15
    std::memcpy(a, clock, 8);
    // 15.01.2023 to 15.01.2024 is 365 days, and 21 more lead to 05.02.2024: 386. The remaining
    // 14:30:15 is cut to whole units, none in days and 14 in hours.
    EXPECT_EQ(CKalvo3Reader::SpanSince(d, a, 86400), 386);
    EXPECT_EQ(CKalvo3Reader::SpanSince(d, a, 3600), 386 * 24 + 14);
    // A clock before the installation date counts back, toward zero.
    a[3] = 0x22;
    // The clock now says 05.02.2022 14:30:15, which is 344 days before the installation less half
    // a day and more: about -343.4. Cutting toward zero gives -343, where rounding down would give
    // -344.
    EXPECT_EQ(CKalvo3Reader::SpanSince(d, a, 86400), -(365 - 21) + 1);
    // The zone belongs to the whole process, so it is put back for the tests that follow, and
    // removed if it was not set. The checks above are EXPECTs, which do not return early, so this
    // part is reached even when one fails.
    if (saved)
        ::setenv("TZ", old.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
