#pragma once
// Script: the line-based scripts the simulator runs, parsed up front so that a mistake is
// reported with its line number before anything happens. One command per line; blank lines
// and lines starting with '#' are skipped. Points are screen coordinates and may have
// decimals.
//
//   wait SECONDS | tap X Y | down X Y | move X Y | up | tap2 X1 Y1 X2 Y2 | down2 X1 Y1 X2 Y2
//   up2 | shake | accel X Y Z | alert INDEX | type TEXT | key return | screenshot FILE.png
//   dump FILE.json | contacts FILE.json | inspect FILE.json | inspector show|hide | quit
//   waitad SECONDS (until one more ad has been drawn for the first time; fails after SECONDS)

#include <string>
#include <string_view>
#include <vector>

namespace zindle {

class Script {
public:
    struct Command {
        enum class Kind {
            Wait,
            WaitAd,
            Tap,
            Down,
            Move,
            Up,
            Tap2,
            Down2,
            Up2,
            Shake,
            Accel,
            Alert,
            Type,
            Key,
            Screenshot,
            Dump,
            Contacts,
            Inspect,
            Inspector,
            Quit
        };
        Kind kind;
        std::vector<double> numbers; // coordinates, seconds, acceleration, button index
        std::string text;            // typed text, key name or file path
        int line = 0;                // 1-based line in the script
    };

    // Longest wait one line may ask for, and the most a script file may hold.
    static constexpr double maxWaitSeconds = 3600;
    static constexpr size_t maxBytes = 1 << 20;

    // Parses a whole script. On a mistake answers false and leaves "line N: what" in error.
    bool parse(std::string_view source, std::string& error);
    // Reads and parses a file.
    bool load(const std::string& path, std::string& error);

    const std::vector<Command>& commands() const { return commands_; }

private:
    std::vector<Command> commands_;
};

} // namespace zindle
