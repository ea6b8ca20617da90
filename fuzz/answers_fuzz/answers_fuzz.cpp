// answers_fuzz: parses arbitrary bytes as JSON and reads them the way the ad client reads a
// click answer, and reads the same bytes as a search suggestion answer.
// - "contact": the card keeps exactly the values of the right type (texts; label -> text
//   dictionaries; label -> dictionary for addresses), each equal to the answer's; the entry it
//   makes holds every kept value in order; stored in an address book (in memory) and read
//   back, the entry is the same.
// - "redirect_url": a phone URL counts as dialable only with the "tel" scheme and a number
//   that has a digit.
// - Suggestion answer: the suggestions are exactly the string elements of the "data" array
//   of the object, in order and at most the limit; none when there is no such string.
// Any crash, sanitizer report or mismatch aborts.
//
// Run from the project folder as README.md shows (Fuzzing): inputs up to 4096 bytes, the
// seeds of fuzz/answers_fuzz/corpus, new inputs kept in build/fuzz/corpus/answers_fuzz.

#include "adclient/actions/AdNetClickToCallAlert.h"
#include "adclient/actions/AdNetContact.h"
#include "adclient/actions/AdNetSearchViewController.h"
#include "platform/device/AddressBook.h"
#include "json/JSONDeserializer.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zindle::AddressBook;
using zindle::AddressBookMultiValue;
using zindle::AddressBookRecord;
using zindle::AdNetClickToCallAlert;
using zindle::AdNetContact;
using zindle::AdNetSearchViewController;
using zindle::Value;

[[noreturn]] void fault(const char* what, const Value& value) {
    std::fprintf(stderr, "answers_fuzz: %s: %.300s\n", what, value.description().c_str());
    std::abort();
}

// The optional text field must be the input's text, or empty for anything else.
void checkText(const std::optional<std::string>& field, const Value& input, const Value& card) {
    if (input.isString() ? field != input.str() : field.has_value()) {
        fault("text field", card);
    }
}

// A kept dictionary holds, in order, exactly the input's entries of the wanted type.
void checkLabelled(const Value& kept, const Value& input, bool dictionaries, const Value& card) {
    if (!input.isDictionary()) {
        if (!kept.isNone()) {
            fault("a list from no dictionary", card);
        }
        return;
    }
    size_t next = 0;
    for (size_t i = 0; i < input.size(); ++i) {
        const Value item = input.valueAt(i);
        if (!(dictionaries ? item.isDictionary() : item.isString())) {
            continue;
        }
        // Keys may repeat in the input; the dictionary keeps the last value in the first place.
        if (kept.get(input.keyAt(i)).isNone()) {
            fault("an entry of the right type was dropped", card);
        }
        ++next;
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        const Value item = kept.valueAt(i);
        if (!(dictionaries ? item.isDictionary() : item.isString()) ||
            input.get(kept.keyAt(i)) != item) {
            fault("a kept entry differs from the answer", card);
        }
    }
    if (kept.size() > next) {
        fault("more entries kept than given", card);
    }
}

void checkList(const AddressBookRecord& record, AddressBookRecord::Property property,
               const Value& kept, const Value& card) {
    const auto list = record.multiValue(property);
    // No values, no list.
    if (kept.isNone() || kept.empty()) {
        if (list) {
            fault("a list without values", card);
        }
        return;
    }
    if (!list || list->count() != kept.size() ||
        list->kind() != AddressBookRecord::kindOf(property)) {
        fault("the entry's list differs from the card", card);
    }
    for (size_t i = 0; i < kept.size(); ++i) {
        if (list->entryAt(i).label != kept.keyAt(i) || list->entryAt(i).value != kept.valueAt(i)) {
            fault("the entry's list differs from the card", card);
        }
    }
}

void checkContact(const Value& card) {
    const auto contact = AdNetContact::initWithDictionary(card);
    checkText(contact->organization(), card["organization"], card);
    checkText(contact->note(), card["note"], card);
    checkText(contact->imageLocation(), card["image"], card);
    checkLabelled(contact->phoneNumbers(), card["phonenums"], false, card);
    checkLabelled(contact->emailAddresses(), card["emails"], false, card);
    checkLabelled(contact->addresses(), card["addresses"], true, card);
    checkLabelled(contact->links(), card["links"], false, card);
    if (!contact->organization()) {
        return;
    }

    const auto record = contact->addressBookRecord();
    using P = AddressBookRecord::Property;
    checkList(*record, P::Phone, contact->phoneNumbers(), card);
    checkList(*record, P::Email, contact->emailAddresses(), card);
    checkList(*record, P::Address, contact->addresses(), card);
    checkList(*record, P::URL, contact->links(), card);

    // Through the database and back.
    static const auto book = AddressBook::createAtPath(":memory:");
    if (!book) {
        fault("no address book in memory", card);
    }
    for (const auto& old : book->allPeople()) {
        book->removeRecord(old);
    }
    if (!book->addRecord(record) || !book->save()) {
        fault("the entry could not be stored", card);
    }
    book->revert();
    const auto people = book->allPeople();
    if (people.size() != 1 || !people[0]->hasSameContents(*record)) {
        fault("the stored entry reads back different", card);
    }
}

void checkPhone(const Value& redirect) {
    if (!redirect.isString()) {
        return;
    }
    const auto url = zindle::URL::parse(redirect.string());
    if (!url || !AdNetClickToCallAlert::isDialable(*url)) {
        return;
    }
    const std::string number = AdNetClickToCallAlert::numberTextOfURL(*url);
    if (url->scheme() != "tel" || number.find_first_of("0123456789") == std::string::npos) {
        fault("a dialable URL without a phone number", redirect);
    }
}

void checkSuggestions(std::string_view bytes, const Value& answer) {
    const auto suggestions = AdNetSearchViewController::suggestionsFromAnswer(bytes);
    std::vector<std::string> expected;
    if (const Value data = answer["data"]; data.isArray()) {
        for (const Value& item : data.items()) {
            if (item.isString() &&
                expected.size() < AdNetSearchViewController::kMaximumSuggestions) {
                expected.push_back(item.str());
            }
        }
    }
    if (expected.empty() ? suggestions.has_value() : suggestions != expected) {
        fault("the suggestions differ from the strings under \"data\"", answer);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Value answer = zindle::JSONDeserializer::deserializer()->deserialize(text);
    checkContact(answer["contact"]);
    checkPhone(answer["redirect_url"]);
    checkSuggestions(text, answer);
    return 0;
}
