// contacts_fuzz: reads arbitrary bytes as a click answer's business card and adds it to an
// address book in which the user already has an entry of the same organization.
// - The first byte stretches the card's note by that many times 300 bytes, so that small
//   inputs reach the card's byte bound; the rest is the card's JSON text.
// - The card is within its bounds exactly when every value nests at most
//   AdNetContact::kMaxValueDepth deep and the card's texts, labels and values take at most
//   AdNetContact::kMaxWrittenBytes as written (checked here independently, with the unbounded
//   writer).
// - A card within the bounds is stored, and the book read back from its file holds the user's
//   entry unchanged and the card's entry, marked as the ad client's, with every value as the
//   card made it; the file stays small. A card beyond them is refused and the book is left as
//   it was.
// Any crash, sanitizer report or mismatch aborts.
//
// Run from the project folder as README.md shows (Fuzzing): inputs up to 4096 bytes, the
// seeds of fuzz/contacts_fuzz/corpus, new inputs kept in build/fuzz/corpus/contacts_fuzz.

#include "adclient/actions/AdNetContact.h"
#include "platform/device/AddressBook.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "json/JSONDeserializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using zindle::AddressBook;
using zindle::AddressBookRecord;
using zindle::AdNetContact;
using zindle::Value;

[[noreturn]] void fault(const char* what, std::string_view detail = {}) {
    std::fprintf(stderr, "contacts_fuzz: %s: %.300s\n", what, std::string(detail).c_str());
    std::abort();
}

int depthOf(const Value& value) {
    int deepest = 0;
    if (value.isArray() || value.isDictionary()) {
        for (size_t i = 0; i < value.size(); ++i) {
            const int inner = depthOf(value.isArray() ? value.at(i) : value.valueAt(i)) + 1;
            deepest = inner > deepest ? inner : deepest;
        }
    }
    return deepest;
}

bool expectedWithinBounds(const AdNetContact& card) {
    size_t written = card.organization().value_or("").size() + card.note().value_or("").size();
    for (const Value* list :
         {&card.phoneNumbers(), &card.emailAddresses(), &card.addresses(), &card.links()}) {
        if (list->isNone()) {
            continue;
        }
        if (depthOf(*list) > AdNetContact::kMaxValueDepth + 1) {
            return false;
        }
        written += zindle::PropertyList::serialize(*list).size();
    }
    return written <= AdNetContact::kMaxWrittenBytes;
}

std::shared_ptr<AddressBookRecord> usersEntry(const std::string& organization) {
    auto record = AddressBookRecord::create();
    record->setKind(AddressBookRecord::Kind::Organization);
    record->setOrganization(organization);
    record->setNote("the user's own entry");
    return record;
}

const std::string& dataFolder() {
    static const std::string folder = [] {
        // Shared memory when there is some: the book is written for every input.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/contacts-fuzz-XXXXXX"
                                                            : "/tmp/contacts-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            fault("no data folder");
        }
        zindle::FileManager::setDataDirectory(pattern);
        return pattern;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    dataFolder();
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Value answer = zindle::JSONDeserializer::deserializer()->deserialize(text);
    if (!answer.isDictionary()) {
        return 0;
    }
    zindle::Log::Capture quiet;
    auto card = AdNetContact::initWithDictionary(answer);
    if (!card->organization() || card->organization()->empty()) {
        card->setOrganization(std::string("Fuzz Co"));
    }
    card->setNote(card->note().value_or("") + std::string(size_t(data[0]) * 300, 'n'));
    card->setImageLocation(std::nullopt); // no download here
    const std::string organization = *card->organization();

    const bool within = card->isWithinBounds();
    if (within != expectedWithinBounds(*card)) {
        fault(within ? "a card beyond the bounds passed" : "a card within the bounds was refused",
              text);
    }

    zindle::FileManager::removeItem(AddressBook::defaultPath());
    {
        auto book = AddressBook::create();
        if (!book || !book->addRecord(usersEntry(organization)) || !book->save()) {
            fault("the book could not be prepared");
        }
    }
    const bool stored = card->addToAddressBook();
    if (stored != within) {
        fault(stored ? "a card beyond the bounds was stored" : "a card within the bounds was not",
              text);
    }

    auto book = AddressBook::create();
    if (!book) {
        fault("the book does not open again");
    }
    const auto people = book->allPeople();
    if (people.size() != (stored ? 2u : 1u)) {
        fault("the book holds the wrong number of entries", text);
    }
    if (!people[0]->hasSameContents(*usersEntry(organization))) {
        fault("the user's entry changed", text);
    }
    if (stored) {
        if (!people[1]->hasSameContents(*card->addressBookRecord())) {
            fault("the card's entry reads back differently", text);
        }
        if (people[1]->origin() != AdNetContact::kAddressBookOrigin) {
            fault("the card's entry carries no mark", text);
        }
    }
    struct stat file {};
    if (stat(AddressBook::defaultPath().c_str(), &file) != 0 ||
        size_t(file.st_size) > 8 * AdNetContact::kMaxWrittenBytes) {
        fault("the book's file is too large", text);
    }
    return 0;
}
