/*
 * Prepares a process to record or replay a session before the app runs. startRecording fixes the
 * seed and gathers the device identifier and any position into a SessionRedaction. It captures the
 * data folder with each file's bytes passed through that redaction, writes a header describing the
 * run, and starts a SessionRecorder that becomes the HTTP transport. prepareReplay turns a file's
 * header back into Options that always run headless on virtual time. It also restores the locale
 * variables and lays the data folder out in a new temporary directory, which removeDataFolder
 * deletes.
 */
#include "sim/SessionSetup.h"

#include "platform/device/Device.h"
#include "platform/device/LocationManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/FileManager.h"
#include "platform/net/URLConnection.h"
#include "sim/DataFolderSnapshot.h"
#include "sim/SessionWriter.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace zindle {

namespace {
Value optionalNumber(const std::optional<double>& value) {
    // An absent option is written as null rather than left out, so a reader can tell it apart by
    // its type.
    return value ? Value::number(*value) : Value::null();
}

Value environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? Value::string(value) : Value::null();
}

// Describes the build that made the recording: the compiler's version string, debug or release,
// and the build version when one is defined.
Value buildValue() {
    return Value::dictionary({
#ifdef ZINDLE_BUILD_VERSION
        {"version", Value::string(ZINDLE_BUILD_VERSION)},
#endif
        {"compiler", Value::string(__VERSION__)},
#ifdef NDEBUG
        {"type", Value::string("release")},
#else
        {"type", Value::string("debug")},
#endif
    });
}
} // namespace

std::shared_ptr<SessionRecorder> SessionSetup::startRecording(Options& options,
                                                              std::string* error) {
    if (!options.seed) {
        // A drawn seed, noted in the file: the run's random draws can be made again.
        std::random_device device;
        // One draw fills the high 32 bits and another fills the low 32 bits.
        options.seed = (uint64_t(device()) << 32) | device();
    }
    // With recordRaw nothing below is redacted; the header's "redacted" flag tells a reader which
    // kind of recording it is.
    const bool redact = !options.recordRaw;
    SessionRedaction redaction;
    std::string location = options.location;
    const std::string folder = FileManager::dataDirectory();
    if (redact) {
        // The identifier is made now if this data folder has none yet, so it is known here.
        if (auto identifier = Device::currentDevice()->uniqueIdentifier()) {
            redaction.addIdentifier(*identifier);
        }
        if (!location.empty()) {
            // A position the redaction cannot parse stops the recording, since it would otherwise
            // reach the file unredacted.
            if (!redaction.addLocationText(location)) {
                if (error) {
                    *error = "--location wants LAT,LON[,ACCURACY], not " + location;
                }
                return nullptr;
            }
            // The header keeps the placeholder position, so a replay runs at the same position the
            // redacted files hold.
            location = SessionRedaction::placeholderLocation();
        }
        const std::string cached =
            FileManager::appendingPath(folder, SessionRedaction::kLocationCachePath);
        if (auto text = FileManager::readFile(cached, 256)) {
            // A cache whose text does not parse is ignored, and the recording still starts.
            redaction.addLocationText(*text);
        }
    }
    // The session file itself is left out of the snapshot in case it lies inside the data folder.
    std::vector<std::string> skip{options.recordPath};
    std::string snapshotError;
    auto snapshot = DataFolderSnapshot::capture(
        folder, skip,
        [&redaction](const std::string&, std::string bytes) {
            return redaction.apply(std::move(bytes));
        },
        &snapshotError);
    if (!snapshot) {
        if (error) {
            *error = snapshotError + "; the recording refuses to start";
        }
        return nullptr;
    }
    const bool windowed = !options.headless;
    // virtualTime is recorded as true only for a headless run, matching the replay, which always
    // runs headless.
    auto header = Value::dictionary({
        {"format", Value::string(SessionWriter::kFormat)},
        {"formatVersion", Value::integer(SessionWriter::kFormatVersion)},
        {"build", buildValue()},
        {"redacted", Value::boolean(redact)},
        {"options",
         Value::dictionary({
             {"seed", Value::string(std::to_string(*options.seed))},
             {"systemVersion",
              Value::string(options.systemVersion.empty() ? Device::currentDevice()->systemVersion()
                                                          : options.systemVersion)},
             {"language", Value::string(options.language)},
             {"location", Value::string(location)},
             {"adServer", Value::string(options.adServer)},
             {"noAds", Value::boolean(options.noAds)},
             {"transferDeadline", optionalNumber(options.transferDeadline)},
             {"settleLimit", optionalNumber(options.settleLimit)},
         })},
        {"environment", Value::dictionary({{"LC_ALL", environmentValue("LC_ALL")},
                                           {"LANG", environmentValue("LANG")}})},
        {"run", Value::dictionary(
                    {{"headless", Value::boolean(options.headless)},
                     {"window", Value::boolean(windowed)},
                     {"virtualTime", Value::boolean(options.headless && options.virtualTime)}})},
        {"clock", Value::dictionary({{"start", Value::number(Clock::now())},
                                     {"virtual", Value::boolean(Clock::isVirtual())}})},
        {"dataFolder", *snapshot},
    });
    auto recorder = SessionRecorder::start(options.recordPath, header, std::move(redaction),
                                           SessionWriter::kDefaultMaxBytes, error);
    if (recorder) {
        // Only a started recorder becomes the transport; on failure the null result comes with the
        // error SessionRecorder::start set.
        URLConnection::setTransport(recorder);
    }
    return recorder;
}

