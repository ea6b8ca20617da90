#pragma once
// SessionSetup: what `zindle --record` and `zindle --replay` do before the app starts. A
// recording decides the run's seed (a drawn one when none was given, so the run can be played
// again), notes the device's identifier and position for redaction, keeps the data folder as
// it is (at most 25 MiB, else it refuses), writes the header and installs the recorder as the
// process's HTTP transport. A replay reads the file, lays the recorded data folder out in a
// fresh temporary folder, and gives back the options the recorded run had.
//
//   auto recorder = SessionSetup::startRecording(options, &error);   // before the device is set up
//   auto replay = SessionSetup::prepareReplay(path, &error);

#include "sim/Options.h"
#include "sim/SessionReader.h"
#include "sim/SessionRecorder.h"

#include <memory>
#include <optional>
#include <string>

namespace zindle {

class SessionSetup {
public:
    // The data folder must be chosen and the clock set (virtual or real) before this.
    // `options` gets the seed the run will use.
    static std::shared_ptr<SessionRecorder> startRecording(Options& options, std::string* error);

    struct Replay {
        SessionReader::Session session;
        Options options;        // the recorded run's options
        std::string dataFolder; // temporary: removed by removeDataFolder()
        double clockStart = 0;
    };
    // Reads the file, restores its data folder, sets the recorded locale environment.
    static std::optional<Replay> prepareReplay(const std::string& path, std::string* error);
    static void removeDataFolder(const Replay& replay);
};

} // namespace zindle
