#include "square_mean.h"

#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace tessarin::test {
namespace {

// Ten-point Gauss-Legendre nodes and weights on [-1, 1], by Newton's method on P10.
struct TNodes {
  static constexpr int Points = 10;
  std::array<double, Points> Node{};
  std::array<double, Points> Weight{};

  TNodes() {
    for (int k = 0; k < Points; ++k) {
      double x = std::cos(std::numbers::pi * (k + 0.75) / (Points + 0.5));
      double slope = 1;
      for (int i = 0; i < 60; ++i) {
        double below = 1, p = x;
        for (int n = 2; n <= Points; ++n) {
          const double next = ((2 * n - 1) * x * p - (n - 1) * below) / n;
          below = p;
          p = next;
        }
        slope = Points * (x * p - below) / (x * x - 1);
        x -= p / slope;
      }
      Node[static_cast<size_t>(k)] = x;
      Weight[static_cast<size_t>(k)] = 2 / ((1 - x * x) * slope * slope);
    }
  }
};

// The abscissae and weights on [centre - 1/2, centre + 1/2] cut into `pieces`; the weights
// sum to 1.
void Axis(double centre, int pieces, std::vector<double>& at, std::vector<double>& weight) {
  static const TNodes Nodes;
  at.clear();
  weight.clear();
  const double length = 1.0 / pieces;
  for (int k = 0; k < pieces; ++k) {
    const double middle = centre - 0.5 + (k + 0.5) * length;
    for (int j = 0; j < TNodes::Points; ++j) {
      at.push_back(middle + 0.5 * length * Nodes.Node[static_cast<size_t>(j)]);
      weight.push_back(0.5 * length * Nodes.Weight[static_cast<size_t>(j)]);
    }
  }
}

}  // namespace

double SquareMeanOfCosine(const std::function<double(double x, double y)>& phi, double x, double y,
                          double reachX, double reachY) {
  std::vector<double> xs, wx, ys, wy;
  Axis(x, static_cast<int>(std::ceil(4 * reachX)) + 1, xs, wx);
  Axis(y, static_cast<int>(std::ceil(4 * reachY)) + 1, ys, wy);
  double sum = 0;
  for (size_t j = 0; j < ys.size(); ++j) {
    double line = 0;
    for (size_t i = 0; i < xs.size(); ++i) {
      line += wx[i] * std::cos(2 * std::numbers::pi * phi(xs[i], ys[j]));
    }
    sum += wy[j] * line;
  }
  return sum;
}

}  // namespace tessarin::test