std::optional<SessionSetup::Replay> SessionSetup::prepareReplay(const std::string& path,
                                                                std::string* error) {
    auto session = SessionReader::read(path, error);
    if (!session) {
        return std::nullopt;
    }
    const Value header = session->header;
    // Files of an older or equal format version are accepted, and a later one is refused.
    if (header["formatVersion"].intValue() > SessionWriter::kFormatVersion) {
        if (error) {
            *error = "the file is of a later format (" +
                     std::to_string(header["formatVersion"].intValue()) +
                     ") than this zindle reads";
        }
        return std::nullopt;
    }
    Replay replay;
    replay.session = std::move(*session);
    const Value o = header["options"];
    Options& options = replay.options;
    // A replay always runs headless on virtual time, whatever the recorded run used.
    options.headless = true;
    options.virtualTime = true;
    if (o["seed"].isString()) {
        // The seed is stored as a decimal string, which keeps all 64 bits that a JSON number read
        // as a double could lose; strtoull parses it back.
        options.seed = std::strtoull(o["seed"].str().c_str(), nullptr, 10);
    }
    options.systemVersion = o["systemVersion"].str();
    options.language = o["language"].str();
    options.location = o["location"].str();
    options.adServer = o["adServer"].str();
    options.noAds = o["noAds"].boolValue();
    if (o["transferDeadline"].isNumber()) {
        options.transferDeadline = o["transferDeadline"].doubleValue();
    }
    replay.clockStart = header["clock"]["start"].doubleValue();

    // Each variable is set or unset to match the recording, so one that was absent while recording
    // is removed here too.
    for (const char* name : {"LC_ALL", "LANG"}) {
        const Value value = header["environment"][name];
        if (value.isString()) {
            ::setenv(name, value.str().c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the six X's in place, so pattern then
    // holds the new folder's path.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zindle-replay-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        if (error) {
            *error = "cannot make a temporary data folder";
        }
        return std::nullopt;
    }
    replay.dataFolder = pattern;
    if (!DataFolderSnapshot::restore(header["dataFolder"], replay.dataFolder, error)) {
        // A failed restore leaves no temporary folder behind.
        removeDataFolder(replay);
        return std::nullopt;
    }
    return replay;
}

void SessionSetup::removeDataFolder(const Replay& replay) {
    if (replay.dataFolder.empty()) {
        return;
    }
    std::error_code ec;
    // The error_code form makes a missing or undeletable folder silent instead of throwing.
    std::filesystem::remove_all(replay.dataFolder, ec);
}

} // namespace zindle
