#include "platform/graphics/ContextStack.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageDecodeCache.h"

#include "platform/graphics/tests/JPEGWriter.h"
#include "platform/graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

using namespace zindle;
using zindle::testing::near;

namespace {

// Two by two: red, half-transparent green / blue, clear.
const std::vector<uint8_t> quad = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 0, 0, 0, 0};

// A one-pixel GIF whose only pixel is the first entry of its colour table: red.
const char redGifBytes[] = "GIF89a\x01\x00\x01\x00\x80\x00\x00"
                           "\xff\x00\x00\x00\x00\xff"
                           ",\x00\x00\x00\x00\x01\x00\x01\x00\x00"
                           "\x02\x02\x44\x01\x00;";
const std::string redGif(redGifBytes, sizeof redGifBytes - 1);

std::vector<uint8_t> jpegOf(int width, int height, const uint8_t rgb[3]) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), rgb, rgb + 3);
    }
    std::vector<uint8_t> out;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            // Grown, then copied into: an insert of the range trips GCC 12's
            // -Wstringop-overflow false positive in the inlined vector code (GCC bug 107852).
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            const size_t used = bytes->size();
            bytes->resize(used + static_cast<size_t>(size));
            std::memcpy(bytes->data() + used, data, static_cast<size_t>(size));
        },
        &out, width, height, 3, pixels.data(), 95);
    return out;
}

void putBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(v >> shift));
    }
}

// A PNG (8-bit RGBA) whose header declares the size, with the given compressed pixel data.
// Checksums are left zero: the decoder does not read them.
std::vector<uint8_t> pngDeclaring(uint32_t width, uint32_t height,
                                  const std::vector<uint8_t>& idat) {
    std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto chunk = [&out](const char* type, const std::vector<uint8_t>& data) {
        putBE32(out, uint32_t(data.size()));
        out.insert(out.end(), type, type + 4);
        out.insert(out.end(), data.begin(), data.end());
        putBE32(out, 0);
    };
    std::vector<uint8_t> header;
    putBE32(header, width);
    putBE32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    chunk("IDAT", idat);
    chunk("IEND", {});
    return out;
}

// A zlib stream that inflates to about `bytes` zero bytes from a few hundred kilobytes: one
// literal, then back-references of 258 bytes at distance 1, in one fixed-Huffman block.
std::vector<uint8_t> zlibOfZeros(size_t bytes) {
    std::vector<uint8_t> out{0x78, 0x01};
    uint32_t pending = 0;
    int count = 0;
    auto bits = [&](uint32_t value, int n) { // least significant bit first
        for (int i = 0; i < n; ++i) {
            pending |= ((value >> i) & 1u) << count;
            if (++count == 8) {
                out.push_back(uint8_t(pending));
                pending = 0;
                count = 0;
            }
        }
    };
    auto code = [&](uint32_t value, int n) { // Huffman codes go most significant bit first
        for (int i = n - 1; i >= 0; --i) {
            bits((value >> i) & 1u, 1);
        }
    };
    bits(1, 1);    // the last block
    bits(1, 2);    // fixed Huffman codes
    code(0x30, 8); // literal 0
    for (size_t done = 1; done < bytes; done += 258) {
        code(0xC5, 8); // length 258
        code(0, 5);    // distance 1
    }
    code(0, 7); // end of block
    bits(0, 7);
    out.insert(out.end(), 4, 0); // checksum, not checked
    return out;
}

std::vector<uint8_t> withBE16(std::vector<uint8_t> bytes, size_t at, uint16_t value) {
    bytes[at] = uint8_t(value >> 8);
    bytes[at + 1] = uint8_t(value);
    return bytes;
}

} // namespace

TEST(ImageTest, PNGRoundTripKeepsPixelsAndAlpha) {
    auto image = Image::fromRGBA(2, 2, quad);
    ASSERT_TRUE(image);
    const auto png = image->pngData();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    auto decoded = Image::imageWithData(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 2);
    EXPECT_EQ(decoded->pixelHeight(), 2);
    EXPECT_TRUE(near(decoded->pixelAt(0, 0), Color::rgba(1, 0, 0)));
    EXPECT_TRUE(near(decoded->pixelAt(1, 0), Color::rgba(0, 1, 0, 128 / 255.0f)));
    EXPECT_TRUE(near(decoded->pixelAt(0, 1), Color::rgba(0, 0, 1)));
    EXPECT_TRUE(near(decoded->pixelAt(1, 1), Color::clear()));
    EXPECT_TRUE(near(decoded->pixelAt(5, -1), Color::clear())) << "outside";
}

