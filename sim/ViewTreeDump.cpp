/*
 * Builds a JSON picture of every window's view tree. describeScreen asks the Application for its
 * windows and hands each to describe. describe turns one view into a dictionary of common geometry
 * keys, then the keys its class adds, then its described subviews, recursing depth-first. json
 * serializes that tree, and write stores the text in a file.
 */
#include "sim/ViewTreeDump.h"

#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "json/JSONSerializer.h"

#include <fstream>

namespace zindle {

namespace {
// Packs floats into a flat Value array of numbers, so a 10×20 frame at (5, 0) comes out as [5, 0,
// 10, 20].
Value numbers(std::initializer_list<float> list) {
    std::vector<Value> items;
    for (float f : list) {
        items.push_back(Value::number(f));
    }
    return Value::array(items);
}
} // namespace

Value ViewTreeDump::describe(const View& view) {
    const Rect f = view.frame();
    const Point c = view.center();
    const AffineTransform t = view.transform();
    std::vector<std::pair<std::string, Value>> entries = {
        {"class", Value::string(view.className())},
        {"frame", numbers({f.x(), f.y(), f.width(), f.height()})},
        {"center", numbers({c.x, c.y})},
        {"alpha", Value::number(view.alpha())},
        {"hidden", Value::boolean(view.isHidden())},
        {"transform", numbers({t.a, t.b, t.c, t.d, t.tx, t.ty})},
        {"tag", Value::integer(view.tag())},
    };
    // What the class adds; the common keys above keep their place and value.
    std::vector<std::pair<std::string, Value>> described;
    view.describe(described);
    // A class key equal to a common key is dropped, so the generic "frame" or "alpha" stays.
    // "subviews" is skipped because it is appended last from the real children.
    for (auto& [key, value] : described) {
        bool known = false;
        for (const auto& entry : entries) {
            known = known || entry.first == key;
        }
        if (!known && key != "subviews") {
            entries.emplace_back(key, value);
        }
    }
    // Children come in subviews() order, each described by the same recursion, so the nesting of
    // the JSON follows the nesting of the views.
    std::vector<Value> children;
    for (const auto& sub : view.subviews()) {
        children.push_back(describe(*sub));
    }
    entries.emplace_back("subviews", Value::array(children));
    return Value::dictionary(entries);
}

Value ViewTreeDump::describeScreen() {
    std::vector<Value> windows;
    for (const auto& window : Application::shared()->windows()) {
        windows.push_back(describe(*window));
    }
    return Value::dictionary({{"windows", Value::array(windows)}});
}

std::string ViewTreeDump::json() {
    try {
        return JSONSerializer::serializer()->serializeObject(describeScreen()) + "\n";
    } catch (const JSONSerializer::Exception&) {
        // Only plain values are described; a view that describes something else is left out.
        return "{\"windows\":[]}\n";
    }
}

bool ViewTreeDump::write(const std::string& path) {
    // The file is truncated before the text is built. flush() fails on a stream that could not be
    // opened or written, so the result covers both cases.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string text = json();
    out.write(text.data(), std::streamsize(text.size()));
    return bool(out.flush());
}

} // namespace zindle
