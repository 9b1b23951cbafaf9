#include "tessarin/simulation/radial_field.h"

#include <math.h>  // j0: glibc's Bessel function, fast and to within a few ulps

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gauss_legendre.h"
#include "sincos.h"

namespace tessarin::simulation {
namespace {

constexpr int NodesPerPiece = 8;
// The largest turn of the integrand's phase across one piece, at its fastest rate: for e^{iωρ}
// over a piece where ω times the width is Θ, the n-point rule errs by at most
// Θ^{2n} (n!)⁴ ÷ ((2n + 1) ((2n)!)³) of the piece, 5e-14 for Θ = 1.25 π and n = 8.
constexpr double PieceSpan = 1.25 * std::numbers::pi;

const detail::TQuadrature& Rule() {
  static const detail::TQuadrature Nodes = detail::GaussLegendre(NodesPerPiece);
  return Nodes;
}

std::complex<double> Turn(double phase) {
  return {std::cos(phase), std::sin(phase)};
}

// R − z without the cancellation of a difference: ρ² ÷ (R + z).
double PathBeyond(double rho2, double r, double z) {
  return rho2 / (r + z);
}

}  // namespace

TRadialField::TRadialField(const TRadialMask& mask, double wavelength) : Mask_(mask) {
  Validate(mask);
  if (!(wavelength > 0) || !std::isfinite(wavelength)) {
    throw ESimulationError("the wavelength must be above 0");
  }
  K_ = 2 * std::numbers::pi / wavelength;
  auto edge = [&](double radius, std::complex<double> jump) {
    const double rho2 = radius * radius;
    if (!EdgeRho2_.empty() && EdgeRho2_.back() == rho2) {
      JumpReal_.back() += jump.real();
      JumpImag_.back() += jump.imag();
      return;
    }
    EdgeRho2_.push_back(rho2);
    JumpReal_.push_back(jump.real());
    JumpImag_.push_back(jump.imag());
  };
  for (const TAnnulus& ring : mask.Annuli) {
    if (ring.Transmission == 0.0 || !(ring.Outer > ring.Inner)) continue;
    edge(ring.Inner, ring.Transmission);
    edge(ring.Outer, -ring.Transmission);
  }
}

std::complex<double> TRadialField::OnAxis(double z) const {
  // Σ over the edges of (t_outside − t_inside) g(ρ), g(ρ) = z e^{ik(R − z)} ÷ R, is the sum of
  // t (g(a) − g(b)) over the rings: one term an edge, however many rings meet there. g(0) = 1.
  // In blocks: g for a block in a loop the vector units take, then its sum in order.
  constexpr size_t Block = 256;
  double phase[Block];
  double scale[Block];
  double sine[Block];
  double cosine[Block];
  double re = 0;
  double im = 0;
  const double z2 = z * z;
  const size_t count = EdgeRho2_.size();
  for (size_t from = 0; from < count; from += Block) {
    const size_t n = std::min(Block, count - from);
    const double* rho2 = EdgeRho2_.data() + from;
    for (size_t i = 0; i < n; ++i) {
      const double r = std::sqrt(z2 + rho2[i]);
      scale[i] = z / r;
      phase[i] = K_ * PathBeyond(rho2[i], r, z);
    }
    detail::SinCos(phase, sine, cosine, n);
    const double* jr = JumpReal_.data() + from;
    const double* ji = JumpImag_.data() + from;
    for (size_t i = 0; i < n; ++i) {
      const double gReal = scale[i] * cosine[i];
      const double gImag = scale[i] * sine[i];
      re += jr[i] * gReal - ji[i] * gImag;
      im += jr[i] * gImag + ji[i] * gReal;
    }
  }
  return {re, im};
}

TRadialField::TPlane TRadialField::Plane(double z, double reach) const {
  TPlane plane;
  const detail::TQuadrature& rule = Rule();
  double largest = 0;  // of ρ² ÷ R₀³ over the mask
  for (const TAnnulus& ring : Mask_.Annuli) {
    if (ring.Transmission == 0.0 || !(ring.Outer > ring.Inner)) continue;
    const double a = ring.Inner;
    const double b = ring.Outer;
    const double ra = std::hypot(z, a);
    const double rb = std::hypot(z, b);
    // The rates at which the phase of e^{ikR₀} (k ρ ÷ R₀), J₀'s argument (k r z² ÷ R₀³) and the
    // quadratic term (k r² ρ ÷ 2R₀³) turn across the ring, each at its fastest there, times
    // the ring's width.
    const double span =
        (K_ * b / rb + K_ * reach / z + K_ * reach * reach * b / (2 * ra * ra * ra)) * (b - a);
    const auto pieces = static_cast<int>(std::max(1.0, std::ceil(span / PieceSpan)));
    const double width = (b - a) / pieces;
    for (int piece = 0; piece < pieces; ++piece) {
      const double from = a + width * piece;
      for (size_t i = 0; i < rule.Nodes.size(); ++i) {
        const double rho = from + width * (rule.Nodes[i] + 1) / 2;
        const double rho2 = rho * rho;
        const double r0 = std::sqrt(z * z + rho2);
        // −∂/∂z (e^{ikR} ÷ R) ÷ 2π integrated over the azimuth: (z ÷ R₀²)(1 ÷ R₀ − ik) e^{ikR₀}
        // times ρ dρ, J₀ and the quadratic phase.
        const std::complex<double> kernel = (z / (r0 * r0)) * std::complex<double>(1 / r0, -K_) *
                                            Turn(K_ * PathBeyond(rho2, r0, z));
        plane.Nodes_.push_back({ring.Transmission * kernel * (rho * rule.Weights[i] * width / 2),
                                K_ * rho / r0, K_ / (2 * r0)});
        largest = std::max(largest, rho2 / (r0 * r0 * r0));
      }
    }
  }
  plane.ExpansionScale_ = K_ * largest / 2;
  return plane;
}

std::complex<double> TRadialField::TPlane::At(double r) const {
  // In blocks, as on the axis: the quadratic term's turns for a block at once.
  constexpr size_t Block = 256;
  double phase[Block];
  double sine[Block];
  double cosine[Block];
  double re = 0;
  double im = 0;
  const double r2 = r * r;
  for (size_t from = 0; from < Nodes_.size(); from += Block) {
    const size_t n = std::min(Block, Nodes_.size() - from);
    const TNode* nodes = Nodes_.data() + from;
    for (size_t i = 0; i < n; ++i) phase[i] = nodes[i].Quadratic * r2;
    detail::SinCos(phase, sine, cosine, n);
    for (size_t i = 0; i < n; ++i) {
      const double bessel = ::j0(nodes[i].Bessel * r);
      const double c = cosine[i] * bessel;
      const double s = sine[i] * bessel;
      re += nodes[i].Weight.real() * c - nodes[i].Weight.imag() * s;
      im += nodes[i].Weight.real() * s + nodes[i].Weight.imag() * c;
    }
  }
  return {re, im};
}

}  // namespace tessarin::simulation
