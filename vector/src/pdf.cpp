// PDF written directly: a page of path operators whose coordinates are whole multiples of a grid
// step under one `cm` scale. A general PDF library keeps its paths in fixed point of the page's
// points and prints a few decimals, which holds the zones of a film plate but not those of an
// X-ray or EUV plate; whole numbers of a step chosen from the tolerance hold any plate whose
// coordinates fit 32 bits, as GDSII's do.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "common.h"
#include "struts.h"
#include "tessarin/vector/writers.h"

namespace tessarin::vector {
namespace {

// The smallest page side the format allows is 3 units; MuPDF also draws a page under 1 pt as
// 1 pt. A frame smaller than this is drawn enlarged by a power of ten.
constexpr double SmallestPage = 3;
// The largest page side that readers take: 14400 units (200 inches).
constexpr double LargestPage = 14400;
// The integer range that PDF 1.7 gives readers to hold exactly.
constexpr double LargestWhole = 2147483647.0;

// A real number as PDF writes it: plain decimals (the format has no exponents), the shortest
// that read back as the same double.
std::string Real(double value) {
  char text[400];
  const auto result =
      std::to_chars(text, text + sizeof text, value + 0.0, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

// The grid step: the largest 1, 2 or 5 times a power of ten not above `most`, so that the
// coordinates are whole numbers of a round step (1 nm, 2 nm, 0.5 nm ...).
double GridStep(double most) {
  const double decade = std::pow(10.0, std::floor(std::log10(most)));
  for (const double factor : {5.0, 2.0, 1.0}) {
    if (factor * decade <= most) return factor * decade;
  }
  return decade / 2;  // log10 rounded up: the next 5 down
}

// Cubic arcs of 2π ÷ n with control arms 4/3 tan(α/4) r stand out from the circle by at most
// r × (4 ÷ 27) × (α ÷ 4)⁶ (an upper bound: about twice the true error).
std::int64_t BezierSegments(double r, double error) {
  if (!(r > error)) return 4;
  const double alpha = 4 * std::pow(27 * error / (4 * r), 1.0 / 6);
  return std::max<std::int64_t>(4,
                                static_cast<std::int64_t>(std::ceil(2 * std::numbers::pi / alpha)));
}

class TPdfFile {
 public:
  explicit TPdfFile(std::ostream& out) : Out_(out) {}

  void Put(std::string_view text) { Out_.Put(text); }
  void Whole(double value) { Out_.PutInt(std::llround(value)); }
  // Starts object `number`, noting where it begins for the cross-reference table.
  void Object(std::size_t number) {
    if (Offsets_.size() < number) Offsets_.resize(number);
    Offsets_[number - 1] = Out_.Offset();
    Out_.PutInt(static_cast<std::int64_t>(number));
    Out_.Put(" 0 obj\n");
  }
  std::int64_t Offset() const { return Out_.Offset(); }

  void Finish(std::size_t root, std::size_t info) {
    const std::int64_t xref = Out_.Offset();
    Put("xref\n0 " + std::to_string(Offsets_.size() + 1) + "\n0000000000 65535 f \n");
    for (const std::int64_t offset : Offsets_) {
      char line[24];
      std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offset));
      Put(line);
    }
    Put("trailer\n<< /Size " + std::to_string(Offsets_.size() + 1) + " /Root " +
        std::to_string(root) + " 0 R /Info " + std::to_string(info) + " 0 R >>\nstartxref\n" +
        std::to_string(xref) + "\n%%EOF\n");
    Out_.Flush();
  }

 private:
  detail::TBlockWriter Out_;
  std::vector<std::int64_t> Offsets_;
};

// A PDF string: printable ASCII with the three special characters escaped.
std::string PdfString(std::string_view text) {
  std::string result = "(";
  for (const char ch : detail::Ascii(text)) {
    if (ch == '(' || ch == ')' || ch == '\\') result.push_back('\\');
    result.push_back(ch);
  }
  return result + ")";
}

// A PDF text string: a literal string for printable ASCII, with the three special characters
// escaped, else UTF-16BE with its byte order mark in hexadecimal, so that any UTF-8 text reads
// back as written (a byte that is not UTF-8 reads as U+FFFD).
std::string PdfText(std::string_view text) {
  const bool plain = std::all_of(text.begin(), text.end(), [](char ch) {
    return static_cast<unsigned char>(ch) >= 0x20 && static_cast<unsigned char>(ch) < 0x7F;
  });
  if (plain) return PdfString(text);
  std::string result = "<FEFF";
  auto unit = [&](std::uint32_t value) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(value));
    result += hex;
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const int length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
    std::uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1FU : lead & 0x0FU;
    if (length == 4) code = lead & 0x07U;
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3FU);
    }
    if (!valid || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) {
      unit(0xFFFD);
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      unit(code);
    }
    i += static_cast<std::size_t>(length);
  }
  return result + ">";
}

}  // namespace

