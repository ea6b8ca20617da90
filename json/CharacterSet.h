#pragma once
// CharacterSet: a set of 16-bit character codes that answers one question, whether a code
// is a member. The data scanner tests single bytes against it (byte b as the code b), so
// membership of the codes 0 to 255 is a bitmap lookup.
//
//   auto digits = CharacterSet::withCharactersInString("0123456789");
//   digits.characterIsMember('7'); // true

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace zindle {

class CharacterSet {
public:
    CharacterSet() = default;

    // The characters of a UTF-8 string (a character above U+FFFF counts as its two UTF-16
    // code units). Bytes that are not valid UTF-8 are taken as the codes of those bytes.
    static CharacterSet withCharactersInString(std::string_view characters);

    bool characterIsMember(char16_t code) const {
        if (code < 256) {
            return (bytes_[code >> 6] >> (code & 63)) & 1;
        }
        return isWideMember(code);
    }
    // The same question for a byte.
    bool byteIsMember(unsigned char byte) const { return (bytes_[byte >> 6] >> (byte & 63)) & 1; }

    void addCharacter(char16_t code);

private:
    bool isWideMember(char16_t code) const;

    std::array<uint64_t, 4> bytes_{};
    std::vector<char16_t> wide_; // sorted codes above 255
};

} // namespace zindle
