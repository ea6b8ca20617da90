#pragma once
// Options: the command line of the `zindle` simulator, parsed into plain fields.
//
//   auto parsed = Options::parse({"--headless", "--script", "demo.zs"});
//   if (!parsed.error.empty()) { print(parsed.error); print(Options::usage()); }

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zindle {

class Options {
public:
    bool headless = false;
    bool virtualTime = false;
    bool noAds = false;
    bool help = false;
    bool version = false;         // print the version and the build's commit and end
    bool printContacts = false;   // print the address book as JSON and end
    std::string scriptPath;       // empty: no script
    std::string dataDir;          // empty: the default data folder
    std::optional<uint64_t> seed; // reproducible answers and ball picture
    // Settings of the ad client, kept for it.
    std::string adServer;
    std::string location;
    std::string language;
    std::string systemVersion;              // empty: the machine's own
    std::optional<double> transferDeadline; // seconds each HTTP transfer may take at most
    // Real seconds a virtual-time wait lets transfers in flight finish before moving on.
    std::optional<double> settleLimit;
    // Sessions as files: record this run into a file (redacted unless recordRaw), or replay
    // a recorded one (headless unless window).
    std::string recordPath;
    bool recordRaw = false;
    std::string replayPath;
    bool window = false;

    struct Parsed;
    // Parses the arguments after the program name. An error leaves the message in `error`.
    static Parsed parse(const std::vector<std::string>& arguments);
    static const char* usage();

private:
    static std::string sessionError(const Options& options,
                                    const std::vector<std::string>& arguments);
};

struct Options::Parsed {
    Options options;
    std::string error;
};

} // namespace zindle