TPdfPage PdfPageOf(const TZoneLayout& layout, double pointsPerUnit) {
  if (!(pointsPerUnit > 0) || !std::isfinite(pointsPerUnit)) {
    throw EVectorError("the PDF scale must be above 0");
  }
  TPdfPage page;
  page.PointsPerUnit = pointsPerUnit;
  // An array's page holds every plate.
  const double width = layout.Array ? layout.Array->Width(layout.Width) : layout.Width;
  const double height = layout.Array ? layout.Array->Height(layout.Height) : layout.Height;
  const double smaller = std::min(width, height) * pointsPerUnit;
  const double larger = std::max(width, height) * pointsPerUnit;
  while (smaller * page.Enlargement < SmallestPage &&
         larger * page.Enlargement * 10 <= LargestPage) {
    page.Enlargement *= 10;
  }
  page.Width = width * page.Scale();
  page.Height = height * page.Scale();
  return page;
}

namespace {

// The grid and the curves' budget in grid steps, checked before anything is written.
struct TPdfGrid {
  double Step = 0;         // drawing units
  double BezierError = 0;  // grid steps
};

TPdfGrid GridOf(const TZoneLayout& layout, const TPdfOptions& options) {
  const double tolerance =
      options.Tolerance.value_or(DefaultTolerance(layout, vfPdf)) / layout.MetresPerUnit;
  if (!(tolerance > 0) || !std::isfinite(tolerance)) {
    throw EVectorError("the tolerance must be above 0");
  }
  // Rounding both coordinates to the grid moves a point by at most 0.71 steps: with a step of at
  // most 0.6 of the tolerance that is 0.43 of it, and the Bézier arcs get half.
  TPdfGrid grid;
  grid.Step = GridStep(0.6 * tolerance);
  grid.BezierError = tolerance / 2 / grid.Step;
  if (!(layout.Reach() / grid.Step * 1.01 + 2 < LargestWhole)) {
    throw EVectorError(
        "the plate does not fit in a PDF's whole-number coordinates within this tolerance");
  }
  return grid;
}

// Calls `visit(outer, inner)` in grid steps for every path of the ink (inner 0 for a disc).
template <typename F>
void ForEachInkPath(const TZoneLayout& layout, double step, bool whiteGround, F&& visit) {
  const std::size_t count = layout.Radii.size();
  for (std::size_t i = 0; i <= count; ++i) {
    const bool clear = (i % 2 == 0) == layout.CentreClear;
    if (clear == whiteGround) continue;
    const double inner = i == 0 ? 0.0 : layout.Radii[i - 1] / step;
    if (i == count && !layout.ApertureRadius) continue;  // the ground's state
    const double outer = i == count ? *layout.ApertureRadius / step : layout.Radii[i] / step;
    if (!(outer > inner)) continue;
    visit(outer, inner, i, count);
  }
}

}  // namespace

