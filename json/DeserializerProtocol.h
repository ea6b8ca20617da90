#pragma once
// DeserializerProtocol: what a deserializer offers its callers: turning a block of bytes into
// a dictionary, or none with an error record.

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace zindle {

class DeserializerProtocol {
public:
    virtual ~DeserializerProtocol() = default;
    virtual Value deserializeAsDictionary(const Value& data, Error* error) = 0;
};

} // namespace zindle
