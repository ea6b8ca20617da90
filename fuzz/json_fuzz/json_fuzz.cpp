// json_fuzz: feeds arbitrary bytes to both deserializer entry points, in the lenient and in the
// strict grammar; every value that parses is written with JSONSerializer and read back (in the
// same grammar), and must come back equal (and write the same text again). Every
// byte-scanning kernel the processor has must scan the bytes exactly as the scalar kernel
// does (value, error code, stop position), in both grammars. Any crash, sanitizer report or
// mismatch aborts. Each input costs time linear in its length.
//
//   json_fuzz -max_len=4096 -max_total_time=600 fuzz/json_fuzz/corpus

#include "json/JSONDeserializer.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "json_fuzz: %s: %.300s\n", what, detail.c_str());
    std::abort();
}

void roundTrip(const zindle::Value& value, bool dictionary, bool strict) {
    auto deserializer = zindle::JSONDeserializer::deserializer();
    deserializer->setStrict(strict);
    auto serializer = zindle::JSONSerializer::serializer();
    std::string text = serializer->serializeObject(value);
    zindle::Error error;
    zindle::Value again = dictionary ? deserializer->deserializeAsDictionary(text, &error)
                                     : deserializer->deserialize(text, &error);
    if (again != value) {
        fault("written text reads back differently", text);
    }
    if (serializer->serializeObject(again) != text) {
        fault("text changed on the second write", text);
    }
}

// One scan of the bytes by one kernel: success, error code and stop position, and the value.
struct Scan {
    bool ok = false;
    long code = 0;
    uint32_t stop = 0;
    zindle::Value value;

    bool operator==(const Scan& other) const {
        return ok == other.ok && code == other.code && stop == other.stop && value == other.value;
    }
};

// kind: 0 any value, 1 a dictionary, 2 the whole text, 3 the whole text as a dictionary.
Scan scanWith(std::string_view bytes, zindle::ScanKernel::Kind kernel, int kind, bool strict) {
    zindle::JSONScanner scanner;
    scanner.setStrict(strict);
    scanner.setBytes(bytes);
    scanner.setKernel(kernel);
    Scan scan;
    zindle::Error error;
    scan.ok = kind == 0   ? scanner.scanJSONObject(&scan.value, &error)
              : kind == 1 ? scanner.scanJSONDictionary(&scan.value, &error)
                          : scanner.scanJSONText(&scan.value, &error, kind == 3);
    scan.code = scan.ok ? 0 : error.code();
    scan.stop = scanner.scanLocation();
    return scan;
}

// Scans restarted at later places: at most this many per input, so the walk stays linear
// in the input even where every scan fails only at the end of the bytes.
constexpr int kWalkScans = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto deserializer = zindle::JSONDeserializer::deserializer();

    zindle::Error error;
    zindle::Value any = deserializer->deserialize(bytes, &error);
    if (!any.isNone()) {
        roundTrip(any, false, false);
    }

    // The strict grammar: what it accepts writes as text it accepts again.
    auto strictDeserializer = zindle::JSONDeserializer::deserializer();
    strictDeserializer->setStrict(true);
    for (bool asDictionary : {false, true}) {
        zindle::Error strictError;
        zindle::Value strict =
            asDictionary ? strictDeserializer->deserializeAsDictionary(bytes, &strictError)
                         : strictDeserializer->deserialize(bytes, &strictError);
        if (strict.isNone() != !strictError.domain().empty()) {
            fault("strict parse gave neither a value nor an error", std::string(bytes));
        }
        if (!strict.isNone()) {
            if (asDictionary && !strict.isDictionary()) {
                fault("strict dictionary entry point gave another type", std::string(bytes));
            }
            roundTrip(strict, asDictionary, true);
        }
    }

    // The dictionary entry point, through a data value (the copying path).
    zindle::Error dictionaryError;
    zindle::Value dictionary =
        deserializer->deserializeAsDictionary(zindle::Value::data(bytes), &dictionaryError);
    if (dictionary.isNone()) {
        if (dictionaryError.domain().empty()) {
            fault("dictionary parse failed without an error", std::string(bytes));
        }
    } else {
        if (!dictionary.isDictionary()) {
            fault("dictionary entry point gave another type", std::string(bytes));
        }
        roundTrip(dictionary, true, false);
    }

    // Every kernel scans as the scalar one does, in both grammars.
    static const std::vector<zindle::ScanKernel::Kind> kernels = zindle::ScanKernel::available();
    for (bool strict : {false, true}) {
        for (int kind = 0; kind < 4; ++kind) {
            const Scan expected = scanWith(bytes, zindle::ScanKernel::Scalar, kind, strict);
            for (zindle::ScanKernel::Kind kernel : kernels) {
                if (kernel != zindle::ScanKernel::Scalar &&
                    !(scanWith(bytes, kernel, kind, strict) == expected)) {
                    fault(zindle::ScanKernel::name(kernel),
                          std::string(strict ? "strict" : "lenient") +
                              " scan unlike the scalar kernel's: " + std::string(bytes));
                }
            }
        }
    }

    // The scanner's own steps over the same bytes never read past the data.
    auto scanner = zindle::JSONScanner::scannerWithData(zindle::Value::data(bytes));
    for (int scans = 0; scans < kWalkScans && !scanner->isAtEnd(); ++scans) {
        uint32_t before = scanner->scanLocation();
        zindle::Value value;
        scanner->scanJSONObject(&value, nullptr);
        scanner->skipWhitespace();
        if (scanner->scanLocation() == before) {
            scanner->scanCharacter();
        }
    }
    return 0;
}
