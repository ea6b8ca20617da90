#pragma once
// CpuPlacement: puts the measured client and the local ad server on CPUs of their own, the way
// the app meets them: the phone runs the app on one core, and the ad network is another machine,
// so the server never shares the client's CPU time, caches or wake-ups. The calling thread (and
// every thread and process it starts afterwards) is kept on the first CPU the process may use;
// serverCpu() names the second, for the server. On a machine with one CPU nothing moves.
//
//   bench::CpuPlacement placement;                      // before any other thread starts
//   test::AdServerProcess server(path, {}, test::AdServerProcess::drained(placement.serverCpu()));

#include <optional>

#include <sched.h>

namespace zindle::bench {

class CpuPlacement {
public:
    CpuPlacement() {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) {
            return;
        }
        std::optional<int> client;
        for (int cpu = 0; cpu < CPU_SETSIZE && !server_; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed)) {
                continue;
            }
            (client ? server_ : client) = cpu;
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(*client, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) {
            server_.reset(); // the client could not be placed: leave both to the scheduler
        }
    }

    // The CPU for the server, or none when nothing was placed.
    std::optional<int> serverCpu() const { return server_; }

private:
    std::optional<int> server_;
};

} // namespace zindle::bench
