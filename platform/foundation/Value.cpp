/*
 * Builds immutable Values and reads them back. A Value is a ValueNode plus a shared pointer to the
 * ValueArena that holds that node's bytes, items or entries; scalars carry no arena. Composite
 * factories copy each child's node into a new arena and retain the child's arena, so the copied
 * pointers stay valid while the parent lives. Accessors wrap inner nodes with the parent's arena.
 * with(), without() and appending() rebuild the whole container through dictionary() or array().
 */
#include "platform/foundation/Value.h"

#include "platform/foundation/KeyIndex.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zindle {

namespace {

// Scalars keep their payload in number (0 or 1 for booleans, seconds for dates), so they need no
// arena.
ValueNode scalar(uint8_t kind, double number = 0, uint8_t flags = 0) {
    ValueNode node;
    node.kind = kind;
    node.flags = flags;
    node.number = number;
    return node;
}

// Data uses the same layout as a string and differs only in kind.
ValueNode stringNode(ValueArena& arena, std::string_view s, uint8_t kind = ValueNode::String) {
    ValueNode node;
    node.kind = kind;
    node.count = static_cast<uint32_t>(s.size());
    node.chars = arena.copyBytes(s.data(), s.size());
    return node;
}

// Lengths are compared first, so memcmp only runs on keys of equal length.
bool sameKey(const ValueNode& key, std::string_view name) {
    return key.count == name.size() && std::memcmp(key.chars, name.data(), name.size()) == 0;
}

void describe(const Value& v, std::string& out) {
    char buffer[64];
    switch (v.type()) {
    case Value::Type::None:
        out += "(none)";
        break;
    case Value::Type::Null:
        out += "null";
        break;
    case Value::Type::Number:
        if (v.isBool()) {
            out += v.boolValue() ? "true" : "false";
        } else {
            // %.17g prints enough digits to read the same double back: 0.1 prints as
            // 0.10000000000000001.
            std::snprintf(buffer, sizeof buffer, "%.17g", v.doubleValue());
            out += buffer;
        }
        break;
    case Value::Type::String:
        out += '"';
        out += v.string();
        out += '"';
        break;
    case Value::Type::Array:
        out += '[';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) {
                out += ", ";
            }
            describe(v.at(i), out);
        }
        out += ']';
        break;
    case Value::Type::Dictionary:
        out += '{';
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) {
                out += ", ";
            }
            out += '"';
            out += v.keyAt(i);
            out += "\": ";
            describe(v.valueAt(i), out);
        }
        out += '}';
        break;
    case Value::Type::Data:
        // Data shows only its length, e.g. "<3 bytes>".
        std::snprintf(buffer, sizeof buffer, "<%zu bytes>", v.size());
        out += buffer;
        break;
    case Value::Type::Date:
        std::snprintf(buffer, sizeof buffer, "date(%.3f)", v.dateValue());
        out += buffer;
        break;
    }
}

} // namespace

Value Value::null() {
    return Value(scalar(ValueNode::Null), nullptr);
}

Value Value::boolean(bool b) {
    // A boolean is also flagged as an integer, so isInteger() is true for it; only the IsBool flag
    // makes it unequal to integer(1) in operator==.
    return Value(scalar(ValueNode::Number, b ? 1 : 0, ValueNode::IsBool | ValueNode::IsInteger),
                 nullptr);
}

Value Value::number(double d) {
    return Value(scalar(ValueNode::Number, d), nullptr);
}

Value Value::integer(int64_t i) {
    // The integer is stored as a double, so magnitudes above 2^53 are rounded to the nearest
    // representable value.
    return Value(scalar(ValueNode::Number, static_cast<double>(i), ValueNode::IsInteger), nullptr);
}

Value Value::string(std::string_view s) {
    auto arena = std::make_shared<ValueArena>();
    ValueNode node = stringNode(*arena, s);
    return Value(node, std::move(arena));
}

