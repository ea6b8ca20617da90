#pragma once
// Error: a failure record (domain, code, user information). Failures are returned or handed
// to a delegate, never thrown. The human-readable text sits under kLocalizedDescriptionKey.

#include "platform/foundation/Value.h"

#include <string>

namespace zindle {

class Error {
public:
    static constexpr const char* kLocalizedDescriptionKey = "NSLocalizedDescription";

    Error() = default;
    Error(std::string domain, long code, Value userInfo = {})
        : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}
    // An error whose user information holds just the description.
    static Error withDescription(std::string domain, long code, std::string_view description);

    const std::string& domain() const { return domain_; }
    long code() const { return code_; }
    const Value& userInfo() const { return userInfo_; }
    // The description under kLocalizedDescriptionKey, or a generic text naming domain and code.
    std::string localizedDescription() const;

    bool operator==(const Error& other) const {
        return domain_ == other.domain_ && code_ == other.code_ && userInfo_ == other.userInfo_;
    }

private:
    std::string domain_;
    long code_ = 0;
    Value userInfo_;
};

} // namespace zindle
