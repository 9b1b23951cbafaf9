#include "grid_field.h"

#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <thread>
#include <utility>

#include "parallel.h"
#include "sincos.h"

namespace tessarin::simulation {
namespace {

// Rows across y at which a cell's mean is taken (across x it is exact).
constexpr int SubRows = 8;

// The frequency index of FFTW's k-th element: 0 … N/2 − 1, then −N/2 … −1.
std::int64_t Signed(size_t k, size_t n) {
  const auto i = static_cast<std::int64_t>(k);
  return k < n / 2 ? i : i - static_cast<std::int64_t>(n);
}

// The smallest even size at least n whose prime factors are 2, 3, 5 and 7: FFTW's fastest.
size_t SmoothSize(size_t n) {
  for (size_t size = std::max<size_t>(n + n % 2, 16);; size += 2) {
    size_t rest = size;
    for (const size_t p : {size_t{2}, size_t{3}, size_t{5}, size_t{7}}) {
      while (rest % p == 0) rest /= p;
    }
    if (rest == 1) return size;
  }
}

// The ring edges that let light through, each once, within the outline's farthest point.
std::vector<double> Boundaries(const TPlanarMask& mask, double farthest) {
  std::vector<double> edges;
  for (const TAnnulus& ring : mask.Rings.Annuli) {
    if (ring.Transmission == 0.0 || !(ring.Outer > ring.Inner)) continue;
    for (const double edge : {ring.Inner, ring.Outer}) {
      if (edge > 0 && edge < farthest && edge < mask.Rings.ApertureRadius()) edges.push_back(edge);
    }
  }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  return edges;
}

// How far from the axis light passes: the rings, or the gaps that clear bars open.
double LightReach(const TPlanarMask& mask) {
  double outer = mask.Rings.OuterRadius();
  for (const TAnnulus& gap : mask.GapsUnderClearBars()) outer = std::max(outer, gap.Outer);
  return outer;
}

// The light-passing part of the frame seen from the grid's middle: the axis when the frame
// holds it, else the middle of the part's box.
struct TExtent {
  double CentreX = 0, CentreY = 0;
  double X = 0, Y = 0;  // half-extents about the middle
  double Farthest = 0;  // from the axis
};
TExtent ExtentOf(const TPlanarMask& mask) {
  const double outer = LightReach(mask);
  const TClipRectangle& frame = mask.Frame;
  const double left = std::max(frame.Left, -outer);
  const double right = std::min(frame.Right, outer);
  const double bottom = std::max(frame.Bottom, -outer);
  const double top = std::min(frame.Top, outer);
  TExtent e;
  if (!mask.HoldsAxis()) {
    e.CentreX = (left + right) / 2;
    e.CentreY = (bottom + top) / 2;
  }
  e.X = std::max(right - e.CentreX, e.CentreX - left);
  e.Y = std::max(top - e.CentreY, e.CentreY - bottom);
  e.Farthest = std::min(outer, std::hypot(std::max(std::fabs(left), std::fabs(right)),
                                          std::max(std::fabs(bottom), std::fabs(top))));
  return e;
}

// The x where a x + b lies in [low, high] (high may be infinite): an interval, empty when its
// ends cross, everything or nothing when a is 0.
std::pair<double, double> Solve(double a, double b, double low, double high) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  if (a == 0) return b >= low && b <= high ? std::pair(-Inf, Inf) : std::pair(Inf, -Inf);
  const double x0 = (low - b) / a;
  const double x1 = (high - b) / a;
  return a > 0 ? std::pair(x0, x1) : std::pair(x1, x0);
}

// A stretch of a line that bars cover: from, to, and the share of the line's band of rows
// that they cover there (1 but for a bar along the line).
struct TCover {
  double From, To, Share;
};

// The bars across the band of rows from y0 to y1, taken along its middle line: each bar's
// half-strip cuts the line in an interval, their union sorted as disjoint stretches. A bar along
// x (its ray at 0 or π) has edges along the band, which a line would take as all or nothing: it
// covers the share of the band's height within it, so that its width is exact, not rounded to
// the rows.
// The bars' rays: the cosine and sine of each angle, as the writers compute the angles.
std::vector<std::pair<double, double>> Rays(const TBars& bars) {
  const double share = std::numbers::pi / static_cast<double>(bars.Count);
  std::vector<std::pair<double, double>> rays;
  for (std::int64_t k = 0; k < bars.Count; ++k) {
    const double angle = 2 * share * static_cast<double>(k);
    rays.emplace_back(std::cos(angle), std::sin(angle));
  }
  return rays;
}

std::vector<TCover> BarsAcross(const TBars& bars,
                               const std::vector<std::pair<double, double>>& rays, double y0,
                               double y1) {
  const double h = bars.HalfWidth;
  const double y = (y0 + y1) / 2;
  std::vector<std::pair<double, double>> whole;
  std::vector<TCover> partial;
  for (const auto& [c, s] : rays) {
    const auto along = Solve(c, y * s, 0, std::numeric_limits<double>::infinity());
    if (std::fabs(s) < 1e-12) {
      const double within = std::min(y1, h) - std::max(y0, -h);
      if (within >= y1 - y0) {
        whole.push_back(along);
      } else if (within > 0) {
        partial.push_back({along.first, along.second, within / (y1 - y0)});
      }
      continue;
    }
    const auto across = Solve(-s, y * c, -h, h);
    const double from = std::max(across.first, along.first);
    const double to = std::min(across.second, along.second);
    if (to > from) whole.emplace_back(from, to);
  }
  std::sort(whole.begin(), whole.end());
  std::vector<TCover> covers;
  for (const auto& [from, to] : whole) {
    if (!covers.empty() && from <= covers.back().To) {
      covers.back().To = std::max(covers.back().To, to);
    } else {
      covers.push_back({from, to, 1});
    }
  }
  // A bar along x where no other covers the line (the two such bars lie on either side of the
  // centre, and never meet).
  const size_t wholes = covers.size();
  for (TCover bar : partial) {
    for (size_t i = 0; i < wholes && bar.To > bar.From; ++i) {
      if (covers[i].To <= bar.From || covers[i].From >= bar.To) continue;
      if (covers[i].From > bar.From) covers.push_back({bar.From, covers[i].From, bar.Share});
      bar.From = covers[i].To;
    }
    if (bar.To > bar.From) covers.push_back(bar);
  }
  std::sort(covers.begin(), covers.end(),
            [](const TCover& a, const TCover& b) { return a.From < b.From; });
  return covers;
}

// FFTW's planner is not safe to call from two threads at once; its threads are set up once.
std::mutex& Planner() {
  static std::mutex mutex;
  return mutex;
}

int Workers(int threads) {
  return threads > 0 ? threads
                     : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
}

}  // namespace

