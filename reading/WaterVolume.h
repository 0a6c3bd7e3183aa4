#pragma once
// Volume of a mass of liquid water: the mass times the specific volume of
// water (cubic decimetres per kilogram, i.e. cubic metres per tonne) at a
// temperature in degrees Celsius and a pressure in megapascals, from the
// polynomial the Кальво meters use themselves. Shared by the Кальво-2 and
// Кальво-3 archive readings.
//
// The polynomial is evaluated in double precision, term by term from left
// to right, with no contraction into fused multiply-add (the build says
// -ffp-contract=off), so results agree with the meters' own to the last
// digit. There is no range guard: temperatures or pressures outside liquid
// water give whatever the polynomial gives. One rule is added: when any
// argument is not a number the result is 0, so a garbled record never
// spreads NaN into a sum of volumes.

double WaterVolume(float M, float T, float P);
