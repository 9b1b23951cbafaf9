#include "output_name.h"

namespace tessarin::cli {

std::string TOutputName::Frame(int64_t frame) const {
  if (!Numbered) return Prefix;
  std::string number = std::to_string(frame);
  if (static_cast<int>(number.size()) < Digits) {
    number.insert(0, static_cast<size_t>(Digits) - number.size(), '0');
  }
  return Prefix + number + Suffix;
}

std::optional<TOutputName> ParseOutputName(const std::string& name) {
  const auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
  TOutputName parsed;
  std::string* part = &parsed.Prefix;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%' || i + 1 == name.size()) {
      *part += name[i];
      continue;
    }
    if (name[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    size_t end = i + 1;
    int digits = 0;
    if (name[end] == '0') {
      ++end;
      while (end < name.size() && isDigit(name[end]) && digits < 100) {
        digits = digits * 10 + (name[end] - '0');
        ++end;
      }
      if (end == i + 2) end = i + 1;  // "%0" followed by no width: not a number
    }
    if (end < name.size() && name[end] == 'd' && digits <= 99) {
      if (parsed.Numbered) return {};
      parsed.Numbered = true;
      parsed.Digits = digits;
      part = &parsed.Suffix;
      i = end;
    } else {
      // A width or a length modifier before a d: printf's syntax, but not a number we write.
      size_t at = i + 1;
      while (at < name.size() &&
             (isDigit(name[at]) || name[at] == '-' || name[at] == '+' || name[at] == ' ' ||
              name[at] == 'l' || name[at] == 'h' || name[at] == 'j' || name[at] == 'z')) {
        ++at;
      }
      if (at < name.size() && (name[at] == 'd' || name[at] == 'i' || name[at] == 'u') &&
          parsed.Unreadable.empty()) {
        parsed.Unreadable = name.substr(i, at + 1 - i);
      }
      *part += '%';
    }
  }
  if (!parsed.Numbered) parsed.Prefix = name;  // taken as it stands, %% and all
  return parsed;
}

writers::TImageFormat FileFormatOf(const TOptions& options, const std::string& target) {
  if (target == "-") {
    std::string ending = ".";  // built in steps: GCC 12 warns falsely on "." + string
    ending += options.OutputFormat.value_or(options.Frames > 1 ? "y4m" : "bmp");
    return writers::ImageFormatFromName(ending).value_or(writers::ifBmp);
  }
  return writers::ImageFormatFromName(target).value_or(writers::ifBmp);
}

void SetStreamFormat(const TOptions& options, writers::TImageInfo& info) {
  if (options.VideoFormat) {
    info.Chroma = options.VideoFormat->Chroma;
    info.SampleBits = options.VideoFormat->Bits;
  }
  info.Siting = options.Siting;
  info.FieldOrder = options.FieldOrder;
  // Several PGM files one after the other on standard output.
  const auto name = ParseOutputName(options.Output);
  info.Stream = options.Frames > 1 && name && !name->Numbered;
  if (options.VideoFormat || options.Given("--range")) {
    info.Range = options.Range == synthesis::lrLimited ? writers::crLimited : writers::crFull;
  }
}

std::optional<vector::TVectorFormat> TOptions::VectorOutput() const {
  if (!WritesPicture()) return {};
  return vector::VectorFormatFromName(Output);
}

}  // namespace tessarin::cli
