/*
 * Builds JSON text by appending to one string, with a stack of per-container flags that separate()
 * uses to place commas. Each writing method calls separate() first, and close() and closeArray()
 * pop the flag their opener pushed.
 */
#include "sim/HarText.h"

#include "json/JSONSerializer.h"

namespace zindle {

HarText::HarText() : json_(JSONSerializer::serializer()) {}

HarText::~HarText() = default;

void HarText::separate() {
    // A value right after its key takes no comma. Example: open, key("a"), integer(1), key("b")
    // gives {"a":1,"b": where the only comma comes before the second key.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (!filled_.empty()) {
        if (filled_.back()) {
            text_ += ',';
        }
        filled_.back() = true;
    }
}

HarText& HarText::open() {
    separate();
    text_ += '{';
    filled_.push_back(false);
    return *this;
}

HarText& HarText::close() {
    text_ += '}';
    filled_.pop_back();
    return *this;
}

HarText& HarText::openArray() {
    separate();
    text_ += '[';
    filled_.push_back(false);
    return *this;
}

HarText& HarText::closeArray() {
    text_ += ']';
    filled_.pop_back();
    return *this;
}

HarText& HarText::key(std::string_view name) {
    separate();
    // Names are the writer's own (plain letters), written without escaping.
    text_ += '"';
    text_ += name;
    text_ += "\":";
    afterKey_ = true;
    return *this;
}

HarText& HarText::string(std::string_view text) {
    separate();
    text_ += json_->serializeString(text);
    return *this;
}

HarText& HarText::number(double value) {
    separate();
    text_ += json_->serializeNumber(Value::number(value));
    return *this;
}

HarText& HarText::integer(int64_t value) {
    separate();
    constexpr int64_t kExact = int64_t(1) << 53; // beyond it, written as the serializer does
    // Each integer of magnitude up to 2^53 is written digit for digit by std::to_string.
    if (value >= -kExact && value <= kExact) {
        text_ += std::to_string(value);
    } else {
        text_ += json_->serializeNumber(Value::integer(value));
    }
    return *this;
}

HarText& HarText::value(const Value& value) {
    separate();
    json_->serializeObject(value, text_);
    return *this;
}

} // namespace zindle
