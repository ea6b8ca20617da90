/*
 * Turns the simulator's command-line arguments into an Options value and explains them in the
 * usage text. parse walks the arguments once and stops at the first error it meets. Each known
 * name sets one field; names that take a value read either the text after '=' or the next
 * argument. After the walk, sessionError checks options that only make sense together, and a final
 * rule requires a script for a headless run. The error text is the only sign of failure: on error,
 * the options parsed so far are still returned beside it.
 */
#include "sim/Options.h"

#include <charconv>

namespace zindle {

// This is a single literal string; its closing paragraph describes the window's mouse and keyboard
// controls, not command-line options.
const char* Options::usage() {
    return "usage: zindle [options]\n"
           "  Runs the Zindle answer ball in a 480 x 320 window, or headless from a script.\n"
           "\n"
           "  --headless            no window; needs --script\n"
           "  --script FILE         run the script's lines (taps, shakes, waits, screenshots...)\n"
           "  --virtual-time        `wait` moves a virtual clock at once instead of sleeping\n"
           "  --data-dir DIR        keep documents and user defaults in DIR\n"
           "  --no-ads              no ad banner under the ball\n"
           "  --seed N              draw answers and the ball picture from a fixed seed\n"
           "  --ad-server URL       ad network to ask for banners\n"
           "  --location LAT,LON[,ACCURACY]  position the device reports\n"
           "  --lang CODE           language of the ad client's texts\n"
           "  --system-version V    system version the app sees (2.2.1 asks before calling)\n"
           "  --settle-limit SECONDS  with --virtual-time, how long a wait lets transfers in "
           "flight\n"
           "                        finish (real time) before the clock moves on (default 30)\n"
           "  --transfer-deadline SECONDS  longest an HTTP transfer may take, waiting for a\n"
           "                        connection included (default 30; shorter for tests)\n"
           "  --contacts            print the address book as JSON and end\n"
           "  --version             the version and the commit it was built from\n"
           "  --record FILE         record the run into FILE (HAR 1.2 with the session's inputs,\n"
           "                        clock, data folder, log and final screen); the device's\n"
           "                        identifier and position are replaced by placeholders\n"
           "  --record-raw          with --record: keep the identifier and position as they are\n"
           "  --replay FILE         play a recorded session back offline, headless, and compare\n"
           "                        its log and final screen with the recorded ones (exit 0:\n"
           "                        identical; 1: the first difference is printed)\n"
           "  --window              with --replay: show the replay in the window\n"
           "  --help                this text\n"
           "\n"
           "  Window: the mouse is one finger; the right button or Ctrl+click puts two fingers\n"
           "  down (the second mirrored about the screen centre); S shakes; keys type.\n";
}

// What --record and --replay allow beside them: a replay takes the run's options from its
// file, so it accepts none of those.
std::string Options::sessionError(const Options& o, const std::vector<std::string>& arguments) {
    // Each check returns the first mismatch it finds; without --replay nothing further is checked,
    // so a --record run accepts every other option.
    if (o.recordRaw && o.recordPath.empty()) {
        return "--record-raw goes with --record FILE";
    }
    if (o.window && o.replayPath.empty()) {
        return "--window goes with --replay FILE";
    }
    if (!o.recordPath.empty() && o.printContacts) {
        return "--contacts records nothing";
    }
    if (o.replayPath.empty()) {
        return {};
    }
    // The raw arguments are scanned, so "--seed=3" is named "--seed" and rejected, while values
    // such as "demo.zs" that do not start with "--" pass; only --replay, --window, --headless and
    // --settle-limit may appear.
    for (const auto& argument : arguments) {
        const std::string name = argument.substr(0, argument.find('='));
        if (name.rfind("--", 0) == 0 && name != "--replay" && name != "--window" &&
            name != "--headless" && name != "--settle-limit") {
            return "--replay takes the run's options from the file, not " + name;
        }
    }
    return {};
}

Options::Parsed Options::parse(const std::vector<std::string>& arguments) {
    Parsed result;
    Options& o = result.options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // Options with a value take the next argument, or the text after '='.
        std::string name = arg, value;
        bool hasValue = false;
        // Only arguments starting with "--" are split: "--seed=7" gives the name "--seed" and the
        // value "7", while "-h" and plain words keep the whole argument as the name.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            hasValue = true;
        }
        // Without an '=' value, this consumes the next argument exactly as it is and advances i so
        // the loop skips it; at the end of the list it fails with a message naming the option.
        auto takeValue = [&]() -> bool {
            if (hasValue) {
                return true;
            }
            if (i + 1 >= arguments.size()) {
                result.error = "option " + name + " needs a value";
                return false;
            }
            value = arguments[++i];
            return true;
        };
        // A number of seconds above 0 and at most an hour, the whole value.
        auto takeSeconds = [&](const std::string& option, std::optional<double>& field) {
            double seconds = 0;
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            // from_chars must consume the whole text, and the result must lie in (0, 3600]: "0.5"
            // passes, while "0", "90s" and "7200" fail; the negated comparison also rejects NaN.
            if (ec != std::errc() || end != value.data() + value.size() || !(seconds > 0) ||
                seconds > 3600) {
                result.error =
                    "option " + option + " needs seconds from 0 to 3600, not \"" + value + "\"";
                return false;
            }
            field = seconds;
            return true;
        };
        // Flags take no '=' value, so "--headless=1" is an error rather than true.
        auto flag = [&](bool& field) {
            if (hasValue) {
                result.error = "option " + name + " takes no value";
                return false;
            }
            field = true;
            return true;
        };

