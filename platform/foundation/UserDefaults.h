#pragma once
// UserDefaults: the app's persistent settings, a dictionary of Values kept in one file.
// Setters change the values in memory; synchronize() writes the whole file atomically
// (temporary file, fsync, rename), so a crash leaves the earlier or the later state, never a
// torn file. A file that does not parse is moved aside (with a log line) and reads as empty.
// Absent keys read as false, 0 or none. Thread-safe.
//
//   auto defaults = UserDefaults::standard();
//   defaults->setInteger(2, "message_type");
//   defaults->synchronize();
//   int64_t kind = defaults->integerForKey("message_type");
//
// The standard instance lives in FileManager::preferencesDirectory()/defaults.plist (a
// PropertyList text). Tests and the simulator set the data folder first, and tests call
// resetStandard() so that the next standard() reads the file afresh.

#include "platform/foundation/Value.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class UserDefaults {
public:
    static constexpr const char* kFileName = "defaults.plist";
    // Files larger than this are not read (treated as unreadable).
    static constexpr size_t kMaxFileSize = 16 * 1024 * 1024;

    // The single standard instance, created on first use from FileManager's data folder.
    static std::shared_ptr<UserDefaults> standard();
    // Writes unsaved changes of the standard instance and forgets it (tests).
    static void resetStandard();
    // Defaults kept in the given file (tests, tools). Reads it at once.
    static std::shared_ptr<UserDefaults> withFile(const std::string& path);

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Any value, or none when absent.
    Value objectForKey(std::string_view key) const;
    // Numbers and number-like strings ("YES", "1"); false when absent.
    bool boolForKey(std::string_view key) const;
    // Numbers (truncated) and strings with a leading number; 0 when absent.
    int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    // The value only when it has that type; none otherwise.
    std::optional<std::string> stringForKey(std::string_view key) const;
    Value arrayForKey(std::string_view key) const;
    Value dictionaryForKey(std::string_view key) const;
    // Everything, as one dictionary in insertion order.
    Value dictionaryRepresentation() const;

    void setBool(bool value, std::string_view key);
    void setInteger(int64_t value, std::string_view key);
    void setDouble(double value, std::string_view key);
    void setString(std::string_view value, std::string_view key);
    // Stores any value; a none value removes the key.
    void setObject(const Value& value, std::string_view key);
    void removeObjectForKey(std::string_view key);

    // Writes the values to the file when they changed since the last write. False when the
    // file could not be written (the values stay in memory and a later call tries again).
    bool synchronize();

    const std::string& path() const { return path_; }

private:
    explicit UserDefaults(std::string path);
    void load();

    const std::string path_;
    mutable std::mutex mutex_;
    Value values_;
    bool dirty_ = false;
};

} // namespace zindle
