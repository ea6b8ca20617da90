// json-print FILE: parses FILE with Zindle's JSON library and prints it back as compact JSON.
#include "platform/foundation/FileManager.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"

#include <cstdio>

int main(int argc, char** argv) {
    const auto text = zindle::FileManager::readFile(argc == 2 ? argv[1] : "", 64 << 20);
    zindle::Error error;
    const auto value =
        zindle::JSONDeserializer::deserializer()->deserialize(text.value_or(""), &error);
    if (value.isNone()) { // an error, or text that holds no JSON value
        std::printf("%s %ld\n", error.domain().empty() ? "no value" : error.domain().c_str(),
                    error.code());
        return 1;
    }
    std::puts(zindle::JSONSerializer::serializer()->serializeObject(value).c_str());
}
