#include "json/CharacterSet.h"

#include "platform/foundation/UTF8.h"

#include <algorithm>

namespace zindle {

CharacterSet CharacterSet::withCharactersInString(std::string_view characters) {
    CharacterSet set;
    const char* p = characters.data();
    const char* end = p + characters.size();
    while (p < end) {
        const auto* s = reinterpret_cast<const unsigned char*>(p);
        size_t n = UTF8::sequenceLength(p, end);
        uint32_t cp = 0;
        switch (n) {
        case 1:
            cp = s[0];
            break;
        case 2:
            cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
            break;
        case 3:
            cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
            break;
        case 4:
            cp = ((s[0] & 0x07u) << 18) | ((s[1] & 0x3Fu) << 12) | ((s[2] & 0x3Fu) << 6) |
                 (s[3] & 0x3Fu);
            break;
        default:
            cp = s[0];
            n = 1;
            break;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            set.addCharacter(static_cast<char16_t>(0xD800 + (cp >> 10)));
            set.addCharacter(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            set.addCharacter(static_cast<char16_t>(cp));
        }
        p += n;
    }
    return set;
}

void CharacterSet::addCharacter(char16_t code) {
    if (code < 256) {
        bytes_[code >> 6] |= uint64_t(1) << (code & 63);
        return;
    }
    auto it = std::lower_bound(wide_.begin(), wide_.end(), code);
    if (it == wide_.end() || *it != code) {
        wide_.insert(it, code);
    }
}

bool CharacterSet::isWideMember(char16_t code) const {
    return std::binary_search(wide_.begin(), wide_.end(), code);
}

} // namespace zindle
