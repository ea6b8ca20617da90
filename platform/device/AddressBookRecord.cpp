/*
 * Implements the record's multi-value storage, copying and content comparison. Lists are kept per
 * property in a map, and each is checked against the kind that property takes.
 */
#include "platform/device/AddressBookRecord.h"

namespace zindle {

// Only postal addresses hold dictionaries; phone, e-mail and URL lists hold strings.
AddressBookMultiValue::Kind AddressBookRecord::kindOf(Property property) {
    return property == Property::Address ? AddressBookMultiValue::Kind::Dictionary
                                         : AddressBookMultiValue::Kind::String;
}

std::shared_ptr<AddressBookRecord> AddressBookRecord::create() {
    return std::make_shared<AddressBookRecord>(Token{});
}

std::optional<AddressBookMultiValue> AddressBookRecord::multiValue(Property property) const {
    auto found = multiValues_.find(property);
    if (found == multiValues_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool AddressBookRecord::setMultiValue(Property property, const AddressBookMultiValue& value) {
    // A string list offered for Address, or a dictionary list for Phone, is refused and any stored
    // list stays as it was.
    if (value.kind() != kindOf(property)) {
        return false;
    }
    // An empty list is no list: the book stores entries, and none reads back as none.
    if (value.count() == 0) {
        multiValues_.erase(property);
    } else {
        multiValues_.insert_or_assign(property, value);
    }
    return true;
}

void AddressBookRecord::removeMultiValue(Property property) {
    multiValues_.erase(property);
}

std::shared_ptr<AddressBookRecord> AddressBookRecord::copy() const {
    // Copies every field first, then clears the identifier, so the copy counts as a new record
    // when added to a book.
    auto other = create();
    *other = *this;
    other->recordID_ = kInvalidID;
    return other;
}

bool AddressBookRecord::hasSameContents(const AddressBookRecord& other) const {
    // Every field but recordID_ is compared, so a record matches a snapshot of itself whatever
    // identifier each holds.
    return kind_ == other.kind_ && organization_ == other.organization_ && note_ == other.note_ &&
           origin_ == other.origin_ && imageData_ == other.imageData_ &&
           multiValues_ == other.multiValues_;
}

} // namespace zindle
