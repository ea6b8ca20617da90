/*
 * Implements the shared localizer. A once-per-run set-up, guarded by its own mutex, fixes the
 * cache folder and the preferred language; a separate lock guards the single instance.
 * downloadResourcesIfNecessary hands the language's URL to an AdNetURLDownload, and
 * downloadDidSucceed or downloadDidFail writes either a checked table or an empty marker through
 * store, then drops the download through finish. The file left on disk is what hasUsableFile
 * inspects later, so its size and date decide whether another download starts. loadStrings reads
 * that file once into strings_, and localizedStringForKey falls back to the key.
 */
#include "adclient/core/AdNetLocalizer.h"

#include "adclient/core/AdNetConfiguration.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/StringsTable.h"
#include "platform/foundation/URLEscaping.h"
#include "platform/foundation/UserDefaults.h"

#include <algorithm>
#include <mutex>

namespace zindle {

namespace {

// Guards only the instance slot; callers run classSetUp first and release its mutex before taking
// this lock.
std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<AdNetLocalizer>& sharedLocalizerSlot() {
    static std::shared_ptr<AdNetLocalizer> instance;
    return instance;
}

struct ClassSetUp {
    std::mutex mutex;
    bool done = false;
    std::string localizationCacheDirectory;
    std::string preferredLanguage;
};

// Runs the set-up the first time, and again after resetForTesting clears done; the mutex is
// released on return, so readers lock it again to copy a field.
ClassSetUp& classSetUp() {
    static ClassSetUp state;
    std::lock_guard lock(state.mutex);
    if (!state.done) {
        state.localizationCacheDirectory = FileManager::appendingPath(
            FileManager::documentsDirectory(),
            std::string("adnet/localization_cache/") + AdNetLocalizer::kVersionStamp);
        FileManager::createDirectory(state.localizationCacheDirectory); // failure: no caching
        // Clears leftover temporary files in the folder before any table there is read or written.
        FileManager::removeTemporaryFiles(state.localizationCacheDirectory);
        const Value languages = UserDefaults::standard()->arrayForKey("AppleLanguages");
        // A missing or empty array, or a first entry that is not a string, falls back to
        // kDefaultLanguage.
        const Value first = languages.at(0);
        state.preferredLanguage = first.isString() ? first.str() : AdNetLocalizer::kDefaultLanguage;
        state.done = true;
    }
    return state;
}

} // namespace

std::shared_ptr<AdNetLocalizer> AdNetLocalizer::sharedLocalizer() {
    classSetUp(); // before the first use
    std::lock_guard lock(classLock());
    auto& slot = sharedLocalizerSlot();
    if (!slot) {
        slot = std::make_shared<AdNetLocalizer>(Token{});
    }
    return slot;
}

// Unlike sharedLocalizer, it refuses to make a second instance: it yields nullptr once the slot is
// filled by either path.
std::shared_ptr<AdNetLocalizer> AdNetLocalizer::alloc() {
    classSetUp();
    std::lock_guard lock(classLock());
    auto& slot = sharedLocalizerSlot();
    if (slot) {
        return nullptr;
    }
    slot = std::make_shared<AdNetLocalizer>(Token{});
    return slot;
}

// Takes the instance out under the class lock and cancels its downloads outside it; clearing done
// makes the next classSetUp read the documents folder and the language again.
void AdNetLocalizer::resetForTesting() {
    std::shared_ptr<AdNetLocalizer> old;
    {
        std::lock_guard lock(classLock());
        old = std::move(sharedLocalizerSlot());
        sharedLocalizerSlot().reset();
    }
    if (old) {
        for (const auto& download : old->downloads_) {
            download->cancel();
        }
        old->downloads_.clear();
    }
    auto& state = classSetUp();
    std::lock_guard lock(state.mutex);
    state.done = false;
}

std::string AdNetLocalizer::preferredLanguage() {
    auto& state = classSetUp();
    std::lock_guard lock(state.mutex);
    return state.preferredLanguage;
}

std::string AdNetLocalizer::localizationCacheDirectory() {
    auto& state = classSetUp();
    std::lock_guard lock(state.mutex);
    return state.localizationCacheDirectory;
}

std::optional<std::string> AdNetLocalizer::currentLocale() const {
    const Value locale = UserDefaults::standard()->objectForKey("AppleLocale");
    if (!locale.isString()) {
        return std::nullopt;
    }
    return locale.str();
}

// Together with isSafeFileName, this keeps the language from naming a path outside the cache
// folder.
bool AdNetLocalizer::isAcceptableLanguage(std::string_view language) {
    return FileManager::isSafeFileName(language) && language.find("..") == std::string_view::npos;
}

std::optional<std::string> AdNetLocalizer::stringsPathForLanguage(std::string_view language) {
    if (!isAcceptableLanguage(language)) {
        return std::nullopt;
    }
    return FileManager::appendingPath(localizationCacheDirectory(),
                                      std::string(language) + ".strings");
}

// Escapes the language as ASCII, so a language that cannot be escaped gets no URL. For "en" the
// URL is the base, then "/static/iphone/i18n/", kVersionStamp and "/en.strings".
std::optional<std::string> AdNetLocalizer::stringsURLForLanguage(std::string_view language) {
    const auto escaped = URLEscaping::addingPercentEscapes(language, StringEncoding::ASCII);
    if (!escaped) {
        return std::nullopt;
    }
    return AdNetConfiguration::staticContentBaseURL() + "/static/iphone/i18n/" + kVersionStamp +
           "/" + *escaped + ".strings";
}

// At least one entry is required and every value must be a string, so a blank or partly foreign
// body never replaces a stored table.
bool AdNetLocalizer::isStringsTable(std::string_view body) {
    const Value table = StringsTable::parse(body);
    if (!table.isDictionary() || table.size() == 0) {
        return false;
    }
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table.valueAt(i).isString()) {
            return false;
        }
    }
    return true;
}

