#pragma once
// A simulated portable data-transfer device holding Кальво-1 images. It
// answers the identification 'U' (16 or 22 bytes, device kind 1, 2 or 3 for
// 6, 12 or 24 stored records), the list request "I0" (two prefix bytes, per
// stored record 'R', '0' + n and a 16-byte header, then one checksum byte
// when it holds fewer records than it can), the selection 'I' + ('0' + n)
// (two bytes "OK") and 'G' with the selected record's image. Faults on
// demand: a wrong list checksum, a short header, a record numbered '0',
// and the image faults of the meter.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/Kalvo1Meter.h"
#include "tests/sim/SimLink.h"

namespace sim {

class Kalvo1Upd : public Device {
public:
    enum class ListFault { None, WrongSum, ShortHeader, ZeroRecord };

    explicit Kalvo1Upd(int kind = 2) : m_kind(kind) {}

    // Stores record `n` (1-24): its header (16 bytes, padded with zeros)
    // and its image.
    void SetRecord(int n, const std::string& header, std::vector<std::uint8_t> image);
    void SetIdentLength(int length);
    void SetListFault(ListFault fault);
    void SetImageFault(Kalvo1Fault fault, int block);
    // The record the last selection chose (0 before any).
    int Selected() const;
    // The character after 'I' of every selection, in order.
    std::string Selections() const;

    void OnReceive(const unsigned char* data, std::size_t n, Line& out) override;
    void OnLineReset() override;

    // The capacity of a device kind: 6, 12 or 24 records.
    static int Capacity(int kind) { return kind == 1 ? 6 : kind == 2 ? 12 : 24; }

private:
    std::string Identification() const;
    std::string List() const;

    mutable std::mutex m_mutex;
    int m_kind;
    int m_identLength = 16;
    std::map<int, std::pair<std::string, std::vector<std::uint8_t>>> m_records;
    ListFault m_listFault = ListFault::None;
    Kalvo1Fault m_imageFault = Kalvo1Fault::None;
    int m_faultBlock = 0;
    bool m_afterI = false;
    int m_selected = 0;
    std::string m_selections;
};

}  // namespace sim
