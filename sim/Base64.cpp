/*
 * Standard Base64 with '=' padding. encode turns each 3 bytes into 4 characters and pads the last
 * group. decode accepts only text whose length is a multiple of 4, allows '=' only in the last two
 * places of the last group, and returns nullopt on any other character. Both handle empty input by
 * returning an empty string.
 */
#include "sim/Base64.h"

#include <array>
#include <cstdint>

namespace zindle {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Builds a 256-entry reverse table at compile time, where -1 marks a character outside the
// alphabet.
constexpr std::array<int8_t, 256> decodingTable() {
    std::array<int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}
constexpr auto kDecoding = decodingTable();
} // namespace

std::string Base64::encode(std::string_view bytes) {
    std::string out;
    // Always exact: 4 characters for each started group of 3 bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 |
                           uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // For example "Ma": n = 0x4D6100 gives indexes 19, 22 and 4, which is "TWE=". A single left
    // byte gives two characters and "==".
    if (const size_t left = bytes.size() - i; left > 0) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (left == 2) {
            n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        }
        out += kAlphabet[n >> 18];
        out += kAlphabet[(n >> 12) & 63];
        out += left == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64::decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the final group at positions 2 or 3. An '=' anywhere else
            // reaches the table, finds -1 and is rejected.
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
                continue;
            }
            // Rejects a group such as "AB=C", where a real character follows padding.
            if (padding > 0) {
                return std::nullopt; // a character after padding
            }
            values[k] = kDecoding[static_cast<unsigned char>(c)];
            if (values[k] < 0) {
                return std::nullopt;
            }
        }
        const uint32_t n = uint32_t(values[0]) << 18 | uint32_t(values[1]) << 12 |
                           uint32_t(values[2]) << 6 | uint32_t(values[3]);
        // One '=' yields 2 bytes and two '=' yield 1 byte, so "TWE=" decodes back to the 2 bytes
        // of "Ma".
        out += char(n >> 16);
        if (padding < 2) {
            out += char((n >> 8) & 0xff);
        }
        if (padding < 1) {
            out += char(n & 0xff);
        }
    }
    return out;
}

} // namespace zindle
