/*
 * Holds the sample flex designs as JSON text, each written with a {base} placeholder. On first use
 * it parses every design once into a map keyed by design name. designs lists that map's keys.
 * markup looks up a design and passes the parsed value to ScriptedAds::withBase, which puts the
 * asset URLs under the caller's base. The map is shared by both and never changes after it is
 * built.
 */
#include "tools/adserver/FlexMarkup.h"

#include "tools/adserver/ScriptedAds.h"
#include "json/JSONDeserializer.h"

#include <map>

namespace zindle::adserver {

namespace {

// Written as the ad network sends it; {base} stands for the server's scheme and authority.
constexpr std::string_view kPages = R"({
  "$": {"orb": {"u": "{base}/static/iphone/flex/orb.png"},
        "stars": {"u": "{base}/static/iphone/flex/stars.png"}},
  "itid": 0.5,
  "v": [
    {"t": "bg", "f": [0, 0, 320, 48], "bc": [0.16, 0.25, 0.55, 1]},
    {"t": "i", "f": [4, 4, 40, 40], "$": "orb", "b": true, "ut": "orb"},
    {"t": "p", "f": [50, 0, 236, 48], "ut": "pages", "p": [
      {"v": [
        {"t": "l", "f": [4, 4, 228, 22], "x": "Zindle Deluxe is here",
         "fn": "Helvetica-Bold", "fs": 16, "ut": "headline"},
        {"t": "l", "f": [4, 26, 228, 14], "x": "Swipe for more", "fs": 11,
         "fco": [0.8, 0.87, 1, 1]}]},
      {"v": [
        {"t": "i", "f": [4, 6, 36, 36], "$": "stars", "ut": "stars"},
        {"t": "l", "f": [46, 4, 186, 40], "x": "Nine new balls, sound effects and a night mode",
         "fs": 13, "nol": 2}]},
      {"v": [
        {"t": "P", "f": [4, 8, 228, 30], "bgc": [1, 1, 1, 0.18], "ut": "offer"},
        {"t": "l", "f": [12, 12, 212, 22], "x": "Tap to get it today",
         "fn": "Helvetica-Bold", "fs": 15, "fco": [1, 0.85, 0.3, 1]}]}
    ]},
    {"t": "P", "f": [293, 13, 22, 22], "bgc": [1, 0.78, 0.2, 1], "cav": true, "ut": "box",
     "a": [{"t": "B", "kp": "transform.rotation.z", "vt": "F", "fv": 0, "tv": 6.2831853,
            "d": 3, "rc": 100000},
           {"t": "K", "kp": "opacity", "vt": "F", "vs": [1, 0.45, 1], "kt": [0, 0.5, 1],
            "tfs": ["io", "io"], "d": 1.5, "rc": 200000}]}
  ]
})";

// The markup has the same shape as kPages, but with a single page whose views carry their own
// animations: a scaling pulse on the ball, and a slide and fade on the headline and second line.
constexpr std::string_view kPulse = R"({
  "$": {"orb": {"u": "{base}/static/iphone/flex/orb.png"}},
  "v": [
    {"t": "bg", "f": [0, 0, 320, 48], "bc": [0.42, 0.1, 0.36, 1], "ia": 0.6},
    {"t": "p", "f": [0, 0, 320, 48], "ut": "page", "p": [
      {"v": [
        {"t": "i", "f": [6, 4, 40, 40], "$": "orb", "b": true, "bw": 1, "br": 8, "ut": "orb",
         "a": [{"t": "K", "kp": "transform.scale", "vt": "F", "vs": [1, 1.12, 1],
                "kt": [0, 0.5, 1], "tfs": ["io", "io"], "d": 1.6, "rc": 100000}]},
        {"t": "l", "f": [54, 4, 220, 22], "x": "A fresh answer every day",
         "fn": "Helvetica-Bold", "fs": 16, "ut": "headline",
         "a": [{"t": "B", "kp": "position", "vt": "P", "fv": [204, 15], "tv": [164, 15],
                "d": 0.8, "tf": "o"},
               {"t": "B", "kp": "opacity", "vt": "F", "d": 0.5}]},
        {"t": "l", "f": [54, 26, 260, 16], "x": "Tap for today's answer", "fs": 11, "fc": 1,
         "a": [{"t": "B", "kp": "opacity", "vt": "F", "fv": 0, "tv": 1, "bt": 0.6, "d": 0.6,
                "fm": "b"}]}]}
    ]}
  ]
})";

// The map is built once under C++ static initialization. std::less<> lets find take a string_view
// without first building a std::string.
const std::map<std::string, Value, std::less<>>& parsed() {
    static const std::map<std::string, Value, std::less<>> designs = [] {
        std::map<std::string, Value, std::less<>> all;
        // Each name here is the key that designs() lists and markup() looks up.
        for (const auto& [name, text] : {std::pair{"pages", kPages}, std::pair{"pulse", kPulse}}) {
            all.emplace(name, JSONDeserializer::deserializer()->deserializeAsDictionary(text));
        }
        return all;
    }();
    return designs;
}

} // namespace

const std::vector<std::string>& FlexMarkup::designs() {
    // The list is built from parsed(), so it always names exactly the designs that markup() can
    // find. Names come in map order, "pages" before "pulse".
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const auto& [name, markup] : parsed()) {
            all.push_back(name);
        }
        return all;
    }();
    return names;
}

Value FlexMarkup::markup(std::string_view design, std::string_view base) {
    auto it = parsed().find(design);
    // An unknown design gives an empty Value, the "none" the header speaks of.
    if (it == parsed().end()) {
        return {};
    }
    // The stored value is a const map element that still holds {base}. withBase works from it on
    // each call, so one parse serves every base URL.
    return ScriptedAds::withBase(it->second, base);
}

} // namespace zindle::adserver
