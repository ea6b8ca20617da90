#pragma once
// URL: a parsed URL reference (scheme, user, password, host, port, path, query, fragment),
// by the generic syntax of RFC 3986. Components are kept exactly as written (still
// percent-escaped; host and scheme in their own letter case), so absoluteString() gives back
// the text that was parsed. Text that is no URL (characters a URL cannot hold, a bad "%"
// escape, a bad port, a first segment with ":" that is no scheme) parses to none.
//
//   auto url = URL::parse("http://example.com:8080/a/b?x=1#top");
//   url->host();   // "example.com"     url->port();  // 8080
//   url->path();   // "/a/b"            url->query(); // "x=1"
//   URL::parse("../c", *url)->absoluteString();      // "http://example.com:8080/c"
//   URL::parse("tel:123")->host();                    // "" (no authority)

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class URL {
public:
    // None when the text is empty or is no URL reference. Relative references parse too
    // (no scheme); isAbsolute() tells them apart.
    static std::optional<URL> parse(std::string_view text);
    // The text parsed as a reference and resolved against base (an empty text is the base).
    static std::optional<URL> parse(std::string_view text, const URL& base);

    // The scheme that text begins with, in lower case: a letter, then letters, digits, "+",
    // "-" and ".", up to the first ":"; "" when it begins with none. Reads no further, so text
    // that does not parse may still have one ("http://a b" gives "http").
    static std::string schemeOf(std::string_view text);

    // This URL taken as the base for the reference (RFC 3986 resolution, dot segments
    // removed).
    URL resolving(const URL& reference) const;

    bool isAbsolute() const { return !scheme_.empty(); }
    const std::string& scheme() const { return scheme_; }
    bool hasAuthority() const { return hasAuthority_; }
    // Empty when there is no authority ("tel:123", "mailto:x@y").
    const std::string& host() const { return host_; }
    // None when the URL names no port.
    std::optional<int> port() const;
    std::string user() const;
    std::string password() const;
    const std::string& path() const { return path_; }
    bool hasQuery() const { return hasQuery_; }
    const std::string& query() const { return query_; }
    bool hasFragment() const { return hasFragment_; }
    const std::string& fragment() const { return fragment_; }
    // Everything after "scheme:".
    std::string resourceSpecifier() const;
    // The last segment of the path (still escaped), or "" when the path ends in "/".
    std::string lastPathComponent() const;

    std::string absoluteString() const;

    bool operator==(const URL& other) const { return absoluteString() == other.absoluteString(); }

private:
    URL() = default;

    std::string scheme_;
    bool hasAuthority_ = false;
    bool hasUserInfo_ = false;
    std::string userInfo_;
    std::string host_;
    bool hasPort_ = false;
    std::string portText_;
    std::string path_;
    bool hasQuery_ = false;
    std::string query_;
    bool hasFragment_ = false;
    std::string fragment_;
};

} // namespace zindle
