#pragma once
// PrettyJSON: JSON text for people: one member or element per line, indented by two spaces
// per level, members in the value's own order. Strings and numbers are written as the
// serializer writes them, so the text reads back as the same value.
//
//   std::string text = PrettyJSON::text(answer);
//   std::vector<std::string> lines = PrettyJSON::lines(answer);

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace zindle {

class PrettyJSON {
public:
    static std::string text(const Value& value);
    static std::vector<std::string> lines(const Value& value);
};

} // namespace zindle