Value Value::data(std::span<const uint8_t> bytes) {
    return data(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Value Value::data(std::string_view bytes) {
    auto arena = std::make_shared<ValueArena>();
    ValueNode node = stringNode(*arena, bytes, ValueNode::Data);
    return Value(node, std::move(arena));
}

Value Value::date(double secondsSince1970) {
    return Value(scalar(ValueNode::Date, secondsSince1970), nullptr);
}

Value Value::array(const std::vector<Value>& items) {
    auto arena = std::make_shared<ValueArena>();
    ValueNode node;
    node.kind = ValueNode::Array;
    node.count = static_cast<uint32_t>(items.size());
    ValueNode* nodes = arena->allocateNodes(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        nodes[i] = items[i].node_;
        // The copied node points into the item's arena; retaining that arena keeps it alive as
        // long as this array.
        arena->retain(items[i].arena_);
    }
    node.items = nodes;
    return Value(node, std::move(arena));
}

Value Value::dictionary(const std::vector<std::pair<std::string, Value>>& entries) {
    auto arena = std::make_shared<ValueArena>();
    // Room is made for every entry, repeated keys included; count ends at the number of distinct
    // keys.
    ValueEntry* out = arena->allocateEntries(entries.size());
    uint32_t count = 0;
    // Small dictionaries find a repeated key by scanning. Large ones (parsed from outside
    // input, whose keys an attacker may choose) through KeyIndex, whose hash is keyed at
    // random per process and whose work is bounded for any keys: a fixed hash would let
    // chosen keys all collide and make the build quadratic.
    constexpr size_t kScanLimit = 16;
    if (entries.size() <= kScanLimit) {
        // Example: ("a",1), ("b",2), ("a",3) gives a:3, b:2 with count 2. The second "a" finds
        // slot 0 and overwrites its value, so the key keeps its first position.
        for (const auto& [key, value] : entries) {
            ValueEntry* slot = nullptr;
            for (uint32_t i = 0; i < count; ++i) {
                if (sameKey(out[i].key, key)) {
                    slot = &out[i];
                    break;
                }
            }
            if (!slot) {
                slot = &out[count++];
                slot->key = stringNode(*arena, key);
            }
            slot->value = value.node_;
            arena->retain(value.arena_);
        }
    } else {
        // The keys as nodes over the caller's strings, for the index.
        std::vector<ValueEntry> keys(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            keys[i].key.kind = ValueNode::String;
            keys[i].key.count = static_cast<uint32_t>(entries[i].first.size());
            // These nodes point into the caller's strings without copying, so they are only valid
            // during this call; out gets its own copies through stringNode.
            keys[i].key.chars = entries[i].first.data();
        }
        std::vector<uint32_t> first;
        KeyIndex().firstOccurrences(keys.data(), keys.size(), first);
        // Per entry whose key comes first: where it stands in out.
        std::vector<uint32_t> slotOf(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto& [key, value] = entries[i];
            ValueEntry* slot;
            // first[i] is read as the index of the earliest entry with the same key: keys x, y, x
            // give first = 0, 1, 0. A first occurrence opens a new slot.
            if (first[i] == i) {
                slotOf[i] = count;
                slot = &out[count++];
                slot->key = stringNode(*arena, key);
            } else {
                // first[i] is below i here, so slotOf[first[i]] was set when that earlier entry
                // was visited.
                slot = &out[slotOf[first[i]]];
            }
            slot->value = value.node_;
            arena->retain(value.arena_);
        }
    }
    ValueNode node;
    node.kind = ValueNode::Dictionary;
    node.count = count;
    node.entries = out;
    return Value(node, std::move(arena));
}

// The caller must pass the arena that owns whatever the node points to; nothing here checks it.
Value Value::fromNode(const ValueNode& node, std::shared_ptr<const ValueArena> arena) {
    return Value(node, std::move(arena));
}

double Value::doubleValue() const {
    if (isNumber()) {
        return node_.number;
    }
    if (isString()) {
        // The text is copied because strtod needs a NUL-terminated string and the arena view has
        // none. strtod reads the leading number: "12abc" gives 12 and "abc" gives 0.
        std::string text(string());
        return std::strtod(text.c_str(), nullptr);
    }
    return 0;
}

int64_t Value::int64Value() const {
    if (isNumber()) {
        double d = node_.number;
        // Casting NaN or a double beyond the int64_t range is undefined behaviour, so those cases
        // are settled before the cast.
        if (std::isnan(d)) {
            return 0;
        }
        // 9.2233720368547758e18 is 2^63, one past INT64_MAX, so anything at or beyond either end
        // clamps.
        if (d >= 9.2233720368547758e18) {
            return INT64_MAX;
        }
        if (d <= -9.2233720368547758e18) {
            return INT64_MIN;
        }
        // The cast truncates toward zero: 3.9 gives 3 and -2.7 gives -2.
        return static_cast<int64_t>(d);
    }
    if (isString()) {
        std::string text(string());
        // strtoll reads a leading base-10 integer and clamps on overflow, so "12.9" gives 12 and a
        // 30-digit string gives INT64_MAX.
        return std::strtoll(text.c_str(), nullptr, 10);
    }
    return 0;
}

int Value::intValue() const {
    int64_t v = int64Value();
    // Out-of-range values clamp instead of wrapping: 5e9 gives INT32_MAX.
    if (v > INT32_MAX) {
        return INT32_MAX;
    }
    if (v < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int>(v);
}

bool Value::boolValue() const {
    if (isNumber()) {
        return node_.number != 0;
    }
    if (isString()) {
        // Whitespace, signs and zeros are skipped, and the first other character decides. " -0007"
        // is true. "000" and "" are false. "0.5" is false because '.' decides. "yes" and "True"
        // are true.
        for (char c : string()) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                continue;
            }
            if (c == '+' || c == '-' || c == '0') {
                continue;
            }
            return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
        }
    }
    return false;
}

std::string_view Value::string() const {
    if (isString()) {
        // The view points into the arena and stays valid only while some Value sharing that arena
        // lives.
        return std::string_view(node_.chars, node_.count);
    }
    return {};
}

std::span<const uint8_t> Value::bytes() const {
    // Strings give their bytes too, so callers can treat text and data alike.
    if (isData() || isString()) {
        return {reinterpret_cast<const uint8_t*>(node_.chars), node_.count};
    }
    return {};
}

Value Value::at(size_t index) const {
    if (!isArray() || index >= node_.count) {
        return {};
    }
    // The item is wrapped with this Value's arena, which keeps alive the child arenas that array()
    // retained.
    return Value(node_.items[index], arena_);
}

Value Value::get(std::string_view key) const {
    if (!isDictionary()) {
        return {};
    }
    // A linear scan in insertion order; the first matching key wins.
    for (uint32_t i = 0; i < node_.count; ++i) {
        if (sameKey(node_.entries[i].key, key)) {
            return Value(node_.entries[i].value, arena_);
        }
    }
    return {};
}

std::string_view Value::keyAt(size_t index) const {
    if (!isDictionary() || index >= node_.count) {
        return {};
    }
    const ValueNode& key = node_.entries[index].key;
    return std::string_view(key.chars, key.count);
}

Value Value::valueAt(size_t index) const {
    if (!isDictionary() || index >= node_.count) {
        return {};
    }
    return Value(node_.entries[index].value, arena_);
}

std::vector<std::string> Value::keys() const {
    std::vector<std::string> out;
    if (isDictionary()) {
        out.reserve(node_.count);
        for (size_t i = 0; i < node_.count; ++i) {
            out.emplace_back(keyAt(i));
        }
    }
    return out;
}

std::vector<Value> Value::items() const {
    std::vector<Value> out;
    if (isArray()) {
        out.reserve(node_.count);
        for (size_t i = 0; i < node_.count; ++i) {
            out.push_back(at(i));
        }
    }
    return out;
}

Value Value::with(std::string_view key, const Value& value) const {
    std::vector<std::pair<std::string, Value>> entries;
    if (isDictionary()) {
        entries.reserve(node_.count + 1);
        for (size_t i = 0; i < node_.count; ++i) {
            entries.emplace_back(std::string(keyAt(i)), valueAt(i));
        }
    }
    // Example: {"a":1,"b":2}.with("a",9) appends ("a",9) last, and dictionary() merges it into
    // slot 0, giving a:9, b:2. On a non-dictionary the result is a one-entry dictionary.
    entries.emplace_back(std::string(key), value);
    return dictionary(entries);
}

Value Value::without(std::string_view key) const {
    std::vector<std::pair<std::string, Value>> entries;
    if (isDictionary()) {
        for (size_t i = 0; i < node_.count; ++i) {
            if (keyAt(i) != key) {
                entries.emplace_back(std::string(keyAt(i)), valueAt(i));
            }
        }
    }
    // On a non-dictionary, or when key was the only entry, the result is an empty dictionary, not
    // none.
    return dictionary(entries);
}

Value Value::appending(const Value& item) const {
    std::vector<Value> all = items();
    all.push_back(item);
    // On a non-array, items() is empty, so the result is a one-item array.
    return array(all);
}

bool Value::operator==(const Value& other) const {
    // Kinds must match first, so the string "1" never equals the number 1, and none equals only
    // none.
    if (node_.kind != other.node_.kind) {
        return false;
    }
    switch (type()) {
    case Type::None:
    case Type::Null:
        return true;
    case Type::Number:
        // Integers and doubles compare by value, so integer(1) equals number(1.0), while
        // boolean(true) equals neither. NaN equals nothing, itself included.
        return isBool() == other.isBool() && node_.number == other.node_.number;
    case Type::Date:
        return node_.number == other.node_.number;
    case Type::String:
    case Type::Data:
        return node_.count == other.node_.count &&
               (node_.count == 0 || std::memcmp(node_.chars, other.node_.chars, node_.count) == 0);
    case Type::Array:
        if (node_.count != other.node_.count) {
            return false;
        }
        for (size_t i = 0; i < node_.count; ++i) {
            if (at(i) != other.at(i)) {
                return false;
            }
        }
        return true;
    case Type::Dictionary:
        if (node_.count != other.node_.count) {
            return false;
        }
        // Entries are found by key, not by position, so the same entries in a different order
        // compare equal.
        for (size_t i = 0; i < node_.count; ++i) {
            Value theirs = other.get(keyAt(i));
            if (theirs.isNone() || theirs != valueAt(i)) {
                return false;
            }
        }
        return true;
    }
    return false;
}

std::string Value::description() const {
    std::string out;
    describe(*this, out);
    return out;
}

} // namespace zindle
