// Reading a command line: CLI11 splits it into options and values, the option table reads
// each value, and then the checks that need the whole line run in a fixed order, so that the
// first mistake a user made is the one reported.
#include <CLI/CLI.hpp>
#include <algorithm>

#include "frame_checks.h"
#include "option_pairs.h"
#include "option_table.h"
#include "options.h"
#include "physical_design.h"
#include "sweep_options.h"
#include "usage_error.h"
#include "vector_options.h"

namespace tessarin::cli {
namespace {

// A flag written with a value (--quiet=yes), which CLI11 would take for some values.
void RefuseFlagWithValue(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    const TOptionRule* rule = FindOptionRule(std::string_view(args[i]).substr(0, eq));
    if (rule && eq != std::string::npos && rule->Value.empty()) {
      throw EUsageError(rule->Name + " takes no value");
    }
    if (rule && eq == std::string::npos && !rule->Value.empty()) ++i;  // skip its value
  }
}

// Every option of the table read into `options`, each at most once.
void ReadArguments(const std::vector<std::string>& args, TOptions& options) {
  RefuseFlagWithValue(args);
  std::string refused;  // the first value a rule refused
  CLI::App app;
  app.set_help_flag();  // --help is one of the rules
  for (const TOptionRule& rule : OptionRules()) {
    CLI::Option* option = nullptr;
    if (rule.Value.empty()) {
      option = app.add_flag_callback(rule.Name, [&] { rule.Take("", options); });
    } else {
      option = app.add_option_function<std::string>(rule.Name, [&](const std::string& value) {
        if (refused.empty() && !rule.Take(value, options)) {
          refused = rule.Name + " " + rule.Must + ", not \"" + Printable(value) + "\"";
        }
      });
    }
    option->multi_option_policy(CLI::MultiOptionPolicy::Throw);
  }

  try {
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));  // CLI11 takes them reversed
  } catch (const CLI::ExtrasError&) {
    const std::string first = app.remaining().empty() ? "" : app.remaining().front();
    throw EUsageError(
        (first.size() > 1 && first[0] == '-'
             ? "unknown option \"" + Printable(first.substr(0, first.find('='))) + "\""
             : "unexpected argument \"" + Printable(first) + "\"") +
        " (see --help)");
  } catch (const CLI::ArgumentMismatch& e) {
    for (const TOptionRule& rule : OptionRules()) {
      if (app.get_option(rule.Name)->count() > 1) {
        throw EUsageError(rule.Name + " is given more than once");
      }
    }
    for (const TOptionRule& rule : OptionRules()) {
      if (std::string_view(e.what()).starts_with(rule.Name + ":")) {
        throw EUsageError(rule.Name + " needs a value");
      }
    }
    throw EUsageError(Printable(e.what()));
  } catch (const CLI::ParseError& e) {
    throw EUsageError(Printable(e.what()));
  }
  if (!refused.empty()) throw EUsageError(refused);
  for (const TOptionRule& rule : OptionRules()) {
    if (app.get_option(rule.Name)->count() > 0) options.GivenNames.push_back(rule.Name);
  }
  if (options.Given("--invert")) options.Phase += 1;
}

}  // namespace

bool TOptions::Given(std::string_view name) const {
  return std::find(GivenNames.begin(), GivenNames.end(), name) != GivenNames.end();
}

TOptions ParseOptions(const std::vector<std::string>& args) {
  TOptions options;
  options.Arguments = args;
  ReadArguments(args, options);
  if (options.Help || options.Version) return options;
  CheckOptionPairs(options);
  CheckSweepOptions(options);
  CheckPhysicalOptions(options);
  TPhysicalOptions& p = options.Physical;
  p.PixelPitch = PixelPitchOf(options);
  p.Plate = DesignPlate(options, p.PixelPitch);
  p.RasterArray = RasterArrayOf(options);
  if (options.WritesPicture() && !options.VectorOutput()) CheckRasterFrame(options);
  if (options.VectorOutput()) p.Layout = VectorLayout(options);
  p.VectorOptions = VectorFileOptions(options, p.Layout ? &*p.Layout : nullptr);
  p.Estimate = VectorEstimate(options);
  CheckZoneTableTarget(options);
  CheckSimulationTarget(options);
  return options;
}

}  // namespace tessarin::cli
