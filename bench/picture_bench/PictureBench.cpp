// Picture decoding, hostile input beside ordinary input of the same size, in one run: a
// progressive JPEG of tens of thousands of scans, the most scans the decoder takes, and a
// blob of chained Huffman table segments. Each hostile row has a goal against its ordinary
// row and an absolute one (bench/goals).

#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecodeCache.h"
#include "platform/graphics/tests/JPEGWriter.h"

#include <benchmark/benchmark.h>

#include <span>
#include <vector>

namespace {

using zindle::Image;
using zindle::ImageDecodeCache;
using zindle::testing::JPEGWriter;

constexpr size_t kOneMiB = size_t(1) << 20;
constexpr size_t kSixteenMiB = size_t(16) << 20;

JPEGWriter::Options large(bool progressive, int acPerBlock, int refinementScans) {
    return {.width = 2048,
            .height = 2048,
            .progressive = progressive,
            .acPerBlock = acPerBlock,
            .refinementScans = refinementScans};
}

// A picture of 2048 x 2048 with ten coefficients a block: about 1 MiB.
const std::vector<uint8_t>& ordinaryProgressive() {
    static const auto bytes = JPEGWriter::grayscale(large(true, 10, 0));
    return bytes;
}

// As many refinement scans as fill the size of the ordinary picture.
const std::vector<uint8_t>& scanBomb() {
    static const auto bytes = [] {
        const size_t base = JPEGWriter::grayscale(large(true, 0, 0)).size();
        const size_t oneScan = JPEGWriter::grayscale(large(true, 0, 1)).size() - base;
        const size_t target = ordinaryProgressive().size();
        return JPEGWriter::grayscale(large(true, 0, int((target - base) / oneScan)));
    }();
    return bytes;
}

// The most scans a JPEG may hold (a DC scan, a full AC scan, refinements), and an ordinary
// picture of about the same size (one baseline scan of the same blocks).
const std::vector<uint8_t>& atScanBound() {
    static const auto bytes = JPEGWriter::grayscale(large(true, 0, Image::kMaximumJPEGScans - 2));
    return bytes;
}
const std::vector<uint8_t>& ordinaryOfBoundSize() {
    static const auto bytes = JPEGWriter::grayscale(large(false, 0, 0));
    return bytes;
}

// 16 MiB: the ordinary picture behind metadata segments, and chained table segments.
const std::vector<uint8_t>& ordinarySixteen() {
    static const auto bytes = JPEGWriter::withMetadata(ordinaryProgressive(), kSixteenMiB);
    return bytes;
}
const std::vector<uint8_t>& tableBlob() {
    static const auto bytes = JPEGWriter::huffmanTableBlob(kSixteenMiB);
    return bytes;
}

void decode(benchmark::State& state, const std::vector<uint8_t>& bytes, bool decodes) {
    for (auto _ : state) {
        ImageDecodeCache::shared().clear(); // every round decodes
        auto image = Image::imageWithData(std::span<const uint8_t>(bytes));
        if (bool(image) != decodes) {
            state.SkipWithError(decodes ? "did not decode" : "decoded");
            break;
        }
        benchmark::DoNotOptimize(image.get());
    }
    state.counters["bytes"] = double(bytes.size());
}

void BM_OrdinaryProgressive(benchmark::State& state) {
    decode(state, ordinaryProgressive(), true);
}
void BM_ScanBomb(benchmark::State& state) {
    decode(state, scanBomb(), false);
}
void BM_AtScanBound(benchmark::State& state) {
    decode(state, atScanBound(), true);
}
void BM_OrdinaryOfBoundSize(benchmark::State& state) {
    decode(state, ordinaryOfBoundSize(), true);
}
void BM_OrdinarySixteen(benchmark::State& state) {
    decode(state, ordinarySixteen(), true);
}
void BM_TableBlob(benchmark::State& state) {
    decode(state, tableBlob(), false);
}

BENCHMARK(BM_OrdinaryProgressive)
    ->Name("picture/progressive_1MiB/ordinary")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanBomb)->Name("picture/progressive_1MiB/scan_bomb")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdinaryOfBoundSize)
    ->Name("picture/most_scans/ordinary_same_size")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AtScanBound)->Name("picture/most_scans/at_scan_bound")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdinarySixteen)->Name("picture/jpeg_16MiB/ordinary")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableBlob)->Name("picture/jpeg_16MiB/table_blob")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
