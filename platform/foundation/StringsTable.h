#pragma once
// StringsTable: reads the text form of localisation tables into a dictionary Value.
//
//   /* a comment */
//   "Cancel" = "Abbrechen";      // another comment
//   "Call %@?" = "%@ anrufen?";
//   OK = "Ok";                    unquoted simple words are allowed for keys and values
//   "Same";                       a key alone maps to itself
//
// Quoted strings take the escapes \" \\ \' \n \t \r \b \f \a \v, \U and \u with up to four
// hex digits (surrogate pairs join into one character), and up to three octal digits; any
// other escaped character stands for itself. The whole table may also be one braced
// dictionary ({ key = value; ... }), whose values may be nested dictionaries, arrays
// ( a, b ) and data <0aff>. A UTF-8 or UTF-16 byte-order mark selects the encoding; text
// without one is UTF-8.
//
//   Value table = StringsTable::parse(bytes);   // none for bad syntax

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

namespace zindle {

class StringsTable {
public:
    // The table as a dictionary (empty for a text with no entries), or none for bad syntax.
    static Value parse(std::string_view bytes, std::string* error = nullptr);

    static constexpr int kMaxDepth = 256;
};

} // namespace zindle