TEST(ImageTest, DecodesJPEGAndGIF) {
    const uint8_t orange[3] = {240, 120, 20};
    auto jpeg = Image::imageWithData(std::span<const uint8_t>(jpegOf(16, 8, orange)));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->size(), (Size{16, 8}));
    EXPECT_TRUE(
        near(jpeg->pixelAt(8, 4), Color::rgba(240 / 255.f, 120 / 255.f, 20 / 255.f), 0.05f));

    auto gif = Image::imageWithData(std::string_view(redGif));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->size(), (Size{1, 1}));
    EXPECT_TRUE(near(gif->pixelAt(0, 0), Color::rgba(1, 0, 0)));
}

TEST(ImageTest, BytesThatAreNoImageGiveNone) {
    auto png = Image::fromRGBA(2, 2, quad)->pngData();
    std::vector<uint8_t> truncated(png.begin(), png.begin() + long(png.size() / 2));
    // The same picture claiming to be 100000 pixels wide (IHDR width at bytes 16..19).
    std::vector<uint8_t> huge = png;
    huge[16] = 0;
    huge[17] = 0x01;
    huge[18] = 0x86;
    huge[19] = 0xa0;
    const std::vector<uint8_t> bmp = {'B', 'M', 0x3a, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    // A good JPEG with one more (unused) Huffman table that declares 300 codes: decoding it
    // would write past the decoder's tables.
    const uint8_t grey[3] = {128, 128, 128};
    std::vector<uint8_t> hostileTable = jpegOf(8, 8, grey);
    std::vector<uint8_t> table = {0xFF, 0xC4, 0x01, 0x3F, 0x03}; // length 2 + 17 + 300
    table.insert(table.end(), 14, 0);
    table.push_back(45);  // codes of 15 bits
    table.push_back(255); // codes of 16 bits
    table.insert(table.end(), 300, 0);
    hostileTable.insert(hostileTable.begin() + 2, table.begin(), table.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"text", {'<', 'h', 't', 'm', 'l', '>'}},
        {"truncated PNG", truncated},
        {"PNG header only", std::vector<uint8_t>(png.begin(), png.begin() + 8)},
        {"too large", huge},
        {"BMP (not a format we take)", bmp},
        {"JPEG with an oversized Huffman table", hostileTable},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Image::imageWithData(std::span<const uint8_t>(c.bytes))) << c.name;
    }
    EXPECT_FALSE(Image::fromRGBA(2, 2, std::span<const uint8_t>(quad.data(), 15)));
    EXPECT_FALSE(Image::filled(0, 3, Color::black()));
}

// A JPEG whose scans name Huffman tables it never defines decodes the same whatever the
// decoder had in memory before (here the tables of the good picture decoded just before), and
// never with that picture's tables.
TEST(ImageTest, JPEGWithUndefinedHuffmanTablesDoesNotUseLeftoverTables) {
    const uint8_t teal[3] = {20, 160, 150};
    const uint8_t orange[3] = {240, 120, 20};
    const std::vector<uint8_t> jpeg = jpegOf(24, 8, teal);
    std::vector<uint8_t> withoutTables;
    for (size_t i = 0; i < jpeg.size();) {
        if (i + 3 < jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
            i += 2 + (size_t(jpeg[i + 2]) << 8 | jpeg[i + 3]); // the whole table segment
            continue;
        }
        withoutTables.push_back(jpeg[i++]);
    }
    ASSERT_LT(withoutTables.size(), jpeg.size());
    std::vector<std::shared_ptr<Image>> decoded;
    for (const uint8_t* before : {teal, orange, teal}) {
        ImageDecodeCache::shared().clear();
        ASSERT_TRUE(Image::imageWithData(std::span<const uint8_t>(jpegOf(24, 8, before))));
        decoded.push_back(Image::imageWithData(std::span<const uint8_t>(withoutTables)));
    }
    for (const auto& image : decoded) {
        ASSERT_EQ(bool(image), bool(decoded[0]));
        if (image) {
            const Color c = image->pixelAt(12, 4);
            EXPECT_TRUE(near(c, decoded[0]->pixelAt(12, 4), 0.01f));
            EXPECT_FALSE(near(c, Color::rgba(20 / 255.f, 160 / 255.f, 150 / 255.f), 0.1f));
            EXPECT_FALSE(near(c, Color::rgba(240 / 255.f, 120 / 255.f, 20 / 255.f), 0.1f));
        }
    }
}

