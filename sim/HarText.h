#pragma once
// HarText: writes one JSON document as text, straight from the caller's fields, without
// building a Value tree first. The session recorder writes each network exchange this way:
// an exchange's entry has some forty fields, and building them as values, then serializing
// them, cost the run loop several times what writing the text does. Commas come by
// themselves; strings are escaped and numbers printed as the JSON serializer does.
//
//   HarText text;
//   text.open().key("status").integer(200).key("url").string(url).close();
//   std::string line = text.take();

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class JSONSerializer;

class HarText {
public:
    HarText();
    ~HarText();

    HarText& open();
    HarText& close();
    HarText& openArray();
    HarText& closeArray();
    HarText& key(std::string_view name);
    HarText& string(std::string_view text);
    HarText& number(double value);
    HarText& integer(int64_t value);
    // A value written whole (a Value of the caller's, serialized).
    HarText& value(const Value& value);

    std::string take() { return std::move(text_); }

private:
    void separate();

    std::string text_;
    // Per open object or array: whether it holds an item already.
    std::vector<bool> filled_;
    bool afterKey_ = false;
    std::shared_ptr<JSONSerializer> json_;
};

} // namespace zindle
