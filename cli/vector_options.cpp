#include "vector_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "physical_design.h"
#include "settings_line.h"
#include "tessarin/numbers/number_text.h"
#include "tessarin/optics/units.h"
#include "usage_error.h"

namespace tessarin::cli {
namespace {

// The format with its article, for error lines: "an SVG", "a PDF", "a DXF", "a GDSII".
std::string FormatEnding(vector::TVectorFormat format) {
  return (format == vector::vfSvg ? "an " : "a ") + std::string(vector::VectorFormatName(format));
}

// Distance from a centre to the farthest corner of a width × height frame.
double FarthestCorner(double width, double height, double cx, double cy) {
  return std::hypot(std::max(std::fabs(cx), std::fabs(width - cx)),
                    std::max(std::fabs(cy), std::fabs(height - cy)));
}

// The largest vector file written without --allow-large: past this the tools that read masks
// take minutes, and a plate drawn with a tolerance that follows it is rarely what was meant.
constexpr std::int64_t MaxVectorBytes = 2000000000;

// A vector mask holds every boundary: past a million the files grow beyond what the tools
// that read them take, and the drawing beyond any use.
constexpr double MaxBoundaries = 1e6;
void CheckBoundaryCount(double count) {
  if (!(count <= MaxBoundaries)) {
    char number[32];
    std::snprintf(number, sizeof number, "%.3g", count);
    throw EUsageError(std::string("the mask would have about ") + number +
                      " zone boundaries, more than the 1000000 a vector file can hold");
  }
}

// Drawing coordinates are doubles measured from the frame's corner: a zone far smaller than
// the frame is lost in their rounding (its arcs collapse to a point), so the outermost zone must
// be at least 2^-40 of the frame, which keeps it to better than 1/1000 of its width.
void CheckDrawable(const vector::TZoneLayout& layout) {
  const double frame = std::max(layout.Width, layout.Height);
  const double zone = layout.OutermostZoneWidth();
  if (zone >= std::ldexp(frame, -40)) return;
  const auto shown = [](double millimetres) {
    const optics::TScaledLength length = optics::ScaleLength(millimetres * 1e-3);
    char text[48];
    std::snprintf(text, sizeof text, "%.3g %s", length.Value, length.Unit);
    return std::string(text);
  };
  throw EUsageError("the frame of " + shown(frame) + " is too large beside the plate's zones, " +
                    shown(zone) +
                    " across the outermost, for the numbers of a file to draw them: give a "
                    "finer --dpi or --pitch, or a smaller --size");
}

vector::TZoneLayout PlateLayout(const optics::TPlate& plate) {
  const double pitch = plate.Design.Pitch;
  const double reach = optics::DrawsPart(plate) ? optics::DrawnPart(plate).Farthest
                       : pitch == 0
                           ? *plate.ApertureRadius
                           : std::min(plate.ApertureRadius.value_or(HUGE_VAL),
                                      FarthestCorner(static_cast<double>(plate.Width),
                                                     static_cast<double>(plate.Height),
                                                     static_cast<double>(plate.Width / 2) + 0.5,
                                                     static_cast<double>(plate.Height / 2) + 0.5) *
                                          pitch);
  vector::TZoneLayout layout;
  AsUsageError([&] {
    CheckBoundaryCount(static_cast<double>(optics::LastBoundaryWithin(plate.Design, reach)) -
                       static_cast<double>(optics::FirstBoundary(plate.Design)));
    layout = vector::LayoutFromPlate(plate);
  });
  CheckDrawable(layout);
  return layout;
}

vector::TZoneLayout PixelRulesLayout(const TOptions& options, vector::TVectorFormat format) {
  const synthesis::TZonePlatePattern pattern = PatternOf(options);
  AsUsageError([&] { synthesis::ValidatePattern(pattern); });
  const double reach =
      FarthestCorner(pattern.Width, pattern.Height, pattern.CentreX + 0.5, pattern.CentreY + 0.5);
  // The phase reaches π r² ÷ (S |P| ÷ 2) at the reach: that many boundaries, give or take one.
  CheckBoundaryCount(
      reach * reach /
      (pattern.ReferenceLength() * std::fabs(static_cast<double>(pattern.CyclePeriod)) / 2));
  vector::TZoneLayout layout;
  AsUsageError([&] {
    layout = vector::LayoutFromPixelRules(pattern.Width, pattern.Height, pattern.CentreX,
                                          pattern.CentreY, pattern.CyclePeriod, options.Phase);
  });
  if (options.Physical.PixelPitch && format != vector::vfPdf) {
    throw EUsageError(std::string(options.Physical.Pitch ? "--pitch" : "--dpi") +
                      " sets the scale of a PDF or the resolution of a raster picture; " +
                      FormatEnding(format) +
                      " file in pixels has none (give --focal-length for a plate at physical "
                      "scale)");
  }
  return layout;
}

// PDF readers take pages of at most 14400 units a side (200 inches), the limit that the
// format's own reference sets.
void CheckPdfPage(const TOptions& options, const vector::TZoneLayout& layout,
                  const vector::TVectorOptions& file) {
  constexpr double MostPoints = 14400;
  const double scale = vector::PdfPointsPerUnit(layout, file.Dpi);
  const double width = (layout.Array ? layout.Array->Width(layout.Width) : layout.Width) * scale;
  const double height =
      (layout.Array ? layout.Array->Height(layout.Height) : layout.Height) * scale;
  if (width <= MostPoints && height <= MostPoints) return;
  char page[64];
  std::snprintf(page, sizeof page, "%.6g x %.6g pt", width, height);
  const TPhysicalOptions& p = options.Physical;
  const std::string cause = p.Plate   ? "the plate makes"
                            : p.Pitch ? "--pitch " + Printable(*p.Pitch) + " makes"
                            : p.Dpi   ? "--dpi " + Printable(*p.Dpi) + " makes"
                                      : "the frame at 96 dpi makes";
  throw EUsageError(cause + " a PDF page of " + page +
                    ", beyond the 14400 x 14400 pt (200 inches) a PDF reader takes");
}

std::string Bytes(double bytes) {
  char text[32];
  if (bytes >= 1e9) {
    std::snprintf(text, sizeof text, "%.3g GB", bytes / 1e9);
  } else if (bytes >= 1e6) {
    std::snprintf(text, sizeof text, "%.3g MB", bytes / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.3g kB", bytes / 1e3);
  }
  return text;
}

// A length as a user writes it, rounded up to two significant digits: "95nm", "1.2um".
std::string ToleranceText(double metres, const vector::TZoneLayout& layout) {
  char text[48];
  if (layout.Unit != vector::duMillimetre) {
    const double pixels = metres / layout.MetresPerUnit;
    const double scale = std::pow(10.0, std::floor(std::log10(pixels)) - 1);
    std::snprintf(text, sizeof text, "%.3g", std::ceil(pixels / scale) * scale);
    return text;
  }
  const optics::TScaledLength length = optics::ScaleLength(metres);
  const double scale = std::pow(10.0, std::floor(std::log10(length.Value)) - 1);
  std::snprintf(text, sizeof text, "%.3g%s", std::ceil(length.Value / scale) * scale,
                std::string(length.Unit) == "µm" ? "um" : length.Unit);
  return text;
}

// A vector file past MaxVectorBytes is refused before anything is written, naming a tolerance
// that brings it under where the format has one.
void CheckEstimate(const TOptions& options, const vector::TZoneLayout& layout,
                   const vector::TVectorOptions& file, const vector::TVectorEstimate& estimate) {
  if (estimate.Bytes <= MaxVectorBytes || options.Physical.AllowLarge) return;
  const vector::TVectorFormat format = *options.VectorOutput();
  char items[32];
  std::snprintf(items, sizeof items, "%.3g", static_cast<double>(estimate.Items));
  std::string line = std::string("the ") + vector::VectorFormatName(format) +
                     " file would be about " + Bytes(static_cast<double>(estimate.Bytes)) + " (" +
                     items + " " + estimate.What + "), more than the " +
                     Bytes(static_cast<double>(MaxVectorBytes)) + " written without --allow-large";
  if (format == vector::vfGds || format == vector::vfPdf) {
    vector::TVectorOptions wider = file;
    double tolerance = format == vector::vfGds
                           ? file.Gds.Tolerance.value_or(
                                 vector::DefaultTolerance(layout, format, file.Gds.DatabaseUnit))
                           : file.PdfTolerance.value_or(vector::DefaultTolerance(layout, format));
    for (int i = 0; i < 80; ++i) {
      tolerance *= 1.25;
      wider.Gds.Tolerance = wider.PdfTolerance = tolerance;
      vector::TVectorEstimate smaller;
      try {
        smaller = vector::EstimateVector(format, layout, wider);
      } catch (const vector::EVectorError&) {
        continue;
      }
      if (smaller.Bytes <= MaxVectorBytes * 9 / 10) {
        line += ": --tolerance " + ToleranceText(tolerance, layout) + " brings it to about " +
                Bytes(static_cast<double>(smaller.Bytes));
        break;
      }
    }
  }
  throw EUsageError(line);
}

}  // namespace

vector::TZoneLayout::TArray ArrayGrid(const TPhysicalOptions& p) {
  vector::TZoneLayout::TArray array;
  const std::string& grid = *p.Array;
  const std::size_t x = grid.find('x');
  const auto columns = numbers::ParseWhole(std::string_view(grid).substr(0, x));
  const auto rows = x == std::string::npos
                        ? std::nullopt
                        : numbers::ParseWhole(std::string_view(grid).substr(x + 1));
  if (!columns || !rows || *columns < 1 || *rows < 1 || *columns > 32767 || *rows > 32767) {
    throw EUsageError("--array must be NxM, two whole numbers from 1 to 32767, not \"" +
                      Printable(grid) + "\"");
  }
  array.Columns = *columns;
  array.Rows = *rows;
  const std::string& pitch = *p.ArrayPitch;
  const std::size_t by = pitch.find('x');
  array.PitchX = PositiveLength(pitch.substr(0, by), "--array-pitch") * 1e3;
  array.PitchY = by == std::string::npos
                     ? array.PitchX
                     : PositiveLength(pitch.substr(by + 1), "--array-pitch") * 1e3;
  return array;
}

namespace {

// The grid, no less than the plate's frame.
vector::TZoneLayout::TArray ArrayOf(const TPhysicalOptions& p, const vector::TZoneLayout& layout) {
  const vector::TZoneLayout::TArray array = ArrayGrid(p);
  const std::string& pitch = *p.ArrayPitch;
  if (array.PitchX < layout.Width || array.PitchY < layout.Height) {
    char frame[64];
    std::snprintf(frame, sizeof frame, "%.6g x %.6g mm", layout.Width, layout.Height);
    throw EUsageError("--array-pitch " + Printable(pitch) + " is less than the plate's frame, " +
                      frame + ": the plates would overlap");
  }
  return array;
}

}  // namespace

std::string ArrayLine(const vector::TZoneLayout::TArray& array, double width, double height,
                      const char* how) {
  char line[256];
  std::snprintf(line, sizeof line,
                "array: %lld x %lld plates, %.9g x %.9g mm apart, %.9g x %.9g mm in all, %s (the "
                "figures above are each plate's)",
                static_cast<long long>(array.Columns), static_cast<long long>(array.Rows),
                array.PitchX, array.PitchY, array.Width(width), array.Height(height), how);
  return line;
}

std::string EstimateLine(const vector::TVectorEstimate& estimate) {
  return "estimate: " + std::to_string(estimate.Items) + " " + estimate.What + ", about " +
         Bytes(static_cast<double>(estimate.Bytes));
}

vector::TZoneLayout VectorLayout(const TOptions& options) {
  const vector::TVectorFormat format = *options.VectorOutput();
  if (options.Settings.OutputFormat != synthesis::zfTwoTonePure) {
    throw EUsageError(std::string("a vector mask is the pure two-tone plate: ") +
                      FormatEnding(format) + " file needs --format pure, not " +
                      synthesis::OutputFormatName(options.Settings.OutputFormat));
  }
  if (options.Frames > 1) {
    throw EUsageError("a vector mask is one picture: --frames needs a raster output");
  }
  vector::TZoneLayout layout = options.Physical.Plate ? PlateLayout(*options.Physical.Plate)
                                                      : PixelRulesLayout(options, format);
  if (options.Physical.Array) layout.Array = ArrayOf(options.Physical, layout);
  return layout;
}

vector::TVectorOptions VectorFileOptions(const TOptions& options,
                                         const vector::TZoneLayout* layout) {
  const TPhysicalOptions& p = options.Physical;
  vector::TVectorOptions result;
  if (layout && !p.Plate && p.PixelPitch) result.Dpi = 25.4e-3 / *p.PixelPitch;
  if (layout && options.VectorOutput() == vector::vfPdf) CheckPdfPage(options, *layout, result);
  const bool gds = options.VectorOutput() == vector::vfGds;
  const bool pdf = options.VectorOutput() == vector::vfPdf;
  // SVG and DXF draw exact arcs: only GDSII's polygons and PDF's Bézier arcs have a tolerance.
  if (p.Tolerance && !gds && !pdf) {
    throw EUsageError("--tolerance needs a .gds or .pdf output (SVG and DXF draw exact arcs)");
  }
  for (const auto& [text, name] :
       {std::pair{&p.Layer, "--layer"}, std::pair{&p.DatabaseUnit, "--db-unit"},
        std::pair{&p.Cell, "--cell"}, std::pair{&p.DataType, "--datatype"},
        std::pair{&p.MaxVertices, "--max-vertices"}}) {
    if (*text && !gds) throw EUsageError(std::string(name) + " needs a .gds output");
  }
  if (!gds && !pdf) return result;
  vector::TGdsOptions& gdsOptions = result.Gds;
  if (p.Layer) {
    const auto layer = numbers::ParseWhole(*p.Layer);
    if (!layer || *layer < 0 || *layer > 32767) {
      throw EUsageError("--layer must be a whole number from 0 to 32767, not \"" +
                        Printable(*p.Layer) + "\"");
    }
    gdsOptions.Layer = static_cast<std::int16_t>(*layer);
  }
  if (p.DataType) {
    const auto type = numbers::ParseWhole(*p.DataType);
    if (!type || *type < 0 || *type > 32767) {
      throw EUsageError("--datatype must be a whole number from 0 to 32767, not \"" +
                        Printable(*p.DataType) + "\"");
    }
    gdsOptions.DataType = static_cast<std::int16_t>(*type);
  }
  if (p.MaxVertices) {
    const auto most = numbers::ParseWhole(*p.MaxVertices);
    if (!most || *most < 64 || *most > 8190) {
      throw EUsageError("--max-vertices must be a whole number from 64 to 8190, not \"" +
                        Printable(*p.MaxVertices) + "\"");
    }
    gdsOptions.MaxVertices = *most;
  }
  if (p.Cell) gdsOptions.Cell = *p.Cell;
  gdsOptions.Threads = options.Threads;
  AsUsageError([&] {
    if (p.DatabaseUnit) gdsOptions.DatabaseUnit = PositiveLength(*p.DatabaseUnit, "--db-unit");
    if (p.Tolerance) {
      const double tolerance = vector::ParseTolerance(*p.Tolerance, *layout, "--tolerance");
      if (!(tolerance > 0)) {
        throw EUsageError("--tolerance must be above 0, not \"" + Printable(*p.Tolerance) + "\"");
      }
      gdsOptions.Tolerance = tolerance;
      result.PdfTolerance = tolerance;
    }
  });
  return result;
}

vector::TVectorEstimate VectorEstimate(const TOptions& options) {
  const TPhysicalOptions& p = options.Physical;
  if (!p.Layout) return {};
  vector::TVectorEstimate estimate;
  AsUsageError([&] {
    estimate = vector::EstimateVector(*options.VectorOutput(), *p.Layout, p.VectorOptions);
  });
  CheckEstimate(options, *p.Layout, p.VectorOptions, estimate);
  return estimate;
}

}  // namespace tessarin::cli
