#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

namespace tessarin::cli {
namespace {

// One option of the command line; adding an option is adding one rule. `Value` names the
// value in the usage text and is empty for a flag; `Must` says what a value must be, for the
// error line; `Take` stores a value in the options, or returns false to refuse it.
struct TRule {
  std::string Name;
  std::string Value;
  std::string Help;
  std::string Must;
  std::function<bool(const std::string& value, TOptions& options)> Take;
};

bool IsDigit(char ch) {
  return ch >= '0' && ch <= '9';
}

// Decimal digits with an optional sign, as the dialog's size field: no spaces, no
// hexadecimal, nothing after the number.
std::optional<long> WholeNumber(const std::string& text) {
  const bool sign = !text.empty() && (text[0] == '+' || text[0] == '-');
  if (text.size() == (sign ? 1u : 0u) || !std::all_of(text.begin() + sign, text.end(), IsDigit)) {
    return {};
  }
  long value = 0;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end != last) return {};
  return value;
}

// [sign] digits [. digits] [e [sign] digits], with at least one digit before the exponent:
// the decimal form of the dialog's period field, with "." whatever the locale.
bool IsDecimal(std::string_view text) {
  size_t i = 0;
  auto digits = [&] {
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return false;
  }
  return i == text.size();
}

std::optional<float> Period(const std::string& text) {
  if (!IsDecimal(text)) return {};
  double value = 0;
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  if (std::from_chars(first, last, value).ec != std::errc()) return {};
  // Halfway between the largest float and the next power of two: from here on a float
  // conversion would overflow.
  constexpr double FloatLimit = 0x1.ffffffp127;
  if (!(std::fabs(value) < FloatLimit)) return {};
  const auto period = static_cast<float>(value);
  if (period == 0.0f) return {};
  return period;
}

auto WholeFrom(long low, long high, void (*store)(TOptions&, long)) {
  return [=](const std::string& text, TOptions& options) {
    const auto value = WholeNumber(text);
    if (!value || *value < low || *value > high) return false;
    store(options, *value);
    return true;
  };
}

const std::vector<TRule>& Rules() {
  static const std::vector<TRule> All = {
      {"--size", "N", "side of the square in pixels, 1 to 65535 (default 512)",
       "must be a whole number from 1 to 65535",
       WholeFrom(1, 65535, [](TOptions& o, long v) { o.Settings.Size = static_cast<int32_t>(v); })},
      {"--period", "P",
       "ring period at the middle of each edge in pixels, a 32-bit float;\n"
       "negative periods invert the two-tone formats (default 4)",
       "must be a finite decimal number other than 0 within the 32-bit float range",
       [](const std::string& text, TOptions& o) {
         const auto period = Period(text);
         if (period) o.Settings.CyclePeriod = *period;
         return period.has_value();
       }},
      {"--format", "F", "greyscale, halftone, antialiased or pure (default greyscale)",
       "must be greyscale, halftone, antialiased or pure",
       [](const std::string& text, TOptions& o) {
         for (const auto format :
              {zfGreyscale, zfRandomHalfTone, zfTwoToneAntiAliased, zfTwoTonePure}) {
           if (text == OutputFormatName(format)) {
             o.Settings.OutputFormat = format;
             return true;
           }
         }
         return false;
       }},
      {"--output", "FILE", "the file to write, or - for standard output (default zoneplate.bmp)",
       "must be a file name",
       [](const std::string& text, TOptions& o) {
         o.Output = text;
         return !text.empty();
       }},
      {"--threads", "N", "worker threads, 1 to 1024 (default: one per processor core)",
       "must be a whole number from 1 to 1024",
       WholeFrom(1, 1024, [](TOptions& o, long v) { o.Threads = static_cast<int>(v); })},
      {"--quiet", "", "print nothing but errors", "",
       [](const std::string&, TOptions& o) { return o.Quiet = true; }},
      {"--help", "", "show this text", "",
       [](const std::string&, TOptions& o) { return o.Help = true; }},
      {"--version", "", "show the version", "",
       [](const std::string&, TOptions& o) { return o.Version = true; }},
  };
  return All;
}

const TRule* FindRule(std::string_view name) {
  for (const TRule& rule : Rules()) {
    if (rule.Name == name) return &rule;
  }
  return nullptr;
}

// A flag written with a value (--quiet=yes); the parser below would take some such values.
std::optional<std::string> FlagWithValue(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    const TRule* rule = FindRule(std::string_view(args[i]).substr(0, eq));
    if (rule && eq != std::string::npos && rule->Value.empty()) return rule->Name;
    if (rule && eq == std::string::npos && !rule->Value.empty()) ++i;  // skip its value
  }
  return {};
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string shown;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (ch == '\n') {
      shown += "\\n";
    } else if (ch == '\t') {
      shown += "\\t";
    } else if (ch == '\r') {
      shown += "\\r";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      shown += escape;
    } else {
      shown += ch;
    }
  }
  return shown;
}

std::string UsageText() {
  std::string text =
      "Usage: tessarin-render [options]\n"
      "Renders a zone plate and writes it as a BMP file, or as PNG when the name ends in .png.\n"
      "\n";
  for (const TRule& rule : Rules()) {
    std::string head = rule.Name + (rule.Value.empty() ? "" : " " + rule.Value);
    head.resize(std::max<size_t>(head.size(), 13), ' ');
    std::string help = rule.Help;
    for (size_t nl = help.find('\n'); nl != std::string::npos; nl = help.find('\n', nl + 1)) {
      help.insert(nl + 1, 17, ' ');
    }
    text += "  " + head + "  " + help + "\n";
  }
  text +=
      "\nExit status: 0 written, 1 the render or the save failed, 2 a mistake in the arguments.\n";
  return text;
}

std::optional<TOptions> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  if (const auto flag = FlagWithValue(args)) {
    error = *flag + " takes no value";
    return {};
  }
  TOptions options;
  std::string refused;  // the first value a rule refused
  CLI::App app;
  app.set_help_flag();  // --help is one of the rules
  for (const TRule& rule : Rules()) {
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
    error = first.size() > 1 && first[0] == '-'
                ? "unknown option \"" + Printable(first.substr(0, first.find('='))) + "\""
                : "unexpected argument \"" + Printable(first) + "\"";
    error += " (see --help)";
    return {};
  } catch (const CLI::ArgumentMismatch& e) {
    for (const TRule& rule : Rules()) {
      if (app.get_option(rule.Name)->count() > 1) {
        error = rule.Name + " is given more than once";
        return {};
      }
    }
    for (const TRule& rule : Rules()) {
      if (std::string_view(e.what()).starts_with(rule.Name + ":")) {
        error = rule.Name + " needs a value";
        return {};
      }
    }
    error = Printable(e.what());
    return {};
  } catch (const CLI::ParseError& e) {
    error = Printable(e.what());
    return {};
  }
  if (!refused.empty()) {
    error = refused;
    return {};
  }
  return options;
}

}  // namespace tessarin::cli
