#pragma once
// AdNetLocalizer: the user's language and locale, and the ad client's user-interface texts in
// that language. The strings table for the preferred language is downloaded once from the ad
// network's static-content host and kept in the documents folder's
// "adnet/localization_cache/20090617/<language>.strings", only when the body reads as a
// strings table; when the server has none (404 or 410) an empty file marks the language for a
// day. Any other failure keeps what was there and the next request tries again. The table is
// read once per run. Keys are English texts, so an untranslated key reads as itself:
//
//   auto localizer = AdNetLocalizer::sharedLocalizer();
//   localizer->downloadResourcesIfNecessary();            // at each ad request
//   label->setText(localizer->localizedStringForKey("Ads by AdNet"));
//
// The language comes from the settings ("AppleLanguages"), which are outside input: a
// language that could leave the folder (empty, with a "/", "..", or a NUL byte) gets no file
// and no download, and every key reads as itself.

#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class AdNetLocalizer : public std::enable_shared_from_this<AdNetLocalizer> {
    struct Token {};

public:
    static constexpr const char* kVersionStamp = "20090617";
    static constexpr const char* kDefaultLanguage = "en";
    // Strings files larger than this are not read (the table reads as empty).
    static constexpr size_t kMaximumFileSize = 16 * 1024 * 1024;
    // How long the "no table" marker (an empty file, after a 404 or 410) keeps the language
    // from being asked for again.
    static constexpr double kNoTableMarkerLifetime = 86400;

    static std::shared_ptr<AdNetLocalizer> sharedLocalizer();
    // The first allocation makes the instance; every later one yields nullptr.
    static std::shared_ptr<AdNetLocalizer> alloc();
    explicit AdNetLocalizer(Token) {}

    // Process-wide, fixed when the class is first used: the first entry of "AppleLanguages",
    // or "en" when there is no such array, it is empty, or its first entry is no string.
    static std::string preferredLanguage();
    static std::string localizationCacheDirectory();

    // "AppleLocale" from the settings when it is a string; none otherwise.
    std::optional<std::string> currentLocale() const;

    // The cache folder + language + ".strings"; none for a language that is refused.
    static std::optional<std::string> stringsPathForLanguage(std::string_view language);
    static bool isAcceptableLanguage(std::string_view language);
    // The URL of the language's table on the static-content host; none when the language
    // cannot be written in a URL (non-ASCII).
    static std::optional<std::string> stringsURLForLanguage(std::string_view language);

    // Whether a downloaded body reads as a strings table: a non-empty table of strings.
    static bool isStringsTable(std::string_view body);

    // Starts a download of the preferred language's table when there is no file for it, or
    // only a "no table" marker older than a day. Every call while that holds starts another
    // one.
    void downloadResourcesIfNecessary();
    void downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<AdNetURLDownload>& download);
    size_t activeDownloadCount() const { return downloads_.size(); }

    // Reads the table once; a missing, empty or unparsable file gives an empty table.
    void loadStrings();
    // The translation; the key itself when there is none or it is empty.
    std::string localizedStringForKey(std::string_view key);
    // The table (none before loadStrings).
    const Value& strings() const { return strings_; }

    // Forgets the instance and the class set-up (tests only).
    static void resetForTesting();

private:
    void finish(const std::shared_ptr<AdNetURLDownload>& download);
    // A stored table, or a marker that is still fresh.
    bool hasUsableFile(const std::string& path) const;
    // Writes the file (atomically) and dates it now; a failure is logged and keeps the old file.
    static void store(const std::string& path, std::string_view contents);

    Value strings_;
    std::vector<std::shared_ptr<AdNetURLDownload>> downloads_;
};

} // namespace zindle
