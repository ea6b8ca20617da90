#pragma once
// Bundle: the app's own files and facts. The main bundle knows the resources folder (pictures,
// layouts, strings tables) and the info dictionary ("CFBundleIdentifier", "CFBundleName",
// "CFBundleDisplayName").
//
//   auto path = Bundle::main()->pathForResource("1", "png");   // none when there is no such file
//   Bundle::main()->objectForInfoDictionaryKey("CFBundleName").str();   // "Zindle"
//
// The resources folder is, in this order: the one set with setMainResourcePath(), the
// ZINDLE_RESOURCES environment variable, and <executable folder>/../share/zindle/resources
// when it exists (an installed tree; the build tree links the source tree's app/Resources
// there), else none. Tests replace the info dictionary with setMainInfoDictionary() and go
// back to the defaults with resetMain().

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class Bundle {
public:
    static std::shared_ptr<Bundle> main();
    // Overrides for the main bundle; each takes effect at the next main() and lasts until
    // resetMain(). An empty path means "find it as usual".
    static void setMainResourcePath(const std::string& path);
    static void setMainInfoDictionary(const Value& info);
    static void resetMain();
    // The info dictionary the main bundle has unless told otherwise.
    static Value defaultInfoDictionary();

    // A bundle over a given folder (tests, tools).
    static std::shared_ptr<Bundle> withPath(std::string resourcePath, Value info);

    const std::string& resourcePath() const { return resourcePath_; }
    const Value& infoDictionary() const { return info_; }
    Value objectForInfoDictionaryKey(std::string_view key) const { return info_.get(key); }
    std::string bundleIdentifier() const { return info_.get("CFBundleIdentifier").str(); }

    // The full path of the resource file "name.type" ("name" alone when the type is empty),
    // or none when no such regular file exists. The name may hold sub-folders but can never
    // leave the resources folder ("..", absolute paths and empty segments give none).
    std::optional<std::string> pathForResource(std::string_view name, std::string_view type) const;

private:
    Bundle(std::string resourcePath, Value info)
        : resourcePath_(std::move(resourcePath)), info_(std::move(info)) {}

    const std::string resourcePath_;
    const Value info_;
};

} // namespace zindle
