#include "platform/foundation/URL.h"
#include "platform/foundation/URLEscaping.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>
#include <utility>

using namespace zindle;

TEST(URL, ParsesComponentsAndGivesBackItsText) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* user;
        const char* password;
        const char* host;
        int port; // -1: none
        const char* path;
        const char* query;    // nullptr: no query
        const char* fragment; // nullptr: no fragment
    };
    const Case cases[] = {
        {"http://example.com", "http", "", "", "example.com", -1, "", nullptr, nullptr},
        {"http://Ex.COM:8080/a/b.php?x=1&y=%20#top", "http", "", "", "Ex.COM", 8080, "/a/b.php",
         "x=1&y=%20", "top"},
        {"https://ann:secret@host/p", "https", "ann", "secret", "host", -1, "/p", nullptr, nullptr},
        {"http://[::1]:80/", "http", "", "", "[::1]", 80, "/", nullptr, nullptr},
        {"http://h:/", "http", "", "", "h", -1, "/", nullptr, nullptr},
        {"http://h/?", "http", "", "", "h", -1, "/", "", nullptr},
        {"tel:123", "tel", "", "", "", -1, "123", nullptr, nullptr},
        {"mailto:", "mailto", "", "", "", -1, "", nullptr, nullptr},
        {"mailto:?subject=a%20b&body=c", "mailto", "", "", "", -1, "", "subject=a%20b&body=c",
         nullptr},
        {"adnet://launch?url=http%3A%2F%2Fx", "adnet", "", "", "launch", -1, "",
         "url=http%3A%2F%2Fx", nullptr},
        {"itms://itunes.example/app/id1", "itms", "", "", "itunes.example", -1, "/app/id1", nullptr,
         nullptr},
        {"file:///tmp/a", "file", "", "", "", -1, "/tmp/a", nullptr, nullptr},
        {"/relative/path?q", "", "", "", "", -1, "/relative/path", "q", nullptr},
        {"page.html#x", "", "", "", "", -1, "page.html", nullptr, "x"},
        {"//other.host/x", "", "", "", "other.host", -1, "/x", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = URL::parse(c.text);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->scheme(), c.scheme);
        EXPECT_EQ(url->isAbsolute(), c.scheme[0] != '\0');
        EXPECT_EQ(url->user(), c.user);
        EXPECT_EQ(url->password(), c.password);
        EXPECT_EQ(url->host(), c.host);
        EXPECT_EQ(url->port(), c.port < 0 ? std::nullopt : std::optional<int>(c.port));
        EXPECT_EQ(url->path(), c.path);
        EXPECT_EQ(url->hasQuery(), c.query != nullptr);
        EXPECT_EQ(url->query(), c.query ? c.query : "");
        EXPECT_EQ(url->hasFragment(), c.fragment != nullptr);
        EXPECT_EQ(url->fragment(), c.fragment ? c.fragment : "");
        EXPECT_EQ(url->absoluteString(), c.text);
    }
    EXPECT_EQ(URL::parse("http://h/a/b.png")->lastPathComponent(), "b.png");
    EXPECT_EQ(URL::parse("tel:555-1234")->resourceSpecifier(), "555-1234");
}

TEST(URL, TextThatIsNoURLGivesNone) {
    const char* bad[] = {
        "",                     // nothing
        "http://exa mple.com/", // space
        "http://h/a b",         // space in the path
        "http://h/é",           // non-ASCII
        "http://h/%zz",         // bad escape
        "http://h/%4",          // short escape
        "http://h/a#b#c",       // two fragments
        "http://h:99999/",      // port out of range
        "http://h:80a/",        // port not numeric
        "http://[::1/",         // unclosed bracket
        "http://h/[x]",         // bracket outside the host
        "1http://h/",           // scheme must start with a letter
        "ht tp://h",            // space before the colon
        "a\"b",                 // quote
        "<http://h>",           // angle brackets
        "http://h/\\",          // backslash
        "http://h/{}",          // braces
        "http://h/a|b",         // bar
    };
    for (const char* text : bad) {
        EXPECT_FALSE(URL::parse(text).has_value()) << text;
    }
    EXPECT_FALSE(URL::parse(std::string(3, '\0')).has_value());
}

TEST(URL, ResolvesReferencesAgainstABase) {
    // The reference resolution examples of RFC 3986.
    auto base = URL::parse("http://a/b/c/d;p?q");
    ASSERT_TRUE(base);
    const std::pair<const char*, const char*> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g?y#s", "http://a/b/c/g?y#s"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
    };
    for (const auto& [reference, expected] : cases) {
        auto resolved = URL::parse(reference, *base);
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->absoluteString(), expected) << reference;
    }
    // A base with an authority and an empty path gets a "/" before a relative path.
    EXPECT_EQ(URL::parse("x.png", *URL::parse("http://h"))->absoluteString(), "http://h/x.png");
    EXPECT_EQ(URL::parse("x.png", *URL::parse("http://h:81/a/b?q"))->absoluteString(),
              "http://h:81/a/x.png");
    EXPECT_FALSE(URL::parse("a b", *base).has_value());
    // A base without an authority never turns part of a resolved path into a host.
    for (const char* reference : {"/.//evil/x", "..//evil/x", "../..//evil/x"}) {
        auto resolved = URL::parse(reference, *URL::parse("tel:/a/b"));
        ASSERT_TRUE(resolved) << reference;
        EXPECT_EQ(resolved->absoluteString(), "tel:/.//evil/x") << reference;
        EXPECT_FALSE(URL::parse(resolved->absoluteString())->hasAuthority()) << reference;
    }
}

