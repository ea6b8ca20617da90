#pragma once
// JSONSerializer: writes values as compact JSON text (no white space between tokens).
// Dictionaries are written in the order they list their keys. Numbers: booleans as true and
// false, integral values up to 2^53 as integers ("1", "-50"), others as the shortest text
// that reads back to the same double ("2.5", "0.1", "1e300": no plus sign in exponents, as
// the scanner reads none); an infinity as "1e999" and
// NaN as null, so the text stays valid JSON. Strings escape the double quote, backslash,
// slash and every character below 0x20; other characters are written as UTF-8, except that
// a lone surrogate is written as its \u escape and bytes that are not UTF-8 become U+FFFD.
// Data is written as the string it decodes to, or null when it is not UTF-8. A value that
// cannot be written (a date, none) throws JSONSerializer::Exception.
//
//   std::string body = JSONSerializer::serializer()->serializeDictionary(clickData);

#include "platform/foundation/Value.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zindle {

class JSONSerializer {
public:
    // Raised for a value of a type that has no JSON form:
    // "Cannot serialize data of type '<type>'".
    class Exception : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    static std::shared_ptr<JSONSerializer> serializer();

    std::string serializeObject(const Value& value);
    // Appends the text of value to out (reuse one buffer for many values).
    void serializeObject(const Value& value, std::string& out);

    std::string serializeNull(const Value& value);
    std::string serializeNumber(const Value& value);
    std::string serializeString(const Value& value);
    std::string serializeString(std::string_view text);
    std::string serializeArray(const Value& value);
    std::string serializeDictionary(const Value& value);
};

} // namespace zindle
