/*
 * Turns a Date into text by walking the pattern in runs of equal characters and mapping each known
 * letter to a field of the local calendar time.
 */
#include "platform/foundation/Date.h"

#include "platform/foundation/Clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace zindle {

Date Date::now() {
    return Date(Clock::now());
}

double Date::timeIntervalSinceNow() const {
    return seconds_ - Clock::now();
}

std::string Date::format(const std::string& pattern) const {
    // floor makes instants before 1970 fall on the earlier second: -0.5 becomes -1, not 0.
    time_t t = static_cast<time_t>(std::floor(seconds_));
    struct tm local {};
    localtime_r(&t, &local);
    std::string out;
    char buffer[16];
    size_t i = 0;
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < pattern.size() && pattern[i + n] == c) {
            ++n;
        }
        return n;
    };
    while (i < pattern.size()) {
        char c = pattern[i];
        size_t n = run(c);
        int value = -1;
        int width = 2;
        switch (c) {
        case 'y':
            value = local.tm_year + 1900;
            // "yy" gives the last two digits and any other run at least four, so "y" gives 2009
            // and "yyyyy" gives 02009.
            if (n == 2) {
                value %= 100;
            } else {
                width = int(n < 4 ? 4 : n);
            }
            break;
        case 'M':
            value = local.tm_mon + 1;
            break;
        case 'd':
            value = local.tm_mday;
            break;
        case 'H':
            value = local.tm_hour;
            break;
        case 'm':
            value = local.tm_min;
            break;
        case 's':
            value = local.tm_sec;
            break;
        default:
            break;
        }
        // value stays -1 only for characters with no field; they are copied one at a time, so "--"
        // gives two dashes.
        if (value < 0) {
            out += c;
            i += 1;
            continue;
        }
        // Other fields pad to two digits for a run of two or more and to none for one; the whole
        // run is used up, so "MMM" in June gives "06" and "M" gives "6".
        if (c != 'y') {
            width = n >= 2 ? 2 : 1;
        }
        std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
        out += buffer;
        i += n;
    }
    return out;
}

} // namespace zindle
