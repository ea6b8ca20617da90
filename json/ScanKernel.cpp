#include "json/ScanKernel.h"

#include <cstdlib>
#include <cstring>

namespace zindle {

bool ScanKernel::isAvailable(Kind kind) {
    switch (kind) {
    case Scalar:
        return true;
#if defined(__x86_64__) || defined(_M_X64)
    case SSE2:
        return true;
    case AVX2:
        // The AVX2 kernel also uses BMI1 and BMI2, which every processor with AVX2 has
        // (a virtual machine may hide them).
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
    case AVX512:
        // The UTF-8 check's byte operations and masked loads need BW besides F, their
        // 32-byte forms VL; the mask of its last load is made with BMI2. The rest of the
        // kernel is the AVX2 kernel's, with BMI1 and BMI2.
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi") &&
               __builtin_cpu_supports("bmi2");
#endif
    default:
        return false;
    }
}

std::vector<ScanKernel::Kind> ScanKernel::available() {
    std::vector<Kind> kinds;
    for (Kind kind : {Scalar, SSE2, AVX2, AVX512}) {
        if (isAvailable(kind)) {
            kinds.push_back(kind);
        }
    }
    return kinds;
}

const char* ScanKernel::name(Kind kind) {
    switch (kind) {
    case Scalar:
        return "scalar";
    case SSE2:
        return "sse2";
    case AVX2:
        return "avx2";
    case AVX512:
        return "avx512";
    }
    return "?";
}

ScanKernel::Kind ScanKernel::best() {
    static const Kind kind = [] {
        if (const char* forced = std::getenv("ZINDLE_JSON_KERNEL")) {
            for (Kind k : available()) {
                if (std::strcmp(forced, name(k)) == 0) {
                    return k;
                }
            }
        }
        return available().back();
    }();
    return kind;
}

} // namespace zindle
