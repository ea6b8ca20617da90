#pragma once
// JSONDeserializer: the entry points for parsing JSON text into values. Each call runs one
// JSONScanner of its own, so calls may run on several threads at once.
// deserializeAsDictionary needs "{" as the very first byte; deserialize skips leading white
// space and takes any value (or succeeds with none when no value starts there). Bytes after
// the value are ignored. Missing or empty data fails with "JSONDeserializerErrorDomain" -1.
// With setStrict(true) both take the standard grammar (see JSONScanner) and the whole data
// must be one JSON text: white space, the value (deserializeAsDictionary: a dictionary), white
// space, nothing else.
//
//   Error error;
//   Value answer = JSONDeserializer::deserializer()->deserializeAsDictionary(body, &error);
//   if (answer.isNone()) { /* error.code() */ }

#include "json/DeserializerProtocol.h"

#include <memory>
#include <string_view>

namespace zindle {

class JSONDeserializer : public DeserializerProtocol {
public:
    static constexpr const char* kErrorDomain = "JSONDeserializerErrorDomain";
    static constexpr long kMissingDataCode = -1;

    static std::shared_ptr<JSONDeserializer> deserializer();

    // data: a data (or string) value; none or empty fails.
    Value deserializeAsDictionary(const Value& data, Error* error = nullptr) override;
    Value deserialize(const Value& data, Error* error = nullptr);

    // The same over bytes the caller holds (no copy).
    Value deserializeAsDictionary(std::string_view bytes, Error* error = nullptr);
    Value deserialize(std::string_view bytes, Error* error = nullptr);

    // The standard grammar, the whole data one text (false by default).
    bool strict() const { return strict_; }
    void setStrict(bool strict) { strict_ = strict; }

private:
    bool strict_ = false;
};

} // namespace zindle
