#include "tessarin/simulation/plot.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>

#include "tessarin/numbers/number_text.h"
#include "tessarin/optics/units.h"

namespace tessarin::simulation {
namespace {

struct TCairoDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TCairoDeleter>;
using TContext = std::unique_ptr<cairo_t, TCairoDeleter>;

constexpr double PageSize = 1000;

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::ostream*>(closure);
  out->write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
  return out->good() ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

std::string Number(double value, int digits = 4) {
  return numbers::Significant(value, digits);
}

// 1, 2 or 5 times a power of ten, giving about `count` steps over `range`.
double NiceStep(double range, double count) {
  const double raw = range / count;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double m : {1.0, 2.0, 5.0}) {
    if (m * power >= raw) return m * power;
  }
  return 10 * power;
}

// A plot's frame on the page and the ranges of its axes; y may be logarithmic.
class TPanel {
 public:
  TPanel(cairo_t* cr, double x, double y, double w, double h)
      : Cr_(cr), X_(x), Y_(y), W_(w), H_(h) {}
  void Ranges(double x0, double x1, double y0, double y1, bool logY) {
    X0_ = x0;
    X1_ = x1;
    Y0_ = logY ? std::log10(y0) : y0;
    Y1_ = logY ? std::log10(y1) : y1;
    LogY_ = logY;
  }
  double Px(double x) const { return X_ + (x - X0_) / (X1_ - X0_) * W_; }
  double Py(double y) const {
    const double v = LogY_ ? std::log10(std::max(y, 1e-300)) : y;
    return Y_ + H_ - (std::clamp(v, Y0_, Y1_) - Y0_) / (Y1_ - Y0_) * H_;
  }

  void Frame(const std::string& title, const std::string& xLabel, const std::string& yLabel) const {
    cairo_set_source_rgb(Cr_, 0, 0, 0);
    cairo_set_line_width(Cr_, 1);
    cairo_rectangle(Cr_, X_, Y_, W_, H_);
    cairo_stroke(Cr_);
    cairo_set_font_size(Cr_, 14);
    Text(title, X_, Y_ - 8, 0);
    cairo_set_font_size(Cr_, 11);
    Text(xLabel, X_ + W_ / 2, Y_ + H_ + 30, 0.5);
    cairo_save(Cr_);
    cairo_move_to(Cr_, X_ - 48, Y_ + H_ / 2);
    cairo_rotate(Cr_, -std::numbers::pi / 2);
    cairo_text_extents_t extents;
    cairo_text_extents(Cr_, yLabel.c_str(), &extents);
    cairo_rel_move_to(Cr_, -extents.width / 2, 0);
    cairo_show_text(Cr_, yLabel.c_str());
    cairo_restore(Cr_);
    const double xs = NiceStep(X1_ - X0_, 8);
    for (double x = std::ceil(X0_ / xs) * xs; x <= X1_ + xs * 1e-9; x += xs) {
      Tick(Px(x), Y_ + H_, 0, 5);
      Text(Number(x), Px(x), Y_ + H_ + 15, 0.5);
    }
    if (LogY_) {
      for (double e = std::ceil(Y0_); e <= Y1_ + 1e-9; e += 1) {
        const double py = Y_ + H_ - (e - Y0_) / (Y1_ - Y0_) * H_;
        Tick(X_, py, -5, 0);
        Text("1e" + Number(e), X_ - 8, py + 4, 1);
      }
    } else {
      const double ys = NiceStep(Y1_ - Y0_, 5);
      for (double y = std::ceil(Y0_ / ys) * ys; y <= Y1_ + ys * 1e-9; y += ys) {
        Tick(X_, Py(y), -5, 0);
        Text(Number(y), X_ - 8, Py(y) + 4, 1);
      }
    }
  }

  // A curve through the points (x(i), y(i)), clipped to the frame.
  void Curve(size_t count, const std::function<double(size_t)>& x,
             const std::function<double(size_t)>& y, double red, double green, double blue,
             bool dashed = false) const {
    cairo_save(Cr_);
    cairo_rectangle(Cr_, X_, Y_, W_, H_);
    cairo_clip(Cr_);
    cairo_set_source_rgb(Cr_, red, green, blue);
    cairo_set_line_width(Cr_, 1.2);
    if (dashed) {
      const double dash[] = {5, 3};
      cairo_set_dash(Cr_, dash, 2, 0);
    }
    for (size_t i = 0; i < count; ++i) {
      if (i == 0) {
        cairo_move_to(Cr_, Px(x(i)), Py(y(i)));
      } else {
        cairo_line_to(Cr_, Px(x(i)), Py(y(i)));
      }
    }
    cairo_stroke(Cr_);
    cairo_restore(Cr_);
  }

