#pragma once
// DataScanner: a forward scanner over a block of UTF-8 bytes. It keeps a cursor and offers
// small scanning steps (a character, a literal, a run of characters from a set, a number,
// white space) that return true and move the cursor when they match, and return false and
// leave the cursor (and the result place) alone when they do not. Steps test single bytes;
// only the text a step hands back is decoded, and a run that is not valid UTF-8 hands back
// no text (std::nullopt) while the step still succeeds. At the end of the data the
// character steps read nothing: currentCharacter() is 0 and scanCharacter() does not move.
//
//   auto scanner = DataScanner::scannerWithData(Value::data("  12.5e3 rest"));
//   scanner->skipWhitespace();
//   Value number;
//   scanner->scanNumber(&number); // 12500

#include "platform/foundation/Value.h"
#include "json/CharacterSet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class DataScanner {
public:
    DataScanner();
    virtual ~DataScanner();
    DataScanner(const DataScanner&) = delete;
    DataScanner& operator=(const DataScanner&) = delete;

    // A scanner over data (a data or string value; anything else is no data).
    static std::shared_ptr<DataScanner> scannerWithData(const Value& data);

    // The block held. Setting a different block restarts the cursor at 0; setting the block
    // already held does nothing; none releases the data.
    const Value& data() const { return data_; }
    void setData(const Value& data);
    // Scans bytes that the caller keeps alive as long as the scanner uses them (no copy).
    void setBytes(std::string_view bytes);
    // False after setting none (or when a subclass could not take the data).
    bool hasData() const { return hasData_; }

    // The characters that may make up a number: "0123456789eE-." unless replaced.
    const std::shared_ptr<const CharacterSet>& doubleCharacters() const {
        return doubleCharacters_;
    }
    void setDoubleCharacters(std::shared_ptr<const CharacterSet> set) {
        doubleCharacters_ = std::move(set);
    }

    // Cursor: a byte offset from 0 to length(). A location past the end is taken as the end.
    uint32_t scanLocation() const { return static_cast<uint32_t>(current_ - start_); }
    void setScanLocation(uint32_t location);
    uint32_t length() const { return length_; }
    bool isAtEnd() const { return scanLocation() >= length_; }

    // The byte at the cursor (0 at the end); the cursor stays.
    char16_t currentCharacter() const {
        return current_ < end_ ? static_cast<unsigned char>(*current_) : 0;
    }
    // Consumes the byte at the cursor when it equals code (a code above 255 never matches).
    bool scanCharacter(char16_t code);
    // Returns the byte at the cursor and moves past it (0 and no move at the end).
    char16_t scanCharacter();

    // Scanning steps; each result place may be null.
    bool scanUTF8String(const char* text, std::optional<std::string>* intoString = nullptr);
    bool scanString(std::string_view text, std::optional<std::string>* intoString = nullptr);
    bool scanCharactersFromSet(const CharacterSet* set,
                               std::optional<std::string>* intoString = nullptr);
    bool scanUpToCharactersFromSet(const CharacterSet* set,
                                   std::optional<std::string>* intoString = nullptr);
    // Looks for text in the remaining bytes up to the first zero byte; an occurrence at the
    // cursor succeeds with an empty text.
    bool scanUpToString(std::string_view text, std::optional<std::string>* intoString = nullptr);
    // A run of doubleCharacters; the number is the value of its longest decimal beginning.
    bool scanNumber(Value* number = nullptr);

    // Moves over space, tab, line feed, vertical tab, form feed and carriage return.
    void skipWhitespace() {
        while (current_ < end_ && isWhitespace(static_cast<unsigned char>(*current_))) {
            ++current_;
        }
    }
    // The bytes from the cursor to the end as text (none when not valid UTF-8).
    std::optional<std::string> remainingString() const;

    static bool isWhitespace(unsigned char byte) {
        return byte == ' ' || (byte >= '\t' && byte <= '\r');
    }

protected:
    // Points the cursor at bytes, or at nothing when bytes is null. Subclasses override it
    // to convert the data first (and call the base with the converted bytes).
    virtual void assignBytes(const char* bytes, size_t length);
    // Decodes a run into a result place: the text, or none when not valid UTF-8.
    static void storeRun(const char* from, const char* to, std::optional<std::string>* into);
    // True while doubleCharacters is the default set (lets subclasses use a faster test).
    bool hasDefaultDoubleCharacters() const;

    const char* start_ = nullptr;
    const char* end_ = nullptr;
    const char* current_ = nullptr;
    uint32_t length_ = 0;
    bool hasData_ = false;

private:
    Value data_;
    std::shared_ptr<const CharacterSet> doubleCharacters_;
};

} // namespace zindle
