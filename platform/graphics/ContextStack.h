#pragma once
// ContextStack: the "current graphics context" of the drawing thread. A view's drawing, an
// offscreen image context or a window's frame pushes its context, draws through current(),
// and pops it. Each thread has its own stack; drawing happens on the main thread.
//
//   ContextStack::push(ctx);
//   ContextStack::current()->fillRect(r);
//   ContextStack::pop();

#include "platform/graphics/Context.h"

#include <memory>

namespace zindle {

class ContextStack {
public:
    static void push(std::shared_ptr<Context> context);
    // Removes the top context; nothing happens on an empty stack.
    static void pop();
    // Removes one context wherever it is in the stack (an offscreen context ended out of order).
    static void remove(const Context* context);
    // The top context, or nullptr when nothing is drawing.
    static std::shared_ptr<Context> current();
    static size_t depth();
};

} // namespace zindle
