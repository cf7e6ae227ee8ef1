/*
 * Answers which x86 vector instructions the kernels may use, from one processor query that is
 * cached for the life of the process.
 */
#include "core/ProcessorFeatures.h"

namespace Tessaryn {

namespace {

struct Features {
    // Both flags stay false where TESSARYN_X86_KERNELS is 0.
    bool avx2 = false;
    bool fma = false;
};

const Features& Detected()
{
    static const Features features = [] {
        Features f;
#if TESSARYN_X86_KERNELS
        __builtin_cpu_init();
        f.avx2 = __builtin_cpu_supports("avx2") != 0;
        f.fma = __builtin_cpu_supports("fma") != 0;
#endif
        return f;
    }();
    return features;
}

} // namespace

bool ProcessorHasAvx2() { return Detected().avx2; }

bool ProcessorHasAvx2AndFma() { return Detected().avx2 && Detected().fma; }

} // namespace Tessaryn