TVectorEstimate EstimatePdf(const TZoneLayout& layout, const TPdfOptions& options) {
  // One page holds one picture of the zones; a phase plate's etch layers go to the layered
  // formats.
  if (!layout.Layers.empty())
    throw EVectorError("a phase plate's etch layers are not written as PDF");
  static_cast<void>(PdfPageOf(layout, options.PointsPerUnit));
  const TPdfGrid grid = GridOf(layout, options);
  const bool whiteGround = !layout.ApertureRadius && layout.OutermostClear();
  TVectorEstimate estimate;
  estimate.What = "curves";
  // A curve is six whole numbers of up to the reach's digits and a sign.
  const auto digits = static_cast<std::int64_t>(std::log10(layout.Reach() / grid.Step + 1)) + 3;
  std::int64_t circles = 0;
  ForEachInkPath(layout, grid.Step, whiteGround,
                 [&](double outer, double inner, std::size_t, std::size_t) {
                   for (const double r : {outer, inner}) {
                     if (r > 0) estimate.Items += BezierSegments(r, grid.BezierError), ++circles;
                   }
                 });
  estimate.Bytes = 1500 + estimate.Items * (6 * digits + 2) + circles * (2 * digits + 6);
  // An array's page draws the plate once a place: "q 1 0 0 1 X Y cm /P Do Q".
  if (layout.Array) estimate.Bytes += layout.Array->Columns * layout.Array->Rows * 60;
  return estimate;
}

