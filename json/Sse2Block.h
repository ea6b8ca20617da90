#pragma once
// Sse2Block: sixteen bytes of JSON text in one SSE2 register (every x86-64 processor has
// SSE2). Same interface as ScalarBlock: each class answers with a mask whose bit i stands for
// byte i. Its UTF-8 check looks at sixteen bytes at a time.

#if defined(__x86_64__) || defined(_M_X64)
#define ZINDLE_HAS_SSE2_BLOCK 1

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zindle {

struct Sse2Block {
    static constexpr size_t kBytes = 16;
    static constexpr const char* kName = "sse2";
    // kBytes bytes of all ones, then kBytes zero bytes: loaded from kBytes - n on, a mask
    // that keeps the first n bytes of a block.
    static constexpr char kKeepFirst[2 * kBytes] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                    -1, -1, -1, -1, -1, -1, -1, -1};

    __m128i v;

    static Sse2Block load(const char* p) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    }
    void store(char* o) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v); }

    uint64_t quoteOrBackslash() const {
        return mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    }
    // Bytes of 0x80 and above compare as negative, so they never fall in 9..13.
    uint64_t whitespace() const {
        __m128i controls = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x08)),
                                         _mm_cmplt_epi8(v, _mm_set1_epi8(0x0E)));
        return mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), controls));
    }
    uint64_t strictWhitespace() const {
        return mask(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8('\t'))),
                                 _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')),
                                              _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')))));
    }
    // Bytes below 0x20: those whose unsigned maximum with 0x1F is 0x1F.
    uint64_t control() const {
        const __m128i top = _mm_set1_epi8(0x1F);
        return mask(_mm_cmpeq_epi8(_mm_max_epu8(v, top), top));
    }
    uint64_t digits() const {
        return mask(_mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                  _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1))));
    }
    uint64_t high() const { return mask(v); }
    // Bytes of 0x80 and above or below 0x20: signed, those below 0x20.
    uint64_t highOrControl() const { return mask(_mm_cmplt_epi8(v, _mm_set1_epi8(0x20))); }

    // The whole run is well-formed UTF-8: no stray or missing continuation byte, no overlong
    // form, no surrogate, nothing above U+10FFFF. The bytes up to limit (at or past the
    // end of the run) may be read: the last block is then loaded whole and the bytes past
    // the run are cleared, rather than the tail copied.
    static bool validUTF8(const char* bytes, size_t length, const char* limit) {
        Utf8Check check;
        size_t at = 0;
        for (; at + kBytes <= length; at += kBytes) {
            check.step(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)));
        }
        // The last block ends in zero bytes (ASCII), which catch a sequence cut short by
        // the end; a run of whole blocks gets a block of zeros.
        const size_t rest = length - at;
        if (!rest) {
            check.step(_mm_setzero_si128());
        } else if (static_cast<size_t>(limit - bytes) - at >= kBytes) {
            const __m128i keep =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepFirst + kBytes - rest));
            check.step(
                _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at)), keep));
        } else {
            alignas(16) char tail[kBytes] = {};
            std::memcpy(tail, bytes + at, rest);
            check.step(_mm_load_si128(reinterpret_cast<const __m128i*>(tail)));
        }
        return _mm_movemask_epi8(check.error) == 0;
    }
    static bool validUTF8(const char* bytes, size_t length) {
        return validUTF8(bytes, length, bytes + length);
    }

private:
    static uint64_t mask(__m128i flags) { return static_cast<uint32_t>(_mm_movemask_epi8(flags)); }

    // Bytes compared as signed: 0x80..0xBF (continuations) are -128..-65, 0xC0..0xFF
    // (leads) are -64..-1.
    struct Utf8Check {
        __m128i previous = _mm_setzero_si128();
        __m128i error = _mm_setzero_si128();

        static __m128i splat(int c) { return _mm_set1_epi8(static_cast<char>(c)); }
        // x >= lead, for a lead of 0xC0 up.
        static __m128i isAtLeast(__m128i x, int lead) {
            return _mm_and_si128(_mm_cmpgt_epi8(x, splat(lead - 1)),
                                 _mm_cmplt_epi8(x, _mm_setzero_si128()));
        }

        void step(__m128i current) {
            // The bytes 1, 2 and 3 places before each byte, reaching into the block before.
            __m128i before1 =
                _mm_or_si128(_mm_slli_si128(current, 1), _mm_srli_si128(previous, 15));
            __m128i before2 =
                _mm_or_si128(_mm_slli_si128(current, 2), _mm_srli_si128(previous, 14));
            __m128i before3 =
                _mm_or_si128(_mm_slli_si128(current, 3), _mm_srli_si128(previous, 13));
            // A byte must be a continuation exactly when a lead before it asks for one.
            __m128i continuation = _mm_cmplt_epi8(current, splat(0xC0));
            __m128i needed =
                _mm_or_si128(isAtLeast(before1, 0xC0),
                             _mm_or_si128(isAtLeast(before2, 0xE0), isAtLeast(before3, 0xF0)));
            __m128i bad = _mm_xor_si128(continuation, needed);
            // Leads that start no valid sequence: C0, C1 (overlong) and F5 to FF.
            bad = _mm_or_si128(bad, _mm_or_si128(_mm_cmpeq_epi8(current, splat(0xC0)),
                                                 _mm_cmpeq_epi8(current, splat(0xC1))));
            bad = _mm_or_si128(bad, isAtLeast(current, 0xF5));
            // Second bytes: E0 needs A0 up (overlong), ED up to 9F (surrogates), F0 needs 90
            // up (overlong), F4 up to 8F (above U+10FFFF).
            bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(before1, splat(0xE0)),
                                                  _mm_cmplt_epi8(current, splat(0xA0))));
            bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(before1, splat(0xED)),
                                                  _mm_cmpgt_epi8(current, splat(0x9F))));
            bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(before1, splat(0xF0)),
                                                  _mm_cmplt_epi8(current, splat(0x90))));
            bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(before1, splat(0xF4)),
                                                  _mm_cmpgt_epi8(current, splat(0x8F))));
            error = _mm_or_si128(error, bad);
            previous = current;
        }
    };
};

} // namespace zindle

#endif
