// Report files: any bytes load without a memory error, and a report that
// loads saves to bytes that load back to the same report.

#include <cstring>

#include "fuzz/FuzzSupport.h"
#include "report/OstrelDoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    COstrelDoc doc;
    if (doc.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size)) != TisLoadResult::Ok)
        return 0;
    const std::string saved = doc.StoreToBytes();
    COstrelDoc again;
    FUZZ_CHECK(again.LoadFromBytes(saved) == TisLoadResult::Ok);
    FUZZ_CHECK(std::memcmp(&again.m_Header, &doc.m_Header, sizeof doc.m_Header) == 0);
    FUZZ_CHECK(again.m_arRecords.size() == doc.m_arRecords.size());
    for (std::size_t i = 0; i < doc.m_arRecords.size(); ++i)
        FUZZ_CHECK(std::memcmp(&again.m_arRecords[i], &doc.m_arRecords[i], sizeof(ReportRecord)) == 0);
    FUZZ_CHECK(again.StoreToBytes() == saved);
    return 0;
}
