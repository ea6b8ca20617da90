#pragma once
// AdNetAdRequest: the ad request's URL as an ad of a format builds it from what the app's
// delegate answers: the ad server's endpoint and the query of the request's parameters
// (publisher, format, device, app, test mode, location and demographics, language, search
// terms), in a fixed order. Builds text only: nothing is sent.
//
//   AdNetAdRequest request(appDelegate, 0);      // a banner's request
//   auto params = request.parameters();          // none without a publisher identifier
//   std::string url = request.url(params);       // "http://host/ad_source.php?s=pub&f=jsonp..."

#include "adclient/core/AdNetDelegate.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zindle {

class AdNetAdRequest {
public:
    using Parameters = std::vector<std::pair<std::string, std::string>>;

    static constexpr const char* kRequestVersion = "41834283-tQPL-8468vd648umeih92";
    static constexpr const char* kRequestPath = "/ad_source.php";

    // The request of an ad of the format (0 a banner, anything else full screen) for the app
    // delegate, held weakly: one that is gone answers nothing.
    AdNetAdRequest(std::weak_ptr<AdNetDelegate> delegate, int format);

    // The parameters in the order they are sent; none when there is no delegate or it gives no
    // publisher identifier.
    std::optional<Parameters> parameters() const;
    // Location and demographics: the "d[...]" parameters.
    Parameters userDemographicInfo() const;
    // The delegate's endpoint, else the configured ad server's kRequestPath.
    std::string endpoint() const;
    // The endpoint, "?" and the query of the parameters (nothing after "?" without them).
    std::string url(const std::optional<Parameters>& parameters) const;

    // "name=value&..." with every byte outside the unreserved set A-Z a-z 0-9 - _ . ~
    // percent-escaped, so that no value can start or change another parameter and the server
    // reads back exactly what was sent (text beyond ASCII as its UTF-8 bytes).
    static std::string queryString(const Parameters& parameters);

private:
    std::weak_ptr<AdNetDelegate> delegate_;
    int format_;
};

} // namespace zindle
