/*
 * Builds one-bit grey PNGs of blank rows by hand: the signature, then IHDR, IDAT and IEND chunks,
 * each with its length and CRC. The pixel data is deflated a row at a time, so even a very large
 * declared size costs little memory. bomb and big build their picture on the first call and keep
 * it in a function-local static.
 */
#include "tools/adserver/FaultPictures.h"

#include <cstdint>
#include <vector>
#include <zlib.h>

namespace zindle::adserver {

namespace {

// PNG stores numbers most significant byte first; for example, 30000 (0x7530) is written as 00 00
// 75 30.
void appendBigEndian(std::string& out, uint32_t value) {
    out += char(value >> 24);
    out += char(value >> 16);
    out += char(value >> 8);
    out += char(value);
}

// The CRC covers the four-byte type and the data but not the length, which is why the typed copy
// is built first.
void appendChunk(std::string& out, const char* kind, const std::string& data) {
    appendBigEndian(out, uint32_t(data.size()));
    std::string typed = std::string(kind, 4) + data;
    out += typed;
    appendBigEndian(
        out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()))));
}

// The zlib stream of `height` rows of `rowBytes` zero bytes, each after its filter byte 0,
// compressed row by row so the whole raw image never sits in memory.
std::string blankRows(size_t rowBytes, int height) {
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    std::vector<Bytef> row(rowBytes + 1, 0);
    std::string out;
    std::vector<Bytef> buffer(64 * 1024);
    // One extra pass at y == height feeds no input and asks for Z_FINISH, so the stream gets its
    // end.
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        stream.next_in = row.data();
        stream.avail_in = last ? 0 : uInt(row.size());
        // This repeats while deflate fills the whole buffer, because more output may still be
        // pending; a partly filled buffer means deflate has drained.
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<const char*>(buffer.data()),
                       buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return out;
}

} // namespace

std::string FaultPictures::blank(int width, int height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    appendBigEndian(header, uint32_t(width));
    appendBigEndian(header, uint32_t(height));
    header += char(1); // bit depth
    header += char(0); // grey
    // Compression method, filter method and interlace are all zero: deflate, adaptive filtering,
    // no interlace.
    header += std::string(3, '\0');
    appendChunk(png, "IHDR", header);
    // Each row takes (width + 7) / 8 bytes at one bit a pixel: a width of 30000 gives 3750 bytes.
    appendChunk(png, "IDAT", blankRows((size_t(width) + 7) / 8, height));
    appendChunk(png, "IEND", {});
    return png;
}

const std::string& FaultPictures::bomb() {
    static const std::string picture = blank(kBombSide, kBombSide);
    return picture;
}

const std::string& FaultPictures::big() {
    static const std::string picture = blank(kBigSide, kBigSide);
    return picture;
}

} // namespace zindle::adserver
