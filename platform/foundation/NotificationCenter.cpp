/*
 * Keeps observers as shared records in one list guarded by one mutex. post copies the matching
 * records under the lock, then calls each callback with the lock released, first checking again
 * that the record was not removed and that its owner still lives. This lets callbacks add or
 * remove observers without deadlock. Removal marks records as well as erasing them, because a post
 * in progress still holds them. Observers whose owners have died are pruned only when an owned
 * observer is added.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace zindle {

namespace {

// Two weak pointers match when they share an owner (control block), not when they point at the
// same address; this comparison still works after both have expired.
bool sameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}

} // namespace

// Created on the first call under its own mutex; every later caller shares the same center.
std::shared_ptr<NotificationCenter> NotificationCenter::defaultCenter() {
    static std::mutex m;
    static std::shared_ptr<NotificationCenter> center;
    std::lock_guard lock(m);
    if (!center) {
        center = std::make_shared<NotificationCenter>();
    }
    return center;
}

int NotificationCenter::addObserver(std::weak_ptr<const void> owner, std::string name,
                                    Callback callback, std::weak_ptr<const void> object) {
    std::lock_guard lock(mutex_);
    // Forget observers whose owners are gone, so the list cannot grow without bound.
    std::erase_if(observers_, [this](const auto& o) { return !isAlive(*o); });
    // An empty or already expired object leaves the observer unfiltered, so it receives
    // notifications from any sender.
    bool hasObject = !object.expired();
    auto observer =
        std::make_shared<Observer>(Observer{nextToken_++, true, std::move(owner), std::move(name),
                                            hasObject, std::move(object), std::move(callback)});
    observers_.push_back(observer);
    return observer->token;
}

// No pruning happens here, and removeObserver(owner) never matches these records because hasOwner
// is false.
int NotificationCenter::addObserver(std::string name, Callback callback) {
    std::lock_guard lock(mutex_);
    auto observer = std::make_shared<Observer>(
        Observer{nextToken_++, false, {}, std::move(name), false, {}, std::move(callback)});
    observers_.push_back(observer);
    return observer->token;
}

void NotificationCenter::removeWhere(const std::function<bool(const Observer&)>& match) {
    std::lock_guard lock(mutex_);
    for (auto& o : observers_) {
        if (match(*o)) {
            // A post in progress holds its own list; the flag tells it to skip this one.
            o->removed = true;
        }
    }
    std::erase_if(observers_, [](const auto& o) { return o->removed; });
}

void NotificationCenter::removeObserver(int token) {
    removeWhere([token](const Observer& o) { return o.token == token; });
}

void NotificationCenter::removeObserver(const std::weak_ptr<const void>& owner) {
    removeWhere([&owner](const Observer& o) { return o.hasOwner && sameOwner(o.owner, owner); });
}

void NotificationCenter::removeObserver(const std::weak_ptr<const void>& owner,
                                        const std::string& name) {
    removeWhere([&](const Observer& o) {
        return o.hasOwner && sameOwner(o.owner, owner) && o.name == name;
    });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_) {
            if (!o->name.empty() && o->name != notification.name) {
                continue;
            }
            if (o->hasObject) {
                std::weak_ptr<const void> sender = notification.object;
                // An object filter needs the sender to be present and to share the filtered
                // object's owner. Once the filtered object has died, the observer matches nothing.
                if (o->object.expired() || !notification.object || !sameOwner(o->object, sender)) {
                    continue;
                }
            }
            matching.push_back(o);
        }
    }
    for (const auto& o : matching) {
        std::shared_ptr<const void> owner;
        {
            std::lock_guard lock(mutex_);
            if (o->removed) {
                continue;
            }
            if (o->hasOwner) {
                // Holding the owner keeps it alive for the length of the callback.
                owner = o->owner.lock();
                if (!owner) {
                    continue;
                }
            }
        }
        // Called outside the lock so the callback may call back into the center. An ownerless
        // observer is called with no liveness check.
        o->callback(notification);
    }
}

void NotificationCenter::post(std::string name, std::shared_ptr<const void> object,
                              Value userInfo) {
    post(Notification{std::move(name), std::move(object), std::move(userInfo)});
}

// Counts living observers without erasing dead ones; those stay until the next owned addObserver
// prunes them.
size_t NotificationCenter::observerCount() const {
    std::lock_guard lock(mutex_);
    return size_t(std::count_if(observers_.begin(), observers_.end(),
                                [this](const auto& o) { return isAlive(*o); }));
}

} // namespace zindle
