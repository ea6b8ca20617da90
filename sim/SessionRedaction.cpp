/*
 * Collects secret texts with their placeholders and rewrites text so that each secret standing as
 * a whole number is replaced. Identifiers and coordinates go in through add, which drops short,
 * duplicate or self-mapping secrets and keeps the list longest first. apply then walks that list
 * over a text. Coordinates are matched in the "%f" form, so a position given as 37.33 is looked
 * for as "37.330000" and becomes "45.000000".
 */
#include "sim/SessionRedaction.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zindle {

namespace {
// A coordinate as the ad client writes it ("%f").
std::string coordinate(double value) {
    char text[64];
    // "%f" gives six decimals and keeps the sign, so -122.03 becomes the secret "-122.030000".
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}
} // namespace

std::string SessionRedaction::placeholderLocation() {
    return coordinate(kLatitude) + "," + coordinate(kLongitude);
}

void SessionRedaction::add(std::string secret, std::string placeholder) {
    // Texts too short to be told from other numbers are left alone.
    if (secret.size() < 4 || secret == placeholder) {
        return;
    }
    for (const auto& [known, _] : replacements_) {
        if (known == secret) {
            return;
        }
    }
    replacements_.emplace_back(std::move(secret), std::move(placeholder));
    // Longer secrets first, so that one holding another is replaced whole.
    std::stable_sort(replacements_.begin(), replacements_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

void SessionRedaction::addIdentifier(const std::string& identifier) {
    add(identifier, kIdentifier);
}

void SessionRedaction::addLocation(double latitude, double longitude) {
    add(coordinate(latitude), coordinate(kLatitude));
    add(coordinate(longitude), coordinate(kLongitude));
}

bool SessionRedaction::addLocationText(const std::string& text) {
    const char* start = text.c_str();
    char* end = nullptr;
    const double latitude = std::strtod(start, &end);
    // end == start means no number was read, and the next character must be the comma, so "37.33"
    // alone is refused.
    if (end == start || *end != ',') {
        return false;
    }
    const char* second = end + 1;
    const double longitude = std::strtod(second, &end);
    // Text after the longitude, such as a third ",ACCURACY" field, is accepted and ignored.
    if (end == second || !std::isfinite(latitude) || !std::isfinite(longitude)) {
        return false;
    }
    addLocation(latitude, longitude);
    return true;
}

std::string SessionRedaction::apply(std::string text) const {
    // Only whole numbers: "52.520000" is not replaced inside "152.520000".
    auto joins = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '.'; };
    for (const auto& [secret, placeholder] : replacements_) {
        for (size_t at = text.find(secret); at != std::string::npos;) {
            const size_t after = at + secret.size();
            // A match touching a digit or a dot on either side belongs to a longer number; it is
            // skipped by searching again one character further on.
            if ((at > 0 && joins(text[at - 1])) || (after < text.size() && joins(text[after]))) {
                at = text.find(secret, at + 1);
                continue;
            }
            text.replace(at, secret.size(), placeholder);
            // The search resumes after the inserted placeholder, so a placeholder that contains
            // its secret is never replaced again.
            at = text.find(secret, at + placeholder.size());
        }
    }
    return text;
}

bool SessionRedaction::isIdentifyingHeader(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // The name is matched case-insensitively anywhere, so "X-ADNET-ISU" matches through "-isu".
    return lower.find("-isu") != std::string::npos || lower.find("udid") != std::string::npos ||
           lower.find("device-id") != std::string::npos;
}

} // namespace zindle
