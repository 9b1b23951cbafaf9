#pragma once

// How tessarin-render tells its two kinds of failure apart: a mistake in the arguments is an
// EUsageError, printed as one line with exit status 2 before anything is written; everything
// the libraries raise while working (all std::runtime_error) is a failure, status 1.
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessarin::cli {

class EUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The text with every control character shown as an escape (\n, \t, \x1b ...), so that
// whatever a user typed stays on one harmless line of an error message.
std::string Printable(std::string_view text);

// Runs `check`, turning what a library raises into the usage error that names it: for the
// checks whose failures mean the arguments ask for something that cannot be made.
template <typename TCheck>
void AsUsageError(TCheck check) {
  try {
    check();
  } catch (const EUsageError&) {
    throw;
  } catch (const std::runtime_error& e) {
    throw EUsageError(Printable(e.what()));
  }
}

}  // namespace tessarin::cli
