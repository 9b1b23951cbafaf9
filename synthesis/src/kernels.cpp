// Chooses the vector unit once per render: the requested one if the processor has it, else
// the widest it has. Processors other than x86 have the portable unit only.
#include "kernels.h"

namespace tessarin::synthesis::detail {

TKernels SelectKernels(TTrigIsa isa) {
#if TESSARIN_X86
  __builtin_cpu_init();
  const bool has512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
  const bool has2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  if ((isa == TTrigIsa::Auto || isa == TTrigIsa::Avx512) && has512) return Avx512Kernels();
  if (isa != TTrigIsa::Scalar && has2) return Avx2Kernels();
#else
  (void)isa;
#endif
  return ScalarKernels();
}

}  // namespace tessarin::synthesis::detail
