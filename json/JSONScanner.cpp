/*
 * Runs JSON scans for a DataScanner. Each scan packs the cursor, the end, the grammar, the number
 * characters and reused scratch into a JSONParseJob, and runs it through JSONParser on the chosen
 * kernel. It then moves the cursor to where the job stopped and turns the resulting node into a
 * Value. In lenient mode, data that looks like UTF-16 or UTF-32 is first converted to UTF-8 held
 * by the scanner. Scratch vectors are borrowed from a per-thread store at construction and handed
 * back at destruction.
 */
#include "json/JSONScanner.h"

#include "platform/foundation/UTF8.h"

#include <cstring>
#include <string_view>

namespace zindle {

namespace {

// Domain of the error for a scan without data whose kind has no code of its own (Object and Text).
constexpr const char* kDeserializerErrorDomain = "JSONDeserializerErrorDomain";

// Unknown codes give null, and errorWithCode then builds an error that carries the code alone.
const char* description(long code) {
    switch (code) {
    case JSONScanner::DictionaryNotStarted:
        return "Could not scan dictionary. Dictionary that does not start with '{' character.";
    case JSONScanner::DictionaryKeyNotScanned:
        return "Could not scan dictionary. Failed to scan a key.";
    case JSONScanner::DictionaryKeyNotTerminated:
        return "Could not scan dictionary. Key was not terminated with a ':' character.";
    case JSONScanner::DictionaryValueNotScanned:
        return "Could not scan dictionary. Failed to scan a value.";
    case JSONScanner::DictionaryPairsNotDelimited:
        return "Could not scan dictionary. Key value pairs not delimited with a ',' character.";
    case JSONScanner::ArrayNotStarted:
        return "Could not scan array. Array not started by a '[' character.";
    case JSONScanner::ArrayValueNotScanned:
        return "Could not scan array. Could not scan a value.";
    case JSONScanner::ArrayNotTerminated:
        return "Could not scan array. Array not terminated by a ']' character.";
    case JSONScanner::StringNotStarted:
        return "Could not scan string constant. String not started by a '\"' character.";
    case JSONScanner::StringUnicodeNotDecoded:
        return "Could not scan string constant. Unicode character could not be decoded.";
    case JSONScanner::StringUnknownEscape:
        return "Could not scan string constant. Unknown escape code.";
    case JSONScanner::NumberNotScanned:
        return "Could not scan number constant.";
    case JSONScanner::StringNotTerminated:
        return "Could not scan string constant. String not terminated by a '\"' character.";
    case JSONScanner::ValueNotScanned:
        return "Could not scan value. No JSON value at the scan location.";
    case JSONScanner::TextAfterValue:
        return "Could not scan text. Text follows the value.";
    case JSONScanner::StringControlCharacter:
        return "Could not scan string constant. Control character in string.";
    default:
        return nullptr;
    }
}

// Converts UTF-16 or UTF-32 (unitBytes 2 or 4) to UTF-8; false when the bytes do not decode.
bool convertToUTF8(const unsigned char* bytes, size_t length, int unitBytes, bool bigEndian,
                   std::string& out) {
    // Only whole units convert: six bytes of UTF-32, for instance, fail here.
    if (length % static_cast<size_t>(unitBytes) != 0) {
        return false;
    }
    // Each unit gives at most four UTF-8 bytes, and a surrogate pair (two units) gives four, so
    // this bound holds; 10 bytes of UTF-16 reserve 20.
    out.resize(length / static_cast<size_t>(unitBytes) * 4);
    char* o = out.data();
    auto unit = [&](size_t i) -> uint32_t {
        const unsigned char* u = bytes + i;
        if (unitBytes == 2) {
            return bigEndian ? (uint32_t(u[0]) << 8 | u[1]) : (uint32_t(u[1]) << 8 | u[0]);
        }
        return bigEndian
                   ? (uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | u[3])
                   : (uint32_t(u[3]) << 24 | uint32_t(u[2]) << 16 | uint32_t(u[1]) << 8 | u[0]);
    };
    for (size_t i = 0; i < length; i += static_cast<size_t>(unitBytes)) {
        uint32_t cp = unit(i);
        if (unitBytes == 2 && cp >= 0xD800 && cp <= 0xDBFF) {
            // A high surrogate needs a following unit; since length is a multiple of two, i + 2 <
            // length leaves both bytes of it.
            if (i + 2 >= length) {
                return false;
            }
            uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) {
                return false;
            }
            // For D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
            return false;
        }
        UTF8::encode(cp, o);
    }
    // Trims to what was written; encode advances o past each character it writes.
    out.resize(static_cast<size_t>(o - out.data()));
    return true;
}

// 2 for UTF-16, 4 for UTF-32 (by the zero bytes among the first four), 0 for UTF-8.
int unitBytesOf(const char* bytes, size_t length, bool& bigEndian) {
    if (!bytes || length < 4) {
        return 0;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    // Detection assumes the first character is ASCII, so the place of its zero bytes tells the
    // order: 7B 00 22 00 reads as little-endian UTF-16, 00 00 00 7B as big-endian UTF-32.
    bigEndian = !b[0];
    if (b[0] && !b[1] && b[2] && !b[3]) {
        return 2;
    }
    if (b[0] && !b[1] && !b[2] && !b[3]) {
        return 4;
    }
    if (!b[0] && b[1] && !b[2] && b[3]) {
        return 2;
    }
    if (!b[0] && !b[1] && !b[2] && b[3]) {
        return 4;
    }
    return 0;
}

} // namespace

namespace {

// Scratch space kept per thread between scanners, so that parsing one document after
// another reuses warm memory instead of growing a fresh vector each time.
struct Scratch {
    std::vector<uint32_t> slots;
    std::vector<JSONSpillBuffer> spills;
};
thread_local Scratch t_scratch;
// 4 << 20 is 4 MiB, the most scratch a thread keeps between scanners.
constexpr size_t kScratchKeptBytes = 4 << 20;

} // namespace

// Takes the thread's scratch by move, which leaves the thread's vectors empty, so a second scanner
// alive at the same time on this thread starts with none.
JSONScanner::JSONScanner()
    : slots_(std::move(t_scratch.slots)), spills_(std::move(t_scratch.spills)) {}

JSONScanner::~JSONScanner() {
    // Hand the scratch back unless another scanner of this thread already did, or it grew
    // too large to keep.
    if (t_scratch.slots.capacity() < slots_.capacity() &&
        slots_.capacity() * sizeof(uint32_t) <= kScratchKeptBytes) {
        // The larger slot table is kept: 1,048,576 slots are exactly 4 MiB and are kept, while one
        // more would be dropped.
        t_scratch.slots = std::move(slots_);
    }
    size_t spillBytes = 0;
    for (const JSONSpillBuffer& spill : spills_) {
        spillBytes += spill.capacity;
    }
    // Spill buffers go back only when the thread holds none and their capacities together stay
    // within 4 MiB; otherwise they are freed with this scanner.
    if (t_scratch.spills.empty() && spillBytes <= kScratchKeptBytes) {
        t_scratch.spills = std::move(spills_);
    }
}

std::shared_ptr<JSONScanner> JSONScanner::scannerWithData(const Value& data) {
    auto scanner = std::make_shared<JSONScanner>();
    scanner->setData(data);
    return scanner;
}

Error JSONScanner::errorWithCode(long code) {
    const char* text = description(code);
    if (!text) {
        return Error(kErrorDomain, code);
    }
    return Error::withDescription(kErrorDomain, code, text);
}

// Keeps the bytes as given so that setStrict can take them again. Strict mode never converts, and
// lenient mode converts only when the first four bytes show UTF-16 or UTF-32.
void JSONScanner::assignBytes(const char* bytes, size_t length) {
    given_ = bytes;
    givenLength_ = length;
    bool bigEndian = false;
    const int unitBytes = strict_ ? 0 : unitBytesOf(bytes, length, bigEndian);
    if (!unitBytes) {
        DataScanner::assignBytes(bytes, length);
        return;
    }
    std::string converted;
    if (!convertToUTF8(reinterpret_cast<const unsigned char*>(bytes), length, unitBytes, bigEndian,
                       converted)) {
        // A failed conversion assigns no bytes, so a later scan fails without reading.
        DataScanner::assignBytes(nullptr, 0);
        return;
    }
    converted_ = std::move(converted);
    DataScanner::assignBytes(converted_.data(), converted_.size());
}

bool JSONScanner::scan(JSONParseJob::Kind kind, Value* value, Error* error) {
    if (!hasData_) {
        // Without data (a conversion failed) every scan fails without reading.
        long codes[] = {
            0, DictionaryNotStarted, ArrayNotStarted, StringNotStarted, NumberNotScanned,
            0, DictionaryNotStarted};
        // codes is indexed by kind in the enum's order; Object and Text hold 0 and get -1 in the
        // deserializer domain.
        if (error) {
            *error =
                codes[kind] == 0 ? Error(kDeserializerErrorDomain, -1) : errorWithCode(codes[kind]);
        }
        return false;
    }
    if (kind == JSONParseJob::Number && !doubleCharacters() && !strict_) {
        // No number characters at all: no number can scan.
        if (error) {
            *error = errorWithCode(NumberNotScanned);
        }
        return false;
    }
    // Each scan builds into a fresh arena, which lives on only if the returned value takes it.
    auto arena = std::make_shared<ValueArena>();
    JSONParseJob job{current_, end_, kind, strict_, nullptr, *arena, slots_, spills_};
    // numberSet stays null for the default set and in strict mode, where the default number
    // characters apply.
    if (!strict_ && !hasDefaultDoubleCharacters()) {
        job.numberSet = doubleCharacters().get();
    }
    bool ok = JSONParser::run(kernel_, job);
    // The cursor takes job.stop on failure as well, so the grammar decides where a failing scan
    // leaves it.
    current_ = job.stop;
    if (!ok) {
        if (error) {
            *error = errorWithCode(job.code);
        }
        return false;
    }
    if (value) {
        const ValueNode& node = job.node;
        // Only strings, arrays and dictionaries take ownership of the arena; numbers and null
        // carry no bytes, so the arena is freed on return.
        bool payload = node.kind == ValueNode::String || node.kind == ValueNode::Array ||
                       node.kind == ValueNode::Dictionary;
        *value = node.kind == ValueNode::None
                     ? Value()
                     : Value::fromNode(node, payload ? std::move(arena) : nullptr);
    }
    return true;
}

bool JSONScanner::scanJSONObject(Value* value, Error* error) {
    return scan(JSONParseJob::Object, value, error);
}

bool JSONScanner::scanJSONDictionary(Value* value, Error* error) {
    return scan(JSONParseJob::Dictionary, value, error);
}

bool JSONScanner::scanJSONArray(Value* value, Error* error) {
    return scan(JSONParseJob::Array, value, error);
}

bool JSONScanner::scanJSONStringConstant(Value* value, Error* error) {
    return scan(JSONParseJob::String, value, error);
}

bool JSONScanner::scanJSONNumberConstant(Value* value, Error* error) {
    return scan(JSONParseJob::Number, value, error);
}

bool JSONScanner::scanJSONText(Value* value, Error* error, bool asDictionary) {
    return scan(asDictionary ? JSONParseJob::DictionaryText : JSONParseJob::Text, value, error);
}

void JSONScanner::setStrict(bool strict) {
    if (strict == strict_) {
        return;
    }
    strict_ = strict;
    // Data that the lenient mode converts is taken again in the other mode's way.
    bool bigEndian = false;
    // Only data that looks like UTF-16 or UTF-32 is assigned again: strict mode then takes the raw
    // bytes, and lenient mode converts them anew.
    if (unitBytesOf(given_, givenLength_, bigEndian) != 0) {
        assignBytes(given_, givenLength_);
    }
}

bool JSONScanner::scanNotQuoteCharactersIntoString(std::optional<std::string>* intoString) {
    const char* q = current_;
    // Also stops at the end, so a run with no closing quote is still taken; otherwise the quote or
    // backslash is left at the cursor.
    while (q < end_ && *q != '"' && *q != '\\') {
        ++q;
    }
    if (q == current_) {
        return false;
    }
    storeRun(current_, q, intoString);
    current_ = q;
    return true;
}

bool JSONScanner::setKernel(ScanKernel::Kind kernel) {
    // An unavailable kernel leaves kernel_ as it was, so scans keep running on one the processor
    // has.
    if (!ScanKernel::isAvailable(kernel)) {
        return false;
    }
    kernel_ = kernel;
    return true;
}

} // namespace zindle
