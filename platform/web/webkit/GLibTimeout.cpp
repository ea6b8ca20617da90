#include "platform/web/webkit/GLibTimeout.h"

#include <glib.h>

#include <utility>

namespace zindle {

void GLibTimeout::start(unsigned milliseconds, std::function<void()> fire) {
    cancel();
    fire_ = std::move(fire);
    source_ = g_timeout_source_new(milliseconds);
    g_source_set_callback(source_, &GLibTimeout::dispatch, this, nullptr);
    g_source_attach(source_, g_main_context_default());
}

void GLibTimeout::cancel() {
    if (source_) {
        g_source_destroy(source_);
        g_source_unref(source_);
        source_ = nullptr;
    }
    fire_ = nullptr;
}

int GLibTimeout::dispatch(void* data) {
    auto* self = static_cast<GLibTimeout*>(data);
    // GLib holds the source while it dispatches and destroys it once this answers: our
    // reference goes now, so that the callback may start a new timeout or destroy the holder.
    g_source_unref(std::exchange(self->source_, nullptr));
    auto fire = std::move(self->fire_);
    self->fire_ = nullptr;
    if (fire) {
        fire();
    }
    return G_SOURCE_REMOVE;
}

} // namespace zindle
