#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "common.h"
#include "tessarin/vector/writers.h"

namespace tessarin::vector {
namespace {

struct TCairoDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using TSurface = std::unique_ptr<cairo_surface_t, TCairoDeleter>;
using TContext = std::unique_ptr<cairo_t, TCairoDeleter>;

cairo_status_t WriteToStream(void* closure, const unsigned char* data, unsigned int length) {
  auto& out = *static_cast<std::ostream*>(closure);
  out.write(reinterpret_cast<const char*>(data), length);
  return out ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

// Cubic arcs of 2π ÷ n: the radial error of one is about r × (4 ÷ 27) × (α ÷ 4)⁶ at most.
int BezierSegments(double r, double tolerance) {
  const double alpha = 4 * std::pow(27 * tolerance / (4 * r), 1.0 / 6);
  return std::max(4, static_cast<int>(std::ceil(2 * std::numbers::pi / alpha)));
}

void Circle(cairo_t* cr, double cx, double cy, double r, double tolerance) {
  const int n = BezierSegments(r, tolerance);
  const double alpha = 2 * std::numbers::pi / n;
  const double h = 4.0 / 3.0 * std::tan(alpha / 4) * r;
  cairo_move_to(cr, cx + r, cy);
  for (int i = 0; i < n; ++i) {
    const double a0 = alpha * i;
    const double a1 = i + 1 == n ? 0.0 : alpha * (i + 1);
    const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    cairo_curve_to(cr, cx + r * c0 - h * s0, cy + r * s0 + h * c0, cx + r * c1 + h * s1,
                   cy + r * s1 - h * c1, cx + r * c1, cy + r * s1);
  }
  cairo_close_path(cr);
}

// Cairo keeps paths in 24.8 fixed point of the page's points and prints three decimals, about
// 1/400 of a point: too coarse for plates whose outermost zones are a few micrometres wide. The
// plate is therefore drawn magnified by a power of ten into a recording surface that the page
// shows shrunk again (a form with an exact scale). Cairo 1.16 fails above a magnification of
// about 500; 100 is the largest used.
int Magnification(double tolerancePoints, double pagePoints) {
  // Worst radial shift of a point from rounding both coordinates, in device units: 1/512 for
  // the fixed point and 1/2000 for the printing, times √2.
  constexpr double CairoStep = 0.0035;
  int magnification = 1;
  // The fixed point holds ±8.3 million device units.
  while (CairoStep / magnification > tolerancePoints * 0.9 && magnification < 100 &&
         pagePoints * magnification * 10 < 4e6) {
    magnification *= 10;
  }
  if (CairoStep / magnification > tolerancePoints * 0.9) {
    throw EVectorError(
        "a PDF cannot draw this plate within 1/1000 of its outermost zone width: write SVG, DXF "
        "or GDSII instead");
  }
  return magnification;
}

void DrawPlate(cairo_t* cr, const TZoneLayout& layout, double tolerance) {
  cairo_rectangle(cr, 0, 0, layout.Width, layout.Height);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_fill_preserve(cr);
  cairo_clip(cr);
  for (const double r : layout.Radii) Circle(cr, layout.CentreX, layout.CentreY, r, tolerance);
  if (layout.OutermostClear()) {
    if (layout.ApertureRadius) {
      Circle(cr, layout.CentreX, layout.CentreY, *layout.ApertureRadius, tolerance);
    } else {
      cairo_rectangle(cr, 0, 0, layout.Width, layout.Height);
    }
  }
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_fill(cr);
}

void Check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS) {
    throw EVectorError(std::string("writing the PDF failed: ") + cairo_status_to_string(status));
  }
}

}  // namespace

TVectorStats WritePdf(std::ostream& out, const TZoneLayout& layout, double pointsPerUnit) {
  if (!(pointsPerUnit > 0) || !std::isfinite(pointsPerUnit)) {
    throw EVectorError("the PDF scale must be above 0");
  }
  const double width = layout.Width * pointsPerUnit;
  const double height = layout.Height * pointsPerUnit;
  // A tenth of the budget for the Bézier arcs, the rest for cairo's rounding.
  const double tolerance = layout.OutermostZoneWidth() / 1000;
  const int magnification = Magnification(tolerance * pointsPerUnit, std::max(width, height));
  TSurface surface(cairo_pdf_surface_create_for_stream(WriteToStream, &out, width, height));
  TContext page(cairo_create(surface.get()));
  if (magnification == 1) {
    cairo_scale(page.get(), pointsPerUnit, pointsPerUnit);
    DrawPlate(page.get(), layout, tolerance / 10);
  } else {
    const double m = magnification;
    const cairo_rectangle_t extents{0, 0, width * m, height * m};
    TSurface recording(cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents));
    {
      TContext magnified(cairo_create(recording.get()));
      cairo_scale(magnified.get(), pointsPerUnit * m, pointsPerUnit * m);
      DrawPlate(magnified.get(), layout, tolerance / 10);
      Check(cairo_status(magnified.get()));
    }
    cairo_scale(page.get(), 1 / m, 1 / m);
    cairo_set_source_surface(page.get(), recording.get(), 0, 0);
    cairo_paint(page.get());
  }
  Check(cairo_status(page.get()));
  page.reset();
  cairo_surface_finish(surface.get());
  Check(cairo_surface_status(surface.get()));
  detail::CheckStream(out);
  return {};
}

}  // namespace tessarin::vector
