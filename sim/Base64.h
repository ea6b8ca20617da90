#pragma once
// Base64: the standard alphabet with padding (RFC 4648), for the binary bodies and files a
// session file keeps. Decoding is strict: characters outside the alphabet, bad padding or a
// length that is no multiple of four give none.
//
//   std::string text = Base64::encode(bytes);
//   std::optional<std::string> back = Base64::decode(text);

#include <optional>
#include <string>
#include <string_view>

namespace zindle {

class Base64 {
public:
    static std::string encode(std::string_view bytes);
    static std::optional<std::string> decode(std::string_view text);
};

} // namespace zindle
