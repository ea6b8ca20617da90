/*
 * Turns a data or string value, or bytes the caller holds, into a parsed value: each entry point
 * passes its bytes and the strict flag to run, which sets up a fresh JSONScanner for that call and
 * picks its scan. Empty input fails with the missing-data error before any scanner is made.
 */
#include "json/JSONDeserializer.h"

#include "json/JSONScanner.h"

namespace zindle {

namespace {

// Any other kind of value reads as no bytes, so run reports it as missing data rather than
// scanning it.
std::string_view bytesOf(const Value& data) {
    if (!data.isData() && !data.isString()) {
        return {};
    }
    auto bytes = data.bytes();
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

Value run(std::string_view bytes, bool dictionary, bool strict, Error* error) {
    if (bytes.empty()) {
        if (error) {
            *error = Error(JSONDeserializer::kErrorDomain, JSONDeserializer::kMissingDataCode);
        }
        return {};
    }
    JSONScanner scanner;
    scanner.setStrict(strict);
    scanner.setBytes(bytes);
    if (!scanner.hasData()) {
        // UTF-16 or UTF-32 that does not decode: nothing is left to parse.
        if (error) {
            *error = Error(JSONDeserializer::kErrorDomain, JSONDeserializer::kMissingDataCode);
        }
        return {};
    }
    Value value;
    // Strict mode takes the whole-text scan and passes the dictionary wish on; lenient mode picks
    // the dictionary scan or the any-value scan.
    bool ok = strict       ? scanner.scanJSONText(&value, error, dictionary)
              : dictionary ? scanner.scanJSONDictionary(&value, error)
                           : scanner.scanJSONObject(&value, error);
    if (!ok) {
        return {};
    }
    return value;
}

} // namespace

std::shared_ptr<JSONDeserializer> JSONDeserializer::deserializer() {
    return std::make_shared<JSONDeserializer>();
}

Value JSONDeserializer::deserializeAsDictionary(const Value& data, Error* error) {
    // The value keeps its bytes alive for the whole (synchronous) parse.
    return run(bytesOf(data), true, strict_, error);
}

Value JSONDeserializer::deserialize(const Value& data, Error* error) {
    return run(bytesOf(data), false, strict_, error);
}

Value JSONDeserializer::deserializeAsDictionary(std::string_view bytes, Error* error) {
    return run(bytes, true, strict_, error);
}

Value JSONDeserializer::deserialize(std::string_view bytes, Error* error) {
    return run(bytes, false, strict_, error);
}

} // namespace zindle
