#pragma once
// ContactsDump: the address book as JSON, for scripts (`contacts FILE.json`) and for
// `zindle --contacts`. Every entry in stored order, with its kind, organization, note, the
// labelled lists and a summary of its picture:
//
//   {"contacts": [{"id": 1, "kind": "organization", "organization": "Zindle Test Shop",
//                  "note": "...", "phones": [{"label": "work", "value": "555-0142"}],
//                  "emails": [...], "addresses": [{"label": "work", "value": {...}}],
//                  "links": [...], "image": {"bytes": 412, "width": 38, "height": 38}}]}
//
// Absent fields are null; a picture that does not decode has width and height null.

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace zindle {

class AddressBook;

class ContactsDump {
public:
    static Value describe(const AddressBook& book);
    // The documents folder's address book as JSON text; none (with the reason in error) when
    // it cannot be opened.
    static std::optional<std::string> json(std::string* error = nullptr);
    static bool write(const std::string& path, std::string* error = nullptr);
};

} // namespace zindle
