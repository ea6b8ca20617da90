/*
 * Turns a face name into a Pango font description. resolve() checks a per-name cache first. On a
 * miss it maps a known phone name through the table, then tries the name itself, then a
 * "Family-Style" split, checking each against fontconfig. Each Font holds the resolved family, its
 * style flags and a clamped size. Its metrics are measured through TextLayout's Pango context the
 * first time one of them is asked for.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/FontConfiguration.h"
#include "platform/graphics/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>

namespace zindle {

namespace {

// The result of resolution: the family as fontconfig spells it, plus the flags that become Pango
// weight and style.
struct Face {
    std::string family;
    bool bold = false;
    bool italic = false;
};

// The phone's face names and the installed faces with the same metrics (or the closest look).
struct KnownFace {
    const char* name;
    const char* family;
    bool bold;
    bool italic;
};
// Searched in order, ignoring case; several names share one family and differ only in their style
// flags.
constexpr KnownFace knownFaces[] = {
    {"Helvetica", "Liberation Sans", false, false},
    {"Helvetica-Bold", "Liberation Sans", true, false},
    {"Helvetica-Oblique", "Liberation Sans", false, true},
    {"Helvetica-BoldOblique", "Liberation Sans", true, true},
    {"Helvetica Neue", "Liberation Sans", false, false},
    {"HelveticaNeue", "Liberation Sans", false, false},
    {"HelveticaNeue-Bold", "Liberation Sans", true, false},
    {"HelveticaNeue-Italic", "Liberation Sans", false, true},
    {"Arial", "Liberation Sans", false, false},
    {"ArialMT", "Liberation Sans", false, false},
    {"Arial-BoldMT", "Liberation Sans", true, false},
    {"Arial-ItalicMT", "Liberation Sans", false, true},
    {"Arial-BoldItalicMT", "Liberation Sans", true, true},
    {"Trebuchet MS", "DejaVu Sans", false, false},
    {"TrebuchetMS", "DejaVu Sans", false, false},
    {"TrebuchetMS-Bold", "DejaVu Sans", true, false},
    {"TrebuchetMS-Italic", "DejaVu Sans", false, true},
    {"Verdana", "DejaVu Sans", false, false},
    {"Verdana-Bold", "DejaVu Sans", true, false},
    {"Marker Felt", "DejaVu Sans", false, false},
    {"MarkerFelt-Thin", "DejaVu Sans", false, false},
    {"MarkerFelt-Wide", "DejaVu Sans", true, false},
    {"Courier", "Liberation Mono", false, false},
    {"Courier-Bold", "Liberation Mono", true, false},
    {"Courier-Oblique", "Liberation Mono", false, true},
    {"Courier-BoldOblique", "Liberation Mono", true, true},
    {"Courier New", "Liberation Mono", false, false},
    {"CourierNewPSMT", "Liberation Mono", false, false},
    {"CourierNewPS-BoldMT", "Liberation Mono", true, false},
    {"Georgia", "Liberation Serif", false, false},
    {"Georgia-Bold", "Liberation Serif", true, false},
    {"Georgia-Italic", "Liberation Serif", false, true},
    {"Times New Roman", "Liberation Serif", false, false},
    {"TimesNewRomanPSMT", "Liberation Serif", false, false},
    {"TimesNewRomanPS-BoldMT", "Liberation Serif", true, false},
    {"TimesNewRomanPS-ItalicMT", "Liberation Serif", false, true},
    {"Times-Roman", "Liberation Serif", false, false},
    {"Times-Bold", "Liberation Serif", true, false},
    {"Times-Italic", "Liberation Serif", false, true},
};

// Lengths must match, and each char is cast to unsigned char before tolower, so bytes above 127
// stay in tolower's valid range.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The installed family whose name is exactly this one (ignoring case), as fontconfig spells it.
std::optional<std::string> installedFamily(const std::string& name) {
    // Empty names and names over 200 characters return none before any fontconfig call.
    if (name.empty() || name.size() > 200) {
        return std::nullopt;
    }
    std::optional<std::string> found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // A null config makes fontconfig list from its current configuration, which is the private one
    // if install() managed to set it.
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    if (fonts) {
        for (int i = 0; i < fonts->nfont && !found; ++i) {
            FcChar8* family = nullptr;
            // A font can carry several family names, indexed by n; the first one equal to the name
            // (ignoring case) is kept, and the outer loop then stops too.
            for (int n = 0;
                 FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
                const std::string_view candidate(reinterpret_cast<const char*>(family));
                if (equalsIgnoringCase(candidate, name)) {
                    found = std::string(candidate);
                    break;
                }
            }
        }
        // Every object created above is destroyed on each path, whether or not anything was found.
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

std::optional<Face> resolveUncached(const std::string& name) {
    for (const auto& known : knownFaces) {
        // A table match is final: if its family is not installed the answer is none, and the
        // lookups below are not tried.
        if (equalsIgnoringCase(name, known.name)) {
            if (auto family = installedFamily(known.family)) {
                return Face{*family, known.bold, known.italic};
            }
            return std::nullopt;
        }
    }
    if (auto family = installedFamily(name)) {
        return Face{*family, false, false};
    }
    // "Family-Style" for an installed family.
    const auto dash = name.rfind('-');
    // rfind takes the last dash, and dash > 0 excludes a leading one; "DejaVu Sans-BoldOblique"
    // gives style "BoldOblique", so bold and italic, with family "DejaVu Sans".
    if (dash != std::string::npos && dash > 0) {
        const std::string_view style = std::string_view(name).substr(dash + 1);
        const bool bold = equalsIgnoringCase(style, "Bold") ||
                          equalsIgnoringCase(style, "BoldItalic") ||
                          equalsIgnoringCase(style, "BoldOblique");
        const bool italic =
            equalsIgnoringCase(style, "Italic") || equalsIgnoringCase(style, "Oblique") ||
            equalsIgnoringCase(style, "BoldItalic") || equalsIgnoringCase(style, "BoldOblique");
        // Any other suffix, such as "-Regular", gives none.
        if (bold || italic) {
            if (auto family = installedFamily(name.substr(0, dash))) {
                return Face{*family, bold, italic};
            }
        }
    }
    return std::nullopt;
}

// Name lookups go to fontconfig once per name.
std::optional<Face> resolve(std::string_view name) {
    // The lock is held through the fontconfig query, so concurrent first lookups of any name wait
    // on each other.
    static std::mutex mutex;
    static std::map<std::string, std::optional<Face>, std::less<>> cache;
    std::lock_guard lock(mutex);
    // The std::less<> comparator lets find take the string_view without building a std::string.
    if (auto it = cache.find(name); it != cache.end()) {
        return it->second;
    }
    // Runs on every cache miss, but install() itself does its work only once, before the first
    // fontconfig query below.
    FontConfiguration::install();
    std::string key(name);
    auto face = resolveUncached(key);
    // Failed lookups are cached too. After 1024 names, new names are still resolved but not
    // stored, so each repeat queries fontconfig again.
    if (cache.size() < 1024) {
        cache.emplace(std::move(key), face);
    }
    return face;
}

// Non-finite sizes become the system size of 14, and finite ones are clamped to 1...1000; for
// example 0 gives 1 and 5000 gives 1000.
float validSize(float size) {
    if (!std::isfinite(size)) {
        return Font::systemFontSize();
    }
    return std::clamp(size, 1.0f, 1000.0f);
}

} // namespace

Font::Font(std::string name, std::string family, bool bold, bool italic, float size)
    : name_(std::move(name)), family_(std::move(family)), bold_(bold), italic_(italic),
      size_(size) {
    // The description belongs to this Font and is freed in the destructor; the header deletes
    // copying, so it is never freed twice.
    description_ = pango_font_description_new();
    pango_font_description_set_family(description_, family_.c_str());
    pango_font_description_set_weight(description_,
                                      bold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description_,
                                     italic_ ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    // Pango sizes are in PANGO_SCALE (1024) units per point, rounded; 13 points gives 13312.
    pango_font_description_set_size(description_,
                                    static_cast<int>(std::lround(size_ * PANGO_SCALE)));
}

Font::~Font() {
    pango_font_description_free(description_);
}

std::shared_ptr<Font> Font::fontWithName(std::string_view name, float size) {
    auto face = resolve(name);
    if (!face) {
        return nullptr;
    }
    // The constructor is private, so the Font is built with new here rather than through
    // make_shared; the name is kept as the caller spelled it.
    return std::shared_ptr<Font>(
        new Font(std::string(name), face->family, face->bold, face->italic, validSize(size)));
}

std::shared_ptr<Font> Font::systemFontOfSize(float size) {
    // Gives null when Liberation Sans is not installed, because "Helvetica" maps only to that
    // family.
    return fontWithName("Helvetica", size);
}

std::shared_ptr<Font> Font::boldSystemFontOfSize(float size) {
    return fontWithName("Helvetica-Bold", size);
}

std::shared_ptr<Font> Font::fontWithSize(float size) const {
    // Reuses the resolved family and flags without any new lookup; only the size is validated
    // again.
    return std::shared_ptr<Font>(new Font(name_, family_, bold_, italic_, validSize(size)));
}

void Font::loadMetrics() const {
    // call_once measures once per Font, even with concurrent callers; the results live in mutable
    // fields so const accessors can fill them.
    std::call_once(metricsOnce_, [this] {
        PangoContext* context = TextLayout::pangoContext();
        PangoFontMetrics* metrics = pango_context_get_metrics(context, description_, nullptr);
        ascender_ = float(pango_font_metrics_get_ascent(metrics)) / PANGO_SCALE;
        // Pango reports descent as a positive distance, so it is negated to give the negative
        // descender.
        descender_ = -float(pango_font_metrics_get_descent(metrics)) / PANGO_SCALE;
        pango_font_metrics_unref(metrics);
        // The height Pango gives one line of this face.
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, description_);
        // A length of -1 means the text is NUL-terminated; "Xg" holds both a capital and a
        // descender.
        pango_layout_set_text(layout, "Xg", -1);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        lineHeight_ = float(logical.height) / PANGO_SCALE;
        g_object_unref(layout);
    });
}

float Font::ascender() const {
    // Each accessor goes through loadMetrics, so whichever is called first pays for the Pango
    // measurement.
    loadMetrics();
    return ascender_;
}

float Font::descender() const {
    loadMetrics();
    return descender_;
}

float Font::lineHeight() const {
    loadMetrics();
    return lineHeight_;
}

} // namespace zindle
