/*
 * Builds the process-wide device object from uname() and answers its version and identifier
 * queries under one mutex. The identifier is cached together with the data folder it came from.
 * When that folder changes, the next query reads or makes the new folder's identifier.
 */
#include "platform/device/Device.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"

#include <random>
#include <sys/utsname.h>

namespace zindle {

std::shared_ptr<Device> Device::currentDevice() {
    // The instance is created on the first call under a local mutex, so concurrent first callers
    // share one object.
    static std::mutex mutex;
    static std::shared_ptr<Device> instance;
    std::lock_guard lock(mutex);
    if (!instance) {
        instance = std::make_shared<Device>(Token{});
    }
    return instance;
}

Device::Device(Token) {
    struct utsname name {};
    // When uname() fails, the name, version and machine stay empty.
    if (uname(&name) == 0) {
        systemName_ = name.sysname;
        systemVersion_ = name.release;
        machine_ = name.machine;
    }
}

std::string Device::systemVersion() const {
    std::lock_guard lock(mutex_);
    return versionOverride_.empty() ? systemVersion_ : versionOverride_;
}

void Device::setSystemVersion(const std::string& version) {
    std::lock_guard lock(mutex_);
    versionOverride_ = version;
}

int Device::systemMajorVersion() const {
    const std::string version = systemVersion();
    int major = 0;
    for (char c : version) {
        // Stops at the first non-digit: "6.1.0" gives 6, "10.3" gives 10 and "beta" gives 0. The
        // cap stops accumulating before int could overflow.
        if (c < '0' || c > '9' || major > 100000) {
            break;
        }
        major = major * 10 + (c - '0');
    }
    return major;
}

std::string Device::makeIdentifier() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device source;
    std::string text;
    text.reserve(40);
    // Four nibbles from the low end of each of ten 32-bit words give the 40 digits
    // isValidIdentifier expects.
    for (int i = 0; i < 10; ++i) {
        uint32_t word = source();
        for (int nibble = 0; nibble < 4; ++nibble) {
            text.push_back(kHex[(word >> (4 * nibble)) & 0xf]);
        }
    }
    return text;
}

bool Device::isValidIdentifier(std::string_view text) {
    if (text.size() != 40) {
        return false;
    }
    for (char c : text) {
        // Upper-case hex is refused; makeIdentifier only writes lower case.
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> Device::uniqueIdentifier() {
    std::lock_guard lock(mutex_);
    const std::string folder = FileManager::dataDirectory();
    // The cached identifier is reused only while the data folder is the one it was read from or
    // written to.
    if (identifier_ && folder == identifierFolder_) {
        return identifier_;
    }
    const std::string path = FileManager::appendingPath(folder, kIdentifierFileName);
    if (auto stored = FileManager::readFile(path, 256)) {
        std::string_view text = *stored;
        // Strips the line ending written after the identifier, so exactly 40 digits remain to be
        // checked.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.remove_suffix(1);
        }
        if (isValidIdentifier(text)) {
            identifierFolder_ = folder;
            identifier_ = std::string(text);
            return identifier_;
        }
    }
    // Reached when the file is missing or unreadable, or holds anything other than a valid
    // identifier; the fresh identifier replaces it.
    std::string fresh = makeIdentifier();
    FileManager::createDirectory(folder);
    // A write cut short in an earlier run left its temporary file and no identifier.
    FileManager::removeTemporaryFiles(folder);
    if (!FileManager::writeFile(path, fresh + "\n")) {
        // The identifier still serves this run; the next start makes another.
        Log::line("Could not write the device identifier " + path + ": " +
                  FileManager::lastWriteErrorDescription());
    }
    identifierFolder_ = folder;
    identifier_ = fresh;
    return identifier_;
}

} // namespace zindle
