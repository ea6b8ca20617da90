#include "json/JSONSerializer.h"

#include "platform/foundation/UTF8.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zindle {

namespace {

const char* typeName(Value::Type type) {
    switch (type) {
    case Value::Type::None:
        return "None";
    case Value::Type::Null:
        return "Null";
    case Value::Type::Number:
        return "Number";
    case Value::Type::String:
        return "String";
    case Value::Type::Array:
        return "Array";
    case Value::Type::Dictionary:
        return "Dictionary";
    case Value::Type::Data:
        return "Data";
    case Value::Type::Date:
        return "Date";
    }
    return "Unknown";
}

[[noreturn]] void cannotSerialize(Value::Type type) {
    throw JSONSerializer::Exception(std::string("Cannot serialize data of type '") +
                                    typeName(type) + "'");
}

// For each byte: 0 when it is written as it is, 1 for bytes of 0x80 and above (checked as
// UTF-8), otherwise the letter after the backslash ('u' for a \u00XX escape).
struct EscapeTable {
    char letter[256] = {};
    constexpr EscapeTable() {
        for (int c = 0; c < 0x20; ++c) {
            letter[c] = 'u';
        }
        const char* pairs[] = {"\bb", "\ff", "\nn", "\rr", "\tt", "\"\"", "\\\\", "//"};
        for (const char* pair : pairs) {
            letter[static_cast<unsigned char>(pair[0])] = pair[1];
        }
        for (int c = 0x80; c < 0x100; ++c) {
            letter[c] = 1;
        }
    }
};
constexpr EscapeTable kEscapes;

constexpr char kHexDigits[] = "0123456789abcdef";

// A container being written and the index of its member being written.
struct Frame {
    const ValueNode* node;
    uint32_t next;
};

// The open containers of a write: the first levels live inside the object, deeper ones
// spill to the heap.
class Stack {
public:
    bool empty() const { return size_ == 0; }
    Frame& top() { return size_ <= kInline ? inline_[size_ - 1] : spill_.back(); }
    void push(const Frame& frame) {
        if (size_ < kInline) {
            inline_[size_] = frame;
        } else {
            spill_.push_back(frame);
        }
        ++size_;
    }
    void pop() {
        if (size_ > kInline) {
            spill_.pop_back();
        }
        --size_;
    }

private:
    static constexpr size_t kInline = 32;
    Frame inline_[kInline];
    std::vector<Frame> spill_;
    size_t size_ = 0;
};

// Writes into a growing std::string through a raw cursor.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out), used_(out.size()) {}
    ~Writer() { out_.resize(used_); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Room for n more bytes; returns the cursor.
    char* reserve(size_t n) {
        if (used_ + n > out_.size()) {
            out_.resize(std::max(out_.size() * 2, used_ + n + 64));
        }
        return out_.data() + used_;
    }
    void commit(char* cursor) { used_ = static_cast<size_t>(cursor - out_.data()); }
    void put(char c) {
        char* o = reserve(1);
        *o++ = c;
        commit(o);
    }
    void put(std::string_view text) {
        char* o = reserve(text.size());
        std::memcpy(o, text.data(), text.size());
        commit(o + text.size());
    }

    // Writes a value tree without recursion: containers being written sit on an explicit
    // stack, so a value nested however deep costs heap, not call stack.
    void value(const ValueNode& root) {
        Stack stack;
        const ValueNode* node = &root;
        for (;;) {
            // Write node, or open it and go down to its first member.
            switch (node->kind) {
            case ValueNode::Null:
                put("null");
                break;
            case ValueNode::Number:
                number(*node);
                break;
            case ValueNode::String:
                string(node->chars, node->count);
                break;
            case ValueNode::Array:
                if (node->count == 0) {
                    put("[]");
                    break;
                }
                put('[');
                stack.push({node, 0});
                node = &node->items[0];
                continue;
            case ValueNode::Dictionary:
                if (node->count == 0) {
                    put("{}");
                    break;
                }
                put('{');
                stack.push({node, 0});
                key(node->entries[0].key);
                node = &node->entries[0].value;
                continue;
            case ValueNode::Data:
                if (UTF8::isValid(node->chars, node->count)) {
                    string(node->chars, node->count);
                } else {
                    put("null");
                }
                break;
            default:
                cannotSerialize(static_cast<Value::Type>(node->kind));
            }
            // The value is written: move to the next member, closing finished containers.
            for (;;) {
                if (stack.empty()) {
                    return;
                }
                Frame& open = stack.top();
                const ValueNode& container = *open.node;
                if (++open.next < container.count) {
                    put(',');
                    if (container.kind == ValueNode::Array) {
                        node = &container.items[open.next];
                    } else {
                        key(container.entries[open.next].key);
                        node = &container.entries[open.next].value;
                    }
                    break;
                }
                put(container.kind == ValueNode::Array ? ']' : '}');
                stack.pop();
            }
        }
    }

    void key(const ValueNode& name) {
        string(name.chars, name.count);
        put(':');
    }

    void number(const ValueNode& node) {
        double d = node.number;
        if (node.flags & ValueNode::IsBool) {
            put(d != 0 ? std::string_view("true") : std::string_view("false"));
            return;
        }
        char* o = reserve(32);
        if (std::isnan(d)) {
            put("null");
            return;
        }
        if (std::isinf(d)) {
            put(d > 0 ? std::string_view("1e999") : std::string_view("-1e999"));
            return;
        }
        if (d == std::trunc(d) && std::fabs(d) <= 9007199254740992.0) {
            if (d == 0 && std::signbit(d)) {
                put("-0");
                return;
            }
            o = std::to_chars(o, o + 32, static_cast<int64_t>(d)).ptr;
        } else {
            char* from = o;
            o = std::to_chars(o, o + 32, d).ptr;
            // "1e+300" becomes "1e300": a plus sign is not a number character for the
            // scanner, so the text would not read back.
            for (char* c = from; c < o; ++c) {
                if (*c == '+') {
                    std::memmove(c, c + 1, static_cast<size_t>(o - c - 1));
                    --o;
                    break;
                }
            }
        }
        commit(o);
    }

    void string(const char* s, size_t n) {
        // Worst case: every byte becomes a six-byte \u00XX escape.
        char* o = reserve(n * 6 + 2);
        *o++ = '"';
        const char* p = s;
        const char* end = s + n;
        while (p < end) {
            const char* run = p;
#if defined(__SSE2__)
            // Copy sixteen bytes at a time while none needs attention.
            const __m128i space = _mm_set1_epi8(0x1F);
            const __m128i quote = _mm_set1_epi8('"');
            const __m128i backslash = _mm_set1_epi8('\\');
            const __m128i slash = _mm_set1_epi8('/');
            while (end - p >= 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // Bytes below 0x20 or of 0x80 and above: signed compare against 0x1F.
                __m128i special = _mm_cmpgt_epi8(_mm_add_epi8(space, _mm_set1_epi8(1)), v);
                special = _mm_or_si128(special, _mm_cmpeq_epi8(v, quote));
                special = _mm_or_si128(special, _mm_cmpeq_epi8(v, backslash));
                special = _mm_or_si128(special, _mm_cmpeq_epi8(v, slash));
                unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
                if (mask) {
                    p += __builtin_ctz(mask);
                    break;
                }
                p += 16;
            }
#endif
            while (p < end && kEscapes.letter[static_cast<unsigned char>(*p)] == 0) {
                ++p;
            }
            std::memcpy(o, run, static_cast<size_t>(p - run));
            o += p - run;
            if (p >= end) {
                break;
            }
            unsigned char c = static_cast<unsigned char>(*p);
            char letter = kEscapes.letter[c];
            if (letter == 1) {
                size_t length = UTF8::sequenceLength(p, end);
                if (length) {
                    std::memcpy(o, p, length);
                    o += length;
                    p += length;
                } else if (uint32_t unit = UTF8::surrogateAt(p, end)) {
                    // A lone surrogate (as a "\ud800" escape reads): write the escape back.
                    *o++ = '\\';
                    *o++ = 'u';
                    for (int shift = 12; shift >= 0; shift -= 4) {
                        *o++ = kHexDigits[(unit >> shift) & 0xF];
                    }
                    p += 3;
                } else {
                    *o++ = '\xEF'; // U+FFFD for a byte that starts no UTF-8 sequence
                    *o++ = '\xBF';
                    *o++ = '\xBD';
                    ++p;
                }
                continue;
            }
            *o++ = '\\';
            *o++ = letter;
            if (letter == 'u') {
                *o++ = '0';
                *o++ = '0';
                *o++ = kHexDigits[c >> 4];
                *o++ = kHexDigits[c & 0xF];
            }
            ++p;
        }
        *o++ = '"';
        commit(o);
    }

private:
    std::string& out_;
    size_t used_;
};

std::string write(const Value& value) {
    std::string out;
    {
        Writer writer(out);
        writer.value(value.node());
    }
    return out;
}

std::string writeAs(const Value& value, Value::Type type) {
    if (value.type() != type) {
        cannotSerialize(value.type());
    }
    return write(value);
}

} // namespace

std::shared_ptr<JSONSerializer> JSONSerializer::serializer() {
    return std::make_shared<JSONSerializer>();
}

std::string JSONSerializer::serializeObject(const Value& value) {
    return write(value);
}

void JSONSerializer::serializeObject(const Value& value, std::string& out) {
    const size_t before = out.size();
    try {
        Writer writer(out);
        writer.value(value.node());
    } catch (...) {
        out.resize(before); // nothing of a failed value stays in the buffer
        throw;
    }
}

std::string JSONSerializer::serializeNull(const Value& value) {
    return writeAs(value, Value::Type::Null);
}

std::string JSONSerializer::serializeNumber(const Value& value) {
    return writeAs(value, Value::Type::Number);
}

std::string JSONSerializer::serializeString(const Value& value) {
    return writeAs(value, Value::Type::String);
}

std::string JSONSerializer::serializeString(std::string_view text) {
    std::string out;
    {
        Writer writer(out);
        writer.string(text.data(), text.size());
    }
    return out;
}

std::string JSONSerializer::serializeArray(const Value& value) {
    return writeAs(value, Value::Type::Array);
}

std::string JSONSerializer::serializeDictionary(const Value& value) {
    return writeAs(value, Value::Type::Dictionary);
}

} // namespace zindle