// A file with no modification date counts as missing. A non-empty file always counts. An empty
// file is the marker and counts only while its age is at most kNoTableMarkerLifetime: one dated
// 90000 seconds ago (over 86400) no longer counts.
bool AdNetLocalizer::hasUsableFile(const std::string& path) const {
    const auto modified = FileManager::modificationDate(path);
    if (!modified) {
        return false;
    }
    // When the stamp cannot be read, the file is treated as a stored table.
    if (const auto size = FileManager::stamp(path); size && size->size == 0) {
        // The "no table" marker holds for a day; then the server is asked again.
        return -modified->timeIntervalSinceNow() <= kNoTableMarkerLifetime;
    }
    return true;
}

// Returns early for a refused language or a usable file. Otherwise downloads_ holds the new
// download, and the localizer is its delegate until finish.
void AdNetLocalizer::downloadResourcesIfNecessary() {
    const std::string language = preferredLanguage();
    const auto path = stringsPathForLanguage(language);
    if (!path || hasUsableFile(*path)) {
        return;
    }
    const auto url = stringsURLForLanguage(language);
    if (!url) {
        return;
    }
    auto download = AdNetURLDownload::create();
    download->setDelegate(shared_from_this(), &AdNetLocalizer::downloadDidSucceed,
                          &AdNetLocalizer::downloadDidFail);
    // The language travels with the download, so each callback stores under the language that was
    // asked for.
    download->setIdentifier(language);
    downloads_.push_back(download);
    download->loadContentsOfURLAtString(*url);
}

void AdNetLocalizer::downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download) {
    // Only a body that reads as a strings table is kept (not a login page, an empty answer or
    // a table cut short); anything else leaves what was there, and the next request asks again.
    const std::string_view body = download->dataString();
    // A download with no identifier gives "", which is refused, so nothing is stored.
    const auto path = stringsPathForLanguage(download->identifier().value_or(""));
    if (path && isStringsTable(body)) {
        store(*path, body);
    }
    finish(download);
}

void AdNetLocalizer::downloadDidFail(const std::shared_ptr<AdNetURLDownload>& download) {
    // Only "not found" and "gone" say the server has no table for the language; any other
    // failure (a passing 5xx, a cut connection) leaves no trace, so a later request tries
    // again.
    const auto& error = download->error();
    const int status = download->statusCode();
    if (error && error->code() == AdNetURLDownload::kErrorHTTPStatus &&
        (status == 404 || status == 410)) {
        if (const auto path = stringsPathForLanguage(download->identifier().value_or(""))) {
            // The empty contents are the marker that hasUsableFile honours for a day.
            store(*path, "");
        }
    }
    finish(download);
}

void AdNetLocalizer::store(const std::string& path, std::string_view contents) {
    if (!FileManager::writeFile(path, contents)) { // whole file or nothing
        Log::line("Could not write the strings table " + path + ": " +
                  FileManager::lastWriteErrorDescription());
        return;
    }
    // The marker's age is measured on the program's clock, which may be virtual.
    FileManager::setModificationDate(path, Date::now());
}

// Cancels the download and removes every entry for it, which ends the localizer's hold on it.
void AdNetLocalizer::finish(const std::shared_ptr<AdNetURLDownload>& download) {
    download->cancel();
    downloads_.erase(std::remove(downloads_.begin(), downloads_.end(), download), downloads_.end());
}

// strings_ is none only before the first load and a dictionary afterwards, so the file is read at
// most once per instance, even when the table is empty.
void AdNetLocalizer::loadStrings() {
    if (!strings_.isNone()) {
        return;
    }
    Value table;
    if (const auto path = stringsPathForLanguage(preferredLanguage())) {
        if (const auto text = FileManager::readFile(*path, kMaximumFileSize)) {
            table = StringsTable::parse(*text);
        }
    }
    strings_ = table.isDictionary() ? table : Value::dictionary({});
}

// For key "Ads by AdNet" with no entry, or with an empty value, the result is "Ads by AdNet".
std::string AdNetLocalizer::localizedStringForKey(std::string_view key) {
    loadStrings();
    const Value value = strings_.get(key);
    if (!value.isString() || value.empty()) {
        return std::string(key);
    }
    return value.str();
}

} // namespace zindle
