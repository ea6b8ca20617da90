#pragma once
// AddressBookRecord: one entry of the address book (a person record), either a person or an
// organization (its kind), with an organization name, a note, a picture's bytes and the
// labelled lists of phone numbers, e-mail addresses, postal addresses and web links.
// A record is made on its own and then added to an AddressBook; records read from a book come
// with the identifier the book gave them. Main thread only.
//
//   auto record = AddressBookRecord::create();
//   record->setKind(AddressBookRecord::Kind::Organization);
//   record->setOrganization("Cornerstone Pizza");
//   book->addRecord(record);
//   book->save();

#include "platform/device/AddressBookMultiValue.h"
#include "platform/foundation/Badge.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AddressBook;

class AddressBookRecord {
    struct Token {};

public:
    // The record types the address book knows; every stored record is a person record.
    enum class Type { Person = 0, Group = 1 };
    enum class Kind { Person = 0, Organization = 1 };
    // The multi-value properties and the kind of list each takes.
    enum class Property { Phone = 3, Email = 4, Address = 5, URL = 22 };
    static AddressBookMultiValue::Kind kindOf(Property property);

    static constexpr int64_t kInvalidID = -1;

    static std::shared_ptr<AddressBookRecord> create();
    explicit AddressBookRecord(Token) {}

    Type recordType() const { return Type::Person; }
    // The book's identifier once the record has been saved, else kInvalidID.
    int64_t recordID() const { return recordID_; }
    // Only the book gives identifiers: to the records it reads and to those it saves.
    void setRecordID(Badge<AddressBook>, int64_t recordID) { recordID_ = recordID; }

    Kind kind() const { return kind_; }
    void setKind(Kind kind) { kind_ = kind; }

    const std::optional<std::string>& organization() const { return organization_; }
    void setOrganization(std::optional<std::string> name) { organization_ = std::move(name); }

    const std::optional<std::string>& note() const { return note_; }
    void setNote(std::optional<std::string> note) { note_ = std::move(note); }

    // Which program wrote the entry: none for the user's own entries (and for every entry of
    // a book stored before entries carried the mark), else the writer's name. Writers replace
    // only entries that carry their own mark.
    const std::optional<std::string>& origin() const { return origin_; }
    void setOrigin(std::optional<std::string> origin) { origin_ = std::move(origin); }

    // The picture's bytes as stored (no format is checked here).
    const std::optional<std::string>& imageData() const { return imageData_; }
    void setImageData(std::optional<std::string> bytes) { imageData_ = std::move(bytes); }
    bool hasImageData() const { return imageData_.has_value(); }

    // The list under the property, none when it was never set.
    std::optional<AddressBookMultiValue> multiValue(Property property) const;
    // Sets the list when its kind is the property's (strings for phones, e-mails and links,
    // dictionaries for addresses); answers whether it was set. An empty list removes the
    // property (the book keeps no empty lists).
    bool setMultiValue(Property property, const AddressBookMultiValue& value);
    void removeMultiValue(Property property);
    const std::map<Property, AddressBookMultiValue>& multiValues() const { return multiValues_; }

    // A copy with no identifier, not in any book.
    std::shared_ptr<AddressBookRecord> copy() const;

    // Same contents (the identifier is not compared).
    bool hasSameContents(const AddressBookRecord& other) const;

private:
    int64_t recordID_ = kInvalidID;
    Kind kind_ = Kind::Person;
    std::optional<std::string> organization_;
    std::optional<std::string> note_;
    std::optional<std::string> origin_;
    std::optional<std::string> imageData_;
    std::map<Property, AddressBookMultiValue> multiValues_;
};

} // namespace zindle
