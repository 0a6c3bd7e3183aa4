// Кальво-3: the archive configuration (ring pointers, supply scheme and
// season, the descriptor of the meter's parameter tables, its code list and
// heat formulas, the configuration block) and the two heat-formula texts.

#include <cstring>

#include "platform/CodePage.h"
#include "reading/Kalvo3Reader.h"
#include "reading/ReadSession.h"

namespace {
// Reads the meter's archive settings into an ArchiveConfig and works out the two heat-formula
// texts. ReadConfig drives it: scheme and season come first, because ReadDescriptor needs both to
// find the meter's own formula blocks. BuildFormulaTexts then picks between the built-in tables
// and a text composed from those blocks by ParamName, FormulaTextEx and FormulaText. The version
// in m_nVersion must already be set by identification, since it decides which registers count and
// which source is used.
constexpr int kPointerReg = 0x026A;
constexpr int kSchemeReg = 0x0260;
constexpr int kVersion1SchemeReg = 0x0270;
constexpr int kDescriptorReg = 0x0C00;
constexpr int kDescriptorPages = 12;
constexpr int kDescriptorSize = 384;
constexpr int kCodeListReg = 0x0C02;
constexpr int kConfigReg = 0x7D60;
constexpr int kLastRegister = 0xFFFF;

// The built-in heat formulas by scheme number 0..23 (heating season).
constexpr const char* kQ1Winter[24] = {
    "     ", "M1(h1-h2)", "M1(h1-h2)", "M1(h1-h2)", "M1(h1-h2)", "M1(h1-h2)", "M1(h1-h2)", "M1(h1-hx)",
    "M1(h1-hx)-M2(h2-hx)", "M2(h1-h2)", "M1(h1-h2)", "         ", "M1h1-M2h2-M3h3", "M1h1-M2h2-(M1-M2)h3",
    "M1(h1-h2)", "M1h1-M2h2-(M1-M2)h3", "M1(h1-h2)", "M1(h1-h2)+M5(h2-hx)", "M1(h1-h2)+(M1-M2)(h2-hx)",
    "M1(h1-hx)-(M2-M3)(h2-hx)", "M1(h1-h2)", "M1(h1-h2)+(M1-M2+M3)(h2-hx)", "M1h1-M2h2-M3h3", " --- M1(h1-h2)",
};
constexpr const char* kQ2Winter[24] = {
    "     ", "0", "M3(h2-hx)", "M3(h3-hx)", "M3(h3-h4)+(M3-M4)(h4-hx)", "M3(h2-hx)", "M3(h2-hx)", "M3(h3-hx)",
    "0", "0", "M3(h3-h4)", "         ", "M3(h2-h3)", "(M1-M2)(h2-h3)", "0", "(M1-M2)(h2-h3)", "M4(h4-h3)",
    "M4(h4-h3)", "(M1-M2)(h2-hx)", "M4(h4-hx)", "M4(h4-h3)", "(M1-M2)(h2-hx)", "M3(h2-h3)", " --- M1(h1-h2)",
};

// The summer texts that differ from the heating-season ones.
const char* SummerText(int formula, int scheme)
{
    // Null means the season makes no difference, and TableText then takes the heating-season text.
    switch (scheme) {
    case 5: return formula == 0 ? "0" : "M1(h1-hx)";
    case 6: return formula == 0 ? "0" : "M2(h2-hx)";
    case 8:
    case 18: return formula == 0 ? "M1(h1-hx)" : "M2(h2-hx)";
    default: return nullptr;
    }
}

// Each name takes two characters and a comma, so entry i starts at 3 * i and matches position i of
// the meter's 28 codes. Entry 24, at offset 72, is " 0" with a leading space, the exact form
// FormulaTextEx compares with.
constexpr char kParamNames[] = "T1,T2,T3,T4,p1,p2,p3,p4,px,G1,G2,G3,G4,M1,M2,M3,M4,Q1,Q2,h1,h2,h3,h4,hx, 0,Tx,M5,G5";

// The low byte comes first: 0x34 0x12 gives 0x1234.
std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void Words(const std::uint8_t* bytes, std::uint16_t* words, int n)
{
    for (int i = 0; i < n; ++i)
        words[i] = Word(bytes + 2 * i);
}
}  // namespace

