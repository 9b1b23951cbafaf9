#pragma once

// Sine and cosine in a form that the compiler turns into vector code: the library's sincos is
// a call for each element, and it was two thirds of a simulation's time.
#include <bit>
#include <cstdint>

namespace tessarin::simulation::detail {

// sin and cos of `phase` for |phase| up to about 10⁶ rad (beyond, the reduction loses a bit a
// doubling), within an ulp or two of results of magnitude 1: the reduction to ±π/4 takes π/2
// in three parts of which the first two are exact in 33 bits (fdlibm's), the polynomials are
// fdlibm's kernels on ±π/4.
inline void SinCos(double phase, double& sine, double& cosine) {
  constexpr double TwoOverPi = 6.36619772367581382433e-01;
  constexpr double Shifter = 0x1.8p52;  // rounds to a whole number when added and taken off
  constexpr double Pio2Part1 = 1.57079632673412561417e+00;
  constexpr double Pio2Part2 = 6.07710050630396597660e-11;
  constexpr double Pio2Part3 = 2.02226624879595063154e-21;
  const double shifted = phase * TwoOverPi + Shifter;
  const double n = shifted - Shifter;
  const double x = ((phase - n * Pio2Part1) - n * Pio2Part2) - n * Pio2Part3;
  const double z = x * x;
  const double s =
      x + x * z *
              (-1.66666666666666324348e-01 +
               z * (8.33333333332248946124e-03 +
                    z * (-1.98412698298579493134e-04 +
                         z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 +
                                                                z * 1.58969099521155010221e-10)))));
  const double c =
      1 - 0.5 * z +
      z * z *
          (4.16666666666666019037e-02 +
           z * (-1.38888888888741095749e-03 +
                z * (2.48015872894767294178e-05 +
                     z * (-2.75573143513906633035e-07 +
                          z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
  // The quadrant, n mod 4, from the low bits of the shifted sum (no conversion to an integer,
  // which a phase beyond its range would make undefined): sin, cos; cos, −sin; −sin, −cos;
  // −cos, sin.
  const auto quadrant = std::bit_cast<std::uint64_t>(shifted) & 3;
  const double swappedSine = (quadrant & 1) ? c : s;
  const double swappedCosine = (quadrant & 1) ? s : c;
  sine = (quadrant & 2) ? -swappedSine : swappedSine;
  cosine = ((quadrant + 1) & 2) ? -swappedCosine : swappedCosine;
}

}  // namespace tessarin::simulation::detail
