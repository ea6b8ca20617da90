#pragma once
// ScanKernel: which byte-scanning kernel the JSON scanner runs. Scalar works on every
// processor (eight bytes at a time in plain integers); SSE2 looks at 16 bytes at a time and
// is there on every x86-64 processor; AVX2 looks at 32 when the processor reports it (with
// BMI1 and BMI2); AVX512 is AVX2 with a UTF-8 check that uses AVX-512's instructions on
// 32-byte registers, and is chosen when the processor reports AVX-512 F, BW and VL (with BMI1
// and BMI2). All kernels give the same results; the
// environment variable ZINDLE_JSON_KERNEL=scalar|sse2|avx2|avx512 forces one for a whole
// process (ignored when the processor lacks it), and a scanner can be given one with
// JSONScanner::setKernel.
//
//   ScanKernel::name(ScanKernel::best()); // "avx2" or "avx512" on current x86-64 machines

#include <cstdint>
#include <vector>

namespace zindle {

class ScanKernel {
public:
    enum Kind : uint8_t { Scalar, SSE2, AVX2, AVX512 };

    // The kernel a scanner uses unless told otherwise: the widest this processor runs, or
    // the one ZINDLE_JSON_KERNEL names. Decided once per process.
    static Kind best();
    static bool isAvailable(Kind kind);
    // Every kernel this processor runs, scalar first.
    static std::vector<Kind> available();
    static const char* name(Kind kind);
};

} // namespace zindle
