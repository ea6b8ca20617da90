#pragma once
// AddressBookMultiValue: a labelled list of values of one kind, as an address book entry keeps
// its phone numbers, e-mail addresses, web links (strings) or postal addresses (dictionaries).
// Entries keep the order in which they were added; a label may repeat.
//
//   AddressBookMultiValue phones(AddressBookMultiValue::Kind::String);
//   phones.addValueAndLabel(Value::string("555-0100"), "work");
//   record->setMultiValue(AddressBookRecord::Property::Phone, phones);

#include "platform/foundation/Value.h"

#include <cstddef>
#include <string>
#include <vector>

namespace zindle {

class AddressBookMultiValue {
public:
    // The kinds' numbers are the ones the address book stores.
    enum class Kind { String = 0x101, Dictionary = 0x105 };

    struct Entry {
        std::string label;
        Value value;
        bool operator==(const Entry& other) const = default;
    };

    explicit AddressBookMultiValue(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // Adds the value under the label when its type fits the kind (a string for a string list,
    // a dictionary for a dictionary list); answers whether it was added.
    bool addValueAndLabel(const Value& value, std::string label);
    // Whether the value's type fits the kind.
    bool accepts(const Value& value) const;

    size_t count() const { return entries_.size(); }
    const std::vector<Entry>& entries() const { return entries_; }
    const Entry& entryAt(size_t index) const { return entries_.at(index); }

    bool operator==(const AddressBookMultiValue& other) const = default;

private:
    Kind kind_;
    std::vector<Entry> entries_;
};

} // namespace zindle