        bool ok = true;
        if (name == "--headless") {
            ok = flag(o.headless);
        } else if (name == "--virtual-time") {
            ok = flag(o.virtualTime);
        } else if (name == "--no-ads") {
            ok = flag(o.noAds);
        } else if (name == "--contacts") {
            ok = flag(o.printContacts);
        } else if (name == "--system-version") {
            ok = takeValue();
            o.systemVersion = value;
        } else if (name == "--help" || name == "-h") {
            ok = flag(o.help);
        } else if (name == "--version") {
            ok = flag(o.version);
        } else if (name == "--script") {
            ok = takeValue();
            o.scriptPath = value;
        } else if (name == "--data-dir") {
            ok = takeValue();
            o.dataDir = value;
        } else if (name == "--ad-server") {
            ok = takeValue();
            o.adServer = value;
        } else if (name == "--location") {
            ok = takeValue();
            o.location = value;
        } else if (name == "--lang") {
            ok = takeValue();
            o.language = value;
        } else if (name == "--seed") {
            ok = takeValue();
            if (ok) {
                uint64_t seed = 0;
                const auto [end, ec] =
                    std::from_chars(value.data(), value.data() + value.size(), seed);
                // The number must fill the whole value and fit in 64 unsigned bits, so "-1", "12x"
                // and "--seed=" all fail.
                if (ec != std::errc() || end != value.data() + value.size() || value.empty()) {
                    result.error = "option --seed needs a whole number, not \"" + value + "\"";
                    ok = false;
                } else {
                    o.seed = seed;
                }
            }
        } else if (name == "--record") {
            ok = takeValue();
            o.recordPath = value;
        } else if (name == "--record-raw") {
            ok = flag(o.recordRaw);
        } else if (name == "--replay") {
            ok = takeValue();
            o.replayPath = value;
        } else if (name == "--window") {
            ok = flag(o.window);
        } else if (name == "--settle-limit") {
            // Both steps must pass; takeSeconds reads the value that takeValue stored.
            ok = takeValue() && takeSeconds(name, o.settleLimit);
        } else if (name == "--transfer-deadline") {
            ok = takeValue() && takeSeconds(name, o.transferDeadline);
        } else {
            // The message reports the whole argument with its value, for example "unknown option
            // --speed=2".
            result.error = "unknown option " + arg;
            ok = false;
        }
        // Parsing stops at the first failure; options already read stay in result.options beside
        // the error.
        if (!ok) {
            return result;
        }
        // The paths and the system version may not be empty, so "--script=" fails here, while
        // --ad-server, --location and --lang accept an empty value.
        if ((name == "--script" || name == "--data-dir" || name == "--system-version" ||
             name == "--record" || name == "--replay") &&
            value.empty()) {
            result.error = "option " + name + " needs a non-empty value";
            return result;
        }
    }
    // The pairing rules run only after every argument has been read, since --record-raw may come
    // before --record.
    if (auto error = sessionError(o, arguments); !error.empty()) {
        result.error = error;
        return result;
    }
    // Runs that only print help, the version or the contacts are exempt from needing --script.
    if (!o.help && !o.version && !o.printContacts && o.headless && o.scriptPath.empty()) {
        result.error = "--headless needs --script FILE";
    }
    return result;
}

} // namespace zindle