TEST(ImageTest, PicturesAreRefusedFromTheirHeaderAboveFourMegapixels) {
    // Pixel data that the decoder never gets to when the header is refused.
    const auto smallIdat = zlibOfZeros(64);
    const uint8_t grey[3] = {128, 128, 128};
    const auto jpeg = jpegOf(8, 8, grey);
    const uint8_t startOfFrame[2] = {0xFF, 0xC0};
    const size_t sof = size_t(
        std::search(jpeg.begin(), jpeg.end(), std::begin(startOfFrame), std::end(startOfFrame)) -
        jpeg.begin());
    ASSERT_LT(sof, jpeg.size());
    auto jpegDeclaring = [&](uint16_t width, uint16_t height) {
        return withBE16(withBE16(jpeg, sof + 5, height), sof + 7, width);
    };
    auto gifDeclaring = [](uint16_t width, uint16_t height) {
        std::vector<uint8_t> gif(redGif.begin(), redGif.end());
        gif[6] = uint8_t(width), gif[7] = uint8_t(width >> 8);
        gif[8] = uint8_t(height), gif[9] = uint8_t(height >> 8);
        return gif;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int width = 0; // 0: refused
        int height = 0;
    };
    const Case cases[] = {
        {"PNG bomb, 30000 x 30000", pngDeclaring(30000, 30000, smallIdat)},
        {"PNG 2049 x 2049", pngDeclaring(2049, 2049, smallIdat)},
        {"PNG 4097 x 1024, a side within bounds", pngDeclaring(4097, 1024, smallIdat)},
        {"PNG 8193 x 1", pngDeclaring(8193, 1, smallIdat)},
        {"JPEG 2049 x 2049", jpegDeclaring(2049, 2049)},
        {"GIF 2049 x 2049", gifDeclaring(2049, 2049)},
        {"PNG 2048 x 2048", Image::filled(2048, 2048, Color::black())->pngData(), 2048, 2048},
        {"PNG 8192 x 512", Image::filled(8192, 512, Color::black())->pngData(), 8192, 512},
        {"GIF 2048 x 2048", gifDeclaring(2048, 2048), 2048, 2048},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span<const uint8_t> bytes(c.bytes);
        Image::takeLargestDecoderRequestForTesting();
        auto image = Image::imageWithData(bytes);
        const auto size = Image::decodableSize(bytes);
        if (c.width == 0) {
            EXPECT_FALSE(image);
            EXPECT_FALSE(size);
            EXPECT_LT(Image::takeLargestDecoderRequestForTesting(), size_t(64 * 1024))
                << "refused before the decoder allocated for the picture";
        } else {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->pixelWidth(), c.width);
            EXPECT_EQ(image->pixelHeight(), c.height);
            EXPECT_EQ(size, (Image::PixelSize{c.width, c.height}));
        }
    }
}

// Work bounds: the scans of a JPEG (counted per component), its Huffman table segments, and
// the chained table definitions that a table check walks. Over a bound, the bytes are refused
// like bytes that do not decode, by imageWithData and decodableSize alike.
TEST(ImageTest, JPEGsBeyondTheirWorkBoundsAreRefused) {
    using zindle::testing::JPEGWriter;
    auto progressive = [](int refinementScans) {
        return JPEGWriter::grayscale({.width = 64,
                                      .height = 48,
                                      .progressive = true,
                                      .acPerBlock = 0,
                                      .refinementScans = refinementScans});
    };
    // A picture with n more "FF C4" pairs in a comment segment (the pairs count wherever
    // they are, since the decoder may meet a marker anywhere).
    auto withTablePairs = [](int n) {
        auto jpeg = JPEGWriter::grayscale({.width = 32, .height = 32, .acPerBlock = 5});
        std::vector<uint8_t> comment{0xFF, 0xFE, uint8_t((2 + 2 * n) >> 8), uint8_t(2 + 2 * n)};
        for (int i = 0; i < n; ++i) {
            comment.insert(comment.end(), {0xFF, 0xC4});
        }
        jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
        return jpeg;
    };
    auto startOfImageAnd = [](std::vector<uint8_t> bytes) {
        bytes.insert(bytes.begin(), {0xFF, 0xD8});
        return bytes;
    };
    const int allowedRefinements = Image::kMaximumJPEGScans - 2; // after the DC and AC scans
    const int extraTables = Image::kMaximumJPEGTableSegments - 1;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool decodes;
    };
    const Case cases[] = {
        {"baseline", JPEGWriter::grayscale({.width = 40, .height = 24, .acPerBlock = 12}), true},
        {"progressive", JPEGWriter::grayscale({.progressive = true, .acPerBlock = 20}), true},
        {"progressive at the scan bound", progressive(allowedRefinements), true},
        {"progressive one scan over", progressive(allowedRefinements + 1), false},
        {"scan bomb", progressive(2000), false},
        {"table segments at the bound", withTablePairs(extraTables), true},
        {"one table segment over", withTablePairs(extraTables + 1), false},
        {"chained table blob", JPEGWriter::huffmanTableBlob(1 << 20), false},
        {"chained table blob after a start of image",
         startOfImageAnd(JPEGWriter::huffmanTableBlob(1 << 20)), false},
        {"picture behind 1 MiB of metadata",
         JPEGWriter::withMetadata(JPEGWriter::grayscale({.acPerBlock = 3}), 1 << 20), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageDecodeCache::shared().clear();
        const std::span<const uint8_t> bytes(c.bytes);
        EXPECT_EQ(bool(Image::imageWithData(bytes)), c.decodes);
        EXPECT_EQ(bool(Image::decodableSize(bytes)), c.decodes);
    }
}

