#pragma once
// Utf8Classes: the tables of the vector UTF-8 checks (Avx2Block, Avx512Block). A check
// classifies each byte with the byte before it by three table lookups, on the high and low
// four bits of the byte before and the high four bits of the byte itself: each lookup gives
// the error classes its four bits allow, and a pair is in a class when all three allow it.
// Each table holds its sixteen entries in both 16-byte lanes of a 32-byte register, as byte
// shuffles look them up.

namespace zindle {

// Sixteen table entries in both 16-byte lanes, aligned for one 32-byte load.
template <int... entry> struct Utf8Table {
    static_assert(sizeof...(entry) == 16);
    alignas(32) static constexpr char bytes[32] = {static_cast<char>(entry)...,
                                                   static_cast<char>(entry)...};
};

struct Utf8Classes {
    // One bit per class:
    // A lead (C0 up) not followed by a continuation (80 to BF).
    static constexpr int kTooShort = 1 << 0;
    // A continuation after an ASCII byte.
    static constexpr int kTooLong = 1 << 1;
    // C0 or C1 and a continuation: a two-byte form of an ASCII character.
    static constexpr int kOverlong2 = 1 << 2;
    // E0 and 80 to 9F: a three-byte form of a shorter character.
    static constexpr int kOverlong3 = 1 << 3;
    // ED and A0 to BF: a surrogate.
    static constexpr int kSurrogate = 1 << 4;
    // F0 and 80 to 8F: a four-byte form of a shorter character.
    static constexpr int kOverlong4 = 1 << 5;
    // F4 and 90 to BF: above U+10FFFF.
    static constexpr int kTooLarge = 1 << 6;
    // A continuation after a continuation: right exactly when a three-byte lead is two bytes
    // before or a four-byte lead three bytes before. The bit is 0x80, the bit of kNeeded.
    static constexpr int kTwoContinuations = 1 << 7;
    // The leads F5 to FF start nothing valid; the checks find them by a compare of their own.

    // A continuation is needed where the byte two before is a three-byte lead (E0 up: 0x80
    // up after an unsigned, saturating subtraction of kThirdOffset) or the byte three before
    // a four-byte lead (F0 up, less kFourthOffset): kNeeded of either difference.
    static constexpr int kThirdOffset = 0x60;
    static constexpr int kFourthOffset = 0x70;
    static constexpr int kNeeded = 0x80;

    // By the high four bits of the byte before.
    using ByHighBefore =
        Utf8Table<kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
                  kTwoContinuations, kTwoContinuations, kTwoContinuations, kTwoContinuations,
                  kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                  kTooShort | kOverlong4 | kTooLarge>;
    // By the low four bits of the byte before.
    static constexpr int kAny = kTooShort | kTooLong | kTwoContinuations;
    using ByLowBefore = Utf8Table<kAny | kOverlong2 | kOverlong3 | kOverlong4, kAny | kOverlong2,
                                  kAny, kAny, kAny | kTooLarge, kAny, kAny, kAny, kAny, kAny, kAny,
                                  kAny, kAny, kAny | kSurrogate, kAny, kAny>;
    // By the high four bits of the byte itself: 0 to 7 and C to F are no continuation.
    static constexpr int kNot = kTooShort;
    static constexpr int kCont89 = kTooLong | kOverlong2 | kOverlong3 | kTwoContinuations;
    static constexpr int kContAB =
        kTooLong | kOverlong2 | kSurrogate | kTooLarge | kTwoContinuations;
    using ByHigh = Utf8Table<kNot, kNot, kNot, kNot, kNot, kNot, kNot, kNot, kCont89 | kOverlong4,
                             kCont89 | kTooLarge, kContAB, kContAB, kNot, kNot, kNot, kNot>;
};

} // namespace zindle
