#pragma once
// The vector instructions this processor runs, asked once. Hot loops are built a second time
// for AVX2 (with the target attribute, where TESSARYN_X86_KERNELS is 1) and chosen with these
// at run time; the portable build of each loop gives the same values.

#if defined(__GNUC__) && defined(__x86_64__)
#define TESSARYN_X86_KERNELS 1
#else
#define TESSARYN_X86_KERNELS 0
#endif

namespace Tessaryn {

bool ProcessorHasAvx2();
bool ProcessorHasAvx2AndFma();

} // namespace Tessaryn
