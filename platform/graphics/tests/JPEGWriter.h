#pragma once
// JPEGWriter: makes grayscale JPEG files for tests, benchmarks and fuzz seeds, so that no
// picture has to be taken from elsewhere. The blocks hold pseudo-random coefficients (a
// smooth DC gradient and the first acPerBlock AC coefficients of each block), coded with
// fixed Huffman tables (every DC code 4 bits, every AC code 8 bits) and a quantization table
// of ones. Progressive files hold a DC scan and a full AC scan, then refinementScans more AC
// scans that refine nothing (end-of-band runs only) but still make the decoder pass over every
// block: the shape of a scan bomb.
//
//   auto jpeg = JPEGWriter::grayscale({.width = 2048, .height = 2048, .acPerBlock = 10});
//   auto padded = JPEGWriter::withMetadata(jpeg, 16 << 20); // APP segments in front

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zindle::testing {

class JPEGWriter {
public:
    struct Options {
        int width = 16;
        int height = 16;
        bool progressive = false;
        int acPerBlock = 0;      // leading AC coefficients of each block that are not zero
        int refinementScans = 0; // progressive only
        uint32_t seed = 1;
    };
    static std::vector<uint8_t> grayscale(const Options& options);
    // The picture behind APP1 segments of zeros (metadata), so that it holds at least size bytes.
    static std::vector<uint8_t> withMetadata(const std::vector<uint8_t>& jpeg, size_t size);
    // size bytes of Huffman table segments, starting "FF C4", that chain table definitions
    // over 61 KiB from every segment: the input that made a table pre-scan quadratic.
    static std::vector<uint8_t> huffmanTableBlob(size_t size);
};

} // namespace zindle::testing
