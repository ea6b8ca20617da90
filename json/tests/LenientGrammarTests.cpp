// The default (lenient) grammar against a listing recorded from an earlier build: for every
// document of the fuzz corpus, the test documents and generated text, every cut of it, by
// each scan and entry point, the outcome (success, error domain and code, stop position, the
// value's text) must hash as recorded. Any change to what the lenient grammar accepts, to
// its error codes or to its stop positions shows here, file by file.
//
// To record the listing again (only when a change of the lenient grammar is intended):
//   ZINDLE_JSON_RECORD=json/tests/data/lenient_outcomes.txt
//       build/debug/bin/json_tests --gtest_filter='LenientGrammar.*'
#include "json/JSONDeserializer.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializer.h"
#include "json/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using zindle::Error;
using zindle::JSONDeserializer;
using zindle::JSONScanner;
using zindle::Value;

namespace {

using zindle::testing::readFile;

// FNV-1a over every outcome of one document.
struct Digest {
    uint64_t h = 0xCBF29CE484222325ull;
    void add(std::string_view text) {
        for (char c : text) {
            h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
        }
        h = (h ^ 0xFF) * 0x100000001B3ull;
    }
};

std::string valueText(const Value& value) {
    return value.isNone() ? "(none)" : zindle::JSONSerializer::serializer()->serializeObject(value);
}

// Every scan of the scanner and both entry points over bytes, with outcome and stop.
void addOutcomes(std::string_view bytes, Digest& digest) {
    for (int kind = 0; kind < 5; ++kind) {
        JSONScanner scanner;
        scanner.setBytes(bytes);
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
            ok = scanner.scanJSONStringConstant(&value, &error);
            break;
        default:
            ok = scanner.scanJSONNumberConstant(&value, &error);
            break;
        }
        digest.add((ok ? "ok " : "failed " + error.domain() + " " + std::to_string(error.code())) +
                   " at " + std::to_string(scanner.scanLocation()) + " " + valueText(value));
    }
    for (bool dictionary : {false, true}) {
        Error error;
        auto deserializer = JSONDeserializer::deserializer();
        Value value = dictionary ? deserializer->deserializeAsDictionary(bytes, &error)
                                 : deserializer->deserialize(bytes, &error);
        digest.add(error.domain() + " " + std::to_string(error.code()) + " " + valueText(value));
    }
}

// The listing: one line per document, "NAME HASH".
std::map<std::string, std::string> computeListing() {
    std::map<std::string, std::string> listing;
    auto add = [&](const std::string& name, const std::string& bytes, bool cuts) {
        Digest digest;
        addOutcomes(bytes, digest);
        if (cuts) {
            for (size_t cut = 0; cut < bytes.size(); ++cut) {
                addOutcomes(std::string_view(bytes).substr(0, cut), digest);
            }
        }
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest.h));
        listing[name] = hex;
    };
    const std::pair<const char*, const char*> dirs[] = {
        {"corpus/", ZINDLE_JSON_FUZZ_CORPUS},
        {"cases/", ZINDLE_JSON_FUZZ_CASES},
        {"documents/", ZINDLE_JSON_TEST_DATA},
    };
    for (const auto& [prefix, dir] : dirs) {
        if (!std::filesystem::is_directory(dir)) {
            continue;
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::string bytes = readFile(entry.path());
            add(prefix + entry.path().filename().string(), bytes, bytes.size() < 4096);
        }
    }
    // Generated text: lenient forms, white space of every kind, numbers the lenient reader
    // stops early, escapes and broken UTF-8, mixed with structure.
    const char* pieces[] = {
        "[",
        "]",
        "{",
        "}",
        ",",
        ":",
        "\"",
        "'",
        " ",
        "\t",
        "\n",
        "\v",
        "\f",
        "\r",
        "true",
        "tru",
        "false",
        "null",
        "nul",
        "1",
        "-",
        "0",
        "012",
        "1.",
        ".5",
        "1e+5",
        "1E-2",
        "1e",
        "-0.5e2",
        "1-2",
        "\\",
        "\\u00e9",
        "\\ud83d",
        "\\ude00",
        "\\x",
        "\\u12g4",
        "\x01",
        "\x1f",
        "\xC3\xA9",
        "\x80",
        "\xED\xA0\x80",
        "\"a\"",
        "\"a\":",
        "x",
        "\xEF\xBB\xBF",
        "1e400",
        "[1,,2]",
        "{\"a\":}",
    };
    std::mt19937 random(30);
    for (int group = 0; group < 40; ++group) {
        Digest digest;
        for (int round = 0; round < 250; ++round) {
            std::string text;
            const int parts = 1 + static_cast<int>(random() % 16);
            for (int i = 0; i < parts; ++i) {
                text += pieces[random() % std::size(pieces)];
            }
            addOutcomes(text, digest);
        }
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest.h));
        listing["generated/" + std::to_string(group)] = hex;
    }
    return listing;
}

} // namespace

TEST(LenientGrammar, OutcomesMatchTheRecordedListing) {
    const std::map<std::string, std::string> listing = computeListing();
    if (const char* record = std::getenv("ZINDLE_JSON_RECORD")) {
        std::ofstream out(record, std::ios::binary);
        for (const auto& [name, hash] : listing) {
            out << name << ' ' << hash << '\n';
        }
        GTEST_SKIP() << "listing recorded to " << record;
    }
    std::ifstream in(ZINDLE_JSON_LENIENT_LISTING);
    ASSERT_TRUE(in) << "no listing at " << ZINDLE_JSON_LENIENT_LISTING;
    std::map<std::string, std::string> recorded;
    std::string name;
    std::string hash;
    while (in >> name >> hash) {
        recorded[name] = hash;
    }
    ASSERT_GT(recorded.size(), 350u);
    int compared = 0;
    for (const auto& [file, want] : recorded) {
        auto found = listing.find(file);
        if (found == listing.end()) {
            // Documents of the shared data folder may be missing on a machine without it.
            EXPECT_EQ(file.rfind("documents/", 0), 0u) << file << " is gone";
            continue;
        }
        EXPECT_EQ(found->second, want) << file << " scans differently than recorded";
        ++compared;
    }
    EXPECT_GT(compared, 350);
}
