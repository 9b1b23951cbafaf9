#pragma once

// A vector mask's geometry and the options of its file.
#include <optional>

#include "options.h"
#include "tessarin/vector/layout.h"
#include "tessarin/vector/writers.h"

namespace tessarin::cli {

// The mask that a vector output draws: the physical plate in millimetres, or the pixel rules
// one pixel a unit. Raises EUsageError for a format other than pure, several frames, a mask of
// more zone boundaries than a vector file can hold, or a pitch that a file in pixels cannot use.
vector::TZoneLayout VectorLayout(const TOptions& options);

// The scale of a PDF in pixels (--dpi or --pitch) and the GDSII options (--tolerance, --layer,
// --db-unit), which need a .gds output. `layout` is the mask, or null without a vector output.
// Raises EUsageError.
vector::TVectorOptions VectorFileOptions(const TOptions& options,
                                         const vector::TZoneLayout* layout);

// The size of the vector file before it is written. Raises EUsageError for options the writer
// cannot take, and for a file estimated above 2 GB without --allow-large, naming a tolerance
// that brings it under where the format has one.
vector::TVectorEstimate VectorEstimate(const TOptions& options);

// "--array NxM" and "--array-pitch P" or "PxQ": the columns, rows and spacing (millimetres).
// Raises EUsageError.
vector::TZoneLayout::TArray ArrayGrid(const TPhysicalOptions& p);

// The report's line of an array: its grid, spacing and extent in millimetres, of plates
// `width` × `height` mm and `how` they are written.
std::string ArrayLine(const vector::TZoneLayout::TArray& array, double width, double height,
                      const char* how);

// The estimate as the report prints it: "estimate: 1234 vertices, about 9.9 MB".
std::string EstimateLine(const vector::TVectorEstimate& estimate);

}  // namespace tessarin::cli
