/*
 * Reads a session file in either of two forms and hands back the same Session: a whole HAR
 * document, whose "http" events point by index into "entries", or a journal, read one line at a
 * time. Both paths go through addEvent, which puts each exchange's entry inside its event, so
 * callers never see indexes. finalText goes the other way, turning a Session back into the whole
 * document, with the entries pulled out again and the events numbered to match.
 */
#include "sim/SessionReader.h"

#include "platform/foundation/FileManager.h"
#include "sim/SessionWriter.h"
#include "json/JSONDeserializer.h"
#include "json/JSONSerializer.h"

#include <string_view>

namespace zindle {

namespace {
// A null error pointer means the caller does not want the reason, so it is dropped.
void fail(std::string* error, const std::string& what) {
    if (error) {
        *error = what;
    }
}

// Events as the reader hands them out: an exchange holds its entry.
bool addEvent(SessionReader::Session& session, const Value& event, const Value& entries) {
    // A line that parsed to nothing usable comes here as a non-dictionary, which marks the end of
    // what can be read.
    if (!event.isDictionary()) {
        return false;
    }
    const Value type = event["type"];
    if (type.isString() && type.string() == "http") {
        // The exchange's entry: in the event itself (a journal), or an index into "entries".
        Value entry = event["entry"];
        // The index is used as it stands, and whatever it reaches must still be a dictionary, so a
        // missing entry fails the event.
        if (entry.isNumber()) {
            entry = entries.at(size_t(entry.int64Value()));
        }
        if (!entry.isDictionary()) {
            return false;
        }
        session.events.push_back(event.with("entry", entry));
    } else {
        session.events.push_back(event);
    }
    // Any event of type "stopped" sets the flag, whatever its position in the file.
    if (type.isString() && type.string() == "stopped") {
        session.stopped = true;
    }
    return true;
}

std::optional<SessionReader::Session> readJournal(const std::string& text, std::string* error) {
    auto json = JSONDeserializer::deserializer();
    SessionReader::Session session;
    // The first line alone holds the header; it gets the writer's tail appended so that it parses
    // as a complete document.
    size_t position = text.find('\n');
    if (position == std::string::npos) {
        fail(error, "not a session file (no first line)");
        return std::nullopt;
    }
    const Value document =
        json->deserialize(text.substr(0, position) + std::string(SessionWriter::kTail));
    const Value header = document["log"]["_zindle"];
    if (!header.isDictionary() || header["format"].string() != SessionWriter::kFormat) {
        fail(error, "not a session file");
        return std::nullopt;
    }
    session.header = header;
    ++position;
    while (position < text.size()) {
        size_t end = text.find('\n', position);
        if (end == std::string::npos) {
            session.torn = true; // a line without its end: the write was cut
            break;
        }
        std::string_view line(text.data() + position, end - position);
        position = end + 1;
        // This line closes the events array and the document, so nothing after it is read.
        if (line == "]}}") {
            break;
        }
        // Every event after the first is written with a leading comma, which is cut here so the
        // line parses as one object.
        if (line.starts_with(",")) {
            line.remove_prefix(1);
        }
        Error parseError;
        const Value event = json->deserialize(line, &parseError);
        // Journal events carry their entries inline, so an empty Value is passed for the entries
        // array.
        if (!addEvent(session, event, Value())) {
            session.torn = true;
            break;
        }
    }
    return session;
}
} // namespace

std::optional<SessionReader::Session> SessionReader::read(const std::string& path,
                                                          std::string* error) {
    // With the bound of 83,886,080 bytes (80 << 20), a larger file reads as nothing, just like an
    // unreadable one; fileExists is what decides which message is given.
    auto text = FileManager::readFile(path, kMaxFileBytes);
    if (!text) {
        fail(error, FileManager::fileExists(path) ? "cannot read it, or it is larger than 80 MiB"
                                                  : "no such file");
        return std::nullopt;
    }
    return parse(*text, error);
}

std::optional<SessionReader::Session> SessionReader::parse(const std::string& text,
                                                           std::string* error) {
    auto json = JSONDeserializer::deserializer();
    const Value document = json->deserialize(text);
    const Value log = document["log"];
    // A journal is not valid JSON as a whole, so its failed parse leaves "log" a non-dictionary
    // here.
    if (!log.isDictionary()) {
        // Not whole JSON: a journal whose last write was cut, or no session at all.
        return readJournal(text, error);
    }
    Session session;
    session.header = log["_zindle"];
    if (!session.header.isDictionary() ||
        session.header["format"].string() != SessionWriter::kFormat) {
        fail(error, "a HAR file, but no session of zindle (no \"_zindle\" header)");
        return std::nullopt;
    }
    const Value events = log["_events"];
    const Value entries = log["entries"];
    // Unlike a journal, a whole document allows no partial read: one bad event refuses the whole
    // file.
    for (size_t i = 0; i < events.size(); ++i) {
        if (!addEvent(session, events.at(i), entries)) {
            fail(error, "event " + std::to_string(i) + " of the file cannot be read");
            return std::nullopt;
        }
    }
    return session;
}

std::string SessionReader::finalText(const Session& session) {
    auto json = JSONSerializer::serializer();
    std::string entries;
    std::string events;
    // count numbers only the "http" events, and each of them points at the entry of that position;
    // for two exchanges the entries text is "\n{e0},\n{e1}\n" and the events carry "entry": 0 and
    // "entry": 1.
    size_t count = 0;
    for (const Value& event : session.events) {
        Value written = event;
        if (event["type"].string() == "http") {
            if (count > 0) {
                entries += ",";
            }
            entries += "\n";
            json->serializeObject(event["entry"], entries);
            written = event.with("entry", Value::integer(int64_t(count)));
            ++count;
        }
        // Each event after the first begins with a comma, which gives the lines the same shape as
        // a journal's.
        if (!events.empty()) {
            events += ",";
        }
        json->serializeObject(written, events);
        events += "\n";
    }
    // The closing newline is added only when at least one entry was written.
    if (count > 0) {
        entries += "\n";
    }
    return SessionWriter::headLine(session.header, entries) + events +
           std::string(SessionWriter::kTail);
}

} // namespace zindle
