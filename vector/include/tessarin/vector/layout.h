#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tessarin/optics/design.h"

namespace tessarin::vector {

// A vector file that cannot be written as asked: a bad tolerance or database unit, a plate too
// large for the format. One line meant for the user.
class EVectorError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum TDrawingUnit { duMillimetre, duPixel };

// Radial bars over a plate: Count (2 or more) bars of Width, centred on the rays at 2πk/Count
// counter-clockwise from +x (y up), from the central stop's edge (or the centre) to the
// aperture. They are opaque across the clear zones, or with AcrossOpaque clear across the
// opaque zones.
struct TStrutSet {
  std::int64_t Count = 0;
  double Width = 0;
  bool AcrossOpaque = false;
};

// The two-tone plate as geometry: concentric boundaries around a centre, the zones between them
// alternately clear and opaque, clipped to the frame and, when set, to the aperture.
//
// Drawing coordinates are page coordinates: the frame is [0, Width] × [0, Height] with y growing
// downward, pixel x covering [x, x + 1) in pixel mode, so a pixel's sample sits in its middle.
// Writers whose format counts y upward (DXF, GDSII) put the origin at the centre instead.
struct TZoneLayout {
  double Width = 0;
  double Height = 0;
  double CentreX = 0;
  double CentreY = 0;
  // Boundary radii in increasing order: only those inside the clip's reach.
  std::vector<double> Radii;
  // State of the zone inside the first boundary; the states alternate outward.
  bool CentreClear = true;
  std::optional<double> ApertureRadius;
  // An opaque disc at the centre, drawn on its own layer where the format has layers. The zones
  // already leave it out: the centre is then opaque and its edge a boundary where it cuts a
  // clear zone.
  std::optional<double> StopRadius;
  // The plate repeated on a grid: Columns × Rows copies, PitchX and PitchY drawing units apart,
  // written as one plate that the file references at every place (GDSII, DXF, SVG). The frame
  // above is one plate's; the first sits at the drawing's origin corner.
  struct TArray {
    std::int64_t Columns = 1;
    std::int64_t Rows = 1;
    double PitchX = 0;
    double PitchY = 0;
    // The whole array's extent.
    double Width(double plate) const { return static_cast<double>(Columns - 1) * PitchX + plate; }
    double Height(double plate) const { return static_cast<double>(Rows - 1) * PitchY + plate; }
  };
  std::optional<TArray> Array;
  // Struts; only a plate whose aperture lies wholly inside the frame has them.
  std::optional<TStrutSet> Struts;
  // Alignment crosses and the label's stroke rectangles: closed polygons in drawing coordinates,
  // drawn clear over whatever lies under them, each kind on a layer of its own (SVG groups
  // "marks" and "label", DXF layers MARKS and LABEL, GDSII datatypes D + 3 and D + 4).
  using TPolygon = std::vector<std::array<double, 2>>;
  std::vector<TPolygon> Marks;
  std::vector<TPolygon> Label;
  // A multi-level phase plate: its binary etch layers, layer b (Weight 2^b) etched 2^b steps
  // deep where its zones are clear. The writers draw these in place of the zones; Radii then
  // holds every level boundary, so that the outermost zone width, which the curve tolerances
  // follow, is the narrowest step. Empty for the two-tone plate.
  struct TEtchLayer {
    std::int64_t Weight = 1;
    std::vector<double> Radii;
    bool CentreClear = false;
  };
  std::vector<TEtchLayer> Layers;
  TDrawingUnit Unit = duPixel;
  // Physical size of one drawing unit, for GDSII: 1e-3 for millimetres; a pixel counts as 1 µm.
  double MetresPerUnit = 1e-6;

  // How far from the centre the drawing reaches: the farthest frame corner, or the aperture when
  // that is nearer.
  double Reach() const;
  // Whether the zone outside the last boundary (up to the clip) is clear.
  bool OutermostClear() const { return CentreClear == (Radii.size() % 2 == 0); }
  // Width of the outermost whole zone (between the last two boundaries, or the first radius,
  // or between the last boundary and an aperture at least half a zone beyond it), or the reach
  // when there is no boundary: the scale for curve tolerances.
  double OutermostZoneWidth() const;
};

// A physical plate in millimetres: the frame is Width × Height pixels of the plate's pitch and
// the centre is the middle of pixel (Width div 2, Height div 2); a plate without a pitch has
// the square that its aperture just fills as its frame.
TZoneLayout LayoutFromPlate(const optics::TPlate& plate);
// The pixel rules: a Width × Height frame with the centre at sample position (centreX, centreY)
// (pixel (W div 2, H div 2) by default), reference length min(W, H), the renderer's 32-bit
// period and phase F in units of π.
TZoneLayout LayoutFromPixelRules(std::int64_t width, std::int64_t height, double centreX,
                                 double centreY, float period, double phase);
TZoneLayout LayoutFromPixelRules(std::int64_t width, std::int64_t height, float period,
                                 double phase);

}  // namespace tessarin::vector
