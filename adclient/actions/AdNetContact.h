#pragma once
// AdNetContact: the business card a "contact" click answer carries, and its entry in the
// user's address book. Made from the answer's contact dictionary (only values of the right
// type are taken: texts, and dictionaries of texts or, for addresses, of dictionaries), it is
// written as an organization entry marked as the ad client's, which replaces the entries of the
// same organization that the ad client wrote before, in one transaction; entries the user made
// (unmarked) are never removed. A card is small or refused: its values nest at most
// kMaxValueDepth deep and take at most kMaxWrittenBytes as stored. When the card names a
// picture, the picture is downloaded afterwards and, if it is an image of at most
// kMaxImageBytes, the entry is written again with it; the record keeps itself alive meanwhile.
//
//   auto contact = AdNetContact::initWithDictionary(response["contact"]);
//   if (contact->addToAddressBook()) { ... the entry is stored ... }

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class AddressBook;
class AddressBookRecord;
class AdNetURLDownload;

class AdNetContact : public std::enable_shared_from_this<AdNetContact> {
    struct Token {};

public:
    // The mark the ad client's entries carry in the address book.
    static constexpr const char* kAddressBookOrigin = "AdNet";
    static constexpr int kMaxValueDepth = 32;
    static constexpr size_t kMaxWrittenBytes = 64 * 1024;
    static constexpr size_t kMaxImageBytes = 1024 * 1024;

    static std::shared_ptr<AdNetContact> create();
    // Fills the fields from the dictionary's keys; missing keys and values of the wrong type
    // leave their field empty. A value that is no dictionary gives an empty record.
    static std::shared_ptr<AdNetContact> initWithDictionary(const Value& dictionary);
    // The first organization entry of that name in the address book, read back (without its
    // picture); none when there is none.
    static std::shared_ptr<AdNetContact>
    initWithAddressBookEntryForOrganization(const std::string& organization);
    explicit AdNetContact(Token) {}

    const std::optional<std::string>& organization() const { return organization_; }
    void setOrganization(std::optional<std::string> value) { organization_ = std::move(value); }
    // Dictionaries of label -> text (addresses: label -> dictionary), or none.
    const Value& phoneNumbers() const { return phoneNumbers_; }
    void setPhoneNumbers(Value value) { phoneNumbers_ = std::move(value); }
    const Value& emailAddresses() const { return emailAddresses_; }
    void setEmailAddresses(Value value) { emailAddresses_ = std::move(value); }
    const Value& addresses() const { return addresses_; }
    void setAddresses(Value value) { addresses_ = std::move(value); }
    const Value& links() const { return links_; }
    void setLinks(Value value) { links_ = std::move(value); }
    const std::optional<std::string>& note() const { return note_; }
    void setNote(std::optional<std::string> value) { note_ = std::move(value); }
    const std::optional<std::string>& imageLocation() const { return imageLocation_; }
    void setImageLocation(std::optional<std::string> value) { imageLocation_ = std::move(value); }
    // The picture's bytes, once downloaded and found to be an image.
    const std::optional<std::string>& image() const { return image_; }
    void setImage(std::optional<std::string> value) { image_ = std::move(value); }

    // Whether the card is small enough to store: every value nests at most kMaxValueDepth
    // deep (a text is depth 0) and the card's texts, labels and values take at most
    // kMaxWrittenBytes as the address book writes them. Decided without writing more than
    // about that many bytes.
    bool isWithinBounds() const;

    // Writes the entry (nothing without an organization, nor for a card beyond the bounds),
    // then fetches its picture when the
    // card names one and none is held yet. Answers whether the entry was stored.
    bool addToAddressBook();
    void downloadContactImageAndAddToAddressBook();
    void contactImageDownloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download);
    void contactImageDownloadDidFail(const std::shared_ptr<AdNetURLDownload>& download);
    // The entry this card makes: an organization with the card's fields (not yet in a book).
    std::shared_ptr<AddressBookRecord> addressBookRecord() const;
    // Removes the organization's entries the ad client wrote and adds this one in one
    // transaction: on any failure the address book stays as it was. Answers whether the entry
    // was stored.
    bool saveToAddressBook();
    // Marks every organization entry of that exact name that carries the ad client's mark for
    // removal in the open book (saved with the book's next save); answers whether any was
    // found. Entries the user made are left alone.
    static bool deleteContact(const std::string& organization, AddressBook& addressBook);
    // Removes the organization's entries the ad client wrote from the address book at once.
    void removeFromAddressBook();

    bool isDownloadingImage() const { return imageDownload_ != nullptr; }

private:
    std::optional<std::string> organization_;
    Value phoneNumbers_;
    Value emailAddresses_;
    Value addresses_;
    Value links_;
    std::optional<std::string> note_;
    std::optional<std::string> imageLocation_;
    std::optional<std::string> image_;
    std::shared_ptr<AdNetURLDownload> imageDownload_;
    // Held while the picture downloads.
    std::shared_ptr<AdNetContact> self_;
};

} // namespace zindle
