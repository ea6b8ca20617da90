#pragma once
// WebKitLoadErrors: the engine's load errors (its network and policy errors, GLib's I/O,
// resolver and TLS errors, the HTTP library's session errors) as the module's neutral
// reasons (WebPageFailure::Reason), so the program needs to know no engine number.
//
//   failure.reason = WebKitLoadErrors::reasonFor(error);   // G_IO_ERROR_CONNECTION_REFUSED
//   // -> WebPageFailure::Reason::CannotConnectToHost

#include "platform/web/WebPageClient.h"

typedef struct _GError GError;

namespace zindle {

class WebKitLoadErrors {
public:
    static WebPageFailure::Reason reasonFor(const GError* error);
};

} // namespace zindle
