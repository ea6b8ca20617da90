/*
 * Serves one fixed GIF, built once, for both impression pixel paths.
 */
#include "tools/adserver/ImpressionPixels.h"

namespace zindle::adserver {

const std::string& ImpressionPixels::gif() {
    static const unsigned char bytes[] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00,
        0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};
    // The string is built from the array with sizeof, so it keeps every byte, zero bytes included.
    static const std::string gif(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return gif;
}

void ImpressionPixels::install(httplib::Server& server) {
    // The pattern matches only /pixel/cpm and /pixel/track, and the ad query is not read. no-store
    // keeps clients from answering a repeat from their cache.
    server.Get(R"(/pixel/(cpm|track))", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(gif(), "image/gif");
    });
}

} // namespace zindle::adserver
