#pragma once
// Value: the one immutable value type of the platform (dictionary, array, string, number,
// null, data, date, and "none" for an absent value). Copying is cheap: payloads are shared
// and never change. Dictionaries keep the order in which keys were first inserted; a later
// entry under the same key replaces the earlier value in place.
//
//   Value answer = Value::dictionary({{"text", Value::string("Yes")}, {"n", Value::integer(3)}});
//   answer["text"].string();   // "Yes"
//   answer["missing"].isNone(); // true

#include "platform/foundation/ValueArena.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle {

class Value {
public:
    enum class Type : uint8_t { None, Null, Number, String, Array, Dictionary, Data, Date };

    // A default Value is "none": no value at all (different from the null value).
    Value() = default;

    static Value null();
    static Value boolean(bool b);
    static Value number(double d);
    static Value integer(int64_t i);
    static Value string(std::string_view s);
    static Value array(const std::vector<Value>& items);
    // Entries in order; a repeated key replaces the earlier value in place.
    static Value dictionary(const std::vector<std::pair<std::string, Value>>& entries);
    static Value data(std::span<const uint8_t> bytes);
    static Value data(std::string_view bytes);
    static Value date(double secondsSince1970);

    // For parsers that build documents into an arena: a value for a node of that arena.
    static Value fromNode(const ValueNode& node, std::shared_ptr<const ValueArena> arena);
    const ValueNode& node() const { return node_; }

    Type type() const { return static_cast<Type>(node_.kind); }
    bool isNone() const { return node_.kind == ValueNode::None; }
    bool isNull() const { return node_.kind == ValueNode::Null; }
    bool isNumber() const { return node_.kind == ValueNode::Number; }
    bool isBool() const { return isNumber() && (node_.flags & ValueNode::IsBool); }
    bool isInteger() const { return isNumber() && (node_.flags & ValueNode::IsInteger); }
    bool isString() const { return node_.kind == ValueNode::String; }
    bool isArray() const { return node_.kind == ValueNode::Array; }
    bool isDictionary() const { return node_.kind == ValueNode::Dictionary; }
    bool isData() const { return node_.kind == ValueNode::Data; }
    bool isDate() const { return node_.kind == ValueNode::Date; }
    explicit operator bool() const { return !isNone(); }

    // Numbers: the double; strings read their leading number the way text fields do
    // ("12abc" is 12); anything else is 0.
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    int intValue() const;
    int64_t int64Value() const;
    // Numbers: non-zero; strings: a leading "Y", "y", "T", "t" or a non-zero digit.
    bool boolValue() const;

    // The text of a string (empty for other types); the bytes of data.
    std::string_view string() const;
    std::string str() const { return std::string(string()); }
    std::span<const uint8_t> bytes() const;
    double dateValue() const { return isDate() ? node_.number : 0; }

    // Items of an array, entries of a dictionary, bytes of a string or data; 0 otherwise.
    size_t size() const { return node_.count; }
    bool empty() const { return node_.count == 0; }

    // Array item, or none when out of range or not an array.
    Value at(size_t index) const;
    Value operator[](size_t index) const { return at(index); }
    Value operator[](int index) const { return index < 0 ? Value() : at(size_t(index)); }

    // Dictionary lookup, or none when absent or not a dictionary.
    Value get(std::string_view key) const;
    Value operator[](std::string_view key) const { return get(key); }
    Value operator[](const char* key) const { return get(key); }
    bool contains(std::string_view key) const { return !get(key).isNone(); }
    // Dictionary entry by position (insertion order).
    std::string_view keyAt(size_t index) const;
    Value valueAt(size_t index) const;
    std::vector<std::string> keys() const;
    std::vector<Value> items() const;

    // Copies with a change: a dictionary with key set (replaced in place or appended),
    // without key; an array with an item appended.
    Value with(std::string_view key, const Value& value) const;
    Value without(std::string_view key) const;
    Value appending(const Value& item) const;

    // Deep equality; a bool number equals only a bool, numbers compare by value.
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A readable one-line description for logs and test failures.
    std::string description() const;

private:
    Value(const ValueNode& node, std::shared_ptr<const ValueArena> arena)
        : node_(node), arena_(std::move(arena)) {}

    ValueNode node_;
    std::shared_ptr<const ValueArena> arena_;
};

} // namespace zindle