  // A dashed vertical line at x with a label at its top.
  void Marker(double x, const std::string& label) const {
    if (x < X0_ || x > X1_) return;
    cairo_save(Cr_);
    cairo_set_source_rgb(Cr_, 0.8, 0.1, 0.1);
    cairo_set_line_width(Cr_, 0.8);
    const double dash[] = {3, 3};
    cairo_set_dash(Cr_, dash, 2, 0);
    cairo_move_to(Cr_, Px(x), Y_);
    cairo_line_to(Cr_, Px(x), Y_ + H_);
    cairo_stroke(Cr_);
    cairo_set_font_size(Cr_, 11);
    Text(label, Px(x) + 3, Y_ + 13, 0);
    cairo_restore(Cr_);
  }

  void Legend(int line, const std::string& text, double red, double green, double blue,
              bool dashed = false) const {
    cairo_save(Cr_);
    const double y = Y_ + 16 + 16 * line;
    const double x = X_ + W_ - 190;
    cairo_set_source_rgb(Cr_, red, green, blue);
    cairo_set_line_width(Cr_, 1.5);
    if (dashed) {
      const double dash[] = {5, 3};
      cairo_set_dash(Cr_, dash, 2, 0);
    }
    cairo_move_to(Cr_, x, y - 4);
    cairo_line_to(Cr_, x + 24, y - 4);
    cairo_stroke(Cr_);
    cairo_set_source_rgb(Cr_, 0, 0, 0);
    cairo_set_font_size(Cr_, 11);
    Text(text, x + 30, y, 0);
    cairo_restore(Cr_);
  }

  cairo_t* Context() const { return Cr_; }
  double Top() const { return Y_; }
  double Bottom() const { return Y_ + H_; }

 private:
  void Tick(double x, double y, double dx, double dy) const {
    cairo_move_to(Cr_, x, y);
    cairo_line_to(Cr_, x + dx, y + dy);
    cairo_stroke(Cr_);
  }
  // Text at (x, y), its anchor `align` of its width from its left end.
  void Text(const std::string& text, double x, double y, double align) const {
    cairo_text_extents_t extents;
    cairo_text_extents(Cr_, text.c_str(), &extents);
    cairo_move_to(Cr_, x - align * extents.x_advance, y);
    cairo_show_text(Cr_, text.c_str());
  }

  cairo_t* Cr_;
  double X_, Y_, W_, H_;
  double X0_ = 0, X1_ = 1, Y0_ = 0, Y1_ = 1;
  bool LogY_ = false;
};

void Draw(cairo_t* cr, const TSimulation& s, const TRadialMask& mask) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  const double f = s.FocalLength;
  constexpr double Blue[] = {0.1, 0.3, 0.75};

  // The axial curve against z ÷ f, the orders that carry light marked.
  TPanel axial(cr, 80, 40, 880, 230);
  double highest = 0;
  for (const TSample& sample : s.Axial) highest = std::max(highest, sample.Intensity);
  axial.Ranges(0.1, 2.0, 0, highest * 1.08, false);
  axial.Frame("On the axis: best focus " + Number(s.BestFocus * 1e3, 6) +
                  " mm, f = " + Number(f * 1e3, 6) + " mm",
              "z / f", "intensity / incident");
  axial.Curve(
      s.Axial.size(), [&](size_t i) { return s.Axial[i].Position / f; },
      [&](size_t i) { return s.Axial[i].Intensity; }, Blue[0], Blue[1], Blue[2]);
  for (const TOrder& order : s.Orders) {
    if (order.Order != 1 && order.PeakRatio < 1e-3) continue;
    axial.Marker(order.Position / f, order.Order == 1 ? "f" : "f/" + std::to_string(order.Order));
  }

