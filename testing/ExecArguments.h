#pragma once
// ExecArguments: a program and its arguments as execv() takes them, made before a fork, so
// that the child only execs (the parent may already run threads, and a forked child of a
// threaded process may do little more than exec).
//
//   ExecArguments exec(program, {"--port", "0"});
//   if (fork() == 0) { execv(exec.program(), exec.argv()); _exit(127); }

#include <string>
#include <vector>

namespace zindle::test {

class ExecArguments {
public:
    ExecArguments(const std::string& program, const std::vector<std::string>& arguments);
    ExecArguments(const ExecArguments&) = delete;
    ExecArguments& operator=(const ExecArguments&) = delete;

    const char* program() const { return words_.front().c_str(); }
    char* const* argv() const { return argv_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> argv_;
};

} // namespace zindle::test