TVectorStats WritePdf(std::ostream& out, const TZoneLayout& layout, const TPdfOptions& options,
                      const TProgress& progress, const TDesignRecord& record) {
  // One page holds one picture of the zones; a phase plate's etch layers go to the layered
  // formats.
  if (!layout.Layers.empty())
    throw EVectorError("a phase plate's etch layers are not written as PDF");
  const TPdfPage page = PdfPageOf(layout, options.PointsPerUnit);
  const TPdfGrid grid = GridOf(layout, options);
  const double step = grid.Step;
  const double bezierError = grid.BezierError;

  TPdfFile pdf(out);
  // A comment of bytes above 127 marks the file as binary for programs that move files.
  pdf.Put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  pdf.Object(1);
  pdf.Put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
  pdf.Object(2);
  pdf.Put("<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n");
  pdf.Object(3);
  const std::string w = Real(page.Width);
  const std::string h = Real(page.Height);
  // An array draws the plate once, as a form, and the page places it at every place.
  const auto& array = layout.Array;
  const std::string plateW = array ? Real(layout.Width * page.Scale()) : w;
  const std::string plateH = array ? Real(layout.Height * page.Scale()) : h;
  // The page's measure says what a length on it is on the plate: 1 pt is 25.4 ÷ 72 ÷
  // enlargement mm (or pixels at the PDF's scale).
  const bool mm = layout.Unit == duMillimetre;
  const double unitsPerPoint = 1 / page.Scale();
  pdf.Put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Resources << " +
          (layout.Array ? "/XObject << /P 7 0 R >> " : "") +
          ">> /Contents 4 0 R\n   /VP [<< /Type /Viewport /BBox [0 0 " + w + " " + h +
          "] /Name (plate) /Measure << /Type /Measure /Subtype /RL /R (" +
          (page.Enlargement > 1 ? Real(page.Enlargement) + ":1" : std::string("1:1")) +
          ") /X [<< /Type /NumberFormat /U (" + (mm ? "mm" : "px") + ") /C " + Real(unitsPerPoint) +
          " >>] /D [<< /Type /NumberFormat /U (" + (mm ? "mm" : "px") + ") /C 1 >>] /A [<< " +
          "/Type /NumberFormat /U (" + (mm ? "sq mm" : "sq px") + ") /C 1 >>] >> >>] >>\nendobj\n");
  if (array) {
    // The page: the opaque ground between the plates, then the plate's form at every place,
    // the first at the bottom left (y counts up).
    pdf.Object(4);
    pdf.Put("<< /Length 5 0 R >>\nstream\n");
    const std::int64_t pageStart = pdf.Offset();
    pdf.Put("0 g\n0 0 " + w + " " + h + " re f\n");
    for (std::int64_t row = 0; row < array->Rows; ++row) {
      for (std::int64_t column = 0; column < array->Columns; ++column) {
        pdf.Put("q 1 0 0 1 " + Real(static_cast<double>(column) * array->PitchX * page.Scale()) +
                " " + Real(static_cast<double>(row) * array->PitchY * page.Scale()) +
                " cm /P Do Q\n");
      }
    }
    const std::int64_t pageLength = pdf.Offset() - pageStart;
    pdf.Put("endstream\nendobj\n");
    pdf.Object(5);
    pdf.Put(std::to_string(pageLength) + "\nendobj\n");
  }
  pdf.Object(array ? 7 : 4);
  pdf.Put(array ? "<< /Type /XObject /Subtype /Form /BBox [0 0 " + plateW + " " + plateH +
                      "] /Resources << >> /Length 8 0 R >>\nstream\n"
                : std::string("<< /Length 5 0 R >>\nstream\n"));
  const std::int64_t start = pdf.Offset();

  // The background takes the state of the plate's outermost part: the opaque surround of an
  // aperture, or the last zone out to the frame; the zones of the other state are filled on it.
  const bool whiteGround = !layout.ApertureRadius && layout.OutermostClear();
  pdf.Put(whiteGround ? "1 g\n" : "0 g\n");
  pdf.Put("0 0 " + plateW + " " + plateH + " re f\n");
  pdf.Put(whiteGround ? "0 g\n" : "1 g\n");
  // Whole grid steps from the plate's centre, y up.
  const double pageStep = step * page.Scale();
  pdf.Put(Real(pageStep) + " 0 0 " + Real(pageStep) + " " + Real(layout.CentreX * page.Scale()) +
          " " + Real((layout.Height - layout.CentreY) * page.Scale()) + " cm\n");

  TVectorStats stats;
  auto circle = [&](double r) {
    const std::int64_t n = BezierSegments(r, bezierError);
    const double alpha = 2 * std::numbers::pi / static_cast<double>(n);
    const double arm = 4.0 / 3.0 * std::tan(alpha / 4) * r;
    pdf.Whole(r);
    pdf.Put(" 0 m\n");
    for (std::int64_t i = 0; i < n; ++i) {
      const double a0 = alpha * static_cast<double>(i);
      const double a1 = i + 1 == n ? 0.0 : alpha * static_cast<double>(i + 1);
      const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
      for (const double value :
           {r * c0 - arm * s0, r * s0 + arm * c0, r * c1 + arm * s1, r * s1 - arm * c1}) {
        pdf.Whole(value);
        pdf.Put(" ");
      }
      pdf.Whole(r * c1);
      pdf.Put(" ");
      pdf.Whole(r * s1);
      pdf.Put(" c\n");
    }
    pdf.Put("h\n");
    stats.Curves += n;
  };
  // A piece's arcs as Bézier arcs of at most the full circle's step, its sides as lines, in
  // grid steps.
  auto arc = [&](double r, double from, double to) {
    const double whole = static_cast<double>(BezierSegments(r, bezierError));
    const auto n = std::max<std::int64_t>(
        1, static_cast<std::int64_t>(
               std::ceil(std::fabs(to - from) / (2 * std::numbers::pi) * whole)));
    const double alpha = (to - from) / static_cast<double>(n);
    const double arm = 4.0 / 3.0 * std::tan(alpha / 4) * r;
    for (std::int64_t i = 0; i < n; ++i) {
      const double a0 = from + alpha * static_cast<double>(i);
      const double a1 = i + 1 == n ? to : from + alpha * static_cast<double>(i + 1);
      const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
      for (const double value : {r * c0 - arm * s0, r * s0 + arm * c0, r * c1 + arm * s1,
                                 r * s1 - arm * c1, r * c1, r * s1}) {
        pdf.Whole(value);
        pdf.Put(" ");
      }
      pdf.Put("c\n");
    }
    stats.Curves += n;
  };
  auto point = [&](double x, double y, const char* op) {
    pdf.Whole(x);
    pdf.Put(" ");
    pdf.Whole(y);
    pdf.Put(op);
  };
  auto piece = [&](const detail::TPiece& p) {
    const double outer = p.Outer / step, inner = p.Inner / step;
    point(outer * std::cos(p.OuterFrom), outer * std::sin(p.OuterFrom), " m\n");
    arc(outer, p.OuterFrom, p.OuterTo);
    for (const auto& [x, y] : p.LeftSide) point(x / step, y / step, " l\n");
    if (p.InnerPoint) {
      point((*p.InnerPoint)[0] / step, (*p.InnerPoint)[1] / step, " l\n");
    } else {
      point(inner * std::cos(p.InnerTo), inner * std::sin(p.InnerTo), " l\n");
      arc(inner, p.InnerTo, p.InnerFrom);
    }
    for (const auto& [x, y] : p.RightSide) point(x / step, y / step, " l\n");
    pdf.Put("h\n");
  };
  if (layout.Struts) {
    // The plate has an aperture, so the ground is opaque and the clear bands are the ink: the
    // rings the bars do not cut whole, and the pieces they cut.
    std::size_t done = 0;
    detail::ForEachBand(layout, 0, [&](double inner, double outer, bool clear) {
      const detail::TBandPieces band = detail::BandPieces(layout, inner, outer, clear);
      if (band.Whole) {
        circle(outer / step);
        if (inner > 0) circle(inner / step);
        pdf.Put("f*\n");
      }
      for (const detail::TPiece& p : band.Clear) piece(p);
      if (!band.Clear.empty()) pdf.Put("f\n");
      if (progress) {
        progress(static_cast<double>(++done) / static_cast<double>(layout.Radii.size() + 1));
      }
    });
  }
  // Bands between boundaries, the last ending at the aperture or the frame; each of the ink's
  // state is one path, an annulus filled even-odd or the central disc.
  if (!layout.Struts)
    ForEachInkPath(layout, step, whiteGround,
                   [&](double outer, double inner, std::size_t i, std::size_t count) {
                     circle(outer);
                     if (inner > 0) circle(inner);
                     pdf.Put("f*\n");
                     if (progress)
                       progress(static_cast<double>(i + 1) / static_cast<double>(count + 1));
                   });
  // The crosses and the label, clear on the opaque field, in grid steps about the centre.
  if (!layout.Marks.empty() || !layout.Label.empty()) pdf.Put("1 g\n");
  for (const auto* polygons : {&layout.Marks, &layout.Label}) {
    for (const TZoneLayout::TPolygon& polygon : *polygons) {
      const char* op = " m\n";
      for (const auto& [x, y] : polygon) {
        point((x - layout.CentreX) / step, (layout.CentreY - y) / step, op);
        op = " l\n";
      }
      pdf.Put("h\n");
    }
    if (!polygons->empty()) pdf.Put("f\n");
  }
  const std::int64_t length = pdf.Offset() - start;
  pdf.Put("endstream\nendobj\n");
  pdf.Object(array ? 8 : 5);
  pdf.Put(std::to_string(length) + "\nendobj\n");
  pdf.Object(6);
  // The command that made the file as its creator, the design's figures (and the enlargement)
  // as its subject, one "; " apart.
  std::string info = "<< /Title (Zone plate) /Producer " + PdfString(options.Producer);
  if (!record.Command.empty()) info += "\n   /Creator " + PdfText(record.Command);
  std::string subject;
  for (const std::string& figure : record.Figures) {
    subject += (subject.empty() ? "" : "; ") + figure;
  }
  if (page.Enlargement > 1) {
    subject += (subject.empty() ? "drawn at " : "; drawn at ") + Real(page.Enlargement) +
               " times true size: every length on the page is " + Real(page.Enlargement) +
               " times the plate's";
    info += " /Enlargement (" + Real(page.Enlargement) + ")";
  }
  if (!subject.empty()) info += "\n   /Subject " + PdfText(subject);
  pdf.Put(info + " >>\nendobj\n");
  pdf.Finish(1, 6);
  detail::CheckStream(out);
  stats.Enlargement = page.Enlargement;
  return stats;
}

}  // namespace tessarin::vector
