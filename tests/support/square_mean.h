#pragma once

// The mean of cos(2 pi phi) over a pixel's unit square, by dense two-dimensional
// Gauss-Legendre quadrature in plain double precision: the box filter's value stated
// independently of the renderer's one-dimensional factors.
#include <functional>

namespace tessarin::test {

// phi(x, y) in cycles; the square is [x - 1/2, x + 1/2] x [y - 1/2, y + 1/2]. reachX and reachY
// bound |d phi / dx| and |d phi / dy| over the square, in cycles a pixel, and set how finely it
// is cut: into pieces over which the phase moves by at most a quarter cycle.
double SquareMeanOfCosine(const std::function<double(double x, double y)>& phi, double x, double y,
                          double reachX, double reachY);

}  // namespace tessarin::test
