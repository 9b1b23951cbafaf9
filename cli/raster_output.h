#pragma once

#include <string>

#include "options.h"
#include "tessarin/renderer.h"

namespace tessarin::cli {

// Renders the picture or the frames that the options ask for and writes them where --output
// says: one file, one file a frame (a numbered name), or one .y4m stream. Every target is
// checked and the first and last frames are rendered before anything is written. `onProgress`
// has the percentage of the whole run. Raises EFileError, EOutOfMemory and the renderer's
// errors with the text a user reads.
void WriteRaster(const TOptions& options, const std::string& software,
                 const TProgressHook& onProgress);

}  // namespace tessarin::cli
