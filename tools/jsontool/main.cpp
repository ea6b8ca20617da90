// jsontool: parses a JSON file with the project's JSON library and prints one line with the
// outcome; used by hand and by scripts to check what the library makes of a document.

#include "platform/foundation/BuildInfo.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kHelp =
    R"(Usage: jsontool parse [--dict] [--strict] FILE
       jsontool --help
       jsontool --version

Parses FILE (or standard input when FILE is "-") as JSON and prints exactly one line:

  ok TEXT                    the parsed value, written back as compact JSON (dictionary
                             keys in the order the dictionary lists them)
  ok (none)                  the parse succeeded but found no value
  error DOMAIN CODE          the parse failed, e.g. "error JSONScannerErrorDomain -5"

Without --dict the document may hold any value after optional white space; with --dict
it must be a dictionary whose "{" is the very first byte. Text after the value is ignored.
UTF-16 and UTF-32 input is recognised and converted.

With --strict the document must be exactly one JSON text of the standard (RFC 8259): UTF-8,
white space, one value (with --dict a dictionary), white space, nothing else; no trailing
commas, no leading zeros, no raw control characters in strings, no lone surrogates.

Exit status: 0 when a line was printed; 2 for a usage error or a file that cannot be read
(with a message on standard error).
)";

// Returning 2 lets each caller write `return usage(...)` for a usage error.
int usage(const char* message) {
    std::fprintf(stderr, "jsontool: %s\nTry 'jsontool --help'.\n", message);
    return 2;
}

// Reads 64 KiB chunks until fread returns 0, then uses ferror to tell end of file from a read
// failure. Bytes are appended, so anything already in out is kept.
bool readAll(std::FILE* file, std::string& out) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        out.append(buffer, n);
    }
    return !std::ferror(file);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string_view> args(argv + 1, argv + argc);
    // --help and --version count only as the sole argument; after "parse" they fall to "unexpected
    // argument".
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        std::puts(zindle::BuildInfo::versionLine("jsontool").c_str());
        return 0;
    }
    if (args.empty()) {
        return usage("missing command");
    }
    if (args[0] != "parse") {
        return usage("unknown command");
    }
    bool dictionary = false;
    bool strict = false;
    std::string_view path;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--dict") {
            dictionary = true;
        } else if (args[i] == "--strict") {
            strict = true;
        } else if (path.empty() && (args[i] == "-" || args[i].substr(0, 1) != "-")) {
            path = args[i];
        } else {
            return usage("unexpected argument");
        }
    }
    if (path.empty()) {
        return usage("missing FILE");
    }

    std::string bytes;
    if (path == "-") {
        if (!readAll(stdin, bytes)) {
            std::fprintf(stderr, "jsontool: cannot read standard input: %s\n",
                         std::strerror(errno));
            return 2;
        }
    } else {
        std::string name(path);
        std::FILE* file = std::fopen(name.c_str(), "rb");
        if (!file) {
            std::fprintf(stderr, "jsontool: cannot open %s: %s\n", name.c_str(),
                         std::strerror(errno));
            return 2;
        }
        bool ok = readAll(file, bytes);
        // errno is saved before fclose, because fclose may overwrite it and the message must name
        // the read failure.
        int readError = errno;
        std::fclose(file);
        if (!ok) {
            std::fprintf(stderr, "jsontool: cannot read %s: %s\n", name.c_str(),
                         std::strerror(readError));
            return 2;
        }
    }

    auto deserializer = zindle::JSONDeserializer::deserializer();
    // Strict mode is set before either deserialize call, so it also applies with --dict.
    deserializer->setStrict(strict);
    zindle::Error error;
    zindle::Value value = dictionary ? deserializer->deserializeAsDictionary(bytes, &error)
                                     : deserializer->deserialize(bytes, &error);
    std::string line;
    // A non-empty error domain is the failure signal, and it is checked before the value is looked
    // at.
    if (!error.domain().empty()) {
        line = "error " + error.domain() + " " + std::to_string(error.code());
    } else if (value.isNone()) {
        line = "ok (none)";
    } else {
        line = "ok ";
        // serializeObject appends to line, after the "ok " prefix.
        zindle::JSONSerializer::serializer()->serializeObject(value, line);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    // A failed flush, for example to a closed pipe, turns the exit status into 2 even though the
    // line was formatted.
    return std::fflush(stdout) == 0 ? 0 : 2;
}
