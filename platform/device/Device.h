#pragma once
// Device: facts about the machine the app runs on, as the ad client reports them. The model
// is always "Zindle Simulator"; system name, version and machine come from uname(). The
// unique identifier is made once per data folder (40 lower-case hex digits from the system's
// random source) and kept in a file there, so it stays the same across runs. The system
// version the app sees can be set (the simulator's --system-version, tests), so code that acts
// by system version can be run as on an older or newer phone.
//
//   auto device = Device::currentDevice();
//   device->systemVersion();     // "6.1.0-18-amd64"
//   device->setSystemVersion("2.2.1");
//   device->uniqueIdentifier();  // "3f1c...", or none when no identifier can be had

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace zindle {

class Device {
    struct Token {};

public:
    static constexpr const char* kModel = "Zindle Simulator";
    // The identifier's file, below the data folder.
    static constexpr const char* kIdentifierFileName = "device_identifier";

    static std::shared_ptr<Device> currentDevice();
    explicit Device(Token);

    std::string model() const { return kModel; }
    const std::string& systemName() const { return systemName_; }
    // The version set with setSystemVersion, else the kernel release.
    std::string systemVersion() const;
    // Sets the version reported from now on; an empty text restores the kernel release.
    void setSystemVersion(const std::string& version);
    // The number before the first "." of the system version (0 when it does not start with
    // digits).
    int systemMajorVersion() const;
    const std::string& machine() const { return machine_; }

    // Read from the data folder's identifier file, or made and stored there when the file is
    // missing or holds anything but an identifier. When it cannot be stored, the one made
    // is still used for the rest of the run.
    std::optional<std::string> uniqueIdentifier();

    // A fresh identifier: 40 lower-case hex digits.
    static std::string makeIdentifier();
    static bool isValidIdentifier(std::string_view text);

private:
    std::string systemName_;
    std::string systemVersion_;
    std::string machine_;
    mutable std::mutex mutex_;
    std::string versionOverride_;
    std::string identifierFolder_;
    std::optional<std::string> identifier_;
};

} // namespace zindle
