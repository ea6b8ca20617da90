/*
 * Builds small grayscale JPEG files byte by byte for tests. An Encoder fills its blocks from the
 * options in its constructor. write() then appends the start marker, a quantization segment, a
 * frame segment and a Huffman table segment, then one or more scans and the end marker. Each
 * scan's segment header goes into the output first, then a BitWriter appends the entropy-coded
 * bits straight after it in the same vector. withMetadata and huffmanTableBlob build their byte
 * layouts directly, without the Encoder.
 */
#include "JPEGWriter.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace zindle::testing {

namespace {

// Entropy-coded bits, most significant first, with a 0x00 stuffed after every 0xFF.
class BitWriter {
public:
    // Keeps a reference to the caller's vector, which must outlive the writer; bytes go into it as
    // soon as eight bits are filled.
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) {
            byte_ = uint8_t((byte_ << 1) | ((value >> i) & 1));
            if (++filled_ == 8) {
                emit();
            }
        }
    }
    void flush() {
        // Pads the last byte with one bits, so a partial byte of 3 bits gets 5 ones; with nothing
        // pending it writes nothing.
        while (filled_ != 0) {
            put(1, 1);
        }
    }

private:
    void emit() {
        out_.push_back(byte_);
        // A 0x00 after 0xFF keeps the decoder from reading the data byte as the start of a marker.
        if (byte_ == 0xFF) {
            out_.push_back(0x00);
        }
        byte_ = 0;
        filled_ = 0;
    }
    std::vector<uint8_t>& out_;
    uint8_t byte_ = 0;
    int filled_ = 0;
};

// AC symbols: end of band, end-of-band runs 2^1..2^14, sixteen zeros, then run/size pairs.
std::vector<uint8_t> acSymbols() {
    // 1 + 14 + 1 + 160 = 176 symbols, few enough for each to get its own 8-bit code.
    std::vector<uint8_t> symbols{0x00};
    for (int r = 1; r <= 14; ++r) {
        symbols.push_back(uint8_t(r << 4));
    }
    symbols.push_back(0xF0);
    for (int r = 0; r < 16; ++r) {
        for (int s = 1; s <= 10; ++s) {
            symbols.push_back(uint8_t((r << 4) | s));
        }
    }
    return symbols;
}

