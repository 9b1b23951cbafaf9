#include "sincos.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <sleef.h>

namespace tessarin::simulation::detail {

void SinCos(const double* phase, double* sine, double* cosine, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  // Two lanes are what every x86-64 has; SLEEF picks the best code for them when it loads.
  for (; i + 2 <= count; i += 2) {
    const Sleef___m128d_2 both = Sleef_sincosd2_u35(_mm_loadu_pd(phase + i));
    _mm_storeu_pd(sine + i, both.x);
    _mm_storeu_pd(cosine + i, both.y);
  }
#endif
  for (; i < count; ++i) {
    const Sleef_double2 both = Sleef_sincos_u35(phase[i]);
    sine[i] = both.x;
    cosine[i] = both.y;
  }
}

}  // namespace tessarin::simulation::detail