// The writer's pictures decode to what it coded: the DC gradient of the blocks (quantization
// of ones, so a block's mean is 128 + DC / 8).
TEST(ImageTest, WrittenJPEGsDecodeToTheirBlocks) {
    using zindle::testing::JPEGWriter;
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const auto bytes = JPEGWriter::grayscale(
            {.width = 24, .height = 16, .progressive = progressive, .refinementScans = 2});
        auto image = Image::imageWithData(std::span<const uint8_t>(bytes));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), 24);
        for (int bx = 0; bx < 3; ++bx) {
            const float mean = (128 + float(((bx * 7 + 5) % 200) * 8 - 800) / 8) / 255;
            EXPECT_TRUE(near(image->pixelAt(bx * 8 + 3, 8 + 3), Color::rgba(mean, mean, mean)))
                << "block " << bx;
        }
    }
}

TEST(ImageTest, DataThatInflatesBeyondItsHeaderIsRefusedWithinTheDecoderBound) {
    // A 1 x 1 picture whose compressed data would inflate to 48 MiB.
    const auto bytes = pngDeclaring(1, 1, zlibOfZeros(48u << 20));
    ASSERT_LT(bytes.size(), size_t(1) << 20);
    Image::takeLargestDecoderRequestForTesting();
    EXPECT_FALSE(Image::imageWithData(std::span<const uint8_t>(bytes)));
    EXPECT_LE(Image::takeLargestDecoderRequestForTesting(), Image::kMaximumDecoderAllocation);
}

TEST(ImageTest, ScaleFactorFromFileNamesAndArguments) {
    const auto folder = zindle::testing::outputFolder() / "image-files";
    std::filesystem::create_directories(folder);
    auto image = Image::filled(40, 20, Color::rgba(0, 0, 1));
    ASSERT_TRUE(image->writePNG(folder / "ball.png"));
    ASSERT_TRUE(image->writePNG(folder / "ball@2x.png"));
    std::ofstream(folder / "notes.png") << "not a picture";

    auto one = Image::fromFile(folder / "ball.png");
    auto two = Image::fromFile(folder / "ball@2x.png");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->scale(), 1);
    EXPECT_EQ(one->size(), (Size{40, 20}));
    EXPECT_EQ(two->scale(), 2);
    EXPECT_EQ(two->size(), (Size{20, 10}));
    EXPECT_EQ(two->pixelWidth(), 40);
    EXPECT_FALSE(Image::fromFile(folder / "missing.png"));
    EXPECT_FALSE(Image::fromFile(folder / "notes.png"));
    EXPECT_FALSE(Image::fromFile(folder.string()));

    EXPECT_EQ(Image::imageWithData(image->pngData(), 2)->size(), (Size{20, 10}));
    EXPECT_EQ(Image::imageWithData(image->pngData(), 0)->scale(), 1) << "bad scale falls back";
}

TEST(ImageContextTest, BeginDrawCurrentImageEnd) {
    EXPECT_FALSE(ContextStack::current());
    EXPECT_FALSE(ImageContext::currentImage());
    ImageContext::end(); // nothing begun: harmless

    ImageContext::begin({10, 5}, 2);
    auto outer = ContextStack::current();
    ASSERT_TRUE(outer);
    outer->setFillColor(Color::rgba(1, 0, 0));
    outer->fillRect({0, 0, 10, 5});

    ImageContext::begin({3, 3});
    ContextStack::current()->setFillColor(Color::rgba(0, 0, 1));
    ContextStack::current()->fillRect({0, 0, 1, 1});
    auto inner = ImageContext::currentImage();
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->size(), (Size{3, 3}));
    EXPECT_TRUE(near(inner->pixelAt(0, 0), Color::rgba(0, 0, 1)));
    EXPECT_TRUE(near(inner->pixelAt(2, 2), Color::clear()));
    ImageContext::end();

    EXPECT_EQ(ContextStack::current(), outer);
    auto image = ImageContext::currentImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size(), (Size{10, 5}));
    EXPECT_EQ(image->pixelWidth(), 20);
    EXPECT_TRUE(near(image->pixelAt(19, 9), Color::rgba(1, 0, 0)));
    // The snapshot does not change with later drawing.
    outer->clearRect({0, 0, 10, 5});
    EXPECT_TRUE(near(image->pixelAt(19, 9), Color::rgba(1, 0, 0)));
    ImageContext::end();
    EXPECT_FALSE(ContextStack::current());
    EXPECT_EQ(ContextStack::depth(), 0u);
}
