#pragma once

// The general phase of a sweep: a polynomial in the sample's place and the frame number that
// covers today's rings and the chirps, gratings and moving patterns of broadcast test sources.
// With x and y in pixels from the pattern's centre and t the frame number, the phase in cycles
// is
//
//   phi = K0 + Kx x + Ky y + Kt t + Kxy x y + Kxt x t + Kyt y t + (Kx2 x^2 + Ky2 y^2 + Kt2 t^2) / 2
//
// and a sample's value is cos(2 pi phi), times GainY2 x y^2 when GainY2 is above 0 (the eye
// pattern, whose contrast grows away from its centre row).
namespace tessarin::synthesis {

struct TSweep {
  double K0 = 0;      // cycles
  double Kx = 0;      // cycles a pixel
  double Ky = 0;      // cycles a pixel
  double Kt = 0;      // cycles a frame
  double Kxy = 0;     // cycles a pixel^2
  double Kxt = 0;     // cycles a pixel and frame
  double Kyt = 0;     // cycles a pixel and frame
  double Kx2 = 0;     // cycles a pixel^2, halved in the phase
  double Ky2 = 0;     // cycles a pixel^2, halved in the phase
  double Kt2 = 0;     // cycles a frame^2, halved in the phase
  double GainY2 = 0;  // 0: no gain; else values are multiplied by GainY2 x y^2
  double Time = 0;    // t of the pattern's first frame; FramePattern adds the frame number
};

// The coefficients by their names in the phase (k0, kx, ... kt2), in its order, for the
// command line, the settings line and the tests.
struct TSweepTerm {
  const char* Name;
  double TSweep::*Field;
};
inline constexpr TSweepTerm SweepTerms[] = {
    {"k0", &TSweep::K0},   {"kx", &TSweep::Kx},   {"ky", &TSweep::Ky},   {"kt", &TSweep::Kt},
    {"kxy", &TSweep::Kxy}, {"kxt", &TSweep::Kxt}, {"kyt", &TSweep::Kyt}, {"kx2", &TSweep::Kx2},
    {"ky2", &TSweep::Ky2}, {"kt2", &TSweep::Kt2}};

}  // namespace tessarin::synthesis
