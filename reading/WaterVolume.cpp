/*
 * Evaluates specific volume as a quadratic in reduced pressure, whose coefficients are polynomials
 * in reduced temperature, and scales it by the mass.
 */
#include "reading/WaterVolume.h"

#include <cmath>

double WaterVolume(float M, float T, float P)
{
    if (std::isnan(M) || std::isnan(T) || std::isnan(P))
        return 0.0;
    // Reduced temperature and pressure (1 / 647.14 K and 1 / 22.064 MPa).
    const double tau = (T + 273.15) * 0.00154526068547764;
    const double pi = P * 0.045322697606961566;
    // Higher powers are products of lower ones; pairing them differently could change the last
    // digit.
    const double tau2 = tau * tau;
    const double tau3 = tau2 * tau;
    const double tau4 = tau2 * tau2;
    const double tau5 = tau3 * tau2;
    const double tau6 = tau4 * tau2;

    const double a0 = 114.332 * tau - 431.6382 + 706.5474 / tau - 641.9127 / tau2 + 349.4417 / tau3 -
                      113.8191 / tau4 + 20.5199 / tau5 - 1.578507 / tau6;
    const double a2 = 19.84842 - 6.417443 * tau - 24.00174 / tau + 14.21655 / tau2 - 4.13194 / tau3 +
                      0.4721637 / tau4;
    const double a1 = 6.589303 / tau - 3.117072 - 5.210142 / tau2 + 1.819096 / tau3 - 0.2365448 / tau4;
    // The constant and quadratic terms are added first; keep this grouping, since reordering may
    // round differently.
    const double v = (a0 + a2 * pi * pi) + a1 * pi;
    return v * M;
}
