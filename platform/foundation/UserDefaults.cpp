/*
 * Keeps one dictionary Value per instance in memory, guarded by mutex_, and mirrors it to a
 * property-list file. load() runs once, from withFile(), before the instance is handed out.
 * Getters read values_ under the lock, setters swap in a rebuilt dictionary and set dirty_, and
 * synchronize() writes only while dirty_ is set. The standard instance is created lazily under its
 * own mutex, separate from each instance's mutex_.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <cstdio>

namespace zindle {

namespace {

std::mutex& standardMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<UserDefaults>& standardInstance() {
    static std::shared_ptr<UserDefaults> instance;
    return instance;
}

// The directory part of path: "/data/defaults.plist" gives "/data", "/defaults.plist" gives "/"
// (slash at 0), and a bare "defaults.plist" gives ".".
std::string folderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// With no slash, find_last_of returns npos and npos + 1 wraps to 0, so the whole path comes back.
std::string nameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    std::lock_guard lock(standardMutex());
    auto& instance = standardInstance();
    // The instance is created and its file read under standardMutex(), so threads racing on the
    // first call all get the same instance.
    if (!instance) {
        instance =
            withFile(FileManager::appendingPath(FileManager::preferencesDirectory(), kFileName));
    }
    return instance;
}

void UserDefaults::resetStandard() {
    // The pointer is taken out under the lock but written outside it, so standard() callers don't
    // wait on the file write; anyone still holding the old instance keeps it alive.
    std::shared_ptr<UserDefaults> old;
    {
        std::lock_guard lock(standardMutex());
        old.swap(standardInstance());
    }
    if (old) {
        old->synchronize();
    }
}

std::shared_ptr<UserDefaults> UserDefaults::withFile(const std::string& path) {
    // Plain new, because std::make_shared cannot reach the private constructor.
    std::shared_ptr<UserDefaults> defaults(new UserDefaults(path));
    defaults->load();
    return defaults;
}

UserDefaults::UserDefaults(std::string path)
    : path_(std::move(path)), values_(Value::dictionary({})) {}

UserDefaults::~UserDefaults() {
    if (dirty_) {
        synchronize();
    }
}

void UserDefaults::load() {
    std::lock_guard lock(mutex_);
    const std::string folder = folderOf(path_);
    // Temporary files of a writer that died before its rename hold nothing we need.
    if (auto names = FileManager::contentsOfDirectory(folder)) {
        // For "/data/defaults.plist" the prefix is ".defaults.plist.tmp-", matched at the start of
        // each name in "/data".
        std::string prefix = ".";
        prefix += nameOf(path_);
        prefix += ".tmp-";
        for (const auto& name : *names) {
            if (name.compare(0, prefix.size(), prefix) == 0) {
                FileManager::removeItem(FileManager::appendingPath(folder, name));
            }
        }
    }
    // A missing file is not an error: values_ stays the constructor's empty dictionary and dirty_
    // stays false, so nothing is written until a setter runs.
    if (!FileManager::fileExists(path_)) {
        return;
    }
    std::string error;
    Value parsed;
    if (auto text = FileManager::readFile(path_, kMaxFileSize)) {
        parsed = PropertyList::parse(*text, &error);
        if (!parsed.isNone() && !parsed.isDictionary()) {
            parsed = Value();
            error = "not a dictionary";
        }
    } else {
        error = "unreadable or too large";
    }
    if (parsed.isDictionary()) {
        values_ = parsed;
        return;
    }
    // Keep the bad file for inspection, out of the way of the next write.
    const std::string aside = path_ + ".corrupt";
    // std::rename onto an existing file is implementation-defined, so the earlier aside copy is
    // removed first; only the latest bad file is kept.
    FileManager::removeItem(aside);
    bool moved = std::rename(path_.c_str(), aside.c_str()) == 0;
    Log::line("UserDefaults: " + path_ + " does not parse (" + error + "); " +
              (moved ? "moved aside to " + aside : std::string("could not move it aside")) +
              "; starting empty");
    // The in-memory state (empty) differs from the file: the next synchronize writes.
    dirty_ = true;
}

Value UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.get(key);
}

bool UserDefaults::boolForKey(std::string_view key) const {
    Value v = objectForKey(key);
    // Only numbers and strings convert, so an array under the key reads as false. "yes" gives true
    // and "0" gives false, by Value::boolValue.
    return (v.isNumber() || v.isString()) && v.boolValue();
}

int64_t UserDefaults::integerForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return (v.isNumber() || v.isString()) ? v.int64Value() : 0;
}

double UserDefaults::doubleForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return (v.isNumber() || v.isString()) ? v.doubleValue() : 0;
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    Value v = objectForKey(key);
    // No conversion: a number 3 under the key gives nullopt, not "3".
    if (!v.isString()) {
        return std::nullopt;
    }
    return v.str();
}

Value UserDefaults::arrayForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isArray() ? v : Value();
}

Value UserDefaults::dictionaryForKey(std::string_view key) const {
    Value v = objectForKey(key);
    return v.isDictionary() ? v : Value();
}

Value UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_;
}

void UserDefaults::setBool(bool value, std::string_view key) {
    setObject(Value::boolean(value), key);
}

void UserDefaults::setInteger(int64_t value, std::string_view key) {
    setObject(Value::integer(value), key);
}

void UserDefaults::setDouble(double value, std::string_view key) {
    setObject(Value::number(value), key);
}

void UserDefaults::setString(std::string_view value, std::string_view key) {
    setObject(Value::string(value), key);
}

void UserDefaults::setObject(const Value& value, std::string_view key) {
    if (value.isNone()) {
        removeObjectForKey(key);
        return;
    }
    std::lock_guard lock(mutex_);
    // with() rebuilds the whole dictionary, so each set costs time in the number of keys; an
    // existing key keeps its position. dirty_ is set even when the value is unchanged.
    values_ = values_.with(key, value);
    dirty_ = true;
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    std::lock_guard lock(mutex_);
    // Removing an absent key leaves dirty_ alone, so it causes no write.
    if (values_.contains(key)) {
        values_ = values_.without(key);
        dirty_ = true;
    }
}

bool UserDefaults::synchronize() {
    // The lock is held across the write so that two threads cannot land an older snapshot
    // after a newer one.
    std::lock_guard lock(mutex_);
    if (!dirty_) {
        return true;
    }
    FileManager::createDirectory(folderOf(path_));
    if (!FileManager::writeFile(path_, PropertyList::serialize(values_))) {
        Log::line("UserDefaults: could not write " + path_ + ": " +
                  FileManager::lastWriteErrorDescription());
        // dirty_ stays set, so the values remain pending and a later synchronize(), or the
        // destructor, tries again.
        return false;
    }
    dirty_ = false;
    return true;
}

} // namespace zindle
