#pragma once
// StoreRedirects: the store links of app and itunes ads, an affiliate redirect chain of two
// hops that ends on the store's host, all on this server's port ("*.localhost" names reach
// the loopback address):
//   http://affiliate.localhost:PORT/aff/start?app=NAME&id=N  -> 302 to
//   http://affiliate.localhost:PORT/aff/hop?app=NAME&id=N&partner=zindle  -> 302 to
//   http://store.localhost:PORT/app/NAME?id=N  -> 200, a small store page.
// App names are lowercase letters, digits and "-", ids digits; anything else answers 400.
//
//   StoreRedirects::install(server);

#include <httplib.h>

#include <string_view>

namespace zindle::adserver {

class StoreRedirects {
public:
    static bool isAppName(std::string_view name);
    static bool isAppId(std::string_view id);
    static void install(httplib::Server& server);
};

} // namespace zindle::adserver
