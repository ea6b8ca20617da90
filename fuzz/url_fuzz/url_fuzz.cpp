// url_fuzz: feeds arbitrary bytes to URL::parse and URLEscaping.
// - A URL that parses writes back as the very text it came from, and that text parses again.
// - The text resolved against a fixed base, and fixed references resolved against the text
//   (when it is an absolute URL), give absolute URLs whose text parses back to the same URL,
//   with no "." or ".." path segment unless the path is the base's own.
// - Escaping in ASCII and UTF-8 succeeds exactly when the text is valid in the encoding,
//   leaves only URL-legal bytes and escapes, and unescaping gives back the input; text that
//   unescapes escapes again and comes back the same.
// Any crash, sanitizer report or mismatch aborts.
//
// Run from the project folder as README.md shows (Fuzzing): inputs up to 4096 bytes, the
// seeds of fuzz/url_fuzz/corpus, new inputs kept in build/fuzz/corpus/url_fuzz.

#include "platform/foundation/URL.h"
#include "platform/foundation/URLEscaping.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

using zindle::StringEncoding;
using zindle::URL;
using zindle::URLEscaping;

[[noreturn]] void fault(const char* what, std::string_view detail) {
    std::fprintf(stderr, "url_fuzz: %s: %.300s\n", what, std::string(detail).c_str());
    std::abort();
}

// Reads every accessor, so that each one runs on every shape of URL.
void touch(const URL& url) {
    volatile size_t sink = url.scheme().size() + url.host().size() + url.path().size() +
                           url.query().size() + url.fragment().size() + url.user().size() +
                           url.password().size() + url.resourceSpecifier().size() +
                           url.lastPathComponent().size() + size_t(url.port().value_or(0));
    (void)sink;
    if (auto port = url.port(); port && (*port < 0 || *port > 65535)) {
        fault("port out of range", url.absoluteString());
    }
}

void checkResolved(const std::optional<URL>& resolved, const URL& base, std::string_view how) {
    if (!resolved) {
        return;
    }
    touch(*resolved);
    std::string text = resolved->absoluteString();
    if (!resolved->isAbsolute()) {
        fault("resolution against an absolute base gave a relative URL", text);
    }
    // A reference with no path keeps the base's path as it is; every other path is merged
    // and cleaned.
    std::string_view path = resolved->path();
    if (path == base.path()) {
        path = {};
    }
    if (!resolved->hasAuthority() && path.starts_with("/.//")) {
        path.remove_prefix(2); // the one "." kept so that the path cannot read as a host
    }
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        std::string_view segment = path.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (segment == "." || segment == "..") {
            fault("a dot segment survived resolution", text);
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    auto again = URL::parse(text);
    if (!again) {
        fault(("resolved URL does not parse (" + std::string(how) + ")").c_str(), text);
    }
    if (again->absoluteString() != text || again->host() != resolved->host() ||
        again->path() != resolved->path() || again->hasAuthority() != resolved->hasAuthority()) {
        fault(("resolved URL reads back differently (" + std::string(how) + ")").c_str(), text);
    }
}

void checkURL(std::string_view text) {
    auto url = URL::parse(text);
    if (url) {
        touch(*url);
        std::string written = url->absoluteString();
        if (written != text) {
            fault("parsed URL writes back different text", written);
        }
        auto again = URL::parse(written);
        if (!again || again->absoluteString() != written) {
            fault("written URL does not parse back the same", written);
        }
        if (url->isAbsolute()) {
            for (std::string_view reference : {"", "g", "../g/./h", "..//g", ".//g", "?y#s",
                                               "//h2:81/p/../q", "/.//x", "zz:/a/../b"}) {
                checkResolved(URL::parse(reference, *url), *url, "against the input");
            }
        }
    }
    static const URL base = *URL::parse("http://a/b/c/d;p?q");
    checkResolved(URL::parse(text, base), base, "against the fixed base");
}

void checkEscaping(std::string_view text, StringEncoding encoding) {
    const bool valid = encoding == StringEncoding::UTF8 ? URLEscaping::isValidUTF8(text) : [&] {
        for (char c : text) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                return false;
            }
        }
        return true;
    }();
    auto escaped = URLEscaping::addingPercentEscapes(text, encoding);
    if (escaped.has_value() != valid) {
        fault(valid ? "valid text could not be escaped" : "invalid text was escaped", text);
    }
    if (escaped) {
        for (size_t i = 0; i < escaped->size(); ++i) {
            unsigned char c = static_cast<unsigned char>((*escaped)[i]);
            if (c != '%' && !URLEscaping::isURLLegal(c)) {
                fault("escaped text holds a byte that needs escaping", *escaped);
            }
        }
        auto back = URLEscaping::replacingPercentEscapes(*escaped, encoding);
        if (!back || *back != text) {
            fault("escape then unescape lost the text", text);
        }
    }
    auto unescaped = URLEscaping::replacingPercentEscapes(text, encoding);
    if (unescaped) {
        auto escapedAgain = URLEscaping::addingPercentEscapes(*unescaped, encoding);
        if (!escapedAgain) {
            fault("unescaped text cannot be escaped again", text);
        }
        auto back = URLEscaping::replacingPercentEscapes(*escapedAgain, encoding);
        if (!back || *back != *unescaped) {
            fault("unescaped text does not come back through escaping", text);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    checkURL(bytes);
    checkEscaping(bytes, StringEncoding::ASCII);
    checkEscaping(bytes, StringEncoding::UTF8);
    return 0;
}
