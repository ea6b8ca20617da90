/*
 * Parses simulator scripts line by line into Script::Command values, driven by kSyntax, which
 * gives each command word its kind, how many numbers follow and whether the rest of the line is
 * text. parse splits lines, skips blank and comment lines, reads the command word with nextWord,
 * checks numbers through parseNumber, then applies checks for each kind before storing. Any
 * mistake empties the command list, so a script is either fully parsed or not at all. load reads
 * at most one byte past the size limit, so that parse can reject a file that is too large.
 */
#include "sim/Script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zindle {

namespace {

using Kind = Script::Command::Kind;

struct Syntax {
    const char* name;
    Kind kind;
    int numbers;  // count of numbers that follow
    bool hasText; // the rest of the line is one text argument
};

// Matched against the first word exactly, case included; no entry takes both numbers and text.
const Syntax kSyntax[] = {
    {"wait", Kind::Wait, 1, false},
    {"waitad", Kind::WaitAd, 1, false},
    {"tap", Kind::Tap, 2, false},
    {"down", Kind::Down, 2, false},
    {"move", Kind::Move, 2, false},
    {"up", Kind::Up, 0, false},
    {"tap2", Kind::Tap2, 4, false},
    {"down2", Kind::Down2, 4, false},
    {"up2", Kind::Up2, 0, false},
    {"shake", Kind::Shake, 0, false},
    {"accel", Kind::Accel, 3, false},
    {"alert", Kind::Alert, 1, false},
    {"type", Kind::Type, 0, true},
    {"key", Kind::Key, 0, true},
    {"screenshot", Kind::Screenshot, 0, true},
    {"dump", Kind::Dump, 0, true},
    {"quit", Kind::Quit, 0, false},
    {"contacts", Kind::Contacts, 0, true},
    {"inspect", Kind::Inspect, 0, true},
    {"inspector", Kind::Inspector, 0, true},
};

// Coordinates and accelerations far outside any screen are mistakes, not input.
constexpr double kMaxMagnitude = 1e6;

// Newline is absent because parse has already split on it; \r is present, so CRLF scripts parse
// the same way.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

// Splits off the next word; answers it and leaves the rest (trimmed) in `rest`.
std::string_view nextWord(std::string_view& rest) {
    // Example: rest "  tap 10 20" answers "tap" and leaves rest as "10 20".
    rest = trim(rest);
    size_t end = 0;
    while (end < rest.size() && !isSpace(rest[end])) {
        ++end;
    }
    std::string_view word = rest.substr(0, end);
    rest = trim(rest.substr(end));
    return word;
}

// strtod must consume the whole word, so "12px" fails; ERANGE, inf, nan and values larger than 1e6
// in size also fail. The copy into a std::string supplies the terminating null that strtod reads
// up to.
bool parseNumber(std::string_view word, double& out) {
    const std::string text(word);
    if (text.empty()) {
        return false;
    }
    // strtod sets errno only on failure, so it is cleared first to avoid reading a stale ERANGE.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value) ||
        std::fabs(value) > kMaxMagnitude) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

bool Script::parse(std::string_view source, std::string& error) {
    commands_.clear();
    if (source.size() > maxBytes) {
        error = "script is larger than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    int lineNumber = 0;
    size_t start = 0;
    // The <= reads a last line that lacks a trailing newline; a source ending in a newline, or an
    // empty one, yields a final empty line, which is skipped.
    while (start <= source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos) {
            end = source.size();
        }
        std::string_view line = trim(source.substr(start, end - start));
        start = end + 1;
        ++lineNumber;
        // A comment must start its line: "tap 1 2 # x" fails as unexpected text after tap.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        auto fail = [&](const std::string& what) {
            error = "line " + std::to_string(lineNumber) + ": " + what;
            commands_.clear();
            return false;
        };

        std::string_view rest = line;
        const std::string_view name = nextWord(rest);
        const Syntax* syntax = nullptr;
        // The loop does not break early; the names are all distinct, so at most one entry matches.
        for (const auto& s : kSyntax) {
            if (name == s.name) {
                syntax = &s;
            }
        }
        if (!syntax) {
            return fail("unknown command \"" + std::string(name) + "\"");
        }
        Command command{syntax->kind, {}, {}, lineNumber};
        for (int i = 0; i < syntax->numbers; ++i) {
            const std::string_view word = nextWord(rest);
            double value = 0;
            if (word.empty()) {
                return fail(std::string(name) + " needs " + std::to_string(syntax->numbers) +
                            " number(s)");
            }
            if (!parseNumber(word, value)) {
                std::string why = "\""; // appended: GCC bug 105329 warns on "\"" + string
                why += word;
                return fail(why + "\" is not a usable number");
            }
            command.numbers.push_back(value);
        }
        // Text commands take everything after the word, inner spaces kept: "type hello world"
        // gives the text "hello world". Other commands must have nothing left after their numbers.
        if (syntax->hasText) {
            if (rest.empty()) {
                return fail(std::string(name) + " needs an argument");
            }
            command.text = std::string(rest);
        } else if (!rest.empty()) {
            return fail("unexpected \"" + std::string(rest) + "\" after " + std::string(name));
        }

        // numbers[0] exists in each case below because kSyntax gives these kinds one number. wait
        // 3600 passes and wait 3600.5 fails; alert needs a whole number that is not negative, so
        // 1.5 and -1 fail.
        switch (command.kind) {
        case Kind::Wait:
        case Kind::WaitAd:
            if (command.numbers[0] < 0 || command.numbers[0] > maxWaitSeconds) {
                return fail(std::string(name) + " takes 0 to " +
                            std::to_string(int(maxWaitSeconds)) + " seconds");
            }
            break;
        case Kind::Alert:
            if (command.numbers[0] < 0 || command.numbers[0] != std::floor(command.numbers[0])) {
                return fail("alert takes a button index: 0, 1, ...");
            }
            break;
        case Kind::Inspector:
            if (command.text != "show" && command.text != "hide") {
                return fail("inspector takes show or hide, not \"" + command.text + "\"");
            }
            break;
        case Kind::Key:
            if (command.text != "return") {
                return fail("unknown key \"" + command.text + "\" (known: return)");
            }
            break;
        default:
            break;
        }
        commands_.push_back(std::move(command));
    }
    return true;
}

bool Script::load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string source;
    // Reading maxBytes + 1 bytes makes a larger file yield a source one byte over the limit, which
    // parse rejects without the rest of the file being read.
    source.resize(maxBytes + 1);
    in.read(source.data(), std::streamsize(source.size()));
    source.resize(size_t(in.gcount()));
    return parse(source, error);
}

} // namespace zindle