// Bits needed for the magnitude: 0 gives 0, 5 and -5 give 3, 1592 gives 11.
int category(int value) {
    int magnitude = std::abs(value);
    int bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

uint32_t valueBits(int value, int size) {
    // Negative values are stored as value + 2^size - 1 in the low bits: -5 with size 3 gives 2,
    // written as 010.
    return uint32_t(value >= 0 ? value : value + (1 << size) - 1) & ((1u << size) - 1);
}

void segment(std::vector<uint8_t>& out, uint8_t marker, const std::vector<uint8_t>& body) {
    out.push_back(0xFF);
    out.push_back(marker);
    // The segment length counts its own two bytes but not the marker.
    const size_t length = body.size() + 2;
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    out.insert(out.end(), body.begin(), body.end());
}

class Encoder {
public:
    // Block counts round up, so a width of 20 gives 3 blocks wide.
    explicit Encoder(const JPEGWriter::Options& o)
        : options_(o), blocksWide_((o.width + 7) / 8), blocksHigh_((o.height + 7) / 8),
          symbols_(acSymbols()) {
        for (size_t i = 0; i < symbols_.size(); ++i) {
            // With all 176 symbols at length 8, canonical Huffman codes are simply each symbol's
            // position in the list that tables() writes. So acCode_ must follow the same order.
            acCode_[symbols_[i]] = int(i); // every AC code is 8 bits, in symbol order
        }
        // The generator is a fixed function of the seed, so equal options always give equal bytes.
        uint32_t state = o.seed * 2654435761u + 1;
        auto random = [&state] {
            state = state * 1664525u + 1013904223u;
            return state >> 8;
        };
        blocks_.resize(size_t(blocksWide_) * blocksHigh_);
        for (int by = 0; by < blocksHigh_; ++by) {
            for (int bx = 0; bx < blocksWide_; ++bx) {
                auto& block = blocks_[size_t(by) * blocksWide_ + bx];
                block.fill(0);
                // DC runs from -800 to 792 over the blocks; bx = 1, by = 0 gives 7 * 8 - 800 =
                // -744.
                block[0] = int16_t(((bx * 7 + by * 5) % 200) * 8 - 800);
                const int count = std::clamp(o.acPerBlock, 0, 63);
                for (int k = 1; k <= count; ++k) {
                    // v lies in -15..15, and 0 becomes 1, so exactly the first count AC
                    // coefficients are non-zero.
                    int v = int(random() % 31) - 15;
                    block[k] = int16_t(v == 0 ? 1 : v);
                }
            }
        }
    }

    std::vector<uint8_t> write() {
        // The tables and the frame must come before the first scan, since the decoder needs them
        // to read it.
        std::vector<uint8_t> out{0xFF, 0xD8};
        segment(out, 0xDB, quantization());
        segment(out, options_.progressive ? 0xC2 : 0xC0, frame());
        segment(out, 0xC4, tables());
        if (!options_.progressive) {
            scan(out, 0, 63, 0, [&](BitWriter& bits) {
                int previous = 0;
                for (const auto& block : blocks_) {
                    dc(bits, block[0] - previous);
                    previous = block[0];
                    ac(bits, block);
                }
            });
        } else {
            scan(out, 0, 0, 0, [&](BitWriter& bits) {
                int previous = 0;
                for (const auto& block : blocks_) {
                    dc(bits, block[0] - previous);
                    previous = block[0];
                }
            });
            scan(out, 1, 63, 0, [&](BitWriter& bits) {
                for (const auto& block : blocks_) {
                    ac(bits, block);
                }
            });
            // Approximation byte 0x10 is Ah = 1, Al = 0, which marks these as AC refinement scans
            // over the whole band.
            for (int i = 0; i < options_.refinementScans; ++i) {
                // Nothing to refine when the blocks hold no AC coefficient: end-of-band runs.
                scan(out, 1, 63, 0x10, [&](BitWriter& bits) { endOfBandRuns(bits); });
            }
        }
        out.push_back(0xFF);
        out.push_back(0xD9);
        return out;
    }

private:
    using Block = std::array<int16_t, 64>; // in zig-zag order

    std::vector<uint8_t> quantization() const {
        std::vector<uint8_t> body{0x00};
        body.insert(body.end(), 64, 1);
        return body;
    }
    // Precision 8, height, width, one component with id 1, sampling 1x1 and quantization table 0.
    std::vector<uint8_t> frame() const {
        return {8,
                uint8_t(options_.height >> 8),
                uint8_t(options_.height),
                uint8_t(options_.width >> 8),
                uint8_t(options_.width),
                1,
                1,
                0x11,
                0};
    }
    // The DC table gives categories 0 to 11 codes of 4 bits each, so the code of category s is s
    // itself, as dc() writes it. 0x10 then starts the AC table of class 1, id 0.
    std::vector<uint8_t> tables() const {
        std::vector<uint8_t> body{0x00};
        for (int length = 1; length <= 16; ++length) {
            body.push_back(length == 4 ? 12 : 0);
        }
        for (int s = 0; s < 12; ++s) {
            body.push_back(uint8_t(s));
        }
        body.push_back(0x10);
        for (int length = 1; length <= 16; ++length) {
            body.push_back(length == 8 ? uint8_t(symbols_.size()) : 0);
        }
        body.insert(body.end(), symbols_.begin(), symbols_.end());
        return body;
    }
    template <class Body>
    void scan(std::vector<uint8_t>& out, int start, int end, uint8_t approximation, Body body) {
        // One component, id 1, using DC and AC tables 0, then the band start and end and the
        // approximation byte.
        segment(out, 0xDA, {1, 1, 0x00, uint8_t(start), uint8_t(end), approximation});
        BitWriter bits(out);
        body(bits);
        bits.flush();
    }
    // The largest DC difference, 1592, falls in category 11, the last one the DC table defines.
    void dc(BitWriter& bits, int difference) {
        const int size = category(difference);
        bits.put(uint32_t(size), 4);
        bits.put(valueBits(difference, size), size);
    }
    void symbol(BitWriter& bits, uint8_t s) { bits.put(uint32_t(acCode_[s]), 8); }
    void ac(BitWriter& bits, const Block& block) {
        int run = 0;
        for (int k = 1; k < 64; ++k) {
            if (block[k] == 0) {
                ++run;
                continue;
            }
            // Each full 16 zeros before a non-zero value needs a 0xF0 symbol, because a run/size
            // symbol holds at most 15 zeros.
            for (; run > 15; run -= 16) {
                symbol(bits, 0xF0);
            }
            const int size = category(block[k]);
            symbol(bits, uint8_t((run << 4) | size));
            bits.put(valueBits(block[k], size), size);
            run = 0;
        }
        // No end-of-band is written when coefficient 63 itself is non-zero.
        if (run > 0) {
            symbol(bits, 0x00);
        }
    }
    void endOfBandRuns(BitWriter& bits) {
        size_t left = blocks_.size();
        while (left > 0) {
            // The cap of 32767 keeps r at 14 or less, the largest end-of-band run that acSymbols
            // defines.
            const size_t run = std::min<size_t>(left, 32767);
            int r = 0;
            // r becomes floor(log2(run)): for run 6, r = 2, so symbol 0x20 is followed by 2 bits
            // holding 6 - 4 = 2.
            while ((size_t(2) << r) <= run) {
                ++r;
            }
            symbol(bits, uint8_t(r << 4));
            bits.put(uint32_t(run - (size_t(1) << r)), r);
            left -= run;
        }
    }

    JPEGWriter::Options options_;
    int blocksWide_;
    int blocksHigh_;
    std::vector<uint8_t> symbols_;
    std::array<int, 256> acCode_{};
    std::vector<Block> blocks_;
};

} // namespace

