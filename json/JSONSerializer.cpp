#include "json/JSONSerializer.h"

#include "platform/foundation/UTF8.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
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

// Length of the well-formed UTF-8 sequence of two to four bytes at p, or 0 (an overlong
// form, a surrogate, a value above U+10FFFF, a cut or stray byte). The same rules as
// UTF8::sequenceLength, inlined here because the writer meets one per non-ASCII character.
inline size_t sequenceLength(const char* bytes, const char* end) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    const ptrdiff_t left = end - bytes;
    const unsigned char c = s[0];
    auto cont = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    if (c < 0xE0) {
        return c >= 0xC2 && left >= 2 && cont(s[1]) ? 2 : 0;
    }
    if (c < 0xF0) {
        if (left < 3 || !cont(s[1]) || !cont(s[2]) || (c == 0xE0 && s[1] < 0xA0) ||
            (c == 0xED && s[1] >= 0xA0)) {
            return 0;
        }
        return 3;
    }
    if (c > 0xF4 || left < 4 || !cont(s[1]) || !cont(s[2]) || !cont(s[3]) ||
        (c == 0xF0 && s[1] < 0x90) || (c == 0xF4 && s[1] >= 0x90)) {
        return 0;
    }
    return 4;
}

// The output buffer of a thread, kept between writes so that writing one value after
// another reuses warm memory instead of growing a fresh string each time.
struct Buffer {
    std::unique_ptr<char[]> bytes;
    size_t capacity = 0;
};
thread_local Buffer t_buffer;
constexpr size_t kBufferKeptBytes = 4 << 20;
constexpr size_t kFirstBufferBytes = 4096;

// Writes into the thread's buffer through a raw cursor; the text is then copied out once.
class Writer {
public:
    Writer() : buffer_(std::exchange(t_buffer, Buffer())) {
        if (buffer_.capacity < kFirstBufferBytes) {
            buffer_.bytes.reset(new char[kFirstBufferBytes]);
            buffer_.capacity = kFirstBufferBytes;
        }
    }
    ~Writer() {
        if (buffer_.capacity <= kBufferKeptBytes && buffer_.capacity > t_buffer.capacity) {
            t_buffer = std::exchange(buffer_, Buffer());
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    std::string_view text() const { return {buffer_.bytes.get(), used_}; }

    // Room for n more bytes; returns the cursor.
    char* reserve(size_t n) {
        if (buffer_.capacity - used_ < n) {
            grow(n);
        }
        return buffer_.bytes.get() + used_;
    }
    void commit(char* cursor) { used_ = static_cast<size_t>(cursor - buffer_.bytes.get()); }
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
        const double d = node.number;
        if (node.flags & ValueNode::IsBool) {
            put(d != 0 ? std::string_view("true") : std::string_view("false"));
            return;
        }
        if (d == std::trunc(d) && std::fabs(d) <= 9007199254740992.0) {
            if (d == 0 && std::signbit(d)) {
                put("-0");
                return;
            }
            char* o = reserve(24);
            commit(std::to_chars(o, o + 24, static_cast<int64_t>(d)).ptr);
            return;
        }
        if (std::isnan(d)) {
            put("null");
            return;
        }
        if (std::isinf(d)) {
            put(d > 0 ? std::string_view("1e999") : std::string_view("-1e999"));
            return;
        }
        char* o = reserve(32);
        char* end = std::to_chars(o, o + 32, d).ptr;
        // "1e+300" becomes "1e300": a plus sign is not a number character for the scanner,
        // so the text would not read back. It can only stand in an exponent ("e+308").
        for (char* c = std::max(o, end - 4); c < end; ++c) {
            if (*c == '+') {
                std::memmove(c, c + 1, static_cast<size_t>(end - c - 1));
                --end;
                break;
            }
        }
        commit(end);
    }

    void string(const char* s, size_t n) {
        // Worst case: every byte becomes a six-byte \u00XX escape; 16 more for the whole
        // 16-byte stores of the fast loop.
        char* o = reserve(n * 6 + 2 + 16);
        *o++ = '"';
        const char* p = s;
        const char* const end = s + n;
        for (;;) {
#if defined(__SSE2__)
            // Sixteen bytes at a time: store them all, keep those before the first byte that
            // needs attention (below 0x20 or of 0x80 and above, by a signed compare; quote,
            // backslash, slash).
            const __m128i space = _mm_set1_epi8(0x20);
            const __m128i quote = _mm_set1_epi8('"');
            const __m128i backslash = _mm_set1_epi8('\\');
            const __m128i slash = _mm_set1_epi8('/');
            while (end - p >= 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                __m128i special = _mm_or_si128(_mm_cmplt_epi8(v, space), _mm_cmpeq_epi8(v, quote));
                special = _mm_or_si128(
                    special, _mm_or_si128(_mm_cmpeq_epi8(v, backslash), _mm_cmpeq_epi8(v, slash)));
                unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
                if (mask) {
                    unsigned plain = static_cast<unsigned>(__builtin_ctz(mask));
                    p += plain;
                    o += plain;
                    break;
                }
                p += 16;
                o += 16;
            }
#endif
            while (p < end && kEscapes.letter[static_cast<unsigned char>(*p)] == 0) {
                *o++ = *p++;
            }
            if (p >= end) {
                break;
            }
            const unsigned char c = static_cast<unsigned char>(*p);
            const char letter = kEscapes.letter[c];
            if (letter == 1) {
                // Copy the run of well-formed multi-byte characters (text in most scripts
                // other than Latin is one long run).
                do {
                    const size_t length = sequenceLength(p, end);
                    if (length) {
                        // Four bytes when the input has them (room was reserved; only length
                        // count), which spares a call for a copy of variable length.
                        std::memcpy(o, p, end - p >= 4 ? 4 : length);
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
                } while (p < end && static_cast<unsigned char>(*p) >= 0x80);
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
    void grow(size_t n) {
        size_t capacity = std::max(buffer_.capacity * 2, used_ + n);
        std::unique_ptr<char[]> bytes(new char[capacity]);
        std::memcpy(bytes.get(), buffer_.bytes.get(), used_);
        buffer_.bytes = std::move(bytes);
        buffer_.capacity = capacity;
    }

    Buffer buffer_;
    size_t used_ = 0;
};

std::string write(const Value& value) {
    Writer writer;
    writer.value(value.node());
    return std::string(writer.text());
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
    // A value that throws leaves nothing in out: the text is appended only when complete.
    Writer writer;
    writer.value(value.node());
    out.append(writer.text());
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
    Writer writer;
    writer.string(text.data(), text.size());
    return std::string(writer.text());
}

std::string JSONSerializer::serializeArray(const Value& value) {
    return writeAs(value, Value::Type::Array);
}

std::string JSONSerializer::serializeDictionary(const Value& value) {
    return writeAs(value, Value::Type::Dictionary);
}

} // namespace zindle
