// Кальво-2 reader: the two volume values of a direct-mode archive row, from
// the circuits' masses, temperatures and pressures, combined by the rule of
// the device type code.

#include <cstring>

#include "reading/Kalvo2Reader.h"
#include "reading/WaterVolume.h"

namespace {

// Builds the float from little-endian bytes, so neither host byte order nor alignment matters.
// There is no bounds check: k must be below the record size in words.
float Word(const std::uint8_t* record, int k)
{
    float f;
    const std::uint8_t* p = record + 4 * k;
    const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                            std::uint32_t(p[3]) << 24;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

}  // namespace

// Gives the highest word index ArchiveVolumes reads for the type, plus one. Change both together,
// because ReadRecordSize relies on this limit too.
int CKalvo2Reader::VolumeRecordWords(int deviceType)
{
    if (deviceType >= 2032 && deviceType <= 2038)
        return 21;  // up to word 20
    if (deviceType == 2027)
        return 19;  // up to word 18
    return 5;
}

// Writes slots 39 and 40 in every case; type codes without a rule get 0 in both.
void CKalvo2Reader::ArchiveVolumes(const std::uint8_t* record, int S, bool flag, ReportRecord& row, int deviceType)
{
    float T[5] = {}, P[5] = {}, M[5] = {};
    if (S >= VolumeRecordWords(deviceType)) {
        if (deviceType >= 2032 && deviceType <= 2038) {
            // Temperatures are words 4 to 8, pressures 10 to 14 and masses 16 to 20.
            for (int i = 0; i < 5; ++i) {
                T[i] = Word(record, 4 + i);
                P[i] = Word(record, 10 + i);
                M[i] = Word(record, 16 + i);
            }
        } else if (deviceType == 2027) {
            for (int i = 1; i <= 4; ++i) {
                T[i] = Word(record, 4 + i);
                M[i] = Word(record, 14 + i);
            }
            // Circuit 1 has its own pressure, while circuits 2 to 4 share word 12.
            P[1] = Word(record, 11);
            P[2] = P[3] = P[4] = Word(record, 12);
        }
    }
    // Zeroing a mass takes that circuit out of the sum below, so type 2034 sums circuit 2 alone
    // when the flag is set.
    if (deviceType == 2033)
        M[4] = 0;
    if (deviceType == 2034)
        M[3] = M[4] = 0;

    auto V = [&](float m, int i) { return WaterVolume(m, T[i], P[i]); };
    auto Vi = [&](int i) { return WaterVolume(M[i], T[i], P[i]); };
    float r1 = 0, r2 = 0;
    switch (deviceType) {
    case 2027:
    case 2032:
    case 2033:
    case 2034:
        // With the flag set, the masses are added first and converted at circuit 1's temperature
        // and pressure. Otherwise each circuit is converted at its own and the volumes are added.
        // The float casts fix where rounding happens, so removing them may shift the last digits.
        if (flag) {
            const double mass = static_cast<double>(M[4]) + M[3] + M[2];
            r1 = static_cast<float>(V(static_cast<float>(mass), 1));
        } else {
            r1 = static_cast<float>(Vi(4) + static_cast<double>(static_cast<float>(Vi(3))) +
                                    static_cast<double>(static_cast<float>(Vi(2))));
        }
        break;
    case 2035:
        r1 = static_cast<float>(static_cast<double>(static_cast<float>(Vi(2))) - Vi(3));
        break;
    case 2036:
        // With the flag set, the result is one difference and slot 40 stays 0; otherwise the two
        // volumes are kept apart.
        if (flag) {
            r1 = static_cast<float>(static_cast<double>(static_cast<float>(Vi(0))) - Vi(1));
        } else {
            r1 = static_cast<float>(Vi(0));
            r2 = static_cast<float>(Vi(1));
        }
        break;
    default:
        break;
    }
    row.fValue[39] = r1;
    row.fValue[40] = r2;
}
