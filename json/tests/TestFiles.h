#pragma once
// Reads a test fixture whole (empty when it cannot be read), for the JSON tests that walk the
// shared documents and the corpus.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zindle::testing {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace zindle::testing
