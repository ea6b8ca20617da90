/*
 * Builds errors whose text is a string under kLocalizedDescriptionKey, and composes a generic text
 * from domain and code otherwise: domain "Net", code 5 gives "... (Net error 5.)".
 */
#include "platform/foundation/Error.h"

namespace zindle {

Error Error::withDescription(std::string domain, long code, std::string_view description) {
    return Error(std::move(domain), code,
                 Value::dictionary({{kLocalizedDescriptionKey, Value::string(description)}}));
}

std::string Error::localizedDescription() const {
    Value text = userInfo_.get(kLocalizedDescriptionKey);
    if (text.isString()) {
        return text.str();
    }
    return "The operation couldn't be completed. (" + domain_ + " error " + std::to_string(code_) +
           ".)";
}

} // namespace zindle
