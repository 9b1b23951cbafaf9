#include "gauss_legendre.h"

#include <cmath>
#include <numbers>

namespace tessarin::simulation::detail {

TQuadrature GaussLegendre(int n) {
  TQuadrature rule;
  rule.Nodes.resize(static_cast<size_t>(n));
  rule.Weights.resize(static_cast<size_t>(n));
  for (int i = 0; i < (n + 1) / 2; ++i) {
    // Newton's method on P_n from the usual first guess of the i-th root.
    double x = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5));
    double derivative = 1;
    for (int iteration = 0; iteration < 100; ++iteration) {
      double p0 = 1;
      double p1 = x;
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      derivative = n * (x * p1 - p0) / (x * x - 1);
      const double step = p1 / derivative;
      x -= step;
      if (std::fabs(step) < 1e-16) break;
    }
    const double weight = 2 / ((1 - x * x) * derivative * derivative);
    const auto low = static_cast<size_t>(i);
    const auto high = static_cast<size_t>(n - 1 - i);
    rule.Nodes[low] = -x;
    rule.Nodes[high] = x;
    rule.Weights[low] = weight;
    rule.Weights[high] = weight;
  }
  return rule;
}

}  // namespace tessarin::simulation::detail
