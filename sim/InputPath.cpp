/*
 * Each user input goes through one method here. The method holds a single clock instant, notes the
 * input to the current session recorder if there is one, then hands it to the application or the
 * ad monitor panel. replay() reads a noted input back and calls the same method, so a replayed
 * input is noted again whenever a recorder is running.
 */
#include "sim/InputPath.h"

#include "platform/foundation/Clock.h"
#include "platform/ui/Application.h"
#include "sim/AdMonitorPanel.h"
#include "sim/SessionRecorder.h"

namespace zindle {

namespace {
// Each input reads one instant of a real clock, the one its note gives.
void note(const char* kind, std::vector<std::pair<std::string, Value>> fields) {
    // Without a current recorder nothing is noted; the "kind" field is put first in the
    // dictionary.
    if (auto recorder = SessionRecorder::current()) {
        fields.insert(fields.begin(), {"kind", Value::string(kind)});
        recorder->noteInput(Value::dictionary(fields));
    }
}
} // namespace

void InputPath::touches(TouchPhase phase, const std::vector<Point>& points) {
    Clock::Hold instant;
    std::vector<Value> list;
    for (const Point& p : points) {
        // Each point is kept as an [x, y] pair and the phase as the enum's integer, the form
        // replay() reads back.
        list.push_back(Value::array({Value::number(p.x), Value::number(p.y)}));
    }
    note("touches",
         {{"phase", Value::integer(static_cast<int>(phase))}, {"points", Value::array(list)}});
    Application::shared()->dispatchTouches(phase, points);
}

void InputPath::accelerometer(double x, double y, double z) {
    Clock::Hold instant;
    note("accelerometer",
         {{"x", Value::number(x)}, {"y", Value::number(y)}, {"z", Value::number(z)}});
    Application::shared()->sendAccelerometer(x, y, z);
}

bool InputPath::alertButton(int index) {
    Clock::Hold instant;
    note("alert", {{"index", Value::integer(index)}});
    return Application::shared()->pressAlertButton(index);
}

void InputPath::typeText(const std::string& text) {
    Clock::Hold instant;
    note("text", {{"text", Value::string(text)}});
    Application::shared()->typeText(text);
}

void InputPath::returnKey() {
    Clock::Hold instant;
    note("key", {{"key", Value::string("return")}});
    Application::shared()->sendReturnKey();
}

void InputPath::deleteKey() {
    Clock::Hold instant;
    note("key", {{"key", Value::string("delete")}});
    Application::shared()->sendDeleteKey();
}

void InputPath::inspector(const std::string& action) {
    Clock::Hold instant;
    note("inspector", {{"action", Value::string(action)}});
    auto panel = AdMonitorPanel::shared();
    if (action == "show") {
        panel->show();
    } else if (action == "hide") {
        panel->hide();
    } else {
        // Any action other than "show" or "hide" toggles the panel.
        panel->toggle();
    }
}

bool InputPath::replay(const Value& event) {
    const auto kind = event["kind"].string();
    if (kind == "touches") {
        const int phase = event["phase"].intValue();
        // A phase outside the enum's range rejects the whole event.
        if (phase < 0 || phase > static_cast<int>(TouchPhase::Cancelled)) {
            return false;
        }
        std::vector<Point> points;
        const Value list = event["points"];
        // At most the first ten points are replayed.
        for (size_t i = 0; i < list.size() && i < 10; ++i) {
            points.push_back({list.at(i).at(0).floatValue(), list.at(i).at(1).floatValue()});
        }
        touches(static_cast<TouchPhase>(phase), points);
        return true;
    }
    if (kind == "accelerometer") {
        accelerometer(event["x"].doubleValue(), event["y"].doubleValue(), event["z"].doubleValue());
        return true;
    }
    if (kind == "alert") {
        // The result is that of pressAlertButton(), unlike the other kinds, which always succeed
        // once recognized.
        return alertButton(event["index"].intValue());
    }
    if (kind == "text") {
        typeText(event["text"].str());
        return true;
    }
    if (kind == "key") {
        if (event["key"].string() == "delete") {
            deleteKey();
        } else {
            // Any key other than "delete" replays as the return key.
            returnKey();
        }
        return true;
    }
    if (kind == "inspector") {
        inspector(event["action"].str());
        return true;
    }
    // An unknown kind is refused.
    return false;
}

} // namespace zindle
