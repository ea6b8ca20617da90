/*
 * Copies the program and its arguments into owned strings, then builds the null-terminated pointer
 * array into them that execv takes.
 */
#include "testing/ExecArguments.h"

namespace zindle::test {

ExecArguments::ExecArguments(const std::string& program,
                             const std::vector<std::string>& arguments) {
    words_.reserve(arguments.size() + 1);
    words_.push_back(program);
    words_.insert(words_.end(), arguments.begin(), arguments.end());
    for (std::string& word : words_) {
        argv_.push_back(word.data());
    }
    argv_.push_back(nullptr);
}

} // namespace zindle::test
