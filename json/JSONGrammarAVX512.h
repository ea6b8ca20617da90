#pragma once
// The grammar over AVX-512 blocks (Avx512Block), run only on processors that report AVX-512
// F, BW and VL with BMI1 and BMI2 (ScanKernel). The grammar itself is compiled for AVX2 with
// BMI1 and BMI2, as the AVX2 kernel's is; the block's AVX-512 part (the UTF-8 check) is a
// function of its own, called from it. Included by the
// AVX-512 kernel's source files (lenient and strict) and nothing else. Everything the grammar
// includes from elsewhere (the standard library, values, the number reader) is included
// first, for the default instruction set: only the grammar's own functions, which have
// internal linkage, get AVX2 code, so no shared inline function compiled for it can end up
// in the other kernels' code.
#include "json/JSONParser.h"

#include "platform/foundation/KeyIndex.h"
#include "platform/foundation/UTF8.h"
#include "json/Avx512Block.h"
#include "json/DecimalNumber.h"
#include "json/JSONScanner.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#if defined(ZINDLE_HAS_AVX512_BLOCK)

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2")
#endif

#include "json/JSONGrammar.h"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
