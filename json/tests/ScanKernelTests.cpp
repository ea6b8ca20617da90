// Every byte-scanning kernel against the scalar one: the same values, the same errors and
// the same stop positions, in the lenient and the strict grammar, on the test documents, the
// fuzz corpus and bytes made to sit on block boundaries.
#include "platform/foundation/UTF8.h"
#include "json/Avx2Block.h"
#include "json/Avx512Block.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializer.h"
#include "json/ScalarBlock.h"
#include "json/Sse2Block.h"
#include "json/tests/TestFiles.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using zindle::Error;
using zindle::JSONScanner;
using zindle::ScanKernel;
using zindle::Value;

namespace {

using zindle::testing::readFile;

// What one scan did: success, error code, stop position and the value's text.
std::string outcome(std::string_view bytes, ScanKernel::Kind kernel, int kind, bool strict) {
    JSONScanner scanner;
    scanner.setStrict(strict);
    scanner.setBytes(bytes);
    EXPECT_TRUE(scanner.setKernel(kernel));
    Value value;
    Error error;
    bool ok = false;
    switch (kind) {
    case 0:
        ok = scanner.scanJSONObject(&value, &error);
        break;
    case 1:
        ok = scanner.scanJSONDictionary(&value, &error);
        break;
    case 2:
        ok = scanner.scanJSONArray(&value, &error);
        break;
    case 3:
        ok = scanner.scanJSONText(&value, &error);
        break;
    default:
        ok = scanner.scanJSONStringConstant(&value, &error);
        break;
    }
    std::string text = ok ? "ok " : "failed " + std::to_string(error.code()) + " ";
    text += "at " + std::to_string(scanner.scanLocation()) + " ";
    if (!value.isNone()) {
        text += zindle::JSONSerializer::serializer()->serializeObject(value);
    }
    return text;
}

// Each kernel but the scalar one scans bytes as the scalar kernel does, by every entry, in
// both grammars.
void expectSameAsScalar(std::string_view bytes, const std::string& name) {
    for (bool strict : {false, true}) {
        for (int kind = 0; kind < 5; ++kind) {
            const std::string expected = outcome(bytes, ScanKernel::Scalar, kind, strict);
            for (ScanKernel::Kind kernel : ScanKernel::available()) {
                if (kernel != ScanKernel::Scalar) {
                    ASSERT_EQ(outcome(bytes, kernel, kind, strict), expected)
                        << name << " by " << ScanKernel::name(kernel) << ", scan " << kind
                        << (strict ? ", strict" : "");
                }
            }
        }
    }
}

std::vector<std::filesystem::path> filesIn(const std::string& dir) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(dir)) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            files.push_back(entry.path());
        }
    }
    return files;
}

} // namespace

