#pragma once

// Sines and cosines of many phases at once, in the vector units through SLEEF: the C library's
// sincos is a call for each element, and it was two thirds of a simulation's time.
#include <cstddef>

namespace tessarin::simulation::detail {

// sine[i] and cosine[i] of phase[i] for i < count, each within 3.5 ulp (SLEEF's faster sincos;
// its reduction holds at any finite phase): below 1e-15, far under the quadrature's error.
void SinCos(const double* phase, double* sine, double* cosine, size_t count);

}  // namespace tessarin::simulation::detail
