/*
 * Checks UTF-8 bytes. sequenceLength measures one well-formed sequence and gives 0 for one that is
 * malformed or cut off. isValid walks a buffer with it after skipping ASCII eight bytes at a time.
 * surrogateAt decodes the three-byte form of a surrogate, which strict checking rejects.
 */
#include "platform/foundation/UTF8.h"

#include <cstring>

namespace zindle {

size_t UTF8::sequenceLength(const char* bytes, const char* end) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    const auto* e = reinterpret_cast<const unsigned char*>(end);
    if (s >= e) {
        return 0;
    }
    unsigned char c = s[0];
    if (c < 0x80) {
        return 1;
    }
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    // C0 and C1 would only encode characters below 0x80 in two bytes, so they count as invalid
    // lead bytes.
    if (c >= 0xC2 && c <= 0xDF) {
        return (e - s >= 2 && cont(s[1])) ? 2 : 0;
    }
    if (c >= 0xE0 && c <= 0xEF) {
        if (e - s < 3 || !cont(s[1]) || !cont(s[2])) {
            return 0;
        }
        // E0 with a second byte below A0 encodes something below U+0800.
        if (c == 0xE0 && s[1] < 0xA0) {
            return 0; // overlong
        }
        // ED A0 to ED BF encodes U+D800 to U+DFFF.
        if (c == 0xED && s[1] >= 0xA0) {
            return 0; // surrogate
        }
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (e - s < 4 || !cont(s[1]) || !cont(s[2]) || !cont(s[3])) {
            return 0;
        }
        if (c == 0xF0 && s[1] < 0x90) {
            return 0; // overlong
        }
        if (c == 0xF4 && s[1] >= 0x90) {
            return 0; // above U+10FFFF
        }
        return 4;
    }
    // A lone continuation byte (80 to BF) or a lead byte from F5 up is invalid.
    return 0;
}

uint32_t UTF8::surrogateAt(const char* bytes, const char* end) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    if (end - bytes < 3 || s[0] != 0xED || s[1] < 0xA0 || s[1] > 0xBF || (s[2] & 0xC0) != 0x80) {
        return 0;
    }
    // Joins the low bits of both bytes onto 0xD000: ED A0 80 gives 0xD000 | 0x800 | 0 = 0xD800.
    // Anything else gives 0.
    return 0xD000u | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
}

bool UTF8::isValid(const char* bytes, size_t length) {
    const char* p = bytes;
    const char* end = bytes + length;
    while (p < end) {
        // Skip ASCII eight bytes at a time.
        while (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            // Any byte with its high bit set ends the fast path, and the byte-by-byte loop below
            // takes over.
            if (word & 0x8080808080808080ull) {
                break;
            }
            p += 8;
        }
        if (p >= end) {
            break;
        }
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        size_t n = sequenceLength(p, end);
        if (n == 0) {
            return false;
        }
        p += n;
    }
    return true;
}

} // namespace zindle