TEST(ScanKernel, BestIsAvailableAndScannersStartWithIt) {
    EXPECT_TRUE(ScanKernel::isAvailable(ScanKernel::Scalar));
    EXPECT_TRUE(ScanKernel::isAvailable(ScanKernel::best()));
    EXPECT_EQ(JSONScanner().kernel(), ScanKernel::best());
#if defined(__x86_64__)
    EXPECT_TRUE(ScanKernel::isAvailable(ScanKernel::SSE2));
    EXPECT_EQ(ScanKernel::isAvailable(ScanKernel::AVX2), __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(ScanKernel::isAvailable(ScanKernel::AVX512),
              __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw"));
    // The widest kernel the processor runs is the one picked.
    if (!std::getenv("ZINDLE_JSON_KERNEL")) {
        EXPECT_EQ(ScanKernel::best(), ScanKernel::available().back());
    }
#endif
    JSONScanner scanner;
    for (ScanKernel::Kind kernel :
         {ScanKernel::Scalar, ScanKernel::SSE2, ScanKernel::AVX2, ScanKernel::AVX512}) {
        EXPECT_EQ(scanner.setKernel(kernel), ScanKernel::isAvailable(kernel));
    }
}

TEST(ScanKernel, TestDocumentsAndFuzzCorpusScanAlike) {
    int files = 0;
    for (const std::string& dir :
         {std::string(ZINDLE_JSON_TEST_DATA), std::string(ZINDLE_JSON_FUZZ_CASES),
          std::string(ZINDLE_JSON_FUZZ_CORPUS)}) {
        for (const auto& path : filesIn(dir)) {
            std::string bytes = readFile(path);
            expectSameAsScalar(bytes, path.filename().string());
            // A cut anywhere in the text ends strings, numbers and containers early.
            if (bytes.size() < 4096) {
                for (size_t cut = 0; cut < bytes.size(); cut += 7) {
                    expectSameAsScalar(std::string_view(bytes).substr(0, cut),
                                       path.filename().string() + " cut");
                }
            }
            ++files;
        }
    }
    EXPECT_GT(files, 300);
}

TEST(ScanKernel, BytesAroundBlockBoundariesScanAlike) {
    // Strings, numbers, white space and escapes of every length up to two wide blocks, each
    // starting at every offset, so that every stop falls at every place of a block.
    const std::string pieces[] = {
        std::string(70, ' '),
        "\t\r\n\v\f",
        std::string(40, 'a'),
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xF0\x9F\x98\x80",
        "\xED\xA0\x80",
        "\xC0\xAF",
        "\xF4\x90\x80\x80",
        "\\\"",
        "\\u00e9",
        "0123456789",
        "-12.5e3",
        "\x80",
        "\xE2\x82",
        "\\",
        "\x01\x1f",
        "\\ud83d\\ude00",
        "\\udc00",
        "1e+5",
    };
    std::mt19937 random(20240611);
    int cases = 0;
    for (size_t prefix = 0; prefix < 40; ++prefix) {
        for (const std::string& piece : pieces) {
            for (size_t repeat : {1, 3}) {
                std::string body;
                for (size_t i = 0; i < repeat; ++i) {
                    body += piece;
                }
                std::string pad(prefix, ' ');
                expectSameAsScalar(pad + "[\"" + std::string(prefix, 'x') + body + "\"]", "string");
                expectSameAsScalar(pad + "{\"k\":" + body + "}", "value");
                expectSameAsScalar("[" + pad + body + pad + "1]", "white space");
                cases += 3;
            }
        }
    }
    // And random mixes of the same pieces with structure.
    const char* structure[] = {"[", "]", "{", "}", ",", ":", "\"", "1", " ", "\n", "true"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int parts = 1 + static_cast<int>(random() % 24);
        for (int i = 0; i < parts; ++i) {
            if (random() % 2) {
                text += pieces[random() % std::size(pieces)];
            } else {
                text += structure[random() % std::size(structure)];
            }
        }
        expectSameAsScalar(text, "mix");
        ++cases;
    }
    EXPECT_GT(cases, 5000);
}

// The classes of a block of bytes, in the order expectBytesClassed checks them. The block's
// value stays inside (an AVX2 block may only be held by code compiled for AVX2).
template <class Block> void classesOf(const char* bytes, uint64_t* masks) {
    const Block block = Block::load(bytes);
    masks[0] = block.whitespace();
    masks[1] = block.strictWhitespace();
    masks[2] = block.quoteOrBackslash();
    masks[3] = block.control();
    masks[4] = block.digits();
    masks[5] = block.high();
}
#if defined(ZINDLE_HAS_AVX2_BLOCK)
// The same for the AVX2 and AVX-512 blocks, whose classes are compiled for AVX2 with the bit
// manipulation instructions: each instance carries that instruction set too (an instance of
// the template above would not).
template <class Block>
__attribute__((target("avx2,bmi,bmi2"))) void vectorClassesOf(const char* bytes, uint64_t* masks) {
    const Block block = Block::load(bytes);
    masks[0] = block.whitespace();
    masks[1] = block.strictWhitespace();
    masks[2] = block.quoteOrBackslash();
    masks[3] = block.control();
    masks[4] = block.digits();
    masks[5] = block.high();
}
#endif

// Every byte value at every place of a block, among bytes of each other value, is classed
// by the block as the grammar defines the classes.
void expectBytesClassed(const char* name, size_t blockBytes,
                        void (*classes)(const char*, uint64_t*)) {
    SCOPED_TRACE(name);
    for (int b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        const bool expected[] = {
            c == ' ' || (c >= '\t' && c <= '\r'),
            c == ' ' || c == '\t' || c == '\n' || c == '\r',
            c == '"' || c == '\\',
            c < 0x20,
            c >= '0' && c <= '9',
            c >= 0x80,
        };
        for (int around = 0; around < 256; around += 17) {
            for (size_t at = 0; at < blockBytes; ++at) {
                char bytes[64];
                std::memset(bytes, around, sizeof bytes);
                bytes[at] = static_cast<char>(c);
                uint64_t masks[6];
                classes(bytes, masks);
                for (size_t k = 0; k < std::size(masks); ++k) {
                    ASSERT_EQ(((masks[k] >> at) & 1) != 0, expected[k])
                        << "byte " << b << " at " << at << " among " << around << ", class " << k;
                }
            }
        }
    }
}

TEST(ScanKernel, EveryByteIsClassedAlikeByEveryBlock) {
    expectBytesClassed("scalar", zindle::ScalarBlock::kBytes, classesOf<zindle::ScalarBlock>);
#if defined(ZINDLE_HAS_SSE2_BLOCK)
    expectBytesClassed("sse2", zindle::Sse2Block::kBytes, classesOf<zindle::Sse2Block>);
#endif
#if defined(ZINDLE_HAS_AVX2_BLOCK)
    if (ScanKernel::isAvailable(ScanKernel::AVX2)) {
        expectBytesClassed("avx2", zindle::Avx2Block::kBytes, vectorClassesOf<zindle::Avx2Block>);
    }
#endif
#if defined(ZINDLE_HAS_AVX512_BLOCK)
    if (ScanKernel::isAvailable(ScanKernel::AVX512)) {
        expectBytesClassed("avx512", zindle::Avx512Block::kBytes,
                           vectorClassesOf<zindle::Avx512Block>);
    }
#endif
}

// Text placed so that it ends where readable memory ends: the next page is mapped without
// access, so a read past the end of the input faults.
class TextAtPageEnd {
public:
    TextAtPageEnd() : page_(static_cast<size_t>(sysconf(_SC_PAGESIZE))) {
        void* mapped =
            mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            base_ = static_cast<char*>(mapped);
            if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
                munmap(base_, 2 * page_);
                base_ = nullptr;
            }
        }
    }
    ~TextAtPageEnd() {
        if (base_) {
            munmap(base_, 2 * page_);
        }
    }
    TextAtPageEnd(const TextAtPageEnd&) = delete;
    TextAtPageEnd& operator=(const TextAtPageEnd&) = delete;

    bool ready() const { return base_ != nullptr; }
    // The text copied to end at the guarded page (at most a page of it).
    std::string_view place(std::string_view text) {
        const size_t n = std::min(text.size(), page_);
        char* at = base_ + page_ - n;
        std::memcpy(at, text.data(), n);
        return {at, n};
    }

private:
    size_t page_;
    char* base_ = nullptr;
};

