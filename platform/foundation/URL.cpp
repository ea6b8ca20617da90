/*
 * Parses URL references by splitting off the fragment, then the query, scheme and authority in
 * that order. Each piece's bytes are checked against URLEscaping's URL-legal set and stored
 * exactly as written, so absoluteString can rebuild the text. resolving merges a reference into
 * this URL as its base and removes dot segments from the resulting path; parse with a base parses
 * first, then resolves. port, user and password are worked out from the stored text each time they
 * are called.
 */
#include "platform/foundation/URL.h"

#include "platform/foundation/URLEscaping.h"

#include <vector>

namespace zindle {

namespace {

bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isScheme(std::string_view s) {
    if (s.empty() || !isAlpha(s[0])) {
        return false;
    }
    for (char c : s) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// Every byte is URL-legal or a well-formed "%" escape; brackets only where allowed.
bool isCleanPart(std::string_view s, bool allowBrackets) {
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%') {
            // A "%" needs two more bytes after it, so "%4" at the end fails, while "%41" passes
            // when both are hex digits.
            if (i + 2 >= s.size()) {
                return false;
            }
            if (!isHex(s[i + 1]) || !isHex(s[i + 2])) {
                return false;
            }
            // Skips the two hex digits so they are not checked again as ordinary bytes.
            i += 2;
        } else if ((c == '[' || c == ']') && allowBrackets) {
            continue;
        } else if (!URLEscaping::isURLLegal(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

std::string removeDotSegments(std::string_view input) {
    std::vector<std::string_view> out;
    // The leading "/" is held apart so that ".." can never climb above the root.
    bool absolute = !input.empty() && input[0] == '/';
    std::string_view rest = absolute ? input.substr(1) : input;
    bool trailingSlash = false;
    while (true) {
        size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        bool last = slash == std::string_view::npos;
        // "." and ".." name a directory, so a path ending in one of them ends in "/": "/a/b/.."
        // gives "/a/".
        if (segment == ".") {
            trailingSlash = true;
        } else if (segment == "..") {
            // An extra ".." with nothing left to pop is dropped, so "/../x" gives "/x".
            if (!out.empty()) {
                out.pop_back();
            }
            trailingSlash = true;
        } else {
            // Empty segments are kept, so "a//b" keeps its double slash.
            out.push_back(segment);
            trailingSlash = false;
        }
        if (last) {
            break;
        }
        rest = rest.substr(slash + 1);
    }
    std::string result = absolute ? "/" : "";
    for (size_t i = 0; i < out.size(); ++i) {
        if (i) {
            result += '/';
        }
        result += out[i];
    }
    // With nothing left no slash is added: "/.." gives "/" and a relative ".." gives "".
    if (trailingSlash && !out.empty()) {
        result += '/';
    }
    return result;
}

} // namespace

std::string URL::schemeOf(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || !isScheme(text.substr(0, colon))) {
        return {};
    }
    // Only the scheme's letter case changes; the text was already checked to be a valid scheme.
    std::string scheme(text.substr(0, colon));
    for (char& c : scheme) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return scheme;
}

std::optional<URL> URL::parse(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    URL url;
    std::string_view rest = text;

    // The fragment is split off first because "#" ends everything else, so a "?" inside the
    // fragment stays in the fragment.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        url.hasFragment_ = true;
        std::string_view fragment = rest.substr(hash + 1);
        if (!isCleanPart(fragment, false)) {
            return std::nullopt;
        }
        url.fragment_ = fragment;
        rest = rest.substr(0, hash);
    }
    size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        url.hasQuery_ = true;
        std::string_view query = rest.substr(question + 1);
        if (!isCleanPart(query, false)) {
            return std::nullopt;
        }
        url.query_ = query;
        rest = rest.substr(0, question);
    }

    size_t colon = rest.find(':');
    size_t slash = rest.find('/');
    // A ":" after the first "/" belongs to the path, so "a/b:c" has no scheme, while "ab:c" has
    // the scheme "ab".
    if (colon != std::string_view::npos && (slash == std::string_view::npos || colon < slash)) {
        // A ":" in the first segment: it must end a scheme.
        std::string_view scheme = rest.substr(0, colon);
        if (!isScheme(scheme)) {
            return std::nullopt;
        }
        url.scheme_ = scheme;
        rest = rest.substr(colon + 1);
    }

    if (rest.substr(0, 2) == "//") {
        url.hasAuthority_ = true;
        rest = rest.substr(2);
        size_t end = rest.find('/');
        std::string_view authority = rest.substr(0, end);
        // The path keeps its leading "/"; an authority with no path leaves an empty path.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
        // The last "@" splits off the user info, so "a@b@host" has the user info "a@b" and the
        // host "host".
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            url.hasUserInfo_ = true;
            url.userInfo_ = authority.substr(0, at);
            if (!isCleanPart(url.userInfo_, false)) {
                return std::nullopt;
            }
            authority = authority.substr(at + 1);
        }
        std::string_view hostPort = authority;
        size_t portColon = std::string_view::npos;
        if (!hostPort.empty() && hostPort[0] == '[') {
            size_t close = hostPort.find(']');
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            // The brackets stay part of host_, so absoluteString writes them back unchanged.
            url.host_ = hostPort.substr(0, close + 1);
            std::string_view inside = hostPort.substr(1, close - 1);
            for (char c : inside) {
                if (!isHex(c) && c != ':' && c != '.' && c != 'v' && c != 'V') {
                    return std::nullopt;
                }
            }
            std::string_view after = hostPort.substr(close + 1);
            if (!after.empty()) {
                if (after[0] != ':') {
                    return std::nullopt;
                }
                // An index into hostPort; only a ":" may follow the closing bracket.
                portColon = close + 1;
            }
        } else {
            // With no ":" the whole authority is the host, because substr with npos takes
            // everything.
            portColon = hostPort.rfind(':');
            url.host_ = hostPort.substr(0, portColon);
            if (!isCleanPart(url.host_, false)) {
                return std::nullopt;
            }
        }
        if (portColon != std::string_view::npos) {
            url.hasPort_ = true;
            url.portText_ = hostPort.substr(portColon + 1);
            for (char c : url.portText_) {
                if (!isDigit(c)) {
                    return std::nullopt;
                }
            }
            if (url.portText_.size() > 5 || (!url.portText_.empty() && *url.port() > 65535)) {
                return std::nullopt;
            }
        }
    }
    // Whatever is left after the authority (or the scheme) is the path, and it must also hold only
    // legal bytes.
    if (!isCleanPart(rest, false)) {
        return std::nullopt;
    }
    url.path_ = rest;
    return url;
}

