#pragma once
// SessionRedaction: what identifies the device or its user, and the stable placeholders a
// session file keeps instead: the device identifier (wherever it shows: the X-ADNET-ISU header,
// the "isu" parameter, the data folder's identifier file, log lines) and the reported position
// (the --location option and the ad client's cached position, each coordinate as the client
// writes it). A replay takes the placeholders as the device's own values, so its requests are
// the recorded ones.
//
//   SessionRedaction redaction;
//   redaction.addIdentifier(realId);
//   redaction.addLocation(37.33, -122.03);
//   std::string safe = redaction.apply(text);

#include <string>
#include <utility>
#include <vector>

namespace zindle {

class SessionRedaction {
public:
    // The device identifier a redacted session holds (40 hex digits, like a real one).
    static constexpr const char* kIdentifier = "0000000000000000000000000000000000000001";
    // The position a redacted session holds.
    static constexpr double kLatitude = 45;
    static constexpr double kLongitude = 45;
    static std::string placeholderLocation(); // as --location takes it
    // The relative path (in the data folder) of the ad client's cached position.
    static constexpr const char* kLocationCachePath = "Documents/adnet/location_cache/location.txt";

    void addIdentifier(const std::string& identifier);
    void addLocation(double latitude, double longitude);
    // Reads the "LAT,LON" text of a cached position or an option; false when it is none.
    bool addLocationText(const std::string& text);
    bool empty() const { return replacements_.empty(); }

    // Every secret in text replaced by its placeholder.
    std::string apply(std::string text) const;
    // Header names whose whole value is replaced, whatever it holds.
    static bool isIdentifyingHeader(const std::string& name);

private:
    void add(std::string secret, std::string placeholder);
    std::vector<std::pair<std::string, std::string>> replacements_;
};

} // namespace zindle
