// json_fuzz: feeds arbitrary bytes to both deserializer entry points; every value that parses
// is written with JSONSerializer and read back, and must come back equal (and write the same
// text again). Any crash, sanitizer report or mismatch aborts.
//
//   json_fuzz -max_total_time=600 corpus/ /path/to/shared/data/json/

#include "json/JSONDeserializer.h"
#include "json/JSONScanner.h"
#include "json/JSONSerializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what, const std::string& detail) {
    std::fprintf(stderr, "json_fuzz: %s: %.300s\n", what, detail.c_str());
    std::abort();
}

void roundTrip(const zindle::Value& value, bool dictionary) {
    auto deserializer = zindle::JSONDeserializer::deserializer();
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto deserializer = zindle::JSONDeserializer::deserializer();

    zindle::Error error;
    zindle::Value any = deserializer->deserialize(bytes, &error);
    if (!any.isNone()) {
        roundTrip(any, false);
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
        roundTrip(dictionary, true);
    }

    // The scanner's own steps over the same bytes never read past the data.
    auto scanner = zindle::JSONScanner::scannerWithData(zindle::Value::data(bytes));
    while (!scanner->isAtEnd()) {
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
