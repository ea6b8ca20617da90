#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecodeCache.h"

#include "platform/graphics/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace zindle;
using zindle::testing::near;

namespace {

// PNG bytes of a picture of one colour.
std::vector<uint8_t> pngOf(int width, int height, const Color& color) {
    return Image::filled(width, height, color)->pngData();
}

class ImageDecodeCacheTest : public ::testing::Test {
protected:
    void SetUp() override { cache.clear(); }
    void TearDown() override { cache.clear(); }
    ImageDecodeCache& cache = ImageDecodeCache::shared();
};

} // namespace

TEST_F(ImageDecodeCacheTest, TheSameBytesShareTheirPixelsButNotTheirScale) {
    const auto red = pngOf(4, 2, Color::rgba(1, 0, 0));
    auto first = Image::imageWithData(red);
    auto again = Image::imageWithData(red, 2);
    ASSERT_TRUE(first && again);
    EXPECT_NE(first, again);
    EXPECT_EQ(first->cairoSurface(), again->cairoSurface());
    EXPECT_EQ(first->size(), (Size{4, 2}));
    EXPECT_EQ(again->size(), (Size{2, 1}));
    EXPECT_TRUE(near(again->pixelAt(3, 1), Color::rgba(1, 0, 0)));

    // Released in any order, the shared pixels stay valid for the others.
    first.reset();
    cache.clear();
    EXPECT_TRUE(near(again->pixelAt(0, 0), Color::rgba(1, 0, 0)));
}

TEST_F(ImageDecodeCacheTest, DifferentBytesOfTheSameLengthAreNotConfused) {
    // Full and half red give PNG files of the same length: only the bytes tell them apart.
    const auto red = pngOf(3, 3, Color::rgba(1, 0, 0));
    const auto darkRed = pngOf(3, 3, Color::rgba(0.5f, 0, 0));
    ASSERT_EQ(red.size(), darkRed.size());
    const auto fromRed = Image::imageWithData(red);
    const auto fromDarkRed = Image::imageWithData(darkRed);
    ASSERT_TRUE(fromRed && fromDarkRed);
    EXPECT_NE(fromRed->cairoSurface(), fromDarkRed->cairoSurface());
    EXPECT_TRUE(near(fromDarkRed->pixelAt(1, 1), Color::rgba(0.5f, 0, 0)));
    EXPECT_TRUE(near(Image::imageWithData(red)->pixelAt(1, 1), Color::rgba(1, 0, 0)));
}

TEST_F(ImageDecodeCacheTest, BytesThatAreNoImageAreNeverKept) {
    auto broken = pngOf(2, 2, Color::rgba(0, 1, 0));
    broken.resize(broken.size() / 2);
    EXPECT_FALSE(Image::imageWithData(broken));
    EXPECT_FALSE(Image::imageWithData(broken));
    EXPECT_EQ(cache.count(), 0u);
}

TEST_F(ImageDecodeCacheTest, KeepsOnlyTheMostRecentPicturesWithinItsBounds) {
    // One picture more than it keeps: the least recently used one goes.
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t i = 0; i <= ImageDecodeCache::kMaximumPictures; ++i) {
        pictures.push_back(pngOf(int(i) + 1, 1, Color::rgba(0, 0, 0)));
    }
    const auto oldest = Image::imageWithData(pictures[0]);
    for (size_t i = 1; i < ImageDecodeCache::kMaximumPictures; ++i) {
        ASSERT_TRUE(Image::imageWithData(pictures[i]));
    }
    EXPECT_TRUE(cache.find(pictures[0])); // used again: now the most recent
    ASSERT_TRUE(Image::imageWithData(pictures.back()));
    EXPECT_EQ(cache.count(), ImageDecodeCache::kMaximumPictures);
    EXPECT_TRUE(cache.find(pictures[0]));
    EXPECT_FALSE(cache.find(pictures[1]));

    // A picture whose pixels alone exceed the memory bound is decoded but not kept.
    const auto large = pngOf(1100, 1000, Color::rgba(0, 0, 0));
    ASSERT_TRUE(Image::imageWithData(large));
    EXPECT_FALSE(cache.find(large));
    EXPECT_LE(cache.pixelBytes(), ImageDecodeCache::kMaximumPixelBytes);
}
