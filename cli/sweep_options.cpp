#include "sweep_options.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "options.h"
#include "tessarin/numbers/number_text.h"
#include "usage_error.h"

namespace tessarin::cli {

const char* const PresetNames[7] = {"circular", "linear-x",       "linear-y", "hyperbolic",
                                    "grating",  "moving-grating", "eye"};

std::optional<std::vector<std::pair<std::string, double>>> ParseSweepTerms(
    const std::string& text) {
  std::vector<std::pair<std::string, double>> terms;
  size_t start = 0;
  while (true) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    const size_t eq = item.find('=');
    if (eq == std::string::npos) return {};
    const std::string name = item.substr(0, eq);
    const auto value = numbers::ParseDecimal(std::string_view(item).substr(eq + 1));
    const bool known =
        std::any_of(std::begin(synthesis::SweepTerms), std::end(synthesis::SweepTerms),
                    [&](const auto& term) { return name == term.Name; });
    const bool repeated = std::any_of(terms.begin(), terms.end(),
                                      [&](const auto& term) { return term.first == name; });
    if (!known || repeated || !value) return {};
    terms.emplace_back(name, *value);
    if (comma == text.size()) return terms;
    start = comma + 1;
  }
}

namespace {

// The preset's coefficients for edge frequency f. The frequency at an edge is reached at the
// distance from the centre to the farther side of the frame: X across, Y down.
synthesis::TSweep Preset(const std::string& name, double f, double x, double y, double lastRow) {
  synthesis::TSweep s;
  if (name == "circular") {
    s.Kx2 = f / x;
    s.Ky2 = f / x;
  } else if (name == "linear-x") {
    s.Kx2 = f / x;
  } else if (name == "linear-y") {
    s.Ky2 = f / y;
  } else if (name == "hyperbolic") {
    s.Kxy = f / y;
  } else if (name == "grating") {
    s.Kx = f;
  } else if (name == "moving-grating") {
    s.Kx = f;
    s.Kt = -f;  // one pixel a frame to the right
  } else {      // eye: a chirp across, its contrast growing from 0 at the centre row to 1
    s.Kx2 = f / x;
    s.GainY2 = lastRow > 0 ? 1 / (lastRow * lastRow) : 0;
  }
  return s;
}

}  // namespace

std::optional<synthesis::TSweep> SweepOf(const TOptions& options,
                                         synthesis::TZonePlatePattern& pattern) {
  if (!options.Preset && !options.SweepTerms) return {};
  synthesis::TSweep sweep;
  if (options.Preset) {
    if (*options.Preset == "eye" && !options.CentreX) {
      pattern.CentreX = 0;
      pattern.CentreY = 0;
    }
    const double cx = pattern.CentreX;
    const double cy = pattern.CentreY;
    const double x = std::max(std::fabs(cx), std::fabs(pattern.Width - cx));
    const double y = std::max(std::fabs(cy), std::fabs(pattern.Height - cy));
    const double lastRow = std::max(std::fabs(cy), std::fabs(pattern.Height - 1 - cy));
    sweep = Preset(*options.Preset, options.EdgeFrequency, x, y, lastRow);
  }
  for (const auto& [name, value] :
       options.SweepTerms.value_or(std::vector<std::pair<std::string, double>>{})) {
    for (const synthesis::TSweepTerm& term : synthesis::SweepTerms) {
      if (name == term.Name) sweep.*term.Field = value;
    }
  }
  return sweep;
}

void CheckSweepOptions(const TOptions& options) {
  if (options.Given("--edge-frequency") && !options.Given("--preset")) {
    throw EUsageError("--edge-frequency is for --preset only");
  }
  const char* sweep = options.Given("--sweep") ? "--sweep" : "--preset";
  if (!options.Given("--sweep") && !options.Given("--preset")) return;
  for (const char* other : {"--period", "--phase", "--phase-step", "--invert", "--focal-length"}) {
    if (options.Given(other)) {
      throw EUsageError(std::string(other) + " cannot be given with " + sweep +
                        (std::strcmp(other, "--focal-length") == 0
                             ? ""
                             : ", whose coefficients set the phase (k0, kt, kx2 and ky2)"));
    }
  }
  if (options.Filter == synthesis::ftBox) {
    // The box's mean over a pixel's square is a column's mean times a row's: a cross term does
    // not part so, its fade is radial, and the eye's gain varies across the square.
    const auto terms = options.SweepTerms.value_or(std::vector<std::pair<std::string, double>>{});
    const auto kxy = std::find_if(terms.begin(), terms.end(),
                                  [](const auto& term) { return term.first == "kxy"; });
    const bool cross =
        kxy != terms.end() ? kxy->second != 0 : options.Preset && *options.Preset == "hyperbolic";
    if (cross) {
      throw EUsageError(std::string("--filter box cannot be given with ") +
                        (options.Given("--sweep") ? "--sweep" : "--preset hyperbolic") +
                        " whose kxy is not 0");
    }
    if (options.Preset && *options.Preset == "eye") {
      throw EUsageError("--filter box cannot be given with --preset eye, whose gain varies");
    }
    if (options.Given("--fade")) {
      throw EUsageError(std::string("--filter box and --fade cannot be given together with ") +
                        sweep);
    }
  }
  if (options.VectorOutput()) {
    throw EUsageError(std::string(sweep) + " is for raster pictures, not vector masks");
  }
}

}  // namespace tessarin::cli
