/*
 * Keeps one lazily made process-wide instance in a slot guarded by one lock. The constructor reads
 * the main bundle's info dictionary once, so later changes to it are not seen until
 * resetForTesting().
 */
#include "adclient/core/AdNetAppData.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

#include <mutex>

namespace zindle {

namespace {

std::mutex& classLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<AdNetAppData>& sharedAppDataSlot() {
    static std::shared_ptr<AdNetAppData> instance;
    return instance;
}

std::optional<std::string> textFor(const Value& info, const char* key) {
    const Value value = info.get(key);
    // A missing key and a non-text value both give none.
    if (!value.isString()) {
        return std::nullopt;
    }
    return value.str();
}

} // namespace

std::shared_ptr<AdNetAppData> AdNetAppData::sharedAppData() {
    std::lock_guard lock(classLock());
    auto& slot = sharedAppDataSlot();
    if (!slot) {
        slot = std::make_shared<AdNetAppData>(Token{});
    }
    return slot;
}

std::shared_ptr<AdNetAppData> AdNetAppData::alloc() {
    std::lock_guard lock(classLock());
    auto& slot = sharedAppDataSlot();
    // An existing instance, even one made by sharedAppData(), makes alloc() yield nullptr.
    if (slot) {
        return nullptr;
    }
    slot = std::make_shared<AdNetAppData>(Token{});
    return slot;
}

void AdNetAppData::resetForTesting() {
    std::lock_guard lock(classLock());
    sharedAppDataSlot().reset();
}

// Runs with the class lock held, since both makers construct inside it.
AdNetAppData::AdNetAppData(Token) {
    const Value& info = Bundle::main()->infoDictionary();
    bundleDisplayName_ = textFor(info, "CFBundleDisplayName");
    bundleName_ = textFor(info, "CFBundleName");
    bundleIdentifier_ = textFor(info, "CFBundleIdentifier");
}

} // namespace zindle
