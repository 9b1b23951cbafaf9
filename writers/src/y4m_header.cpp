#include <string>

#include "y4m.h"

namespace tessarin::writers::detail {
namespace {

// The C tag and, as FFmpeg writes it beside, the XYSCSS tag. Built by appending: GCC 12 warns
// falsely on some concatenations of short strings.
std::string ColourTags(const TImageInfo& info) {
  const int32_t bits = info.BitsPerSample();
  std::string tags = "C";
  if (info.Chroma == chMono) {
    tags += "mono";
    if (bits != 8) tags += std::to_string(bits);
    return tags;
  }
  const char* planes = info.Chroma == ch420 ? "420" : info.Chroma == ch422 ? "422" : "444";
  tags += planes;
  if (bits != 8) {
    tags += "p";
    tags += std::to_string(bits);
    tags += " XYSCSS=";
    tags += planes;
    tags += "P";
    tags += std::to_string(bits);
    return tags;
  }
  if (info.Chroma != ch420) {
    tags += " XYSCSS=";
    tags += planes;
    return tags;
  }
  switch (info.Siting) {
    case csMpeg2:
      return "C420mpeg2 XYSCSS=420MPEG2";
    case csPaldv:
      return "C420paldv XYSCSS=420PALDV";
    case csJpeg:
      break;
  }
  return "C420jpeg XYSCSS=420JPEG";
}

char FieldTag(TFieldOrder order) {
  switch (order) {
    case foTopFirst:
      return 't';
    case foBottomFirst:
      return 'b';
    case foProgressive:
      break;
  }
  return 'p';
}

}  // namespace

std::string Y4mHeader(const TImageInfo& info) {
  std::string header =
      "YUV4MPEG2 W" + std::to_string(info.Width) + " H" + std::to_string(info.Height) + " F" +
      std::to_string(info.FrameRate.Numerator) + ":" + std::to_string(info.FrameRate.Denominator) +
      " I" + FieldTag(info.FieldOrder) + " A1:1 " + ColourTags(info);
  if (info.Range == crFull) header += " XCOLORRANGE=FULL";
  if (info.Range == crLimited) header += " XCOLORRANGE=LIMITED";
  return header + "\n";
}

TPlaneSize ChromaPlane(const TImageInfo& info) {
  switch (info.Chroma) {
    case ch420:
      return {(info.Width + 1) / 2, (info.Height + 1) / 2};
    case ch422:
      return {(info.Width + 1) / 2, info.Height};
    case ch444:
      return {info.Width, info.Height};
    case chMono:
      break;
  }
  return {};
}

}  // namespace tessarin::writers::detail
