#pragma once
// GObjectRef: one owned reference to a GLib object (an engine request, a history item, a
// cancellable, a script value), given back when the holder goes, is reset or is moved from.
//
//   auto request = GObjectRef<WebKitURIRequest>::adopt(webkit_uri_request_new(url));
//   auto item = GObjectRef<WebKitBackForwardListItem>::retain(current);

#include <glib-object.h>

#include <utility>

namespace zindle {

template <class T> class GObjectRef {
public:
    GObjectRef() = default;
    ~GObjectRef() { reset(); }
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef&& other) noexcept {
        if (this != &other) {
            reset();
            object_ = std::exchange(other.object_, nullptr);
        }
        return *this;
    }
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;

    // Takes over a reference the caller owns (a new object, a reply's result).
    static GObjectRef adopt(T* object) {
        GObjectRef ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own to an object someone else owns.
    static GObjectRef retain(T* object) {
        return adopt(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset() {
        if (T* object = std::exchange(object_, nullptr)) {
            g_object_unref(object);
        }
    }

private:
    T* object_ = nullptr;
};

} // namespace zindle