  // The focal profile: shapes on a linear scale, each against its own peak; intensities on a
  // logarithmic scale against the ideal lens's peak.
  const optics::TScaledLength reach = optics::ScaleLength(s.Reach);
  const double unit = reach.Value / s.Reach;
  const std::string rLabel = std::string("r (") + reach.Unit + ")";
  auto ideal = [&](size_t i) {
    return AiryProfile(s.NumericalAperture, s.Wavelength, s.Focal[i].Position);
  };
  auto position = [&](size_t i) { return s.Focal[i].Position * unit; };
  const double centre = std::max(s.Focal.front().Intensity, 1e-300);
  TPanel linear(cr, 80, 340, 390, 260);
  linear.Ranges(0, reach.Value, 0, 1.05, false);
  linear.Frame("Focal plane, each against its peak", rLabel, "relative intensity");
  linear.Curve(s.Focal.size(), position, ideal, 0.45, 0.45, 0.45, true);
  linear.Curve(
      s.Focal.size(), position, [&](size_t i) { return s.Focal[i].Intensity / centre; }, Blue[0],
      Blue[1], Blue[2]);
  linear.Legend(0, "mask", Blue[0], Blue[1], Blue[2]);
  linear.Legend(1, "ideal lens, NA " + Number(s.NumericalAperture, 3), 0.45, 0.45, 0.45, true);

  TPanel logarithmic(cr, 570, 340, 390, 260);
  const double top = std::max(1.0, centre / s.IdealPeak) * 2;
  logarithmic.Ranges(0, reach.Value, 1e-6, top, true);
  logarithmic.Frame("Focal plane against the ideal lens's peak", rLabel, "intensity / ideal peak");
  logarithmic.Curve(s.Focal.size(), position, ideal, 0.45, 0.45, 0.45, true);
  logarithmic.Curve(
      s.Focal.size(), position, [&](size_t i) { return s.Focal[i].Intensity / s.IdealPeak; },
      Blue[0], Blue[1], Blue[2]);

  // The mask as drawn: the amplitude transmission of each ring, and its phase where it has one.
  const optics::TScaledLength outer = optics::ScaleLength(s.ApertureRadius);
  const double maskUnit = outer.Value / s.ApertureRadius;
  TPanel section(cr, 80, 680, 880, 230);
  section.Ranges(0, outer.Value * 1.02, 0, 1.15, false);
  section.Frame("The mask's cross-section: amplitude transmission of " +
                    std::to_string(mask.Annuli.size()) + " rings",
                std::string("radius (") + outer.Unit + ")", "|t|");
  cairo_save(cr);
  cairo_set_source_rgb(cr, Blue[0], Blue[1], Blue[2]);
  bool phased = false;
  for (const TAnnulus& ring : mask.Annuli) {
    const double amplitude = std::abs(ring.Transmission);
    phased = phased || std::arg(ring.Transmission) != 0;
    const double x0 = section.Px(ring.Inner * maskUnit);
    const double x1 = section.Px(ring.Outer * maskUnit);
    cairo_rectangle(cr, x0, section.Py(amplitude), x1 - x0,
                    section.Bottom() - section.Py(amplitude));
  }
  cairo_fill(cr);
  cairo_restore(cr);
  if (phased) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.8, 0.4, 0.0);
    cairo_set_line_width(cr, 1.2);
    for (const TAnnulus& ring : mask.Annuli) {
      const double y = section.Py(std::fabs(std::arg(ring.Transmission)) / std::numbers::pi);
      cairo_move_to(cr, section.Px(ring.Inner * maskUnit), y);
      cairo_line_to(cr, section.Px(ring.Outer * maskUnit), y);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
    section.Legend(0, "|phase| / pi", 0.8, 0.4, 0.0);
  }
}

void Check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw ESimulationError(std::string("the plot could not be drawn: ") +
                           cairo_status_to_string(status));
  }
}

}  // namespace

void WritePlotSvg(std::ostream& out, const TSimulation& simulation, const TRadialMask& mask) {
  const TSurface surface(
      cairo_svg_surface_create_for_stream(WriteToStream, &out, PageSize, PageSize));
  {
    const TContext cr(cairo_create(surface.get()));
    Draw(cr.get(), simulation, mask);
    Check(cairo_status(cr.get()));
  }
  cairo_surface_finish(surface.get());
  if (!out.good()) return;
  Check(cairo_surface_status(surface.get()));
}

void WritePlotPng(std::ostream& out, const TSimulation& simulation, const TRadialMask& mask) {
  const TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(PageSize),
                                                    static_cast<int>(PageSize)));
  {
    const TContext cr(cairo_create(surface.get()));
    Draw(cr.get(), simulation, mask);
    Check(cairo_status(cr.get()));
  }
  const cairo_status_t written =
      cairo_surface_write_to_png_stream(surface.get(), WriteToStream, &out);
  if (!out.good()) return;
  Check(written);
}

}  // namespace tessarin::simulation