TEST(ScanKernel, NoKernelReadsPastTheEndOfTheInput) {
    TextAtPageEnd guarded;
    ASSERT_TRUE(guarded.ready());
    // Every cut of texts whose strings, white space runs, numbers and UTF-8 sequences are
    // longer than the widest block, so that each scan ends inside a block-sized read.
    const std::string texts[] = {
        "{\"key\": \"" + std::string(70, 'v') + "\u00e9\\n\", \"n\": [" + std::string(70, ' ') +
            "-12.5e3, 1234567890123456789, true, null]}",
        "[\"" + std::string(40, 'x') + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" +
            std::string(40, 'y') + "\"" + std::string(70, '\n') + "]",
        "\"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2"
        "\x82\xAC"
        "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\"",
        std::string(90, ' ') + "0123456789012345678901234567890123456789",
    };
    for (const std::string& text : texts) {
        for (size_t cut = 0; cut <= text.size(); ++cut) {
            // Each kernel runs through expectSameAsScalar; a read past the end would fault.
            expectSameAsScalar(guarded.place(std::string_view(text).substr(0, cut)),
                               "text at a page end, cut at " + std::to_string(cut));
        }
    }
    // The UTF-8 checks of each block on their own (the form that may read up to a limit is
    // given the end of readable memory).
    const std::string run = texts[2].substr(1, texts[2].size() - 2) + "\xF0\x9F\x98\x80";
    for (size_t cut = 0; cut <= run.size(); ++cut) {
        const std::string_view placed = guarded.place(std::string_view(run).substr(0, cut));
        const bool expected = zindle::UTF8::isValid(placed.data(), placed.size());
#if defined(ZINDLE_HAS_SSE2_BLOCK)
        EXPECT_EQ(zindle::Sse2Block::validUTF8(placed.data(), placed.size()), expected) << cut;
#endif
#if defined(ZINDLE_HAS_AVX2_BLOCK)
        if (ScanKernel::isAvailable(ScanKernel::AVX2)) {
            EXPECT_EQ(zindle::Avx2Block::validUTF8(placed.data(), placed.size()), expected) << cut;
        }
#endif
#if defined(ZINDLE_HAS_AVX512_BLOCK)
        if (ScanKernel::isAvailable(ScanKernel::AVX512)) {
            EXPECT_EQ(zindle::Avx512Block::validUTF8(placed.data(), placed.size()), expected)
                << cut;
        }
#endif
    }
}

