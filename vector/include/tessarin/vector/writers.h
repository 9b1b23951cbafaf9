#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tessarin/vector/layout.h"

namespace tessarin::vector {

enum TVectorFormat { vfSvg, vfPdf, vfDxf, vfGds };

// What a writer put into its file, for the design report.
struct TVectorStats {
  std::int64_t Polygons = 0;  // GDSII boundaries
  std::int64_t Vertices = 0;  // GDSII vertices, the closing repeat not counted
  std::int64_t Entities = 0;  // DXF entities
  std::int64_t Curves = 0;    // PDF cubic Bézier arcs
  double Enlargement = 1;     // a PDF page's drawing against the plate's true size
};
// "polygons: N" and "vertices: M" for GDSII, "entities: N" for DXF, "curves: N" for PDF with
// its enlargement when it has one, nothing for SVG.
std::vector<std::string> ReportLines(const TVectorStats& stats);

// What made a file, kept in it with no date, so that the same command gives the same bytes:
// the command line and the design's figures, one "name: value" line each ("wavelength:
// 0.15498 nm"). SVG keeps it in <metadata>, PDF in the document information, DXF in 999
// comments and GDSII in TEXT elements (see docs/physical-masks.md).
struct TDesignRecord {
  // The command, each argument quoted for a POSIX shell: in UTF-8 for the formats that hold
  // it, and in ASCII alone (other bytes as $'\xHH') for DXF and GDSII.
  std::string Command;
  std::string AsciiCommand;
  std::vector<std::string> Figures;
};

// Called from time to time while a file is written, with the share of it done (0 to 1).
using TProgress = std::function<void(double done)>;

// SVG: one even-odd path of exact circular arcs, white where clear on the black frame, clipped
// to the frame; width, height and viewBox in millimetres or pixels. A central stop is a black
// circle in a group of its own, id "central-stop", after the zones.
TVectorStats WriteSvg(std::ostream& out, const TZoneLayout& layout, const TProgress& progress = {},
                      const TDesignRecord& record = {});

// DXF (AutoCAD R12, text): on layer ZONES each boundary as a CIRCLE, or where the frame cuts it
// the ARC pieces inside the frame closed by LINEs along the frame edge, so that the layer filled
// even-odd is the clear area; the frame or the aperture on layer OUTLINE; a central stop as a
// CIRCLE on layer STOP. Origin at the centre,
// y up; $INSUNITS 4 (millimetres) for a physical plate, unitless for pixels.
TVectorStats WriteDxf(std::ostream& out, const TZoneLayout& layout, const TProgress& progress = {},
                      const TDesignRecord& record = {});

struct TGdsOptions {
  std::int16_t Layer = 1;
  std::int16_t DataType = 0;
  // The structure (cell) that holds the plate: 1 to 32 of A-Z, a-z, 0-9, _, ? and $. Name it
  // apart when files are merged.
  std::string Cell = "ZONEPLATE";
  // Most vertices of a polygon, 64 to 8190: 4094 by default (half the format's 8190, so that
  // readers taking record lengths as signed read every record), 200 for older tools.
  std::int64_t MaxVertices = 4094;
  // Size of a database unit in metres; the user unit is 1 µm.
  double DatabaseUnit = 1e-9;
  // Largest distance in metres between a polygon edge and its circle; default: 1 nm for a
  // physical plate, 0.01 pixel (10 nm) in pixel mode.
  std::optional<double> Tolerance;
  // Threads that draw the polygons, 0 for one per processor core; the file is the same whatever
  // their number.
  int Threads = 0;
};
// The default tolerances follow the plate, as shares of its outermost zone width: GDSII's
// polygons 1/100 (the edges of every zone then stand within 1 % of its width of the design, far
// inside what fabrication holds; the vertices grow as the square root of the inverse tolerance),
// PDF's Bézier arcs 1/1000 (their count grows only as its sixth root).
inline constexpr double GdsToleranceShare = 0.01;
inline constexpr double PdfToleranceShare = 0.001;
// The GDSII datatype of the central stop, on the zones' layer: the one after the zones'
// datatype (the one before it for 32767).
inline std::int16_t GdsStopDataType(const TGdsOptions& options) {
  return static_cast<std::int16_t>(options.DataType < 32767 ? options.DataType + 1
                                                            : options.DataType - 1);
}
// An array's top structure is the plate's cell name with this after it; it holds one array
// reference (AREF) to the plate's structure.
inline constexpr std::string_view ArraySuffix = "_ARRAY";
std::string ArrayCellName(const TGdsOptions& options);
// The GDSII datatype of the struts' own layer, on the zones' layer: two after the zones'
// datatype (two before it from 32766 on), beside the stop's.
inline std::int16_t GdsStrutDataType(const TGdsOptions& options) {
  return static_cast<std::int16_t>(options.DataType < 32766 ? options.DataType + 2
                                                            : options.DataType - 2);
}
// The GDSII datatypes of the alignment crosses and of the label, on the zones' layer: three
// and four after the zones' datatype (as many before it from 32765 and 32764 on).
inline std::int16_t GdsMarksDataType(const TGdsOptions& options) {
  return static_cast<std::int16_t>(options.DataType < 32765 ? options.DataType + 3
                                                            : options.DataType - 3);
}
inline std::int16_t GdsLabelDataType(const TGdsOptions& options) {
  return static_cast<std::int16_t>(options.DataType < 32764 ? options.DataType + 4
                                                            : options.DataType - 4);
}
// The tolerance that applies when none is given, in metres: for GDSII of a physical plate
// 1/100 of the outermost zone width but never below the database unit, 0.01 pixel in pixel mode;
// for PDF 1/1000 of the outermost zone width.
double DefaultTolerance(const TZoneLayout& layout, TVectorFormat format,
                        double databaseUnit = 1e-9);
// GDSII (stream version 6): the clear zones as BOUNDARY polygons on the layer and datatype, origin
// at the centre, y up. The polygons straddle the zone boundaries: vertices stand outside a
// circle by as much as the chords between them cut inside it, each at most the tolerance, which
// takes about 1/√2 of the vertices of a polygon inscribed in the circle and leaves the zones'
// widths unbiased. The plate's outer edge (an aperture) has its vertices on the circle, within
// half a database unit, so that nothing lies past it; where the frame cuts a zone its vertices
// lie exactly on the frame edge. No polygon has a hole or more than 4094 vertices (half the
// format's 8190, so that readers taking record lengths as signed read every record): discs and
// annuli are cut into sectors. A tolerance that would need more than 8190 vertices in sectors
// under 1/1000 of a turn is refused. Checks the options before writing anything. The record is
// written as TEXT elements at the centre on the layer, texttype 0.
TVectorStats WriteGds(std::ostream& out, const TZoneLayout& layout, const TGdsOptions& options,
                      const TProgress& progress = {}, const TDesignRecord& record = {});

struct TPdfOptions {
  // Points per drawing unit at true size: 72 ÷ 25.4 for millimetres, 72 ÷ 96 for pixels at
  // 96 dpi (see PdfPointsPerUnit).
  double PointsPerUnit = 72 / 25.4;
  // Largest distance in metres (a pixel counting as 1 µm) between a drawn curve and its circle;
  // DefaultTolerance when not given.
  std::optional<double> Tolerance;
  // The program that wrote the file, for the document information.
  std::string Producer = "tessarin";
};
// How the page holds the frame: at true size where it can, or for a frame whose smaller side is
// under 3 pt (the format's smallest page; MuPDF draws a page under 1 pt as 1 pt) enlarged by the
// smallest power of ten that brings it to 3 pt, while the larger side stays within 14400 pt.
struct TPdfPage {
  double PointsPerUnit = 1;
  double Enlargement = 1;  // 1, 10, 100 ...
  double Width = 0;        // points
  double Height = 0;
  // Points per drawing unit on the page.
  double Scale() const { return PointsPerUnit * Enlargement; }
};
TPdfPage PdfPageOf(const TZoneLayout& layout, double pointsPerUnit);
// PDF 1.7 written directly: the plate's outer state as the ground and one path per zone of the
// other state (an annulus filled even-odd, or the central disc), each circle as cubic Bézier arcs
// within the tolerance, their points whole multiples of a grid step (1, 2 or 5 times a power of
// ten of the drawing unit) about the plate's centre under one `cm` scale. The page as PdfPageOf
// says; an enlargement is stated in the page's measure (/VP), and in the document information's
// /Subject and /Enlargement. No dates: the same plate gives the same bytes.
TVectorStats WritePdf(std::ostream& out, const TZoneLayout& layout, const TPdfOptions& options = {},
                      const TProgress& progress = {}, const TDesignRecord& record = {});

// For a command line: the format an output name asks for by its ending (.svg, .pdf, .dxf, .gds,
// any case), none for other names.
std::optional<TVectorFormat> VectorFormatFromName(std::string_view path);
// The format's name as users know it: "SVG", "PDF", "DXF", "GDSII".
const char* VectorFormatName(TVectorFormat format);

// A tolerance as the user writes it, in metres: a length with its unit for a physical plate
// ("1nm"), a number of pixels (with or without "px") in pixel mode, where a pixel is 1 µm.
// Throws optics::EOpticsError for text that is neither; the range is WriteGds's to check.
double ParseTolerance(std::string_view text, const TZoneLayout& layout, std::string_view what);

// Points per drawing unit for a PDF: true size for millimetres, 96 dpi (or the given dpi) for
// pixels.
double PdfPointsPerUnit(const TZoneLayout& layout, std::optional<double> dpi = std::nullopt);

struct TVectorOptions {
  TGdsOptions Gds;
  std::optional<double> Dpi;
  // The tolerance of the PDF's curves (GDSII's is the Gds options').
  std::optional<double> PdfTolerance;
  TProgress Progress;
  TDesignRecord Record;
};
// What a file will hold before it is written: the vertices of a GDSII file (its plan, exact
// but for what the frame's clip adds and takes), the curves of a PDF, the circles of an SVG or
// a DXF, and its bytes. Raises what the writer would raise for options it cannot take.
struct TVectorEstimate {
  std::int64_t Items = 0;
  const char* What = "";  // "vertices", "curves", "circles"
  std::int64_t Bytes = 0;
};
TVectorEstimate EstimateGds(const TZoneLayout& layout, const TGdsOptions& options);
TVectorEstimate EstimatePdf(const TZoneLayout& layout, const TPdfOptions& options);
TVectorEstimate EstimateVector(TVectorFormat format, const TZoneLayout& layout,
                               const TVectorOptions& options = {});
// Writes the layout in the given format.
TVectorStats WriteVector(std::ostream& out, TVectorFormat format, const TZoneLayout& layout,
                         const TVectorOptions& options = {});

}  // namespace tessarin::vector
