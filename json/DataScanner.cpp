#include "json/DataScanner.h"

#include "platform/foundation/UTF8.h"
#include "json/DecimalNumber.h"

#include <algorithm>
#include <cstring>

namespace zindle {

namespace {

// The default set lives as long as the program, so scanners share it without counting
// references to it (a count shared by every scanner of every thread, changed by each).
const std::shared_ptr<const CharacterSet>& defaultDoubleCharacters() {
    static const CharacterSet set = CharacterSet::withCharactersInString("0123456789eE-.");
    static const std::shared_ptr<const CharacterSet> uncounted(std::shared_ptr<const void>(), &set);
    return uncounted;
}

bool sameBlock(const Value& a, const Value& b) {
    return a.type() == b.type() && a.bytes().data() == b.bytes().data() &&
           a.bytes().size() == b.bytes().size();
}

} // namespace

DataScanner::DataScanner() : doubleCharacters_(defaultDoubleCharacters()) {}

DataScanner::~DataScanner() = default;

std::shared_ptr<DataScanner> DataScanner::scannerWithData(const Value& data) {
    auto scanner = std::make_shared<DataScanner>();
    scanner->setData(data);
    return scanner;
}

void DataScanner::setData(const Value& data) {
    if (hasData_ && !data_.isNone() && sameBlock(data, data_)) {
        return;
    }
    data_ = data;
    if (data.isData() || data.isString()) {
        auto bytes = data.bytes();
        assignBytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    } else {
        data_ = Value();
        assignBytes(nullptr, 0);
    }
}

void DataScanner::setBytes(std::string_view bytes) {
    data_ = Value();
    // A null view still means data (empty): point at an empty literal.
    assignBytes(bytes.data() ? bytes.data() : "", bytes.size());
}

void DataScanner::assignBytes(const char* bytes, size_t length) {
    // The cursor is a 32-bit offset: a block of 4 GiB or more cannot be scanned.
    if (!bytes || length > UINT32_MAX) {
        start_ = end_ = current_ = nullptr;
        length_ = 0;
        hasData_ = false;
        return;
    }
    start_ = current_ = bytes;
    end_ = bytes + length;
    length_ = static_cast<uint32_t>(length);
    hasData_ = true;
}

bool DataScanner::hasDefaultDoubleCharacters() const {
    return doubleCharacters_ == defaultDoubleCharacters();
}

void DataScanner::setScanLocation(uint32_t location) {
    current_ = start_ + std::min(location, length_);
}

bool DataScanner::scanCharacter(char16_t code) {
    if (code > 255 || current_ >= end_ || static_cast<unsigned char>(*current_) != code) {
        return false;
    }
    ++current_;
    return true;
}

char16_t DataScanner::scanCharacter() {
    if (current_ >= end_) {
        return 0;
    }
    return static_cast<unsigned char>(*current_++);
}

void DataScanner::storeRun(const char* from, const char* to, std::optional<std::string>* into) {
    if (!into) {
        return;
    }
    size_t n = static_cast<size_t>(to - from);
    if (UTF8::isValid(from, n)) {
        *into = std::string(from, n);
    } else {
        *into = std::nullopt;
    }
}

bool DataScanner::scanUTF8String(const char* text, std::optional<std::string>* intoString) {
    if (!text) {
        return false;
    }
    size_t n = std::strlen(text);
    if (static_cast<size_t>(end_ - current_) < n || (n && std::memcmp(current_, text, n) != 0)) {
        return false;
    }
    current_ += n;
    storeRun(text, text + n, intoString);
    return true;
}

bool DataScanner::scanString(std::string_view text, std::optional<std::string>* intoString) {
    size_t n = text.size();
    if (static_cast<size_t>(end_ - current_) < n ||
        (n && std::memcmp(current_, text.data(), n) != 0)) {
        return false;
    }
    current_ += n;
    if (intoString) {
        *intoString = std::string(text);
    }
    return true;
}

bool DataScanner::scanCharactersFromSet(const CharacterSet* set,
                                        std::optional<std::string>* intoString) {
    if (!set) {
        return false;
    }
    const char* p = current_;
    while (p < end_ && set->byteIsMember(static_cast<unsigned char>(*p))) {
        ++p;
    }
    if (p == current_) {
        return false;
    }
    storeRun(current_, p, intoString);
    current_ = p;
    return true;
}

bool DataScanner::scanUpToCharactersFromSet(const CharacterSet* set,
                                            std::optional<std::string>* intoString) {
    const char* p = current_;
    while (p < end_ && !(set && set->byteIsMember(static_cast<unsigned char>(*p)))) {
        ++p;
    }
    if (p == current_) {
        return false;
    }
    storeRun(current_, p, intoString);
    current_ = p;
    return true;
}

bool DataScanner::scanUpToString(std::string_view text, std::optional<std::string>* intoString) {
    if (!hasData_) {
        return false;
    }
    // Like strnstr: the search stops at the first zero byte of the data.
    const char* limit =
        static_cast<const char*>(std::memchr(current_, 0, static_cast<size_t>(end_ - current_)));
    if (!limit) {
        limit = end_;
    }
    std::string_view haystack(current_, static_cast<size_t>(limit - current_));
    size_t at = haystack.find(text);
    if (at == std::string_view::npos) {
        return false;
    }
    storeRun(current_, current_ + at, intoString);
    current_ += at;
    return true;
}

bool DataScanner::scanNumber(Value* number) {
    const char* from = current_;
    if (!scanCharactersFromSet(doubleCharacters_.get(), nullptr)) {
        return false;
    }
    if (number) {
        *number = Value::number(DecimalNumber::read(from, static_cast<size_t>(current_ - from)));
    }
    return true;
}

std::optional<std::string> DataScanner::remainingString() const {
    std::optional<std::string> text;
    storeRun(current_, end_, &text);
    return text;
}

} // namespace zindle