TGridPlan PlanGrid(const TPlanarMask& mask, double wavelength, double focalLength,
                   double samplesPerZone, size_t memoryLimit) {
  Validate(mask.Rings);
  if (!(wavelength > 0) || !std::isfinite(wavelength)) {
    throw ESimulationError("the wavelength must be above 0");
  }
  if (!(focalLength > 0) || !std::isfinite(focalLength)) {
    throw ESimulationError("the focal length must be above 0");
  }
  if (!(LightReach(mask) > 0) || !(mask.ClearArea() > 0)) {
    throw ESimulationError("the mask lets no light through");
  }
  // The light-passing area's extent from the grid's middle along x and y, and its farthest
  // point from the axis.
  const TExtent e = ExtentOf(mask);
  const double extent = std::max(e.X, e.Y);
  const double farthest = e.Farthest;
  const std::vector<double> edges = Boundaries(mask, farthest);
  double zone = edges.empty() ? farthest : edges.front();
  for (size_t i = 1; i < edges.size(); ++i) zone = std::min(zone, edges[i] - edges[i - 1]);

  TGridPlan plan;
  plan.ZoneWidth = zone;
  plan.SamplesPerZone = samplesPerZone;
  plan.Spacing = zone / samplesPerZone;
  if (!mask.HoldsAxis()) {
    // A part's frame is small beside its zones: a little finer, the rows' bands (SubRows to a
    // spacing, from the middle's half-spacing) end on its box's top and bottom edges, e.Y
    // above and below its middle, which the rows would otherwise round.
    const double bands = std::ceil(SubRows * e.Y / plan.Spacing);
    plan.Spacing = SubRows * e.Y / bands;
    plan.SamplesPerZone = zone / plan.Spacing;
  }
  plan.Band = wavelength / (2 * plan.Spacing);
  // The transform makes the mask periodic: its copies lie a window apart. Light from a copy
  // reaches the focal spot (within the profile's reach, 3 λ ÷ NA, of the axis, which lies
  // |CentreX| and |CentreY| off the grid's middle) at z ≈ f only at an angle whose tangent is at
  // least (window − extent − offset − reach) ÷ f, so the window holds that beyond the band's
  // steepest wave (taken at sin θ = 0.9 at most: a band reaching grazing waves cannot be padded
  // against all of them), with a tenth to spare.
  const double equalArea = std::sqrt(mask.OutlineArea() / std::numbers::pi);
  const double reach = 3 * wavelength * std::hypot(equalArea, focalLength) / equalArea;
  const double sine = std::min(plan.Band, 0.9);
  const double steepest = sine / std::sqrt(1 - sine * sine);
  const double offset = std::max(e.X + std::fabs(e.CentreX), e.Y + std::fabs(e.CentreY));
  const double window = std::max(4 * extent, offset + reach + 1.1 * focalLength * steepest);
  // The memory: the spectrum, 16 bytes a sample; checked before the size is rounded up, which
  // only a size within the limit needs.
  auto bytes = [](double n) { return 16 * n * n; };
  double wanted = std::ceil(window / plan.Spacing);
  if (bytes(wanted) <= static_cast<double>(memoryLimit)) {
    wanted = static_cast<double>(SmoothSize(static_cast<size_t>(wanted)));
  }
  if (!(bytes(wanted) <= static_cast<double>(memoryLimit))) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "the mask needs a grid of %.0f x %.0f samples (%.3g GB) to resolve its "
                  "narrowest zone, above the limit of %.3g GB",
                  wanted, wanted, bytes(wanted) / 1e9, static_cast<double>(memoryLimit) / 1e9);
    throw EGridTooLarge(line);
  }
  plan.Samples = static_cast<size_t>(wanted);
  plan.Window = static_cast<double>(plan.Samples) * plan.Spacing;
  plan.Bytes = static_cast<size_t>(bytes(static_cast<double>(plan.Samples)));
  plan.CentreX = e.CentreX;
  plan.CentreY = e.CentreY;
  return plan;
}