const char* CKalvo3Reader::TableText(int formula, bool summer, int scheme)
{
    if (scheme < 0 || scheme > 23)
        return nullptr;
    if (summer)
        if (const char* s = SummerText(formula, scheme))
            return s;
    return formula == 0 ? kQ1Winter[scheme] : kQ2Winter[scheme];
}

std::string CKalvo3Reader::ParamName(const std::uint16_t codes[28], std::uint16_t code)
{
    for (int i = 0; i < 28; ++i)
        if (codes[i] == code)
            return std::string(kParamNames + 3 * i, 2);
    return {};
}

// The name " 0" stands for an absent term: h1 and h2 give "(h1-h2)", M1 and " 0" give "M1", " 0"
// and h2 give "(-h2)". Two zeros give an empty text, which makes FormulaText drop the whole
// product.
std::string CKalvo3Reader::FormulaTextEx(const std::string& a, const std::string& b)
{
    if (a.empty() && b.empty())
        return {};
    if (a == " 0" && b == " 0")
        return {};
    if (a == " 0")
        return "(-" + b + ")";
    if (b == " 0")
        return a;
    return "(" + a + "-" + b + ")";
}

std::string CKalvo3Reader::FormulaText(const std::uint16_t codes[28], const std::uint16_t block[9])
{
    // Words 0 to 7 hold four code pairs: the first two factors form product x, the last two
    // product y, and a nonzero word 8 means minus. Codes for M1, " 0", h1, h2 in words 0 to 3 give
    // the factors "M1" and "(h1-h2)", so x is "M1(h1-h2)".
    std::string factor[4];
    for (int k = 0; k < 4; ++k)
        factor[k] = FormulaTextEx(ParamName(codes, block[2 * k]), ParamName(codes, block[2 * k + 1]));
    const std::string x = factor[0].empty() || factor[1].empty() ? std::string() : factor[0] + factor[1];
    const std::string y = factor[2].empty() || factor[3].empty() ? std::string() : factor[2] + factor[3];
    const bool minus = block[8] != 0;
    std::string result;
    if (y.empty())
        result = x;
    else if (x.empty())
        result = minus ? "-" + y : std::string();
    else
        result = x + (minus ? "-" : "+") + y;
    return result.empty() ? "0" : result;
}

std::vector<CKalvo3Reader::DescriptorEntry> CKalvo3Reader::DescriptorTable(const std::uint8_t descriptor[384])
{
    std::vector<DescriptorEntry> table;
    // The position counts from 0xC000 and the size is in bytes, rounded up to whole 8-byte
    // entries. Position 0xC010 with size 60 gives start 16 and 8 entries, the last at bytes 72 to
    // 79. A position below 0xC000 stops the loop at once and leaves the table empty.
    const int position = Word(descriptor + 12);
    const int size = Word(descriptor + 14);
    const int start = position - 0xC000;
    const int entries = (size + 7) / 8;
    for (int i = 0; i < entries; ++i) {
        const int at = start + 8 * i;
        if (at < 0 || at + 8 > kDescriptorSize)
            break;  // entries past the block are absent
        const std::uint8_t* e = descriptor + at;
        table.push_back({Word(e), Word(e + 2), Word(e + 4), e[6], e[7]});
    }
    return table;
}

void CKalvo3Reader::BuildFormulaTexts(int version, ArchiveConfig& cfg, const std::uint16_t codes[28],
                                      const std::uint16_t q1[9], const std::uint16_t q2[9], bool complete)
{
    const bool fromTables = version == 1 || (version >= 21 && cfg.nScheme != 0);
    cfg.bPostTexts = true;
    if (fromTables) {
        // TableText gives null outside 0 to 23, which must not be appended to a string, so the
        // range is checked first. An unknown scheme leaves both texts empty, but bPostTexts stays
        // true and ReadConfig still posts them.
        const bool known = version == 1 ? cfg.nScheme >= 1 && cfg.nScheme <= 9 : cfg.nScheme <= 23;
        cfg.q1.clear();
        cfg.q2.clear();
        if (known) {
            cfg.q1 = std::string("Q1=") + TableText(0, cfg.bSummer, cfg.nScheme);
            cfg.q2 = std::string("Q2=") + TableText(1, cfg.bSummer, cfg.nScheme);
        }
        return;
    }
    // A text composed from a descriptor that did not arrive whole would name
    // parameters the meter never gave: the labels stay empty instead.
    cfg.bPostTexts = complete;
    cfg.q1 = "Q1=" + FormulaText(codes, q1);
    cfg.q2 = "Q2=" + FormulaText(codes, q2);
}