std::optional<URL> URL::parse(std::string_view text, const URL& base) {
    // An empty reference means the base itself (less its fragment).
    auto reference = text.empty() ? std::optional<URL>(URL()) : parse(text);
    if (!reference) {
        return std::nullopt;
    }
    return base.resolving(*reference);
}

URL URL::resolving(const URL& r) const {
    URL t;
    auto takeAuthority = [&t](const URL& from) {
        t.hasAuthority_ = from.hasAuthority_;
        t.hasUserInfo_ = from.hasUserInfo_;
        t.userInfo_ = from.userInfo_;
        t.host_ = from.host_;
        t.hasPort_ = from.hasPort_;
        t.portText_ = from.portText_;
    };
    auto takeQuery = [&t](const URL& from) {
        t.hasQuery_ = from.hasQuery_;
        t.query_ = from.query_;
    };
    // A reference that has a scheme replaces the base completely, apart from dot removal in its
    // path.
    if (!r.scheme_.empty()) {
        t = r;
        t.path_ = removeDotSegments(r.path_);
    } else {
        if (r.hasAuthority_) {
            takeAuthority(r);
            t.path_ = removeDotSegments(r.path_);
            takeQuery(r);
        } else {
            // An empty path keeps the base's path, and the base's query as well unless the
            // reference has its own.
            if (r.path_.empty()) {
                t.path_ = path_;
                takeQuery(r.hasQuery_ ? r : *this);
            } else {
                if (r.path_[0] == '/') {
                    t.path_ = removeDotSegments(r.path_);
                } else {
                    std::string merged;
                    if (hasAuthority_ && path_.empty()) {
                        merged = "/" + r.path_;
                    } else {
                        // Otherwise the base's last segment is dropped: base "/a/b" with "../c"
                        // merges to "/a/../c" and then becomes "/c".
                        size_t lastSlash = path_.rfind('/');
                        merged = (lastSlash == std::string::npos ? std::string()
                                                                 : path_.substr(0, lastSlash + 1)) +
                                 r.path_;
                    }
                    t.path_ = removeDotSegments(merged);
                }
                takeQuery(r);
            }
            takeAuthority(*this);
        }
        t.scheme_ = scheme_;
    }
    // Without an authority a path starting with "//" would read back as a host name; "/."
    // keeps it a path and means the same.
    if (!t.hasAuthority_ && t.path_.starts_with("//")) {
        t.path_.insert(0, "/.");
    }
    // The fragment always comes from the reference, so resolving an empty reference drops the
    // base's fragment.
    t.hasFragment_ = r.hasFragment_;
    t.fragment_ = r.fragment_;
    return t;
}

std::optional<int> URL::port() const {
    if (!hasPort_ || portText_.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : portText_) {
        value = value * 10 + (c - '0');
        // Stops once the value passes a million so that digit text of any length cannot overflow
        // int.
        if (value > 1000000) {
            break;
        }
    }
    return value;
}

std::string URL::user() const {
    // With no ":" the whole user info is the user; "u:p" gives "u".
    return userInfo_.substr(0, userInfo_.find(':'));
}

std::string URL::password() const {
    size_t colon = userInfo_.find(':');
    return colon == std::string::npos ? std::string() : userInfo_.substr(colon + 1);
}

std::string URL::resourceSpecifier() const {
    std::string all = absoluteString();
    // Cuts off the scheme and its ":" from the rebuilt text: "tel:123" gives "123".
    return scheme_.empty() ? all : all.substr(scheme_.size() + 1);
}

std::string URL::lastPathComponent() const {
    size_t slash = path_.rfind('/');
    // "/a/b" gives "b", "/a/" gives "", and a path with no slash is returned whole.
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string URL::absoluteString() const {
    std::string out;
    if (!scheme_.empty()) {
        out += scheme_;
        out += ':';
    }
    if (hasAuthority_) {
        out += "//";
        if (hasUserInfo_) {
            out += userInfo_;
            out += '@';
        }
        out += host_;
        if (hasPort_) {
            out += ':';
            out += portText_;
        }
    }
    out += path_;
    // The has* flags keep an empty query or fragment, so "a?" and "a#" read back with their marks.
    if (hasQuery_) {
        out += '?';
        out += query_;
    }
    if (hasFragment_) {
        out += '#';
        out += fragment_;
    }
    return out;
}

} // namespace zindle