namespace detail {

TGridField::TGridField(const TPlanarMask& mask, double wavelength, const TGridPlan& plan,
                       int threads, const TSteps& steps)
    : Plan_(plan), Wavelength_(wavelength) {
  const size_t n = plan.Samples;
  const double dx = plan.Spacing;
  Spectrum_.assign(n * n, 0.0);

  // Each row of cells: the clear chords of SubRows lines across it, exact along x, added to
  // the cells they cross. The grid's middle is sample (0, 0); negative indices wrap round, as
  // the transform takes them.
  const TClipRectangle& frame = mask.Frame;
  const double cx = plan.CentreX;
  const double cy = plan.CentreY;
  const TExtent e = ExtentOf(mask);
  const double across = std::max(e.X, e.Y);
  const auto reach = static_cast<std::int64_t>(std::ceil(across / dx)) + 1;
  const auto half = static_cast<std::int64_t>(n / 2);
  const std::int64_t rows = std::min(reach, half - 1);
  const std::vector<TAnnulus> gaps = mask.GapsUnderClearBars();
  const bool opaqueBars = mask.Bars && !mask.Bars->Clear;
  const std::vector<std::pair<double, double>> rays =
      mask.Bars ? Rays(*mask.Bars) : std::vector<std::pair<double, double>>{};
  std::vector<double> clearByRow(static_cast<size_t>(2 * rows + 1), 0.0);
  // The rows, and the transform as one more step.
  const size_t count = static_cast<size_t>(2 * rows + 1) + 1;
  std::atomic<size_t> done = 0;
  ParallelFor(static_cast<size_t>(2 * rows + 1), threads, [&](size_t index) {
    const std::int64_t row = static_cast<std::int64_t>(index) - rows;
    std::vector<std::complex<double>> cells(static_cast<size_t>(2 * rows + 1));
    double clear = 0;
    // A chord from x = lo to hi with transmission t over the share `share` of the line's band
    // of rows: in cell units from the row's first cell.
    auto add = [&](double lo, double hi, std::complex<double> t, double share = 1) {
      lo = std::max(lo, frame.Left);
      hi = std::min(hi, frame.Right);
      if (!(hi > lo)) return;
      clear += (hi - lo) * share;
      if (share != 1) t *= share;
      const double u0 = (lo - cx) / dx + 0.5 + static_cast<double>(rows);
      const double u1 = (hi - cx) / dx + 0.5 + static_cast<double>(rows);
      const auto last = static_cast<std::int64_t>(cells.size()) - 1;
      const std::int64_t k0 = std::clamp(static_cast<std::int64_t>(std::floor(u0)), {}, last);
      const std::int64_t k1 = std::clamp(static_cast<std::int64_t>(std::floor(u1)), {}, last);
      for (std::int64_t k = k0; k <= k1; ++k) {
        const double from = std::max(u0, static_cast<double>(k));
        const double to = std::min(u1, static_cast<double>(k + 1));
        if (to > from) cells[static_cast<size_t>(k)] += t * (to - from);
      }
    };
    // The chords of a list of rings along the line at height y, each handed to `visit`.
    auto chords = [](const std::vector<TAnnulus>& rings, double y, const auto& visit) {
      const double y2 = y * y;
      for (const TAnnulus& ring : rings) {
        if (ring.Transmission == 0.0 || !(ring.Outer * ring.Outer > y2)) continue;
        const double xo = std::sqrt(ring.Outer * ring.Outer - y2);
        const double xi =
            ring.Inner * ring.Inner > y2 ? std::sqrt(ring.Inner * ring.Inner - y2) : 0;
        if (xi == 0) {
          visit(-xo, xo, ring.Transmission);
        } else {
          visit(-xo, -xi, ring.Transmission);
          visit(xi, xo, ring.Transmission);
        }
      }
    };
    for (int s = 0; s < SubRows; ++s) {
      const double y = cy + (static_cast<double>(row) - 0.5 + (s + 0.5) / SubRows) * dx;
      if (y < frame.Bottom || y > frame.Top) continue;
      if (!mask.Bars) {
        chords(mask.Rings.Annuli, y, add);
        continue;
      }
      const double band = dx / SubRows;
      const std::vector<TCover> bars = BarsAcross(*mask.Bars, rays, y - band / 2, y + band / 2);
      // The first bar that ends beyond x.
      auto after = [&](double x) {
        return std::upper_bound(bars.begin(), bars.end(), x,
                                [](double v, const TCover& bar) { return v < bar.To; });
      };
      if (opaqueBars) {
        // Each chord less the bars across it.
        chords(mask.Rings.Annuli, y, [&](double lo, double hi, std::complex<double> t) {
          for (auto bar = after(lo); bar != bars.end() && bar->From < hi; ++bar) {
            if (bar->From > lo) add(lo, bar->From, t);
            if (bar->Share < 1)
              add(std::max(lo, bar->From), std::min(hi, bar->To), t, 1 - bar->Share);
            lo = std::max(lo, bar->To);
          }
          if (hi > lo) add(lo, hi, t);
        });
      } else {
        // The rings whole, and the gaps between them within the bars.
        chords(mask.Rings.Annuli, y, add);
        chords(gaps, y, [&](double lo, double hi, std::complex<double> t) {
          for (auto bar = after(lo); bar != bars.end() && bar->From < hi; ++bar) {
            add(std::max(lo, bar->From), std::min(hi, bar->To), t, bar->Share);
          }
        });
      }
    }
    const size_t y =
        static_cast<size_t>((row + static_cast<std::int64_t>(n)) % static_cast<std::int64_t>(n));
    for (size_t k = 0; k < cells.size(); ++k) {
      const std::int64_t column = static_cast<std::int64_t>(k) - rows;
      const size_t x = static_cast<size_t>((column + static_cast<std::int64_t>(n)) %
                                           static_cast<std::int64_t>(n));
      Spectrum_[y * n + x] = cells[k] / static_cast<double>(SubRows);
    }
    clearByRow[index] = clear * dx / SubRows;
    if (steps) steps(++done, count);
  });
  double sampled = 0;
  for (const double clear : clearByRow) sampled += clear;
  const double exact = mask.ClearArea();
  AreaError_ = (sampled - exact) / exact;

  {
    const std::lock_guard<std::mutex> lock(Planner());
    static const bool Ready = fftw_init_threads() != 0;
    if (Ready) fftw_plan_with_nthreads(Workers(threads));
    auto* data = reinterpret_cast<fftw_complex*>(Spectrum_.data());
    const std::unique_ptr<fftw_plan_s, void (*)(fftw_plan)> planned(
        fftw_plan_dft_2d(static_cast<int>(n), static_cast<int>(n), data, data, FFTW_FORWARD,
                         FFTW_ESTIMATE),
        fftw_destroy_plan);
    if (!planned) throw ESimulationError("FFTW could not plan the grid's transform");
    fftw_execute(planned.get());
  }
  if (steps) steps(count, count);
  // A sample's cell is dx² of the mask and the sum back to the plane divides by N² once: the
  // spectrum is kept already divided. Each sample is its cell's mean, the mask seen through a
  // box of the cell's size, whose spectrum is sinc(π fx dx) sinc(π fy dx): divided out, the
  // spectrum is the mask's own within the band (but for what folds into it from beyond).
  const double scale = 1 / (static_cast<double>(n) * static_cast<double>(n));
  std::vector<double> unbox(n);
  for (size_t k = 0; k < n; ++k) {
    const double x = std::numbers::pi * static_cast<double>(Signed(k, n)) / static_cast<double>(n);
    unbox[k] = x == 0 ? 1 : x / std::sin(x);
  }
  ParallelFor(n, threads, [&](size_t y) {
    for (size_t x = 0; x < n; ++x) Spectrum_[y * n + x] *= scale * unbox[x] * unbox[y];
  });
}

TGridField::TPlane TGridField::Plane(double z, int threads, const TSteps& steps) const {
  const size_t n = Plan_.Samples;
  const auto half = static_cast<std::int64_t>(n / 2);
  const auto band = half * half;
  const double df = 1 / Plan_.Window;
  const double inverse = 1 / Wavelength_;
  const bool shifted = Plan_.CentreX != 0 || Plan_.CentreY != 0;
  const double shiftX = -Plan_.CentreX * df;
  const double shiftY = -Plan_.CentreY * df;
  struct TLines {
    std::vector<std::complex<double>> X, Y, Diagonal, Antidiagonal;
  };
  const auto workers = static_cast<size_t>(Workers(threads));
  std::vector<TLines> parts(workers);
  std::atomic<size_t> done = 0;
  {
    std::vector<std::jthread> pool;
    for (size_t w = 0; w < workers; ++w) {
      pool.emplace_back([&, w] {
        TLines& lines = parts[w];
        lines.X.assign(n, 0.0);
        lines.Y.assign(n, 0.0);
        lines.Diagonal.assign(2 * n, 0.0);
        lines.Antidiagonal.assign(2 * n, 0.0);
        std::vector<double> phase(n);
        std::vector<double> sine(n);
        std::vector<double> cosine(n);
        for (size_t y = w; y < n; y += workers) {
          const std::int64_t q = Signed(y, n);
          for (size_t x = 0; x < n; ++x) {
            const std::int64_t p = Signed(x, n);
            const double f2 = static_cast<double>(p * p + q * q) * df * df;
            phase[x] =
                f2 < inverse * inverse
                    ? -2 * std::numbers::pi * f2 / (std::sqrt(inverse * inverse - f2) + inverse) * z
                    : 0;
          }
          if (shifted) {
            // The lines pass through the axis, (−CentreX, −CentreY) from the grid's middle: a
            // shift of the field, e^{i2π(fx x0 + fy y0)}, in whole turns taken out.
            for (size_t x = 0; x < n; ++x) {
              const double turns =
                  static_cast<double>(Signed(x, n)) * shiftX + static_cast<double>(q) * shiftY;
              phase[x] += 2 * std::numbers::pi * (turns - std::round(turns));
            }
          }
          SinCos(phase.data(), sine.data(), cosine.data(), n);
          for (size_t x = 0; x < n; ++x) {
            const std::int64_t p = Signed(x, n);
            const double f2 = static_cast<double>(p * p + q * q) * df * df;
            if (p * p + q * q >= band || !(f2 < inverse * inverse)) continue;
            const std::complex<double> b = Spectrum_[y * n + x] * std::complex(cosine[x], sine[x]);
            lines.X[static_cast<size_t>(p + half)] += b;
            lines.Y[static_cast<size_t>(q + half)] += b;
            lines.Diagonal[static_cast<size_t>(p + q + 2 * half)] += b;
            lines.Antidiagonal[static_cast<size_t>(p - q + 2 * half)] += b;
          }
          if (steps) steps(++done, n);
        }
      });
    }
  }
  TPlane plane;
  plane.X_ = std::move(parts[0].X);
  plane.Y_ = std::move(parts[0].Y);
  plane.Diagonal_ = std::move(parts[0].Diagonal);
  plane.Antidiagonal_ = std::move(parts[0].Antidiagonal);
  for (size_t w = 1; w < workers; ++w) {
    for (size_t i = 0; i < n; ++i) {
      plane.X_[i] += parts[w].X[i];
      plane.Y_[i] += parts[w].Y[i];
    }
    for (size_t i = 0; i < 2 * n; ++i) {
      plane.Diagonal_[i] += parts[w].Diagonal[i];
      plane.Antidiagonal_[i] += parts[w].Antidiagonal[i];
    }
  }
  plane.Step_ = df;
  plane.Half_ = static_cast<double>(half);
  return plane;
}

double TGridField::TPlane::Along(const std::vector<std::complex<double>>& line, double first,
                                 double step) const {
  // Σ line[k] e^{i 2π (first + k) step}: the line's 1-D spectrum summed at one point.
  constexpr size_t Block = 256;
  double phase[Block];
  double sine[Block];
  double cosine[Block];
  double re = 0;
  double im = 0;
  for (size_t from = 0; from < line.size(); from += Block) {
    const size_t count = std::min(Block, line.size() - from);
    for (size_t i = 0; i < count; ++i) {
      phase[i] = 2 * std::numbers::pi * (first + static_cast<double>(from + i)) * step;
    }
    SinCos(phase, sine, cosine, count);
    for (size_t i = 0; i < count; ++i) {
      const std::complex<double> v = line[from + i];
      re += v.real() * cosine[i] - v.imag() * sine[i];
      im += v.real() * sine[i] + v.imag() * cosine[i];
    }
  }
  return re * re + im * im;
}

double TGridField::TPlane::AlongSides(double r) const {
  return (Along(X_, -Half_, Step_ * r) + Along(Y_, -Half_, Step_ * r)) / 2;
}

double TGridField::TPlane::AlongDiagonals(double r) const {
  const double t = Step_ * r / std::numbers::sqrt2;
  return (Along(Diagonal_, -2 * Half_, t) + Along(Antidiagonal_, -2 * Half_, t)) / 2;
}

}  // namespace detail
}  // namespace tessarin::simulation
