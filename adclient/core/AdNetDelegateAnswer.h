#pragma once
// AdNetDelegateAnswer: what an optional operation of a delegate gave back. The ad client acts
// differently on an operation the delegate does not implement and on one it implements that
// answers nothing, so the answer keeps the two apart:
//
//   AdNetDelegateAnswer<Color> adBackgroundColor() override { return Color::black(); }
//   AdNetDelegateAnswer<Location> location() override { return std::nullopt; } // nothing
//   // not overriding at all: notImplemented()
//
//   auto answer = delegate->adBackgroundColor();
//   if (answer.hasValue()) use(*answer.value());

#include <optional>
#include <utility>

namespace zindle {

template <class T> class AdNetDelegateAnswer {
public:
    // The operation is not implemented: the ad client takes its stated default.
    static AdNetDelegateAnswer notImplemented() { return AdNetDelegateAnswer(); }

    // Implemented, answering a value or (nullopt) nothing.
    AdNetDelegateAnswer(std::optional<T> value) : implemented_(true), value_(std::move(value)) {}
    AdNetDelegateAnswer(T value) : implemented_(true), value_(std::move(value)) {}
    AdNetDelegateAnswer(std::nullopt_t) : implemented_(true) {}

    bool implemented() const { return implemented_; }
    // Implemented and answered a value.
    bool hasValue() const { return value_.has_value(); }
    const std::optional<T>& value() const { return value_; }
    // The value, or the fallback when not implemented or nothing was answered.
    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

private:
    AdNetDelegateAnswer() = default;

    bool implemented_ = false;
    std::optional<T> value_;
};

} // namespace zindle
