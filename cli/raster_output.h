#pragma once

#include <string>

#include "options.h"
#include "tessarin/synthesis/renderer.h"

namespace tessarin::cli {

// Renders the picture or the frames that the options ask for and writes them where --output
// says: one file, one file a frame (a numbered name), or one .y4m stream. Every target and the
// last frame's phases are checked before anything is written. A picture whose bitmap would take
// more than 512 MiB, or any with --bands, is rendered and written band by band; a single BMP
// file or stored PNG file to a regular file or a new name row by row at the rows' places. `onProgress`
// has the percentage of the whole run. Raises EFileError, EOutOfMemory and the renderer's
// errors with the text a user reads.
void WriteRaster(const TOptions& options, const std::string& software,
                 const synthesis::TProgressHook& onProgress);

}  // namespace tessarin::cli
