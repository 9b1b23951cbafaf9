#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tessarin/optics/units.h"

namespace tessarin::optics {

// Which phase function the plate follows: the exact path difference to the focus, or its
// paraxial approximation π ρ² ÷ (λ f).
enum TFormula { fmExact, fmParaxial };

// A zone plate at physical scale. Lengths in metres.
struct TPhysicalDesign {
  double Wavelength = 0;
  double FocalLength = 0;
  // Distance between pixel centres of the raster that samples the plate; 0 for a plate drawn
  // only as geometry (a vector mask), which needs an extent and has no frame of pixels.
  double Pitch = 0;
  TFormula Formula = fmExact;
  // Phase offset F in units of π, added to the phase function; inverting the plate adds 1.
  double Phase = 0;
  // The extent, at most one of the two: the plate ends at the formula's N-th boundary (taken at
  // phase 0, whatever the offset), or it has this diameter. Neither: the frame is filled.
  std::optional<std::int64_t> Zones;
  std::optional<double> Diameter;
  // Diameter of an opaque disc at the centre (a central stop); 0 for none. Zones under it are
  // not drawn and a zone it reaches into starts at its edge.
  double CentralStop = 0;
  // Radial bars (struts): Struts bars of StrutWidth, centred on the rays at angles 2πk/N
  // counter-clockwise from +x (y up), from the centre (or the stop's edge) to the plate's edge;
  // 0 for none. By default they are opaque and cross the clear zones, holding the opaque rings
  // of a free-standing plate; StrutsAcrossOpaque makes them clear, crossing the opaque zones and
  // joining the clear rings of a plate cut from a sheet.
  std::int64_t Struts = 0;
  double StrutWidth = 0;
  bool StrutsAcrossOpaque = false;
  // The widths of a two-tone plate's zones as drawn, at most one of the two. Bias: every clear
  // zone is wider by this many metres (narrower when negative), half on each side; a clear
  // central disc grows by half of it in radius. Duty: each period of the phase (2π, a clear and
  // an opaque zone) is clear over this share of it, centred where its clear zone was; in the
  // paraxial formula the phase runs with ρ², so the share is one of area. Neither: the zones
  // the phase gives, each half a period.
  double Bias = 0;
  std::optional<double> Duty = std::nullopt;
  // A multi-level phase plate in place of the two-tone amplitude plate: 0 for none, else 2, 4, 8
  // or 16 levels of a kinoform. Level k covers the path fractions [k/L, (k + 1)/L) of each
  // wavelength of the path difference (with the offset F π as F/2 of a wavelength) and advances
  // the wave by k/L of a period, an etch k λ ÷ (L (n − 1)) deep; the first order then focuses
  // sinc²(1/L) of the light. It is made as log2(L) binary etch layers: layer b holds the levels
  // whose index has bit b set and is etched 2^b λ ÷ (L (n − 1)) deep. Two levels are a binary
  // phase plate, not the two-tone amplitude plate.
  std::int64_t Levels = 0;
  // The refractive index n of the plate's material, for the etch depths; none: not reported.
  std::optional<double> Index = std::nullopt;
};

// Throws EOpticsError with one line for the user when a value is out of range: a wavelength,
// focal length, pitch or diameter that is not above 0, zones below 1, both extents, a phase that
// is not finite.
void Validate(const TPhysicalDesign& design);

// Φ(ρ) in radians for a point ρ metres from the centre, without the offset F π. The exact
// formula is (2π ÷ λ) × ρ² ÷ (√(ρ² + f²) + f), the path difference without its cancellation.
double PhaseAt(const TPhysicalDesign& design, double rho);
// Φ for a sample whose squared distance from the centre is r2 pixels², ρ = √r2 × pitch.
double PhaseAtSquaredPixels(const TPhysicalDesign& design, double r2);

// Radius in metres where Φ(ρ) + F π = n π; needs n > F (a boundary with n ≤ F does not exist).
// Exact: with k = (n − F) λ ÷ 2, r² = 2 k f + k²; paraxial: r² = (n − F) λ f.
double BoundaryRadius(const TPhysicalDesign& design, std::int64_t n);
// Radius in metres where Φ(ρ) = m π, for any m > 0; 0 for m ≤ 0.
double RadiusAtHalfTurns(const TPhysicalDesign& design, double m);
// The smallest whole n above F: the first boundary out from the centre.
//
// Boundaries are counted only within a billion half-turns: these and the functions below that
// count them throw EOpticsError for a phase offset F beyond ±1e9, or a reach where the phase
// passes 1e9 π, where neighbouring boundaries could no longer be told apart.
std::int64_t FirstBoundary(const TPhysicalDesign& design);
// The largest n whose boundary lies at most `radius` from the centre; FirstBoundary() − 1 when
// none does.
std::int64_t LastBoundaryWithin(const TPhysicalDesign& design, double radius);

// Boundary n as drawn, with the design's bias or duty: the bias moves it by half the bias away
// from the clear zone beside it; the duty moves it to (n ± (Duty − 1/2) − F) π of the phase, +
// for odd n (clear inside). Without either, BoundaryRadius. Not above 0: not drawn (for a bias,
// a zone at the centre that it closes, which FirstClosedZone finds).
double DrawnBoundaryRadius(const TPhysicalDesign& design, std::int64_t n);
// The first boundary drawn out from the centre: FirstBoundary, or with a duty the boundary
// before it when its clear window reaches round the centre, or the one after it when the
// window leaves the first zone's edge at the centre. The annulus inside boundary n is clear for
// odd n whatever the widths.
std::int64_t FirstDrawnBoundary(const TPhysicalDesign& design);

// Radius of the plate from its extent: r_N of the formula at phase 0 for Zones, half the
// diameter for Diameter, none without an extent.
std::optional<double> PlateRadius(const TPhysicalDesign& design);
// Side of the square frame that holds a plate of this radius with the centre pixel in the
// middle: 2 × ceil(R ÷ pitch) + 1.
std::int64_t FrameSize(double radius, double pitch);

// A rectangle in metres about the plate's axis, y up.
struct TRectangle {
  double X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
};

// A closed polygon in metres about the plate's axis, x right and y up, counter-clockwise.
using TOutline = std::vector<std::array<double, 2>>;
// Alignment crosses at the frame's corners and a label along its bottom edge, drawn clear on the
// opaque field (optics/marks.h makes them); each kind goes on a layer of its own in a layered
// mask. Empty: none.
struct TFrameMarks {
  std::vector<TOutline> Marks;  // one polygon a cross
  std::vector<TOutline> Label;  // one rectangle a stroke segment, overlapping where they join
  // What they came to, for the report: a cross's extent and its bars' width, the capitals'
  // height and the strokes' width, and the boxes the text and the design line fill.
  double MarkSize = 0;
  double MarkWidth = 0;
  double LabelHeight = 0;
  double Stroke = 0;
  std::optional<TRectangle> TextBox;
  std::optional<TRectangle> DesignBox;
  // Whether a cross reaches into the zones (the frame holds no room for it outside the plate):
  // it is drawn clear over them.
  bool MarksOverZones = false;
  bool Empty() const { return Marks.empty() && Label.empty(); }
};

// A design placed in a frame of pixels. The centre of the plate is pixel (Width div 2,
// Height div 2). Outside ApertureRadius (when set) the plate is opaque.
struct TPlate {
  TPhysicalDesign Design;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::optional<double> ApertureRadius;
  // An off-axis plate: its axis lies at (x, y) metres from the frame's centre (the middle of
  // pixel (Width div 2, Height div 2)), x to the right and y up, and only the part of it inside
  // the frame is drawn. None: the plate is centred in its frame.
  std::optional<std::array<double, 2>> Axis;
  // A plate without a pitch drawn in a rectangle of (width, height) metres centred on the frame's
  // centre; none: the square that its aperture just fills.
  std::optional<std::array<double, 2>> Window;
  TFrameMarks Marks = {};
};
// Validates the design and places it: with an extent, in a square frame of FrameSize() pixels
// unless a frame is given; without one, a frame must be given (EOpticsError otherwise). A design
// without a pitch has no frame (Width and Height 0) and needs an extent.
TPlate MakePlate(const TPhysicalDesign& design, std::optional<std::int64_t> width = std::nullopt,
                 std::optional<std::int64_t> height = std::nullopt);
// A plate without a pitch drawn in a window of width × height metres (Window); the aperture, if
// any, from its extent.
TPlate MakePlateInWindow(const TPhysicalDesign& design, double width, double height);
// The largest circle about the centre that the frame holds; none for a plate without a pitch.
std::optional<double> FrameInscribedRadius(const TPlate& plate);
// Whether the frame cuts into the aperture: the plate drawn is then less than the design.
bool IsCropped(const TPlate& plate);
// The radius within which the report and the zone table count zones, the plate as drawn: the
// aperture or the frame's inscribed circle, whichever is smaller; for a part (DrawsPart) the
// distance of its farthest point from the axis.
double PlateExtent(const TPlate& plate);
// Whether the plate is drawn as the part of it that a rectangle cuts out: off its axis, or in a
// window.
inline bool DrawsPart(const TPlate& plate) {
  return plate.Axis || plate.Window;
}

// The frame about the plate's axis: the frame of pixels, or the window of a plate without a
// pitch; none for a plate without a pitch or a window (its square is the aperture's).
std::optional<TRectangle> FrameAboutAxis(const TPlate& plate);
// The part of a plate that is drawn, the frame within its aperture, as seen from its axis.
struct TDrawnPart {
  TRectangle Box;      // the part's bounding box
  double Nearest = 0;  // the distances from the axis of its nearest and farthest points
  double Farthest = 0;
  double Area = 0;  // m²
};
// Of a plate with a frame or a window; nothing is drawn when the frame misses the aperture
// (Area 0).
TDrawnPart DrawnPart(const TPlate& plate);
// The area of a disc of radius r about the origin within a rectangle, in closed form.
double DiscInRectangleArea(double r, const TRectangle& rect);

// The boundaries of a plate as the vector writers need them: radii in increasing order and the
// state of the region inside the first one (the central disc, or the whole plate when there is
// no boundary).
struct TZoneSet {
  std::vector<double> Radii;
  bool CentreClear = true;
};
// Boundaries of a physical design out to `reach` metres (exclusive: a boundary at exactly
// `reach` is the plate's edge, not a boundary inside it), as drawn: with a central stop the
// centre is opaque, the boundaries under the stop are left out and the stop's edge is a
// boundary where the zone it cuts is clear.
TZoneSet BoundaryRadii(const TPhysicalDesign& design, double reach);
// The zone set with an opaque disc of this radius at the centre (nothing changes for 0).
TZoneSet WithCentralStop(const TZoneSet& zones, double stopRadius);

// Pixel rules: with reference length S (the smaller frame side), cycle period P and phase F,
// the phase at squared distance r2 is π r2 ÷ (S P ÷ 2), so the boundaries lie at
// r² = (n − F) × S × P ÷ 2 pixels². A negative period turns the phase round: the boundaries
// are then the n below F. The period is the 32-bit value the renderer uses.
double PixelBoundaryRadius(std::int64_t n, std::int64_t referenceLength, float period,
                           double phase);
TZoneSet PixelBoundaryRadii(std::int64_t referenceLength, float period, double phase, double reach);
// λ f of the paraxial plate that samples exactly like the pixel rules with period P at this
// pitch: S × P × pitch² ÷ 2.
double EquivalentLambdaF(std::int64_t referenceLength, float period, double pitch);

// One row of the zone table: the boundary's place counted from the centre (1 for the first,
// whatever the phase offset), its radius, its distance from the previous boundary (or from the
// centre for the first), and whether the annulus just inside it is clear.
struct TZoneRow {
  std::int64_t N;
  double Radius;
  double Width;
  bool Clear;
};
// The area of the disc of radius r covered by N radial bars of half-width h about the centre:
// N G(r), with G the area of one bar within its own sector of 2π/N (where the bars overlap,
// near the centre, each takes its sector). Below c = h ÷ sin(π/N) the bars cover the disc;
// beyond it one bar adds ∫ 2 asin(h/ρ) ρ dρ = [ρ² asin(h/ρ) + h √(ρ² − h²)].
double StrutAreaWithin(std::int64_t bars, double halfWidth, double r);
// The area within a rectangle about the centre of N ≥ 2 such bars between the radii inner and
// outer (each bar within its own sector, as above): what the bars cover of an off-axis part.
double StrutAreaInRectangle(std::int64_t bars, double halfWidth, double inner, double outer,
                            const TRectangle& rect);

// Rows for every boundary inside the plate as drawn (PlateExtent), in order of radius, at
// their drawn radii (a bias or a duty moves them; a duty's clear window round the centre adds
// boundary 0); those under a central stop are not drawn and not listed.
std::vector<TZoneRow> ZoneRows(const TPlate& plate);
// The zone table as CSV: header "n,radius_mm,width_mm,zone", then one row per boundary with 12
// significant digits. With phase levels, one row per level boundary, header
// "n,radius_mm,width_mm,level", the level (0 to L − 1) of the annulus just inside it. Streams row
// by row, so a plate of millions of zones needs no memory.
void WriteZoneTable(std::ostream& out, const TPlate& plate);

// How far from the centre the plate is drawn: the aperture, or where the frame fills its
// corners with zones (the farthest corner) when that is nearer or there is no aperture.
double DrawingReach(const TPlate& plate);
// The first zone that the design's bias closes or inverts, of those the drawing holds whole
// beyond any central stop: widened opaque zones for a positive bias, clear ones for a negative,
// as a row (the boundary just outside it, its width as designed, its state); none when every
// zone keeps a width above 0. A central disc closes when the bias reaches its diameter.
std::optional<TZoneRow> FirstClosedZone(const TPlate& plate);

// The first order of the two-tone amplitude plate as drawn, before any central stop. Efficiency:
// 1/π² for zones of half a period, sin²(πF)/π² for a duty F, and for a bias the square of the
// mean over the plate's zone pairs of sin(π F_k)/π, F_k the clear share of pair k's area (the
// focus's peak over the ideal lens's). WavePower: the share of the light in the first-order wave,
// the mean of sin²(π F_k)/π², which is the efficiency where every F_k is the same and above it
// where they differ (the wave is then weaker toward the edge, and its spot a little wider).
struct TFirstOrder {
  double Efficiency = 0;
  double WavePower = 0;
};
TFirstOrder AmplitudeFirstOrder(const TPlate& plate);

// Multi-level phase plates (TPhysicalDesign::Levels).
// The level, 0 to L − 1, of a point ρ metres from the centre: floor(L frac((Φ(ρ)/π + F)/2)).
std::int64_t PhaseLevelAt(const TPhysicalDesign& design, double rho);
// log2(L): the binary etch layers of an L-level plate; 0 without levels.
int EtchLayers(const TPhysicalDesign& design);
// The radii, out to `reach`, where bit `layer` of the level changes, with the state "clear" for
// etched (the bit set) and a central stop as in BoundaryRadii. These are the boundaries of a
// two-tone plate at the wavelength 2^(layer + 1) λ ÷ L, inverted: the same solver at a finer
// fraction of the path. Layer 0 changes at every step, so its radii are every level boundary.
TZoneSet EtchLayerRadii(const TPhysicalDesign& design, int layer, double reach);
// The design whose zone boundaries are the level boundaries, at multiples of λ ÷ L of the path:
// the wavelength 2λ ÷ L and the offset F L ÷ 2; boundary n has level (n − 1) mod L inside it.
TPhysicalDesign StepDesign(const TPhysicalDesign& design);
// The ideal first-order efficiency of L phase levels, sinc²(1/L) = (sin(π/L) ÷ (π/L))².
double LevelsFirstOrder(std::int64_t levels);
// The etch depth of one step, λ ÷ (L (n − 1)) in metres, at normal incidence.
double StepDepth(const TPhysicalDesign& design);

// The design report: one "name: value unit" line each, of the plate as drawn; a cropped plate
// adds what the uncropped design would have been. Lines that start "warning: " are what a user
// should hear of even without the report (a crop, a sliver of a ring at the edge, zones under
// 2 pixels). Extra lines (counts of a vector file) are appended by the caller.
std::vector<std::string> DesignReport(const TPlate& plate);

}  // namespace tessarin::optics
