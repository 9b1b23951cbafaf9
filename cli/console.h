#pragma once

// The console of a run: the summary and the design report go to standard output, unless a
// file of the run goes there; then they go to standard error, so that the data on standard
// output stays clean.
#include <cstdio>
#include <string>

#include "options.h"

namespace tessarin::cli {

// Whether `name` leads to the file that standard output writes to.
bool IsStandardOutput(const std::string& name);

// Where the run's lines go.
FILE* ConsoleOf(const TOptions& options);

// Raises EFileError, before any work, when the run has lines to print and its console is
// closed: otherwise the files would be written and the run still fail at its last line.
void CheckConsole(const TOptions& options);

// Flushes the console, which fails late (a full disk, a closed pipe) when it is a file, and
// returns the run's exit status: 0; 1 after printing why, and `written` (what the run has
// written, as WrittenNote says it); or, quietly, 141 (128 + SIGPIPE) when its reader has
// stopped reading, as the other programs of a pipeline end.
int FinishConsole(FILE* console, const std::string& written);

}  // namespace tessarin::cli