TEST(URL, SchemeOfIsTheLeadingSchemeInLowerCase) {
    const std::pair<std::string_view, std::string> cases[] = {
        {"HTTP://x.test/a", "http"},
        {"Tel:123", "tel"},
        {"itms-apps://a", "itms-apps"},
        {"a+b.c-9:x", "a+b.c-9"},
        {"http://a b", "http"}, // no URL, but it begins with a scheme
        {"1http://x", ""},
        {":x", ""},
        {"no colon", ""},
        {"ja va:x", ""},
        {"/path:x", ""},
        {"?q=a:b", ""},
        {"#a:b", ""},
        {"", ""},
    };
    for (const auto& [text, scheme] : cases) {
        EXPECT_EQ(URL::schemeOf(text), scheme) << text;
        // Text that parses has the parsed URL's scheme, in lower case.
        if (auto url = URL::parse(text)) {
            std::string parsed = url->scheme();
            for (char& c : parsed) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
            EXPECT_EQ(URL::schemeOf(text), parsed) << text;
        }
    }
}

TEST(URLEscaping, PercentEscapesEveryByteButLettersDigitsAndTheMarksGiven) {
    struct Case {
        std::string text;
        std::string_view marks;
        bool keepEscapes;
        std::string escaped;
    };
    const Case cases[] = {
        {"Az09-_.~!*'()", URLEscaping::kUnreservedMarks, false, "Az09-_.~%21%2A%27%28%29"},
        {"Az09-_.~!*'()", URLEscaping::kURIComponentMarks, false, "Az09-_.~!*'()"},
        {"a&b=c+d e/f", URLEscaping::kUnreservedMarks, false, "a%26b%3Dc%2Bd%20e%2Ff"},
        {"a&b=c+d e/f", URLEscaping::kURLLegalMarks, false, "a&b=c+d%20e/f"},
        {std::string("\0\xff\r\n", 4), "", false, "%00%FF%0D%0A"}, // no encoding check
        {"caf\xc3\xa9", "", false, "caf%C3%A9"},
        {"%41%4g%e9%", "", false, "%2541%254g%25e9%25"},
        {"%41%4g%e9%", "", true, "%41%254g%e9%25"}, // only whole escapes stay
        {"%4", "", true, "%254"},
        {"", URLEscaping::kUnreservedMarks, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(URLEscaping::percentEscaped(c.text, c.marks, c.keepEscapes), c.escaped) << c.text;
    }
}

TEST(URLEscaping, EscapesWithTheURLLegalSet) {
    struct Case {
        const char* text;
        std::optional<std::string> ascii;
        std::optional<std::string> utf8;
    };
    const Case cases[] = {
        {"abcXYZ019-_.!~*'()", "abcXYZ019-_.!~*'()", "abcXYZ019-_.!~*'()"},
        {";/?:@&=+$,", ";/?:@&=+$,", ";/?:@&=+$,"},
        {"a b", "a%20b", "a%20b"},
        {"u[d][x]", "u%5Bd%5D%5Bx%5D", "u%5Bd%5D%5Bx%5D"},
        {"%#\"<>\\^`{|}", "%25%23%22%3C%3E%5C%5E%60%7B%7C%7D", "%25%23%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"\t\n\x7f", "%09%0A%7F", "%09%0A%7F"},
        {"", "", ""},
        {"café", std::nullopt, "caf%C3%A9"},
        {"😀", std::nullopt, "%F0%9F%98%80"},
        {"\xff", std::nullopt, std::nullopt},         // not UTF-8
        {"\xED\xA0\x80", std::nullopt, std::nullopt}, // a lone surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(URLEscaping::addingPercentEscapes(c.text, StringEncoding::ASCII), c.ascii)
            << c.text;
        EXPECT_EQ(URLEscaping::addingPercentEscapes(c.text, StringEncoding::UTF8), c.utf8)
            << c.text;
    }
    // NUL is a character like any other.
    EXPECT_EQ(URLEscaping::addingPercentEscapes(std::string_view("a\0b", 3), StringEncoding::ASCII),
              "a%00b");
}

TEST(URLEscaping, UnescapesAndRefusesWhatIsNoText) {
    struct Case {
        const char* text;
        std::optional<std::string> ascii;
        std::optional<std::string> utf8;
    };
    const Case cases[] = {
        {"a%20b%2fc%2F", "a b/c/", "a b/c/"},
        {"http%3A%2F%2Fx.com%3Fa%3D1", "http://x.com?a=1", "http://x.com?a=1"},
        {"plain+text", "plain+text", "plain+text"}, // "+" is not a space
        {"caf%C3%A9", std::nullopt, "café"},
        {"%FF", std::nullopt, std::nullopt},
        {"%C3", std::nullopt, std::nullopt},       // truncated sequence
        {"%C0%AF", std::nullopt, std::nullopt},    // overlong "/"
        {"%ED%A0%80", std::nullopt, std::nullopt}, // surrogate
        {"%", std::nullopt, std::nullopt},         // bad escapes
        {"%4", std::nullopt, std::nullopt},
        {"%4g", std::nullopt, std::nullopt},
        {"ab%", std::nullopt, std::nullopt},
        {"%2525", "%25", "%25"}, // decoded once only
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(URLEscaping::replacingPercentEscapes(c.text, StringEncoding::ASCII), c.ascii)
            << c.text;
        EXPECT_EQ(URLEscaping::replacingPercentEscapes(c.text, StringEncoding::UTF8), c.utf8)
            << c.text;
    }
    // Escaping then unescaping gives back any valid text.
    for (const char* text : {"a b&c=d/é?😀%", "[]{}<>\"\\", "\x01\x7f"}) {
        auto escaped = URLEscaping::addingPercentEscapes(text, StringEncoding::UTF8);
        ASSERT_TRUE(escaped);
        EXPECT_EQ(URLEscaping::replacingPercentEscapes(*escaped, StringEncoding::UTF8), text);
    }
}