std::vector<uint8_t> JPEGWriter::grayscale(const Options& options) {
    return Encoder(options).write();
}

std::vector<uint8_t> JPEGWriter::withMetadata(const std::vector<uint8_t>& jpeg, size_t size) {
    std::vector<uint8_t> out{0xFF, 0xD8};
    // Assumes the picture starts with its own start marker, which is dropped here and replaced by
    // the one in out.
    const size_t rest = jpeg.size() > 2 ? jpeg.size() - 2 : 0;
    while (out.size() + rest < size) {
        const size_t want = size - out.size() - rest;
        // Each segment adds body + 4 bytes, so wanting 10 more bytes gives a body of 6. A want of
        // 4 or fewer still adds a 4-byte segment, which can overshoot size. The clamp keeps the
        // length field at most 65535.
        const size_t body = std::clamp<size_t>(want > 4 ? want - 4 : 0, 0, 65533);
        segment(out, 0xE1, std::vector<uint8_t>(body, 0));
    }
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(jpeg.size() - rest), jpeg.end());
    return out;
}

std::vector<uint8_t> JPEGWriter::huffmanTableBlob(size_t size) {
    // Each unit: FF C4, a length of 61440, a table header (class 0, id 0) and counts that
    // declare 4 codes, whose bytes are the next unit's FF C4 and length: so a table read from
    // any unit finds the next one's header right after it.
    const uint8_t unit[21] = {0xFF, 0xC4, 0xF0, 0x00, 0x00, 4, 0, 0, 0, 0, 0,
                              0,    0,    0,    0,    0,    0, 0, 0, 0, 0};
    std::vector<uint8_t> out;
    out.reserve(size);
    // The last unit is cut short, so the blob is exactly size bytes: for 1 << 20, that is 49932
    // whole units and 4 bytes.
    while (out.size() < size) {
        out.insert(out.end(), unit, unit + std::min<size_t>(sizeof unit, size - out.size()));
    }
    return out;
}

} // namespace zindle::testing
