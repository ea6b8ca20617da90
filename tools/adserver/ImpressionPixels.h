#pragma once
// ImpressionPixels: the two impression pixels of every sample ad, /pixel/cpm?ad=ID (the
// answer's "cpm_url") and /pixel/track?ad=ID ("tracking_pixel"). Each answers a transparent
// 1 x 1 GIF; the request log line is the record of the impression.
//
//   ImpressionPixels::install(server);

#include <httplib.h>

#include <string>

namespace zindle::adserver {

class ImpressionPixels {
public:
    // The 43-byte transparent 1 x 1 GIF.
    static const std::string& gif();
    static void install(httplib::Server& server);
};

} // namespace zindle::adserver
