// Кальво-3 texts: the identity block split into serial and object text, the
// serial number and firmware version, the descriptor table and the two
// heat-formula texts, from any register bytes. Texts stay inside their
// blocks and are made of the meter's parameter names only.

#include <cstring>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "reading/Kalvo3Reader.h"

namespace {

// A formula text holds parameter names, operators and brackets only.
void CheckFormula(const std::string& text)
{
    FUZZ_CHECK(!text.empty() && text.size() < 200);
    for (char ch : text)
        FUZZ_CHECK((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                   std::strchr(" ()+-", ch) != nullptr);
}

void Words(fuzz::Input& in, std::uint16_t* words, int n)
{
    for (int i = 0; i < n; ++i)
        words[i] = static_cast<std::uint16_t>(in.Byte() | in.Byte() << 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::Input in(data, size);
    const int version = in.Byte();
    const int scheme = in.Byte();
    const std::uint8_t flags = in.Byte();
    char identity[57];
    std::uint8_t block[12], descriptor[384];
    for (char& ch : identity)
        ch = static_cast<char>(in.Byte());
    for (auto& v : block)
        v = in.Byte();
    for (auto& v : descriptor)
        v = in.Byte();
    std::uint16_t codes[28], q1[9], q2[9];
    Words(in, codes, 28);
    Words(in, q1, 9);
    Words(in, q2, 9);

    const CKalvo3Reader::IdentityTexts t = CKalvo3Reader::SplitIdentity(identity);
    FUZZ_CHECK(t.serial.size() <= 56 && t.serial.find('\0') == std::string::npos);
    FUZZ_CHECK(std::memcmp(t.serial.data(), identity, t.serial.size()) == 0);
    FUZZ_CHECK(t.bPostObject == (t.serial.size() <= 6));
    FUZZ_CHECK(t.bPostObject || t.object.empty());
    FUZZ_CHECK(!t.bPostObject || t.serial.size() + 1 + t.object.size() <= 56);
    FUZZ_CHECK(t.object.find('\0') == std::string::npos);
    const std::int32_t serial = CKalvo3Reader::SerialNumber(identity);
    if (identity[0] >= '0' && identity[0] <= '9')
        FUZZ_CHECK(serial >= 0);
    const int v = CKalvo3Reader::VersionOf(block);
    FUZZ_CHECK(v >= 0 && v <= 255);

    const auto table = CKalvo3Reader::DescriptorTable(descriptor);
    FUZZ_CHECK(table.size() <= 384 / 8);

    CheckFormula(CKalvo3Reader::FormulaText(codes, q1));
    const char* fixed = CKalvo3Reader::TableText(flags >> 2 & 1, flags & 1, scheme);
    FUZZ_CHECK((fixed != nullptr) == (scheme <= 23));

    CKalvo3Reader::ArchiveConfig cfg;
    cfg.nScheme = scheme;
    cfg.bSummer = flags & 1;
    CKalvo3Reader::BuildFormulaTexts(version, cfg, codes, q1, q2, (flags & 2) != 0);
    FUZZ_CHECK(cfg.q1.empty() || cfg.q1.compare(0, 3, "Q1=") == 0);
    FUZZ_CHECK(cfg.q2.empty() || cfg.q2.compare(0, 3, "Q2=") == 0);
    FUZZ_CHECK(cfg.q1.size() < 200 && cfg.q2.size() < 200);
    return 0;
}
