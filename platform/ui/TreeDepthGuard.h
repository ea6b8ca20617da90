#pragma once
// TreeDepthGuard: counts the nesting of one recursive walk over a view tree on this thread.
// Trees deeper than kMaxTreeDepth (only hostile markup builds them) are drawn, hit tested and
// dumped only down to that depth, so the recursion cannot exhaust the stack.
//
//   thread_local int drawDepth = 0;
//   const TreeDepthGuard guard(drawDepth);
//   if (guard.tooDeep()) return;

namespace zindle {

class TreeDepthGuard {
public:
    static constexpr int kMaxTreeDepth = 256;

    explicit TreeDepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~TreeDepthGuard() { --depth_; }
    TreeDepthGuard(const TreeDepthGuard&) = delete;
    TreeDepthGuard& operator=(const TreeDepthGuard&) = delete;
    bool tooDeep() const { return depth_ > kMaxTreeDepth; }

private:
    int& depth_;
};

} // namespace zindle
