#pragma once
// AdMonitorText: the inspector's report as the lines the panel shows, newest ad first. Each
// ad gets a heading (number, time, kind, action and outcome), the reason of a failure, the
// request URL and its decoded parameters one per line, the answer (status, size and the JSON
// pretty-printed, or the raw body when it was no JSON object), the steps with their durations
// and the total, every download, the pixels and the clicks with their bodies and answers.
// A failed ad's heading and reason are red.
//
//   for (const auto& line : AdMonitorText::lines(AdMonitor::shared()->report())) ...

#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"

#include <string>
#include <vector>

namespace zindle {

class AdMonitorText {
public:
    struct Line {
        std::string text;
        Color color;
        int indent = 0; // levels of indentation
        bool bold = false;
        bool operator==(const Line&) const = default;
    };

    // Colours of the panel's text.
    static Color plainColor() { return Color::rgba(0.88f, 0.9f, 0.92f); }
    static Color headingColor() { return Color::rgba(0.55f, 0.85f, 1.0f); }
    static Color loadedColor() { return Color::rgba(0.45f, 0.9f, 0.45f); }
    static Color failedColor() { return Color::rgba(1.0f, 0.3f, 0.25f); }
    static Color dimColor() { return Color::rgba(0.6f, 0.62f, 0.66f); }

    // At most this many lines of one answer's JSON; the rest is cut with a note.
    static constexpr size_t kMaximumAnswerLines = 400;

    static std::vector<Line> lines(const Value& report);
    // "12 ms", "1.25 s".
    static std::string duration(double seconds);
};

} // namespace zindle
