#pragma once
// MoveOnlyFunction<R(Args...)>: a callable that is moved, never copied, so it may own
// move-only state (a unique_ptr, an activity token, a large buffer) without wrapping it in
// a shared_ptr. Empty when default-made or made from an empty function; calling an empty
// one is a programming error (it aborts).
//
//   MoveOnlyFunction<void()> task = [data = std::move(bytes)] { use(data); };

#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zindle {

template <class Signature> class MoveOnlyFunction;

template <class T> struct IsStdFunction : std::false_type {};
template <class S> struct IsStdFunction<std::function<S>> : std::true_type {};

template <class R, class... Args> class MoveOnlyFunction<R(Args...)> {
public:
    MoveOnlyFunction() = default;
    MoveOnlyFunction(std::nullptr_t) {}

    template <class F,
              class = std::enable_if_t<!std::is_same_v<std::remove_cvref_t<F>, MoveOnlyFunction> &&
                                       std::is_invocable_r_v<R, std::decay_t<F>&, Args...>>>
    MoveOnlyFunction(F&& f) {
        // Only what may be null is asked (a lambda converts to a pointer that never is).
        using Decayed = std::decay_t<F>;
        if constexpr (std::is_pointer_v<Decayed> || std::is_member_pointer_v<Decayed> ||
                      IsStdFunction<Decayed>::value) {
            if (f == nullptr) {
                return;
            }
        }
        callable_ = std::make_unique<Holder<std::decay_t<F>>>(std::forward<F>(f));
    }

    MoveOnlyFunction(MoveOnlyFunction&&) noexcept = default;
    MoveOnlyFunction& operator=(MoveOnlyFunction&&) noexcept = default;
    MoveOnlyFunction(const MoveOnlyFunction&) = delete;
    MoveOnlyFunction& operator=(const MoveOnlyFunction&) = delete;

    explicit operator bool() const { return callable_ != nullptr; }

    R operator()(Args... args) {
        if (!callable_) {
            std::abort();
        }
        return callable_->call(std::forward<Args>(args)...);
    }

private:
    struct Callable {
        virtual ~Callable() = default;
        virtual R call(Args&&... args) = 0;
    };
    template <class F> struct Holder final : Callable {
        template <class G> explicit Holder(G&& g) : f(std::forward<G>(g)) {}
        R call(Args&&... args) override {
            if constexpr (std::is_void_v<R>) {
                f(std::forward<Args>(args)...);
            } else {
                return f(std::forward<Args>(args)...);
            }
        }
        F f;
    };

    std::unique_ptr<Callable> callable_;
};

} // namespace zindle
