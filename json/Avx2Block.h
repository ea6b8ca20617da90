#pragma once
// Avx2Block: thirty-two bytes of JSON text in one AVX2 register. Same interface as
// ScalarBlock and Sse2Block; every member is compiled for AVX2 (ZINDLE_AVX2), so only code
// chosen at run time on a processor that has AVX2 may call it.

#if defined(__x86_64__) || defined(_M_X64)
#define ZINDLE_HAS_AVX2_BLOCK 1
#define ZINDLE_AVX2 __attribute__((target("avx2")))

#include "json/Utf8Classes.h"

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zindle {

struct Avx2Block {
    static constexpr size_t kBytes = 32;
    static constexpr const char* kName = "avx2";
    // kBytes bytes of all ones, then kBytes zero bytes: loaded from kBytes - n on, a mask
    // that keeps the first n bytes of a block.
    static constexpr char kKeepFirst[2 * kBytes] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

    __m256i v;

    ZINDLE_AVX2 static Avx2Block load(const char* p) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
    }
    ZINDLE_AVX2 void store(char* o) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v); }

    // By a table on the low four bits, as whitespace() below: '"' has 2, '\\' 0xC. The entry
    // for 0 is 0x80, which no byte looks up (those of 0x80 and above look up 0).
    ZINDLE_AVX2 uint64_t quoteOrBackslash() const {
        const __m256i table =
            _mm256_setr_epi8(-128, 0, '"', 0, 0, 0, 0, 0, 0, 0, 0, 0, '\\', 0, 0, 0, -128, 0, '"',
                             0, 0, 0, 0, 0, 0, 0, 0, 0, '\\', 0, 0, 0);
        return mask(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v));
    }
    // White space by a table on the low four bits of each byte: the white space bytes have
    // distinct low bits (space 0x20 has 0), so a byte is white space exactly when the table
    // entry for its low bits is the byte itself. Other entries hold 0, which only the byte 0
    // could match, and its entry is the space. Bytes of 0x80 and above look up 0.
    ZINDLE_AVX2 uint64_t whitespace() const {
        const __m256i table =
            _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0, ' ',
                             0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', '\v', '\f', '\r', 0, 0);
        return mask(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v));
    }
    ZINDLE_AVX2 uint64_t strictWhitespace() const {
        const __m256i table =
            _mm256_setr_epi8(' ', 0, 0, 0, 0, 0, 0, 0, 0, '\t', '\n', 0, 0, '\r', 0, 0, ' ', 0, 0,
                             0, 0, 0, 0, 0, 0, '\t', '\n', 0, 0, '\r', 0, 0);
        return mask(_mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, v), v));
    }
    // Bytes below 0x20: those whose unsigned maximum with 0x1F is 0x1F.
    ZINDLE_AVX2 uint64_t control() const {
        const __m256i top = _mm256_set1_epi8(0x1F);
        return mask(_mm256_cmpeq_epi8(_mm256_max_epu8(v, top), top));
    }
    ZINDLE_AVX2 uint64_t digits() const {
        return mask(_mm256_and_si256(_mm256_cmpgt_epi8(v, _mm256_set1_epi8('0' - 1)),
                                     lessThan(v, _mm256_set1_epi8('9' + 1))));
    }
    ZINDLE_AVX2 uint64_t high() const { return mask(v); }
    // Bytes of 0x80 and above or below 0x20: signed, those below 0x20.
    ZINDLE_AVX2 uint64_t highOrControl() const {
        return mask(_mm256_cmpgt_epi8(_mm256_set1_epi8(0x20), v));
    }

    // The whole run is well-formed UTF-8: no stray or missing continuation byte, no overlong
    // form, no surrogate, nothing above U+10FFFF. The bytes up to limit (at or past the
    // end of the run) may be read: the last block is then loaded whole and the bytes past
    // the run are cleared, rather than the tail copied.
    __attribute__((noinline)) ZINDLE_AVX2 static bool validUTF8(const char* bytes, size_t length,
                                                                const char* limit) {
        Utf8Check check;
        size_t at = 0;
        for (; at + kBytes <= length; at += kBytes) {
            check.step(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at)));
        }
        // The last block ends in zero bytes (ASCII), which catch a sequence cut short by
        // the end; a run of whole blocks gets a block of zeros.
        const size_t rest = length - at;
        if (!rest) {
            check.step(_mm256_setzero_si256());
        } else if (static_cast<size_t>(limit - bytes) - at >= kBytes) {
            const __m256i keep =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kKeepFirst + kBytes - rest));
            check.step(_mm256_and_si256(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + at)), keep));
        } else {
            alignas(32) char tail[kBytes] = {};
            std::memcpy(tail, bytes + at, rest);
            check.step(_mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
        }
        return check.ok();
    }
    ZINDLE_AVX2 static bool validUTF8(const char* bytes, size_t length) {
        return validUTF8(bytes, length, bytes + length);
    }