bool CKalvo3Reader::ReadDescriptor(int address, const ArchiveConfig& cfg, std::uint16_t codes[28],
                                   std::uint16_t q1[9], std::uint16_t q2[9], bool& complete)
{
    // Returning false ends the whole reading; returning true with complete still false lets it go
    // on without composed texts.
    complete = false;
    std::uint8_t descriptor[kDescriptorSize] = {};
    for (int k = 0; k < kDescriptorPages; ++k) {
        const ReadResult r = ReadTries(address, kDescriptorReg + 2 * k, 16, descriptor + 32 * k, Tries());
        if (r == ReadResult::Stopped)
            return false;
        if (r == ReadResult::Failed)
            return true;  // an incomplete descriptor is no error
    }
    std::uint8_t bytes[56] = {};
    if (Read(address, kCodeListReg, 28, bytes) != ReadResult::Ok)
        return false;
    Words(bytes, codes, 28);
    const std::vector<DescriptorEntry> table = DescriptorTable(descriptor);
    // Entry 5 leads to the formula blocks, entries 6 and 7 to the heating-season and summer scheme
    // lists, so a shorter table is of no use here.
    if (table.size() < 8)
        return true;
    const int formulas = table[5].w2;
    const int schemes = cfg.bSummer ? table[7].w2 : table[6].w2;
    // The list advances by 10 per scheme: start 0x1000 and scheme 3 give 0x101E. The sum can pass
    // 0xFFFF, so the last of the five registers is checked before the read.
    const int schemeAt = schemes + 10 * cfg.nScheme;
    if (schemeAt + 5 - 1 > kLastRegister)
        return true;
    std::uint8_t entry[10] = {};
    if (Read(address, schemeAt, 5, entry) != ReadResult::Ok)
        return false;
    // The second and fourth words of the scheme entry number the Q1 and Q2 formula blocks, whose
    // addresses lie 18 apart.
    const int numbers[2] = {Word(entry + 2), Word(entry + 6)};
    std::uint16_t* blocks[2] = {q1, q2};
    for (int i = 0; i < 2; ++i) {
        const int at = formulas + 18 * numbers[i];
        if (at + 9 - 1 > kLastRegister)
            return true;
        std::uint8_t block[18] = {};
        if (Read(address, at, 9, block) != ReadResult::Ok)
            return false;
        Words(block, blocks[i], 9);
    }
    complete = true;
    return true;
}

bool CKalvo3Reader::ReadConfig(int address, ArchiveConfig& cfg)
{
    std::uint8_t scheme[10] = {}, scheme1[2] = {};
    // Both scheme registers are read whatever the version, so no answer from either one ends the
    // reading.
    if (Read(address, kPointerReg, 3, cfg.pointers) != ReadResult::Ok ||
        Read(address, kSchemeReg, 5, scheme) != ReadResult::Ok ||
        Read(address, kVersion1SchemeReg, 1, scheme1) != ReadResult::Ok)
        return false;
    if (m_nVersion == 1) {
        cfg.nScheme = scheme1[0];
        cfg.bSummer = (scheme1[1] & 0x80) != 0;
    } else {
        cfg.nScheme = scheme[0];
        cfg.bSummer = (scheme[8] & 1) != 0;
    }
    std::uint16_t codes[28] = {}, q1[9] = {}, q2[9] = {};
    bool complete = false;
    if (m_nVersion >= 2 && !ReadDescriptor(address, cfg, codes, q1, q2, complete))
        return false;
    if (m_nVersion > 15 && Read(address, kConfigReg, 28, cfg.config) != ReadResult::Ok)
        return false;
    BuildFormulaTexts(m_nVersion, cfg, codes, q1, q2, complete);
    if (cfg.bPostTexts) {
        PostText(WM_FORMULA_TEXT, cfg.q1, 0);
        PostText(WM_FORMULA_TEXT, cfg.q2, 1);
    }
    return true;
}
