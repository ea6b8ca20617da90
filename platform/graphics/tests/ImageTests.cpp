#include "platform/graphics/ContextStack.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageContext.h"

#include "platform/graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data),
                          static_cast<uint8_t*>(data) + size);
        },
        &out, width, height, 3, pixels.data(), 95);
    return out;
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
