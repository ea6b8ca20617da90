// adnet-server: the local ad network. Prints "listening on http://127.0.0.1:PORT" first, then
// one line per request, until it is stopped.

#include "platform/foundation/BuildInfo.h"
#include "tools/adserver/AdNetServer.h"

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// The same text goes to stdout for --help and to stderr after every usage error.
constexpr const char* kUsage =
    "usage: adnet-server [--port N] [--ads FILE] [--fault MODE] [--slow-delay SECONDS]\n"
    "\n"
    "The local ad network, on 127.0.0.1 only.\n"
    "  --port N             port to listen on (default 8080; 0 picks a free one)\n"
    "  --ads FILE           serve the ad answers of FILE in order instead of the sample\n"
    "                       ads, and its pages before every built-in route. FILE is a\n"
    "                       JSON array of answers (a string is sent as the raw body), or\n"
    "                       {\"ads\": [...], \"pages\": {\"/path[?query]\": answer}}; a page\n"
    "                       is JSON (object, array), HTML (string) or {\"status\": N,\n"
    "                       \"type\": T, \"body\": B, \"headers\": {...}}, or a fault of that\n"
    "                       path alone: {\"fault\": MODE, \"seconds\": S, \"status\": N,\n"
    "                       \"body\": B, \"type\": T, \"after\": J, \"times\": K} (requests\n"
    "                       J+1 to J+K only).\n"
    "                       {base} stands for http://127.0.0.1:PORT\n"
    "  --fault MODE         fail every request on purpose, in one of these modes:\n"
    "                         slow         answer after --slow-delay seconds\n"
    "                         500, status  status 500 (a page's status: its \"status\")\n"
    "                         garbage      a status line, then random bytes\n"
    "                         truncated    64 KiB declared, 16 KiB sent, closed\n"
    "                         huge         a body without end\n"
    "                         close        closed without an answer\n"
    "                         drip         head at once, then a body byte a second, no end\n"
    "                         stall        head and half the body, then silence, kept open\n"
    "                         short        no Content-Length, closed after half the body\n"
    "                         cut          length declared, closed after half the body\n"
    "                         reset        a TCP reset after the request\n"
    "                         no-location  302 without Location\n"
    "                         loop         a redirect to itself\n"
    "                         empty        200 with an empty body\n"
    "                         bomb         a small PNG declaring 30000 x 30000 pixels\n"
    "                         big          a PNG of 8192 x 8192 pixels\n"
    "                       Connections held open (drip, stall, huge) end when the client\n"
    "                       goes, after 300 s, or when the server stops.\n"
    "  --slow-delay SECONDS delay of the slow fault (default 5)\n"
    "  --version            show the version and the commit it was built from\n"
    "  --help               show this text\n"
    "\n"
    "Open http://127.0.0.1:PORT/ for the live page of its figures (also at /stats.json).\n";

// from_chars takes base-10 digits with an optional leading minus, and no plus sign or spaces. The
// end check rejects trailing text, so "80x" and "" fail, and a number outside int's range sets an
// error code and fails too.
bool parseInt(std::string_view text, int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Exit status 2 marks a bad command line, apart from status 1 for failing to listen or to run.
int usageError(const std::string& message) {
    std::fprintf(stderr, "adnet-server: %s\n%s", message.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace zindle::adserver;
    // A client that goes away mid-answer is an ordinary event here, not a reason to end.
    std::signal(SIGPIPE, SIG_IGN);
    AdNetServer::Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // value() moves i onto the option's argument, so the loop goes on after it; on the last
        // argument it returns nullptr and leaves i alone, and each option reports that as missing.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts(zindle::BuildInfo::versionLine("adnet-server").c_str());
            return 0;
        } else if (arg == "--port") {
            // Port 0 is accepted and asks the system for a free port, which bind then returns.
            const char* text = value();
            if (!text || !parseInt(text, options.port) || options.port < 0 ||
                options.port > 65535) {
                return usageError("--port needs a number from 0 to 65535");
            }
        } else if (arg == "--ads") {
            const char* path = value();
            if (!path) {
                return usageError("--ads needs a file");
            }
            std::string error;
            // The file is read and checked here, before anything listens, so a bad file ends the
            // program with its error; a later --ads replaces an earlier one.
            options.scripted = ScriptedAds::fromFile(path, error);
            if (!options.scripted) {
                std::fprintf(stderr, "adnet-server: --ads: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--fault") {
            const char* text = value();
            // A missing mode and an unknown name both end with the same message.
            auto mode = text ? parseFaultMode(text) : std::nullopt;
            if (!mode) {
                return usageError("unknown fault mode");
            }
            options.fault = *mode;
        } else if (arg == "--slow-delay") {
            const char* text = value();
            int seconds = 0;
            // The delay is whole seconds from 0 to 3600; "2.5" fails parseInt because of its
            // trailing text.
            if (!text || !parseInt(text, seconds) || seconds < 0 || seconds > 3600) {
                return usageError("--slow-delay needs a number of seconds");
            }
            options.slowSeconds = seconds;
        } else {
            return usageError("unknown option " + std::string(arg));
        }
    }

    // Options are final once parsing ends; a later --fault or --slow-delay has already overwritten
    // an earlier one.
    AdNetServer server(options);
    int port = server.bind();
    // A port of zero or less means bind failed; the message shows the requested port, which is 0
    // when any free port was asked for.
    if (port <= 0) {
        std::fprintf(stderr, "adnet-server: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    // This line comes before any request line, so whatever reads the output can learn the real
    // port from its first line.
    server.log().line("listening on http://127.0.0.1:" + std::to_string(port));
    if (options.fault != FaultMode::None) {
        server.log().line("fault mode: " + std::string(faultModeName(options.fault)));
    }
    // run returns only when the server stops, and its result becomes exit status 0 or 1.
    return server.run() ? 0 : 1;
}
