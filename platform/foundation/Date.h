#pragma once
// Date: an instant, seconds since 1970, read from Clock.

#include <string>

namespace zindle {

class Date {
public:
    Date() = default;
    explicit Date(double secondsSince1970) : seconds_(secondsSince1970) {}
    static Date now();

    double timeIntervalSince1970() const { return seconds_; }
    // Negative for instants in the past.
    double timeIntervalSinceNow() const;
    Date addingTimeInterval(double seconds) const { return Date(seconds_ + seconds); }

    // Formats in the local time zone. Pattern letters: yyyy, yy, MM, dd, HH, mm, ss;
    // anything else is copied. "yyyyMMdd" gives "20090617".
    std::string format(const std::string& pattern) const;

    bool operator==(const Date& o) const { return seconds_ == o.seconds_; }
    bool operator<(const Date& o) const { return seconds_ < o.seconds_; }

private:
    double seconds_ = 0;
};

} // namespace zindle
