#pragma once
// The grammar over AVX-512 blocks (Avx512Block), run only on processors that report AVX-512
// F, BW and VL with BMI1 and BMI2 (ScanKernel): the AVX2 kernel's grammar (JSONGrammarAVX2.h,
// compiled for AVX2 with BMI1 and BMI2), whose block's AVX-512 part (the UTF-8 check) is a
// function of its own, called from it. Included by the AVX-512 kernel's source files
// (lenient and strict) and nothing else.
#include "json/Avx512Block.h"
#include "json/JSONGrammarAVX2.h"
