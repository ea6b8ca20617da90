#pragma once
// NotificationCenter: broadcasts named notifications to the observers that asked for them.
// An observer names an owner (held weakly: once the owner is gone, the observer is dropped
// and never called) and a callback; it may also name the one object whose notifications it
// wants. post() calls the matching observers at once, on the posting thread, in the order
// they were added. Observers may add or remove observers (themselves included) from inside a
// callback: one removed during a post is not called afterwards, one added is called from the
// next post on.
//
//   NotificationCenter::defaultCenter()->addObserver(weakSelf, "KeyboardWillShow",
//       [weakSelf](const Notification& n) { if (auto s = weakSelf.lock()) s->move(n.userInfo); });
//   NotificationCenter::defaultCenter()->post("KeyboardWillShow", nullptr, info);
//   NotificationCenter::defaultCenter()->removeObserver(self);

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zindle {

struct Notification {
    std::string name;
    std::shared_ptr<const void> object; // the sender, or null
    Value userInfo;
};

class NotificationCenter {
public:
    using Callback = std::function<void(const Notification&)>;

    static std::shared_ptr<NotificationCenter> defaultCenter();
    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // Adds an observer for the name (an empty name: every notification), optionally only for
    // notifications whose object is the given one. Answers a token for removeObserver(token).
    int addObserver(std::weak_ptr<const void> owner, std::string name, Callback callback,
                    std::weak_ptr<const void> object = {});
    // An observer without an owner: it lives until removed by its token.
    int addObserver(std::string name, Callback callback);

    void removeObserver(int token);
    // Every observer of the owner; or, with a name, those for that name only.
    void removeObserver(const std::weak_ptr<const void>& owner);
    void removeObserver(const std::weak_ptr<const void>& owner, const std::string& name);

    void post(const Notification& notification);
    void post(std::string name, std::shared_ptr<const void> object = nullptr, Value userInfo = {});

    // Observers still registered (with a living owner).
    size_t observerCount() const;

private:
    struct Observer {
        int token;
        bool hasOwner;
        std::weak_ptr<const void> owner;
        std::string name;
        bool hasObject;
        std::weak_ptr<const void> object;
        Callback callback;
        bool removed = false; // guarded by the center's mutex
    };

    bool isAlive(const Observer& o) const { return !o.hasOwner || !o.owner.expired(); }
    void removeWhere(const std::function<bool(const Observer&)>& match);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;
    int nextToken_ = 1;
};

} // namespace zindle
