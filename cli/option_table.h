#pragma once

// The options of tessarin-render, one row each: the parser reads them and --help lists them
// from this one table, so adding an option is adding a row.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace tessarin::cli {

// `Value` names the value in the usage text and is empty for a flag; `Must` says what a value
// must be, for the error line (empty for the options whose texts are read once the whole
// command line is known); `Take` stores a value in the options, or returns false to refuse it.
struct TOptionRule {
  std::string Name;
  std::string Value;
  std::string Help;
  std::string Must;
  std::function<bool(const std::string& value, TOptions& options)> Take;
};

const std::vector<TOptionRule>& OptionRules();

// The rule of `name`, or null.
const TOptionRule* FindOptionRule(std::string_view name);

}  // namespace tessarin::cli
