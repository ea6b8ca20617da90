/*
 * Checks each value against the list's kind and appends accepted ones with their label; a refused
 * value leaves the list unchanged.
 */
#include "platform/device/AddressBookMultiValue.h"

namespace zindle {

bool AddressBookMultiValue::accepts(const Value& value) const {
    switch (kind_) {
    case Kind::String:
        return value.isString();
    case Kind::Dictionary:
        return value.isDictionary();
    }
    // Reached only for a kind outside the two enumerators, which accepts nothing.
    return false;
}

bool AddressBookMultiValue::addValueAndLabel(const Value& value, std::string label) {
    if (!accepts(value)) {
        return false;
    }
    entries_.push_back(Entry{std::move(label), value});
    return true;
}

} // namespace zindle
