/*
 * Makes pointer input for an engine view. It builds GDK events aimed at the view's own window,
 * with the default seat's pointer and a millisecond monotonic timestamp, and hands each one to GTK
 * as if the display had sent it. A click is a motion, a press and a release of button 1 at one
 * point. A scroll is one smooth-scroll event whose page-pixel deltas are turned into scroll units.
 */
#include "platform/web/webkit/WebKitInput.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace zindle {

namespace {

// Page pixels one unit of a smooth scroll event moves.
constexpr double kPixelsPerScrollUnit = 34;

GdkEvent* newEvent(WebKitWebView* web, GdkEventType type, float x, float y) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(web));
    // A view that is not realized has no window, so no event is made: a click sends nothing and a
    // scroll answers false.
    if (!target) {
        return nullptr;
    }
    GdkEvent* event = gdk_event_new(type);
    GdkDevice* pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(target)));
    gdk_event_set_device(event, pointer);
    const guint32 time = static_cast<guint32>(g_get_monotonic_time() / 1000);
    switch (type) {
    case GDK_MOTION_NOTIFY:
        event->motion.window = GDK_WINDOW(g_object_ref(target));
        event->motion.send_event = TRUE;
        event->motion.time = time;
        event->motion.x = event->motion.x_root = x;
        event->motion.y = event->motion.y_root = y;
        break;
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
        event->button.window = GDK_WINDOW(g_object_ref(target));
        event->button.send_event = TRUE;
        event->button.time = time;
        event->button.x = event->button.x_root = x;
        event->button.y = event->button.y_root = y;
        event->button.button = 1;
        // The release carries button 1 in its state, as a real release reports the button that was
        // held just before it.
        event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : 0;
        break;
    case GDK_SCROLL:
        event->scroll.window = GDK_WINDOW(g_object_ref(target));
        event->scroll.send_event = TRUE;
        event->scroll.time = time;
        event->scroll.x = event->scroll.x_root = x;
        event->scroll.y = event->scroll.y_root = y;
        event->scroll.direction = GDK_SCROLL_SMOOTH;
        break;
    default:
        break;
    }
    return event;
}

// The toolkit takes the event as if it came from the display; the event is freed after.
void send(GdkEvent* event) {
    if (event) {
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

} // namespace

void WebKitInput::click(WebKitWebView* web, float x, float y) {
    send(newEvent(web, GDK_MOTION_NOTIFY, x, y));
    send(newEvent(web, GDK_BUTTON_PRESS, x, y));
    send(newEvent(web, GDK_BUTTON_RELEASE, x, y));
}

bool WebKitInput::scroll(WebKitWebView* web, float x, float y, float dx, float dy) {
    GdkEvent* event = newEvent(web, GDK_SCROLL, x, y);
    if (!event) {
        return false;
    }
    // Example: dy = 68 pixels gives delta_y = 68 / 34 = 2 units.
    event->scroll.delta_x = dx / kPixelsPerScrollUnit;
    event->scroll.delta_y = dy / kPixelsPerScrollUnit;
    send(event);
    return true;
}

} // namespace zindle
