/*
 * Turns the inspector's JSON report into styled, indented lines for the panel. Every field is read
 * defensively: a missing or mistyped value gives an empty string, a fallback or "0", and never
 * fails. Writer only appends Line records. writeAd lays out one ad section by section, and lines()
 * adds a count heading and a blank line before each ad, in the report's order.
 */
#include "sim/AdMonitorText.h"

#include "sim/PrettyJSON.h"

#include <cstdio>

namespace zindle {

namespace {

// Returns the fallback for any non-string value, including a missing key.
std::string textOf(const Value& value, const std::string& fallback = "") {
    return value.isString() ? value.str() : fallback;
}

// A missing or non-numeric value prints as "0".
std::string number(const Value& value) {
    return std::to_string(value.isNumber() ? value.int64Value() : 0);
}

class Writer {
public:
    explicit Writer(std::vector<AdMonitorText::Line>& lines) : lines_(lines) {}
    void add(std::string text, int indent = 1, Color color = AdMonitorText::plainColor(),
             bool bold = false) {
        lines_.push_back({std::move(text), color, indent, bold});
    }

private:
    std::vector<AdMonitorText::Line>& lines_;
};

void writeAd(Writer& out, const Value& ad) {
    const bool failed = textOf(ad["outcome"]) == "failed";
    const bool loaded = textOf(ad["outcome"]) == "loaded";
    // For example "#3  <time>  <kind> / <action>  loaded". Kind and action appear only when they
    // are strings, and the outcome falls back to "loading".
    std::string heading = "#" + number(ad["number"]) + "  " + textOf(ad["requestedAtText"]);
    if (ad["kind"].isString()) {
        heading += "  " + ad["kind"].str();
    }
    if (ad["action"].isString()) {
        heading += " / " + ad["action"].str();
    }
    heading += "  " + textOf(ad["outcome"], "loading");
    // Red for "failed", green for "loaded", and the heading colour for any other outcome.
    out.add(heading, 0,
            failed   ? AdMonitorText::failedColor()
            : loaded ? AdMonitorText::loadedColor()
                     : AdMonitorText::headingColor(),
            true);
    if (failed) {
        out.add("reason: " + textOf(ad["reason"], "unknown"), 1, AdMonitorText::failedColor());
    }

    Value request = ad["request"];
    if (request.isDictionary()) {
        out.add("request " + textOf(request["url"]), 1, AdMonitorText::headingColor());
        for (const Value& parameter : request["parameters"].items()) {
            out.add(textOf(parameter["name"]) + " = " + textOf(parameter["value"]), 2);
        }
    }

    Value answer = ad["answer"];
    if (answer.isDictionary()) {
        out.add("answer: status " + number(answer["status"]) + ", " + number(answer["bytes"]) +
                    " bytes",
                1, AdMonitorText::headingColor());
        std::vector<std::string> body;
        // Order of preference: a JSON object pretty-printed; then, if the answer was marked cut,
        // its kept text start; then any non-empty raw body labelled as not a JSON object. An empty
        // body with no JSON adds nothing.
        if (answer["json"].isDictionary()) {
            body = PrettyJSON::lines(answer["json"]);
        } else if (answer["cut"].isBool() && answer["cut"].boolValue()) {
            body.push_back("(too large to keep parsed) " + textOf(answer["body"]));
        } else if (!textOf(answer["body"]).empty()) {
            body.push_back("(no JSON object) " + textOf(answer["body"]));
        }
        for (size_t i = 0; i < body.size(); ++i) {
            // With 450 lines, the first 400 are written, then "... 50 more lines".
            if (i == AdMonitorText::kMaximumAnswerLines) {
                out.add("... " + std::to_string(body.size() - i) + " more lines", 2,
                        AdMonitorText::dimColor());
                break;
            }
            out.add(body[i], 2);
        }
    }

    Value steps = ad["steps"];
    if (!steps.empty()) {
        std::string line = "steps:";
        for (const Value& step : steps.items()) {
            // A step with 0.012 seconds adds "  <name> 12.0 ms"; the total is appended after all
            // steps.
            line += "  " + textOf(step["step"]) + " " +
                    AdMonitorText::duration(step["seconds"].doubleValue());
        }
        line += "  = total " + AdMonitorText::duration(ad["totalSeconds"].doubleValue());
        out.add(line, 1, AdMonitorText::headingColor());
    }

    Value downloads = ad["downloads"];
    if (!downloads.empty()) {
        out.add("downloads:", 1, AdMonitorText::headingColor());
        for (const Value& d : downloads.items()) {
            std::string line = textOf(d["purpose"]) + ": " + textOf(d["method"]) + " " +
                               textOf(d["url"]) + " -> " + textOf(d["result"]);
            // A pending download still has status 0 and so shows only its result, without status
            // or size.
            if (d["status"].intValue() > 0) {
                line += ", " + number(d["status"]) + ", " + number(d["bytes"]) + " bytes";
            }
            // Only results beginning with "failed" are red. "cancelled" and "pending" stay dim.
            const bool bad = textOf(d["result"]).starts_with("failed");
            out.add(line, 2, bad ? AdMonitorText::failedColor() : AdMonitorText::dimColor());
        }
    }

    for (const Value& pixel : ad["pixels"].items()) {
        out.add("pixel " + textOf(pixel["identifier"]) + " " + textOf(pixel["url"]), 1);
    }

    for (const Value& click : ad["clicks"].items()) {
        out.add("click: " + textOf(click["method"]) + " " + textOf(click["url"]), 1,
                AdMonitorText::headingColor());
        if (click["body"].isString()) {
            out.add("body " + click["body"].str(), 2);
        }
        Value reply = click["answer"];
        // An answer that is missing or not a dictionary means the click is still waiting, so the
        // reply lines are skipped.
        if (!reply.isDictionary()) {
            out.add("no answer yet", 2, AdMonitorText::dimColor());
            continue;
        }
        const bool clickFailed = textOf(reply["outcome"]) == "failed";
        std::string line = "answer: " + textOf(reply["outcome"]) + ", status " +
                           number(reply["status"]) + ", " + number(reply["bytes"]) + " bytes";
        if (clickFailed) {
            line += " (" + textOf(reply["reason"]) + ")";
        }
        out.add(line, 2, clickFailed ? AdMonitorText::failedColor() : AdMonitorText::plainColor());
        if (!textOf(reply["body"]).empty()) {
            out.add(textOf(reply["body"]), 3);
        }
    }
}

} // namespace

std::string AdMonitorText::duration(double seconds) {
    char buffer[64];
    // 0.012 gives "12.0 ms" and 1.25 gives "1.25 s"; exactly 1 falls to the second branch as "1.00
    // s".
    if (seconds < 1) {
        std::snprintf(buffer, sizeof buffer, "%.1f ms", seconds * 1000);
    } else {
        std::snprintf(buffer, sizeof buffer, "%.2f s", seconds);
    }
    return buffer;
}

std::vector<AdMonitorText::Line> AdMonitorText::lines(const Value& report) {
    std::vector<Line> lines;
    Writer out(lines);
    const Value ads = report["ads"];
    // Singular only for exactly one ad, e.g. "1 ad" versus "0 ads" or "2 ads".
    out.add("Ad inspector: " + std::to_string(ads.size()) + (ads.size() == 1 ? " ad" : " ads") +
                ", newest first (I hides)",
            0, headingColor(), true);
    if (ads.empty()) {
        out.add("No ad was requested yet.", 1, dimColor());
    }
    for (const Value& ad : ads.items()) {
        // The empty, unindented line separates ads, so one also appears before the first ad.
        out.add("", 0);
        writeAd(out, ad);
    }
    return lines;
}

} // namespace zindle
