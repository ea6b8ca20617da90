/*
 * Writes a Value as indented JSON without recursion. write keeps an explicit stack of open
 * containers, each with the index of its next child. open either emits a scalar or starts a
 * container and pushes it onto the stack. text collects write's output, and lines splits that text
 * at its newlines.
 */
#include "sim/PrettyJSON.h"

#include "json/JSONSerializer.h"

namespace zindle {

namespace {

// Writes value into out; nested containers go on an explicit stack, so any depth is written.
void write(const Value& root, std::string& out) {
    auto serializer = JSONSerializer::serializer();
    struct Frame {
        Value container;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    auto indent = [&out](size_t depth) { out.append(depth * 2, ' '); };
    // Writes a scalar, or opens a container (pushed on the stack); answers true when opened.
    auto open = [&](const Value& value) {
        if (value.isArray() || value.isDictionary()) {
            const bool isArray = value.isArray();
            // Empty containers stay on one line as [] or {} and are never pushed, so every frame
            // on the stack has at least one child.
            if (value.empty()) {
                out += isArray ? "[]" : "{}";
                return false;
            }
            out += isArray ? "[\n" : "{\n";
            stack.push_back({value, 0});
            return true;
        }
        if (value.isNone() || value.isNull()) {
            out += "null";
        } else if (value.isNumber()) {
            out += value.isBool() ? (value.boolValue() ? "true" : "false")
                                  : serializer->serializeNumber(value);
        } else if (value.isString()) {
            out += serializer->serializeString(value.string());
        } else {
            out += "null"; // data and dates have no JSON form
        }
        return false;
    };

    open(root);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        // This is a copy, because pop_back below destroys the frame while the container is still
        // needed to choose the closing bracket.
        const Value container = frame.container;
        // Tracing {"a":[1]}: the key line is indented 2 spaces and the 1 is indented 4; then "]"
        // closes at 2 and "}" at 0, each on its own line.
        if (frame.next == container.size()) {
            stack.pop_back();
            out += '\n';
            indent(stack.size());
            out += container.isArray() ? ']' : '}';
            continue;
        }
        const size_t index = frame.next++;
        if (index > 0) {
            out += ",\n";
        }
        indent(stack.size());
        if (container.isDictionary()) {
            out += serializer->serializeString(container.keyAt(index));
            out += ": ";
            open(container.valueAt(index));
        } else {
            open(container.at(index));
        }
    }
}

} // namespace

std::string PrettyJSON::text(const Value& value) {
    std::string out;
    write(value, out);
    return out;
}

std::vector<std::string> PrettyJSON::lines(const Value& value) {
    const std::string all = text(value);
    std::vector<std::string> lines;
    size_t start = 0;
    // The pieces between newlines are added one by one and the last piece is added too, so text
    // with n newlines gives n+1 lines.
    while (start <= all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        lines.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace zindle
