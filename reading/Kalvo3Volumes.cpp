// Кальво-3: the circuit volumes and the scheme's combined value that meters
// below firmware 21 do not keep in their archive records.

#include <cmath>

#include "reading/Kalvo3Reader.h"
#include "reading/WaterVolume.h"

// The library function is asked for the volume of one unit of mass, and the result is scaled by M.
double CKalvo3Reader::WaterVolume(float M, float T, float p)
{
    if (T < 0.1f)
        return M;
    const double v = ::WaterVolume(1.0f, T, p);
    // Written as a negation so that NaN takes this branch too; a plain v <= 0.0 would let it into
    // the product.
    if (!(v > 0.0))
        return M;
    return M * v;
}

void CKalvo3Reader::ArchiveVolumes(ReportRecord& row, int scheme, int version, bool day)
{
    // The inputs are slots 0 to 9 and the outputs slots 20 to 25, so reading through n stays valid
    // while the row is written.
    const float* n = row.fValue;
    auto V = [](float m, float t, float p) { return WaterVolume(m, t, p); };
    if (day) {
        row.fValue[21] = static_cast<float>(V(n[6], n[0], n[4]));
        row.fValue[22] = static_cast<float>(V(n[7], n[1], n[5]));
        row.fValue[23] = static_cast<float>(scheme == 2 ? V(n[8], n[1], n[5]) : V(n[8], n[2], n[3]));
        row.fValue[24] = static_cast<float>(V(n[9], n[3], n[5]));
    }
    double x = 0, y = 0;
    switch (scheme) {
    case 2: x = V(n[8], n[1], n[5]); break;
    case 3:
    case 5:
    case 6: x = V(n[8], n[2], n[3]); break;
    case 4:
        x = V(n[8], n[2], 0.4f);
        y = -V(n[9], n[3], 0.4f);
        break;
    case 7:
        x = V(n[8], n[2], n[3]);
        y = V(n[6], n[0], n[4]);
        break;
    case 10:
        // From version 12 on, x and y stay zero and 0 is stored; earlier versions are computed as
        // scheme 8.
        if (version >= 12)
            break;
        [[fallthrough]];
    case 8:
        x = V(n[6], n[0], n[4]);
        y = -V(n[7], n[1], n[5]);
        break;
    default: break;
    }
    // In scheme 8, volumes of 10 and 12.5 give -2.5, which is stored as 0.
    float combined = static_cast<float>(x + y);
    if (!(combined >= 0.0f))
        combined = 0.0f;  // below zero, or not a number
    row.fValue[20] = combined;
    row.fValue[25] = combined;
}
