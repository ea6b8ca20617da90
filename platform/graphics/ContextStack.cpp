/*
 * Keeps one vector of shared context pointers per thread, whose last element is the current
 * context; the stack shares ownership, so a pushed context stays alive until it is popped or
 * removed.
 */
#include "platform/graphics/ContextStack.h"

#include <algorithm>
#include <vector>

namespace zindle {

namespace {
std::vector<std::shared_ptr<Context>>& stack() {
    thread_local std::vector<std::shared_ptr<Context>> contexts;
    return contexts;
}
} // namespace

void ContextStack::push(std::shared_ptr<Context> context) {
    // A null context is never stored, so current() returns null only when the stack is empty.
    if (context) {
        stack().push_back(std::move(context));
    }
}

void ContextStack::pop() {
    if (!stack().empty()) {
        stack().pop_back();
    }
}

void ContextStack::remove(const Context* context) {
    auto& contexts = stack();
    auto it = std::find_if(contexts.rbegin(), contexts.rend(),
                           [&](const auto& c) { return c.get() == context; });
    if (it != contexts.rend()) {
        // Erases only the topmost match; std::next(it).base() is the forward iterator to the
        // element that the reverse iterator it points at.
        contexts.erase(std::next(it).base());
    }
}

std::shared_ptr<Context> ContextStack::current() {
    return stack().empty() ? nullptr : stack().back();
}

size_t ContextStack::depth() {
    return stack().size();
}

} // namespace zindle
