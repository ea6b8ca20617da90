/*
 * Holds one business card, read either from a click answer's dictionary or from an existing
 * address-book entry. It writes the card as an organization record tagged with kAddressBookOrigin.
 * saveToAddressBook first removes earlier entries of the same organization and origin, then adds
 * the new record and saves, reverting on failure. addToAddressBook also starts the image fetch;
 * once the picture arrives, is small enough and decodes, addToAddressBook runs again to rewrite
 * the entry with it. self_ keeps the contact alive from the start of the fetch to the end of its
 * handling.
 */
#include "adclient/actions/AdNetContact.h"

#include "adclient/core/AdNetURLDownload.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/graphics/Image.h"

namespace zindle {

namespace {

using Property = AddressBookRecord::Property;

// Anything but a string, a missing key included, gives none rather than an empty text.
std::optional<std::string> textOf(const Value& value) {
    return value.isString() ? std::optional<std::string>(value.str()) : std::nullopt;
}

// The entries of a dictionary whose values are of the wanted type (texts, or dictionaries);
// none when the value is no dictionary.
Value labelledValues(const Value& value, bool dictionaries) {
    // With texts wanted, {"work": "555", "fax": 5} keeps only "work"; a value that is no
    // dictionary gives none.
    if (!value.isDictionary()) {
        return Value();
    }
    std::vector<std::pair<std::string, Value>> kept;
    for (size_t i = 0; i < value.size(); ++i) {
        const Value item = value.valueAt(i);
        if (dictionaries ? item.isDictionary() : item.isString()) {
            kept.emplace_back(std::string(value.keyAt(i)), item);
        }
    }
    return Value::dictionary(kept);
}

// A name from outside as it may appear in a log line: control characters become spaces, so
// a name cannot start lines of its own.
std::string loggable(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes below 0x20 and DEL become spaces, so "Acme\nX" logs as "Acme X"; bytes of 0x80 and
        // up are left as they are.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return out;
}

void setList(AddressBookRecord& record, Property property, const Value& values) {
    // A missing list leaves the property unset rather than empty.
    if (!values.isDictionary()) {
        return;
    }
    AddressBookMultiValue list(AddressBookRecord::kindOf(property));
    for (size_t i = 0; i < values.size(); ++i) {
        // Each key becomes the entry's label.
        list.addValueAndLabel(values.valueAt(i), std::string(values.keyAt(i)));
    }
    record.setMultiValue(property, list);
}

Value dictionaryOf(const AddressBookRecord& record, Property property) {
    auto list = record.multiValue(property);
    // A record without this list gives none, as a missing key does in initWithDictionary.
    if (!list) {
        return Value();
    }
    std::vector<std::pair<std::string, Value>> entries;
    for (const auto& entry : list->entries()) {
        entries.emplace_back(entry.label, entry.value);
    }
    return Value::dictionary(entries);
}

bool isOrganizationNamed(const AddressBookRecord& record, const std::string& name) {
    // The organization text must match exactly, and only records of kind Organization count.
    return record.recordType() == AddressBookRecord::Type::Person &&
           record.kind() == AddressBookRecord::Kind::Organization && record.organization() == name;
}

bool isAdClientEntry(const AddressBookRecord& record) {
    // Marks entries written by addressBookRecord, so deleteContact never removes an entry of any
    // other origin.
    return record.origin() == AdNetContact::kAddressBookOrigin;
}

} // namespace

std::shared_ptr<AdNetContact> AdNetContact::create() {
    return std::make_shared<AdNetContact>(Token{});
}

std::shared_ptr<AdNetContact> AdNetContact::initWithDictionary(const Value& dictionary) {
    auto contact = create();
    // A non-dictionary gives a contact without organization, which addToAddressBook and
    // saveToAddressBook refuse.
    if (!dictionary.isDictionary()) {
        return contact;
    }
    contact->organization_ = textOf(dictionary["organization"]);
    contact->phoneNumbers_ = labelledValues(dictionary["phonenums"], false);
    contact->emailAddresses_ = labelledValues(dictionary["emails"], false);
    contact->addresses_ = labelledValues(dictionary["addresses"], true);
    contact->links_ = labelledValues(dictionary["links"], false);
    contact->note_ = textOf(dictionary["note"]);
    // Only the location is kept here; the picture is fetched after the entry is stored.
    contact->imageLocation_ = textOf(dictionary["image"]);
    return contact;
}

std::shared_ptr<AdNetContact>
AdNetContact::initWithAddressBookEntryForOrganization(const std::string& organization) {
    auto book = AddressBook::create();
    if (!book) {
        return nullptr;
    }
    // The first matching entry is used, whatever its origin; no picture or image location is
    // copied.
    for (const auto& record : book->allPeople()) {
        if (!isOrganizationNamed(*record, organization)) {
            continue;
        }
        auto contact = create();
        contact->organization_ = record->organization();
        contact->phoneNumbers_ = dictionaryOf(*record, Property::Phone);
        contact->emailAddresses_ = dictionaryOf(*record, Property::Email);
        contact->addresses_ = dictionaryOf(*record, Property::Address);
        contact->links_ = dictionaryOf(*record, Property::URL);
        contact->note_ = record->note();
        return contact;
    }
    return nullptr;
}

bool AdNetContact::addToAddressBook() {
    if (!organization_) {
        return false;
    }
    const bool saved = saveToAddressBook();
    // The picture is only worth fetching for an entry that was stored.
    if (saved && imageLocation_) {
        downloadContactImageAndAddToAddressBook();
    }
    // The result concerns the text entry only; any picture arrives later.
    return saved;
}

void AdNetContact::downloadContactImageAndAddToAddressBook() {
    // No fetch starts while one runs or once a picture is held; this keeps the re-save after
    // decoding from fetching again.
    if (!imageLocation_ || image_ || imageDownload_) {
        return;
    }
    // Held until a download callback or the background completion releases it.
    self_ = shared_from_this();
    imageDownload_ = AdNetURLDownload::create();
    imageDownload_->setDelegate(self_, &AdNetContact::contactImageDownloadDidSucceed,
                                &AdNetContact::contactImageDownloadDidFail);
    imageDownload_->loadContentsOfURLAtString(*imageLocation_);
}

void AdNetContact::contactImageDownloadDidSucceed(
    const std::shared_ptr<AdNetURLDownload>& download) {
    // Held until the end, whoever else lets go meanwhile.
    auto self = shared_from_this();
    // Only a picture of bounded size that decodes is stored; anything else leaves the entry
    // without one, as a failed download does. The size is checked before any decoding, which
    // runs on the background task; the contact holds itself (self_) until then.
    if (download->data().size() > kMaxImageBytes) {
        download->cancel();
        imageDownload_.reset();
        self_.reset();
        return;
    }
    // Shared, so the background task and its completion both use one copy of the bytes.
    auto bytes = std::make_shared<std::string>(download->dataString());
    download->cancel();
    BackgroundTask::run([bytes] { return Image::imageWithData(*bytes) != nullptr; },
                        [self, bytes](bool decodes) {
                            if (decodes) {
                                self->image_ = std::move(*bytes);
                                // Runs the whole save again with image_ set: deleteContact removes
                                // the entry stored before, and a new one with the picture takes
                                // its place.
                                self->addToAddressBook();
                            }
                            self->imageDownload_.reset();
                            self->self_.reset();
                        });
}

void AdNetContact::contactImageDownloadDidFail(const std::shared_ptr<AdNetURLDownload>& download) {
    auto self = shared_from_this();
    // A failed fetch leaves the stored entry as it is, without a picture.
    download->cancel();
    imageDownload_.reset();
    self_.reset();
}

bool AdNetContact::deleteContact(const std::string& organization, AddressBook& addressBook) {
    // Every matching entry is removed, not just the first. The result is that of the last removal
    // tried, and false when none matched; the removals stay pending until the caller saves or
    // reverts.
    bool removed = false;
    for (const auto& record : addressBook.allPeople()) {
        if (isOrganizationNamed(*record, organization) && isAdClientEntry(*record)) {
            Log::line("Address " + loggable(organization) +
                      " is already in the address book.  Erasing the old entry before adding "
                      "the new one.");
            removed = addressBook.removeRecord(record);
        }
    }
    return removed;
}

std::shared_ptr<AddressBookRecord> AdNetContact::addressBookRecord() const {
    // A fresh record each time; image_ is empty until a decoded picture has been stored.
    auto record = AddressBookRecord::create();
    record->setKind(AddressBookRecord::Kind::Organization);
    record->setOrganization(organization_);
    setList(*record, Property::Phone, phoneNumbers_);
    setList(*record, Property::Email, emailAddresses_);
    setList(*record, Property::Address, addresses_);
    setList(*record, Property::URL, links_);
    record->setNote(note_);
    record->setImageData(image_);
    // This tag is what isAdClientEntry looks for when the entry is later replaced or removed.
    record->setOrigin(std::string(kAddressBookOrigin));
    return record;
}

bool AdNetContact::isWithinBounds() const {
    // One budget of kMaxWrittenBytes covers the organization, the note and every list together.
    size_t written = organization_.value_or("").size() + note_.value_or("").size();
    if (written > kMaxWrittenBytes) {
        return false;
    }
    for (const Value* list : {&phoneNumbers_, &emailAddresses_, &addresses_, &links_}) {
        if (list->isNone()) {
            continue;
        }
        // The list is one level above its values.
        if (!PropertyList::isWithinDepth(*list, kMaxValueDepth + 1)) {
            return false;
        }
        // Each list may use only what is left of the budget, and serialize gives none when it
        // would exceed it. If organization and note take 100 bytes, the first list may take at
        // most kMaxWrittenBytes − 100, and each later list less again.
        auto text = PropertyList::serialize(*list, kMaxWrittenBytes - written);
        if (!text) {
            return false;
        }
        written += text->size();
    }
    return true;
}

bool AdNetContact::saveToAddressBook() {
    // Bounds are checked here too, since this runs for any contact, not only one passed through
    // the alert.
    if (!organization_ || !isWithinBounds()) {
        return false;
    }
    auto book = AddressBook::create();
    if (!book) {
        return false;
    }
    // Earlier entries of this organization and origin go first, so the name does not appear twice.
    const bool replacing = deleteContact(*organization_, *book);

    auto record = addressBookRecord();
    // Removal and addition are stored together or not at all, so a failure never loses the
    // entry that was there.
    Error error;
    if (!book->addRecord(record) || !book->save(&error)) {
        if (replacing) {
            Log::line("Error removing old contact " + loggable(*organization_) +
                      " from the address book:  " + loggable(error.localizedDescription()));
        }
        // revert drops the removals and the addition alike, leaving the book as it was.
        book->revert();
        return false;
    }
    Log::line("Added contact " + loggable(*organization_) + " to the address book.");
    return true;
}

void AdNetContact::removeFromAddressBook() {
    if (!organization_) {
        return;
    }
    auto book = AddressBook::create();
    // Nothing is saved when no entry of this organization and origin matched.
    if (!book || !deleteContact(*organization_, *book)) {
        return;
    }
    Error error;
    if (!book->save(&error)) {
        Log::line("Error removing old contact " + loggable(*organization_) +
                  " from the address book:  " + loggable(error.localizedDescription()));
    }
}

} // namespace zindle