TEST(ScanKernel, UTF8ChecksAgreeWithTheSharedReader) {
    std::vector<std::string> runs;
    // Every one- and two-byte run, and three- and four-byte runs around the edges of each
    // lead's ranges.
    for (int a = 0; a < 256; ++a) {
        runs.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b) {
            runs.push_back({static_cast<char>(a), static_cast<char>(b)});
        }
    }
    const int edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    for (int a = 0xC0; a < 256; ++a) {
        for (int b : edges) {
            for (int c : edges) {
                runs.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
                for (int d : edges) {
                    runs.push_back({static_cast<char>(a), static_cast<char>(b),
                                    static_cast<char>(c), static_cast<char>(d)});
                }
            }
        }
    }
    // Valid and broken text across block boundaries.
    std::mt19937 random(7);
    const std::string alphabet[] = {"a",    "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                    "\x80", "\xE2\x82", "\xED\xBF\xBF", "\xF4\x8F\xBF\xBF"};
    for (int round = 0; round < 20000; ++round) {
        std::string run;
        int parts = static_cast<int>(random() % 40);
        for (int i = 0; i < parts; ++i) {
            run += alphabet[random() % 8 < 6 ? random() % 4 : 4 + random() % 4];
        }
        runs.push_back(run);
    }
    for (const std::string& run : runs) {
        const bool expected = zindle::UTF8::isValid(run.data(), run.size());
        // The form that may read past the run loads its last block whole: the bytes after
        // the run, continuation bytes that would fail it, must not count.
        std::string padded = run + std::string(64, '\x80');
        const char* limit = padded.data() + padded.size();
#if defined(ZINDLE_HAS_SSE2_BLOCK)
        ASSERT_EQ(zindle::Sse2Block::validUTF8(run.data(), run.size()), expected) << run;
        ASSERT_EQ(zindle::Sse2Block::validUTF8(padded.data(), run.size(), limit), expected) << run;
#endif
#if defined(ZINDLE_HAS_AVX2_BLOCK)
        if (ScanKernel::isAvailable(ScanKernel::AVX2)) {
            ASSERT_EQ(zindle::Avx2Block::validUTF8(run.data(), run.size()), expected) << run;
            ASSERT_EQ(zindle::Avx2Block::validUTF8(padded.data(), run.size(), limit), expected)
                << run;
        }
#endif
#if defined(ZINDLE_HAS_AVX512_BLOCK)
        if (ScanKernel::isAvailable(ScanKernel::AVX512)) {
            ASSERT_EQ(zindle::Avx512Block::validUTF8(run.data(), run.size()), expected) << run;
            ASSERT_EQ(zindle::Avx512Block::validUTF8(padded.data(), run.size(), limit), expected)
                << run;
        }
#endif
    }
}
