#pragma once
// Avx512Block: thirty-two bytes of JSON text in one AVX2 register, with a UTF-8 check that
// uses the instructions AVX-512 adds for registers of that size (VL and BW): it classifies
// each byte with the one before it by three table lookups, combines them with three-input
// logic (vpternlog), and reads the last bytes of a run with one masked load, which touches
// no byte outside the mask: 19 vector operations a block where Avx2Block's check of the same
// tables takes 22. Same interface as ScalarBlock and Avx2Block.
//
// The members the grammar runs on every token are Avx2Block's, compiled for AVX2 as the
// grammar is (JSONGrammarAVX512.h), so that text without bytes above 0x7F runs the same code
// as in the AVX2 kernel; the AVX-512 parts (ZINDLE_AVX512) are functions the grammar calls
// (the UTF-8 check). Only code chosen at run time on a processor with AVX-512 F, BW
// and VL may call any of them.
//
// Blocks of sixty-four bytes in AVX-512 registers were measured and are slower on every test
// document (json/README.md): most tokens end within the first 32 bytes, an unaligned 64-byte
// load or store nearly always spans two cache lines (the repeated-key filter reads each key
// right after its copy is stored), and a compare into a mask register answers later than a
// compare and a movemask.

#if defined(__x86_64__) || defined(_M_X64)
#define ZINDLE_HAS_AVX512_BLOCK 1
#define ZINDLE_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,bmi,bmi2")))
#define ZINDLE_AVX512_TOKENS __attribute__((target("avx2,bmi,bmi2")))

#include "json/Avx2Block.h"
#include "json/Utf8Classes.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace zindle {

struct Avx512Block : Avx2Block {
    static constexpr const char* kName = "avx512";

    ZINDLE_AVX512_TOKENS static Avx512Block load(const char* p) { return {Avx2Block::load(p)}; }

    // The whole run is well-formed UTF-8: no stray or missing continuation byte, no overlong
    // form, no surrogate, nothing above U+10FFFF. The last block is read with a masked load,
    // so nothing past the run is read, whatever limit allows.
    __attribute__((noinline)) ZINDLE_AVX512 static bool validUTF8(const char* bytes, size_t length,
                                                                  const char*) {
        Utf8Check check;
        size_t at = 0;
        for (; at + kBytes <= length; at += kBytes) {
            check.step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at)));
        }
        // The last block ends in zero bytes (ASCII), which catch a sequence cut short by the
        // end; a run of whole blocks gets a block of zeros.
        const __mmask32 rest = _bzhi_u32(~0u, static_cast<unsigned>(length - at));
        check.step(_mm256_maskz_loadu_epi8(rest, bytes + at));
        return check.ok();
    }
    ZINDLE_AVX512 static bool validUTF8(const char* bytes, size_t length) {
        return validUTF8(bytes, length, bytes + length);
    }

private:
    // The truth table of vpternlog for an expression of its three operands.
    static constexpr int kA = 0xF0;
    static constexpr int kB = 0xCC;
    static constexpr int kC = 0xAA;

    // Loads one of the tables of the UTF-8 check.
    template <class Table> ZINDLE_AVX512 static __m256i load() {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(Table::bytes));
    }

    // The check classifies each byte with the byte before it by the tables of Utf8Classes.
    struct Utf8Check {
        __m256i previous;
        __m256i error; // a byte other than zero: the text is not well-formed
        ZINDLE_AVX512 Utf8Check()
            : previous(_mm256_setzero_si256()), error(_mm256_setzero_si256()) {}

        ZINDLE_AVX512 bool ok() const { return _mm256_test_epi8_mask(error, error) == 0; }

        ZINDLE_AVX512 void step(__m256i current) {
            // The bytes 1, 2 and 3 places before each byte, reaching into the block before:
            // straddle is current moved up by one 16-byte lane, previous' last lane first.
            const __m256i straddle = _mm256_alignr_epi32(current, previous, 4);
            const __m256i before1 = _mm256_alignr_epi8(current, straddle, 15);
            const __m256i before2 = _mm256_alignr_epi8(current, straddle, 14);
            const __m256i before3 = _mm256_alignr_epi8(current, straddle, 13);

            using C = Utf8Classes;
            const __m256i low = _mm256_set1_epi8(0x0F);
            const __m256i classes = _mm256_ternarylogic_epi64(
                _mm256_shuffle_epi8(load<C::ByHighBefore>(),
                                    _mm256_and_si256(_mm256_srli_epi16(before1, 4), low)),
                _mm256_shuffle_epi8(load<C::ByLowBefore>(), _mm256_and_si256(before1, low)),
                _mm256_shuffle_epi8(load<C::ByHigh>(),
                                    _mm256_and_si256(_mm256_srli_epi16(current, 4), low)),
                kA & kB & kC);
            // kNeeded where a three-byte lead is two bytes before or a four-byte lead three
            // bytes before.
            const __m256i third = _mm256_subs_epu8(before2, _mm256_set1_epi8(C::kThirdOffset));
            const __m256i fourth = _mm256_subs_epu8(before3, _mm256_set1_epi8(C::kFourthOffset));
            const __m256i needed = _mm256_ternarylogic_epi64(
                third, fourth, _mm256_set1_epi8(static_cast<char>(C::kNeeded)), (kA | kB) & kC);
            // The classes, with the two-continuations bit turned into "differs from needed".
            error = _mm256_ternarylogic_epi64(error, classes, needed, kA | (kB ^ kC));
            // F5 up: not zero where current is above F4.
            error = _mm256_or_si256(
                error, _mm256_subs_epu8(current, _mm256_set1_epi8(static_cast<char>(0xF4))));
            previous = current;
        }
    };
};

} // namespace zindle

#endif
