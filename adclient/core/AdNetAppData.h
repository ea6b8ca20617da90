#pragma once
// AdNetAppData: the facts about the host app that go into ad requests: its bundle identifier,
// name and display name, read once from the main bundle's info dictionary. Each is none when
// the dictionary lacks the key (or holds something other than text there). One instance per
// process:
//
//   auto app = AdNetAppData::sharedAppData();
//   if (auto name = app->bundleName()) { ... }

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AdNetAppData {
    struct Token {};

public:
    static std::shared_ptr<AdNetAppData> sharedAppData();
    // The first allocation makes the instance; every later one yields nullptr.
    static std::shared_ptr<AdNetAppData> alloc();
    explicit AdNetAppData(Token);

    const std::optional<std::string>& bundleDisplayName() const { return bundleDisplayName_; }
    const std::optional<std::string>& bundleName() const { return bundleName_; }
    const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }

    // Forgets the instance, so the next use reads the bundle again (tests only).
    static void resetForTesting();

private:
    std::optional<std::string> bundleDisplayName_;
    std::optional<std::string> bundleName_;
    std::optional<std::string> bundleIdentifier_;
};

} // namespace zindle
