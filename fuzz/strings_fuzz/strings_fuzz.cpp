// strings_fuzz: feeds arbitrary bytes to StringsTable::parse. A table that parses must be a
// dictionary; a refusal must say why. Every table that parses is written back as text, once
// as plain entries and once as one braced dictionary, and both must read back equal. Any
// crash, sanitizer report or mismatch aborts.
//
// Run from the project folder as README.md shows (Fuzzing): inputs up to 4096 bytes, the
// seeds of fuzz/strings_fuzz/corpus, new inputs kept in build/fuzz/corpus/strings_fuzz.

#include "platform/foundation/StringsTable.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "strings_fuzz: %s: %.300s\n", what, std::string(detail).c_str());
    std::abort();
}

// A quoted string that reads back as exactly these bytes.
void writeQuoted(std::string_view s, std::string& out) {
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
}

void writeValue(const zindle::Value& v, std::string& out);

void writeEntries(const zindle::Value& dictionary, std::string& out) {
    for (size_t i = 0; i < dictionary.size(); ++i) {
        writeQuoted(dictionary.keyAt(i), out);
        out += " = ";
        writeValue(dictionary.valueAt(i), out);
        out += ";\n";
    }
}

void writeValue(const zindle::Value& v, std::string& out) {
    static const char* hex = "0123456789abcdef";
    switch (v.type()) {
    case zindle::Value::Type::String:
        writeQuoted(v.string(), out);
        break;
    case zindle::Value::Type::Data:
        out += '<';
        for (uint8_t b : v.bytes()) {
            out += hex[b >> 4];
            out += hex[b & 15];
        }
        out += '>';
        break;
    case zindle::Value::Type::Array:
        out += '(';
        for (size_t i = 0; i < v.size(); ++i) {
            out += i ? ", " : "";
            writeValue(v.at(i), out);
        }
        out += ')';
        break;
    case zindle::Value::Type::Dictionary:
        out += "{\n";
        writeEntries(v, out);
        out += '}';
        break;
    default:
        fault("a table holds a value of a type the format cannot write", v.description());
    }
}

void readBack(const std::string& text, const zindle::Value& table) {
    std::string error;
    zindle::Value again = zindle::StringsTable::parse(text, &error);
    if (again.isNone()) {
        fault(("written table does not parse (" + error + ")").c_str(), text);
    }
    if (again != table) {
        fault("written table reads back differently", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    zindle::Value table = zindle::StringsTable::parse(bytes, &error);
    if (table.isNone()) {
        if (error.empty()) {
            fault("refused without an error", bytes);
        }
        return 0;
    }
    if (!table.isDictionary()) {
        fault("a table that is no dictionary", table.description());
    }

    std::string plain;
    writeEntries(table, plain);
    readBack(plain, table);

    std::string braced;
    writeValue(table, braced);
    readBack(braced, table);
    return 0;
}
