// json_bench: parsing and writing speed of the project's JSON library side by side with
// RapidJSON, nlohmann::json and simdjson, on the public documents twitter.json,
// citm_catalog.json and canada.json and on a typical ad answer kept beside this file.
// parse/zindle/ uses the byte-scanning kernel the library picks for this processor (named
// in the report's context as json_kernel); parse/zindle_scalar/ and parse/zindle_sse2/ run
// the other kernels the processor has, for comparison; parse/zindle_strict/ the strict
// grammar. parse/flood/ times a dictionary of 100 000 keys of 16 bytes: ordinary keys, and
// keys chosen to collide in the repeated-key table under this process's own hash key (what
// an attacker who learnt it would send).
//
//   json_bench [--json-dir DIR] [benchmark options]
// The documents come from --json-dir, else $ZINDLE_JSON_DIR, else the shared data folder
// beside the project. Missing documents are reported and skipped.

#include "platform/foundation/KeyIndex.h"
#include "json/JSONDeserializer.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializer.h"
#include "json/ScanKernel.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Document {
    std::string name;
    std::string json;
};

// Reads the whole file in binary mode so the bytes reach the parsers unchanged. It returns false
// only when the file cannot be opened; an empty file still returns true with an empty string.
bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

// Registers this document's parse rows. Each lambda captures the document by shared_ptr, so the
// text stays alive until RunSpecifiedBenchmarks runs them after main's loops end. Throughput is
// iterations times the input size, computed once here.
void addParse(const std::shared_ptr<Document>& doc) {
    const int64_t bytes = static_cast<int64_t>(doc->json.size());
    benchmark::RegisterBenchmark(
        ("parse/zindle/" + doc->name).c_str(), [doc, bytes](benchmark::State& state) {
            // The deserializer is made once, outside the timed loop, so only deserialize is
            // measured. Each round builds a fresh Error and Value.
            auto deserializer = zindle::JSONDeserializer::deserializer();
            for (auto _ : state) {
                zindle::Error error;
                zindle::Value v = deserializer->deserialize(doc->json, &error);
                benchmark::DoNotOptimize(v);
                // A None result counts as a failed parse. The row is skipped and the loop left at
                // once, because the timed loop must not go on after SkipWithError.
                if (v.isNone()) {
                    state.SkipWithError("parse failed");
                    break;
                }
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        });
    benchmark::RegisterBenchmark(("parse/rapidjson/" + doc->name).c_str(),
                                 [doc, bytes](benchmark::State& state) {
                                     for (auto _ : state) {
                                         rapidjson::Document d;
                                         d.Parse(doc->json.data(), doc->json.size());
                                         benchmark::DoNotOptimize(d);
                                         if (d.HasParseError()) {
                                             state.SkipWithError("parse failed");
                                             break;
                                         }
                                     }
                                     state.SetBytesProcessed(state.iterations() * bytes);
                                 });
    benchmark::RegisterBenchmark(
        ("parse/nlohmann/" + doc->name).c_str(), [doc, bytes](benchmark::State& state) {
            for (auto _ : state) {
                // nlohmann::json::parse reports bad input by throwing, not with a flag, so this
                // row has no failure check.
                auto j = nlohmann::json::parse(doc->json.begin(), doc->json.end());
                benchmark::DoNotOptimize(j);
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        });
    for (zindle::ScanKernel::Kind kernel : zindle::ScanKernel::available()) {
        if (kernel == zindle::ScanKernel::best()) {
            continue;
        }
        benchmark::RegisterBenchmark(
            ("parse/zindle_" + std::string(zindle::ScanKernel::name(kernel)) + "/" + doc->name)
                .c_str(),
            [doc, bytes, kernel](benchmark::State& state) {
                for (auto _ : state) {
                    // Unlike parse/zindle, the scanner is built and given its bytes and kernel
                    // inside the timed loop, so that setup is part of each round. A round fails
                    // when scanJSONObject returns false or leaves the value None.
                    zindle::JSONScanner scanner;
                    scanner.setBytes(doc->json);
                    scanner.setKernel(kernel);
                    zindle::Value v;
                    bool ok = scanner.scanJSONObject(&v, nullptr);
                    benchmark::DoNotOptimize(v);
                    if (!ok || v.isNone()) {
                        state.SkipWithError("parse failed");
                        break;
                    }
                }
                state.SetBytesProcessed(state.iterations() * bytes);
            });
    }
    // simdjson needs padding past the end of its input. The padded copy is made once here at
    // registration, so copying is not timed.
    auto padded = std::make_shared<simdjson::padded_string>(doc->json);
    benchmark::RegisterBenchmark(("parse/simdjson/" + doc->name).c_str(),
                                 [padded, bytes](benchmark::State& state) {
                                     // One parser is reused across rounds, so buffers it sizes on
                                     // the first parse serve the later ones.
                                     simdjson::dom::parser parser;
                                     for (auto _ : state) {
                                         simdjson::dom::element element;
                                         auto error = parser.parse(*padded).get(element);
                                         benchmark::DoNotOptimize(element);
                                         if (error) {
                                             state.SkipWithError("parse failed");
                                             break;
                                         }
                                     }
                                     state.SetBytesProcessed(state.iterations() * bytes);
                                 });
}

// Same measurement as parse/zindle but with the strict grammar set before the loop. A document the
// strict grammar rejects turns its row into an error.
void addStrictParse(const std::shared_ptr<Document>& doc) {
    const int64_t bytes = static_cast<int64_t>(doc->json.size());
    benchmark::RegisterBenchmark(
        ("parse/zindle_strict/" + doc->name).c_str(), [doc, bytes](benchmark::State& state) {
            auto deserializer = zindle::JSONDeserializer::deserializer();
            deserializer->setStrict(true);
            for (auto _ : state) {
                zindle::Error error;
                zindle::Value v = deserializer->deserialize(doc->json, &error);
                benchmark::DoNotOptimize(v);
                if (v.isNone()) {
                    state.SkipWithError("parse failed");
                    break;
                }
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        });
}

// {"KEY":1,...} with n keys of 16 bytes; colliding: keys whose slots in the repeated-key
// table all fall in its first quarter.
std::string floodDocument(size_t n, bool colliding) {
    // The slot of a key is its hash masked with capacity - 1. In colliding mode a key is kept only
    // when that slot is below capacity / 4. For example, with a capacity of 262144 only slots 0 to
    // 65535 pass; if hashes spread evenly, about four counters are tried for each key kept.
    const size_t capacity = zindle::KeyIndex::capacityFor(n);
    std::string text = "{";
    size_t made = 0;
    for (uint64_t counter = 0; made < n; ++counter) {
        char key[17];
        // Each key is "key" plus 13 hex digits, exactly 16 characters plus the terminator in
        // key[17]. Counter 0 gives key0000000000000. Since the counter only rises, no key repeats.
        std::snprintf(key, sizeof key, "key%013llx", static_cast<unsigned long long>(counter));
        if (colliding && (zindle::KeyIndex::hash(key) & (capacity - 1)) >= capacity / 4) {
            continue;
        }
        // The first key gets no leading comma.
        text += made++ ? ",\"" : "\"";
        text += key;
        text += "\":1";
    }
    return text + "}";
}

// Both flood documents are built once at registration, outside the timed loop. A round fails
// unless the dictionary holds all 100000 entries, so lost or merged keys show up as an error.
void addFlood() {
    for (bool colliding : {false, true}) {
        auto doc = std::make_shared<std::string>(floodDocument(100000, colliding));
        benchmark::RegisterBenchmark(
            colliding ? "parse/flood/colliding_keys" : "parse/flood/ordinary_keys",
            [doc](benchmark::State& state) {
                auto deserializer = zindle::JSONDeserializer::deserializer();
                for (auto _ : state) {
                    zindle::Value v = deserializer->deserializeAsDictionary(*doc);
                    benchmark::DoNotOptimize(v);
                    if (v.size() != 100000) {
                        state.SkipWithError("parse failed");
                        break;
                    }
                }
                state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc->size()));
            });
    }
}

// Each library serializes its own parsed form of the document, built once here outside timing.
// Bytes processed is the input document's size, not the output's, so all libraries' rows share one
// figure.
void addSerialize(const std::shared_ptr<Document>& doc) {
    const int64_t bytes = static_cast<int64_t>(doc->json.size());
    auto value = std::make_shared<zindle::Value>(
        zindle::JSONDeserializer::deserializer()->deserialize(doc->json));
    benchmark::RegisterBenchmark(("serialize/zindle/" + doc->name).c_str(),
                                 [value, bytes](benchmark::State& state) {
                                     auto serializer = zindle::JSONSerializer::serializer();
                                     for (auto _ : state) {
                                         // DoNotOptimize on the output's data keeps the
                                         // serialization from being optimised away.
                                         std::string text = serializer->serializeObject(*value);
                                         benchmark::DoNotOptimize(text.data());
                                     }
                                     state.SetBytesProcessed(state.iterations() * bytes);
                                 });
    auto rapid = std::make_shared<rapidjson::Document>();
    rapid->Parse(doc->json.data(), doc->json.size());
    benchmark::RegisterBenchmark(("serialize/rapidjson/" + doc->name).c_str(),
                                 [rapid, bytes](benchmark::State& state) {
                                     for (auto _ : state) {
                                         // A fresh buffer and writer each round, so every round
                                         // starts from an empty buffer.
                                         rapidjson::StringBuffer buffer;
                                         rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
                                         rapid->Accept(writer);
                                         benchmark::DoNotOptimize(buffer.GetString());
                                     }
                                     state.SetBytesProcessed(state.iterations() * bytes);
                                 });
    auto nlohmannValue =
        std::make_shared<nlohmann::json>(nlohmann::json::parse(doc->json.begin(), doc->json.end()));
    benchmark::RegisterBenchmark(("serialize/nlohmann/" + doc->name).c_str(),
                                 [nlohmannValue, bytes](benchmark::State& state) {
                                     for (auto _ : state) {
                                         std::string text = nlohmannValue->dump();
                                         benchmark::DoNotOptimize(text.data());
                                     }
                                     state.SetBytesProcessed(state.iterations() * bytes);
                                 });
}

} // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::vector<char*> rest;
    // The loop starts at 0 so argv[0] stays first in rest, where benchmark::Initialize expects the
    // program name. The --json-dir DIR form consumes the next argument; the --json-dir= form takes
    // everything after its 11 characters. A trailing --json-dir with no value passes through to
    // rest.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json-dir") == 0 && i + 1 < argc) {
            dir = argv[++i];
        } else if (std::strncmp(argv[i], "--json-dir=", 11) == 0) {
            dir = argv[i] + 11;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (dir.empty()) {
        const char* env = std::getenv("ZINDLE_JSON_DIR");
        // An empty ZINDLE_JSON_DIR counts as unset and falls back to the build's
        // ZINDLE_JSON_DEFAULT_DIR.
        dir = env && *env ? env : ZINDLE_JSON_DEFAULT_DIR;
    }

    std::vector<std::shared_ptr<Document>> docs;
    for (const char* name : {"twitter", "citm_catalog", "canada"}) {
        auto doc = std::make_shared<Document>();
        doc->name = name;
        std::string path = dir + "/" + name + ".json";
        // A missing or empty public document registers no rows at all; the others still run.
        if (!readFile(path, doc->json) || doc->json.empty()) {
            std::fprintf(stderr, "json_bench: %s not found; measuring the other documents\n",
                         path.c_str());
            continue;
        }
        docs.push_back(doc);
    }
    auto ad = std::make_shared<Document>();
    ad->name = "ad_answer";
    // The ad answer is read from ZINDLE_JSON_BENCH_DATA, not from the chosen document folder, and
    // only a failed open skips it.
    if (readFile(std::string(ZINDLE_JSON_BENCH_DATA) + "/ad_answer.json", ad->json)) {
        docs.push_back(ad);
    } else {
        std::fprintf(stderr, "json_bench: ad_answer.json not found\n");
    }

    // Registration order is run order: every parse row, then the strict rows, the two flood rows
    // and the serialize rows.
    for (const auto& doc : docs) {
        addParse(doc);
    }
    for (const auto& doc : docs) {
        addStrictParse(doc);
    }
    addFlood();
    for (const auto& doc : docs) {
        addSerialize(doc);
    }

    // Names the kernel that parse/zindle used, in the report's context.
    benchmark::AddCustomContext("json_kernel",
                                zindle::ScanKernel::name(zindle::ScanKernel::best()));
    // Initialize removes the flags it knows from rest and lowers count. Anything left besides the
    // program name is reported and ends the program with status 2 before any benchmark runs.
    int count = static_cast<int>(rest.size());
    benchmark::Initialize(&count, rest.data());
    if (benchmark::ReportUnrecognizedArguments(count, rest.data())) {
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