private:
    ZINDLE_AVX2 static __m256i lessThan(__m256i a, __m256i b) { return _mm256_cmpgt_epi8(b, a); }
    // The bytes n places before each byte of current, the first n taken from previous.
    template <int n> ZINDLE_AVX2 static __m256i shiftIn(__m256i current, __m256i previous) {
        // [previous' upper half, current's lower half], then per half: (upper:lower) >> 16 - n.
        __m256i straddle = _mm256_permute2x128_si256(previous, current, 0x21);
        return _mm256_alignr_epi8(current, straddle, 16 - n);
    }

    ZINDLE_AVX2 static uint64_t mask(__m256i flags) {
        return static_cast<uint32_t>(_mm256_movemask_epi8(flags));
    }

    // Loads one of the tables of the UTF-8 check.
    template <class Table> ZINDLE_AVX2 static __m256i load() {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(Table::bytes));
    }

    // The check classifies each byte with the byte before it by the tables of Utf8Classes,
    // the three lookups and the other steps combined by and, or and xor: 22 vector operations
    // a block.
    struct Utf8Check {
        __m256i previous;
        __m256i error; // a byte other than zero: the text is not well-formed
        ZINDLE_AVX2 Utf8Check() : previous(_mm256_setzero_si256()), error(_mm256_setzero_si256()) {}

        ZINDLE_AVX2 bool ok() const { return _mm256_testz_si256(error, error) != 0; }

        ZINDLE_AVX2 void step(__m256i current) {
            // The bytes 1, 2 and 3 places before each byte, reaching into the block before.
            const __m256i before1 = shiftIn<1>(current, previous);
            const __m256i before2 = shiftIn<2>(current, previous);
            const __m256i before3 = shiftIn<3>(current, previous);

            using C = Utf8Classes;
            const __m256i low = _mm256_set1_epi8(0x0F);
            const __m256i classes = _mm256_and_si256(
                _mm256_and_si256(
                    _mm256_shuffle_epi8(load<C::ByHighBefore>(),
                                        _mm256_and_si256(_mm256_srli_epi16(before1, 4), low)),
                    _mm256_shuffle_epi8(load<C::ByLowBefore>(), _mm256_and_si256(before1, low))),
                _mm256_shuffle_epi8(load<C::ByHigh>(),
                                    _mm256_and_si256(_mm256_srli_epi16(current, 4), low)));
            // kNeeded where a three-byte lead is two bytes before or a four-byte lead three
            // bytes before.
            const __m256i third = _mm256_subs_epu8(before2, _mm256_set1_epi8(C::kThirdOffset));
            const __m256i fourth = _mm256_subs_epu8(before3, _mm256_set1_epi8(C::kFourthOffset));
            const __m256i needed = _mm256_and_si256(
                _mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(C::kNeeded)));
            // The classes, with the two-continuations bit turned into "differs from needed";
            // F5 up: not zero where current is above F4.
            error = _mm256_or_si256(
                error, _mm256_or_si256(
                           _mm256_xor_si256(classes, needed),
                           _mm256_subs_epu8(current, _mm256_set1_epi8(static_cast<char>(0xF4)))));
            previous = current;
        }
    };
};

} // namespace zindle

#endif
