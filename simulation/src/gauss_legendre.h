#pragma once

// Gauss–Legendre quadrature on [-1, 1].
#include <vector>

namespace tessarin::simulation::detail {

struct TQuadrature {
  std::vector<double> Nodes;
  std::vector<double> Weights;
};

// The n-point rule (n ≥ 1): exact for polynomials of degree 2n − 1. Nodes and weights to
// within a few units of the last place.
TQuadrature GaussLegendre(int n);

}  // namespace tessarin::simulation::detail
