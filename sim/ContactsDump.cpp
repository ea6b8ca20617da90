/*
 * Turns the address book into the Value tree and JSON text the header describes. describe() maps
 * each record from allPeople() to one dictionary through the helpers here. json() opens the book
 * and serializes that tree, and write() puts the text in a file.
 */
#include "sim/ContactsDump.h"

#include "platform/device/AddressBook.h"
#include "platform/graphics/Image.h"
#include "json/JSONSerializer.h"

#include <fstream>

namespace zindle {

namespace {

using Property = AddressBookRecord::Property;

Value textOrNull(const std::optional<std::string>& text) {
    return text ? Value::string(*text) : Value::null();
}

// Null when the record has no such property at all, otherwise an array, possibly empty, of label
// and value pairs; each value goes in as the record stores it.
Value list(const AddressBookRecord& record, Property property) {
    const auto values = record.multiValue(property);
    if (!values) {
        return Value::null();
    }
    std::vector<Value> entries;
    for (const auto& entry : values->entries()) {
        entries.push_back(
            Value::dictionary({{"label", Value::string(entry.label)}, {"value", entry.value}}));
    }
    return Value::array(entries);
}

// The byte count comes from the stored data itself, while width and height need a decoded image,
// so undecodable data still reports its size.
Value picture(const AddressBookRecord& record) {
    if (!record.imageData()) {
        return Value::null();
    }
    const std::string& bytes = *record.imageData();
    auto image = Image::imageWithData(bytes);
    return Value::dictionary(
        {{"bytes", Value::integer(int64_t(bytes.size()))},
         {"width", image ? Value::number(image->size().width) : Value::null()},
         {"height", image ? Value::number(image->size().height) : Value::null()}});
}

} // namespace

Value ContactsDump::describe(const AddressBook& book) {
    std::vector<Value> contacts;
    for (const auto& record : book.allPeople()) {
        contacts.push_back(Value::dictionary({
            {"id", Value::integer(record->recordID())},
            {"kind",
             Value::string(record->kind() == AddressBookRecord::Kind::Organization ? "organization"
                                                                                   : "person")},
            {"organization", textOrNull(record->organization())},
            {"note", textOrNull(record->note())},
            {"phones", list(*record, Property::Phone)},
            {"emails", list(*record, Property::Email)},
            {"addresses", list(*record, Property::Address)},
            {"links", list(*record, Property::URL)},
            {"image", picture(*record)},
        }));
    }
    return Value::dictionary({{"contacts", Value::array(contacts)}});
}

std::optional<std::string> ContactsDump::json(std::string* error) {
    Error openError;
    auto book = AddressBook::create(&openError);
    if (!book) {
        if (error) {
            *error = openError.localizedDescription();
        }
        return std::nullopt;
    }
    try {
        // A trailing newline ends the text, so a file written from it ends with one.
        return JSONSerializer::serializer()->serializeObject(describe(*book)) + "\n";
    } catch (const JSONSerializer::Exception&) {
        // Stored values are read back as texts and dictionaries only; nothing else is written.
        if (error) {
            *error = "the address book holds a value JSON cannot show";
        }
        return std::nullopt;
    }
}

bool ContactsDump::write(const std::string& path, std::string* error) {
    const auto text = json(error);
    if (!text) {
        return false;
    }
    // The file is opened only once the JSON exists, so a book that cannot be opened leaves any
    // existing file at path as it was.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text->data(), std::streamsize(text->size()));
    // A failed open or write leaves the stream failed, and flush() then reports that failure here.
    if (!out.flush()) {
        if (error) {
            *error = "cannot write " + path;
        }
        return false;
    }
    return true;
}

} // namespace zindle
