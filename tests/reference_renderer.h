#pragma once

// A plain per-pixel zone plate loop, written straight from the rules with std::cos, std::sin
// and std::tanh: the statement of the rule that the fast renderer is measured and checked
// against.
#include "tessarin/synthesis/indexed_bitmap.h"
#include "tessarin/synthesis/pattern.h"
#include "tessarin/synthesis/random_source.h"
#include "tessarin/synthesis/settings.h"

namespace tessarin::reference {

// Renders rows [firstRow, lastRow) of a frame into a bitmap prepared as the renderer expects,
// taking draws as a raster-order loop over those rows would; no error checks. The phase is the
// pattern's own (frame steps included by the caller, through FramePattern).
void Render(const synthesis::TZonePlatePattern& pattern, synthesis::TIndexedBitmap& bitmap,
            synthesis::TRandomSource& random, int32_t firstRow = 0, int32_t lastRow = -1);
void Render(const synthesis::TZonePlateSettings& settings, synthesis::TIndexedBitmap& bitmap,
            synthesis::TRandomSource& random);

// True where the pixel's exact value lies within a few ulps of a decision boundary, where two
// correct sine or cosine implementations may disagree.
bool PatternNearBoundary(const synthesis::TZonePlatePattern& pattern, int x, int y);
bool NearBoundary(const synthesis::TZonePlateSettings& settings, int x, int y);

// A bitmap of the right format, size and palette.
synthesis::TIndexedBitmap PatternBitmap(const synthesis::TZonePlatePattern& pattern);
synthesis::TIndexedBitmap PreparedBitmap(const synthesis::TZonePlateSettings& settings);

}  // namespace tessarin::reference
