#pragma once

#include <string>

namespace tessarin::cli {

// The text of --help: every option from the table that the parser reads, then worked examples
// whose design reports are computed by the code that --report runs.
std::string UsageText();

}  // namespace tessarin::cli
