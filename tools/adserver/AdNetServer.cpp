#include "tools/adserver/AdNetServer.h"

#include "tools/adserver/ClickAnswers.h"
#include "tools/adserver/FaultPictures.h"
#include "tools/adserver/ImpressionPixels.h"
#include "tools/adserver/LandingPages.h"
#include "tools/adserver/LivePage.h"
#include "tools/adserver/SampleAds.h"
#include "tools/adserver/SearchSuggestions.h"
#include "tools/adserver/StoreRedirects.h"

#include <memory>

namespace zindle::adserver {

namespace {

std::vector<std::string> sampleAdIds() {
    std::vector<std::string> ids;
    for (const auto& ad : SampleAds::rotation()) {
        ids.push_back(ad.id);
    }
    return ids;
}
} // namespace

AdNetServer::AdNetServer(Options options)
    : options_(options), stats_(sampleAdIds()), adSource_(options_.scripted), faults_(log_),
      http_(std::make_unique<BoundedServer>(
          BoundedServer::Limits{.bodyBytes = kMaximumRequestBody, .workers = kWorkerThreads},
          [this](int status, std::string_view requestLine) {
              const size_t space = requestLine.find(' ');
              const std::string_view method =
                  space == std::string_view::npos ? requestLine : requestLine.substr(0, space);
              std::string_view target =
                  space == std::string_view::npos ? "" : requestLine.substr(space + 1);
              target = target.substr(0, target.find(' '));
              log_.request({.method = method,
                            .target = target,
                            .status = status,
                            .bytes = 0,
                            .postBody = {},
                            .userAgent = {},
                            .isu = {},
                            .note = "refused"});
          })) {
    // Answers go out at once (no small-packet delay). Slow, silent and oversized clients are
    // bounded by BoundedServer: none of them holds a worker thread.
    http_->set_tcp_nodelay(true);
    // Request bodies (click reports) are small; a huge one is refused with 413 instead of
    // being gathered in memory.
    http_->set_payload_max_length(kMaximumRequestBody);
    http_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        std::string fault = response.get_header_value(FaultAnswers::kHeader);
        if (fault == FaultAnswers::kLoggedValue) {
            return; // a fault on the wire logs itself
        }
        std::string userAgent = request.get_header_value("User-Agent");
        std::string isu = request.get_header_value("X-ADNET-ISU");
        log_.request({.method = request.method,
                      .target = request.target,
                      .status = response.status,
                      .bytes = response.body.size(),
                      .postBody = request.body,
                      .userAgent = userAgent,
                      .isu = isu,
                      .note = fault});
        stats_.record(request.method, request.target, response.status, response.body,
                      LivePage::now());
    });
    // The oversized pictures take a moment to make: made now, not while a client waits.
    auto uses = [this](FaultMode mode) {
        return options_.fault == mode || (options_.scripted && options_.scripted->usesFault(mode));
    };
    if (uses(FaultMode::Bomb)) {
        FaultPictures::bomb();
    }
    if (uses(FaultMode::Big)) {
        FaultPictures::big();
    }
    installRouting(*http_);
    staticContent_.install(*http_);
    adSource_.install(*http_);
    ClickAnswers::install(*http_);
    ImpressionPixels::install(*http_);
    LandingPages::install(*http_);
    StoreRedirects::install(*http_);
    SearchSuggestions::install(*http_, log_);
    LivePage::install(*http_, stats_);
}

namespace {
// The body of a request is read only after the pre-routing handler has run, so scripted
// pages answer requests that carry one (click reports) after routing instead, and the log
// still shows the body.
bool carriesBody(const httplib::Request& request) {
    return request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
}

std::string baseOf(const httplib::Request& request) {
    return "http://127.0.0.1:" + std::to_string(request.local_port);
}
} // namespace

bool AdNetServer::answerScriptedPage(const httplib::Request& request, httplib::Response& response,
                                     bool afterRouting) const {
    if (!options_.scripted) {
        return false;
    }
    auto page = options_.scripted->page(request.target, baseOf(request));
    if (!page) {
        return false;
    }
    // After routing a built-in route may have answered already, and httplib has measured its
    // answer: the page replaces it whole, keeps the connection headers and gives its length.
    std::string connection = response.get_header_value("Connection");
    std::string keepAlive = response.get_header_value("Keep-Alive");
    response.headers.clear();
    response.status = page->status;
    for (const auto& [name, value] : page->headers) {
        response.set_header(name, value);
    }
    response.set_content(page->body, page->contentType);
    if (!connection.empty()) {
        response.set_header("Connection", connection);
    }
    if (!keepAlive.empty()) {
        response.set_header("Keep-Alive", keepAlive);
    }
    if (afterRouting) {
        // Without a length a kept-alive client would read until the connection drops.
        response.set_header("Content-Length", std::to_string(response.body.size()));
    }
    return true;
}

std::optional<Fault> AdNetServer::faultFor(const httplib::Request& request) {
    if (options_.scripted) {
        if (auto fault = options_.scripted->fault(request.target, baseOf(request))) {
            return fault;
        }
        if (options_.scripted->hasFault(request.target)) {
            return std::nullopt; // used up: the built-in route's answer stands
        }
    }
    if (options_.fault == FaultMode::None) {
        return std::nullopt;
    }
    return Fault{.mode = options_.fault,
                 .seconds = options_.slowSeconds,
                 .status = 500,
                 .body = std::nullopt,
                 .contentType = {}};
}

void AdNetServer::installRouting(httplib::Server& server) {
    using HandlerResponse = httplib::Server::HandlerResponse;
    // Faults work on the routed answer, so they are applied after routing; a fault page
    // leaves its path to the built-in route first.
    server.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            const bool faulted = options_.fault != FaultMode::None ||
                                 (options_.scripted && options_.scripted->hasFault(request.target));
            return !faulted && !carriesBody(request) && answerScriptedPage(request, response, false)
                       ? HandlerResponse::Handled
                       : HandlerResponse::Unhandled;
        });
    server.set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            if (auto fault = faultFor(request)) {
                faults_.apply(*fault, request, response);
                if (fault->mode != FaultMode::Slow || !carriesBody(request)) {
                    return;
                }
            }
            if (carriesBody(request)) {
                answerScriptedPage(request, response, true);
            }
        });
}

int AdNetServer::bind() {
    if (options_.port == 0) {
        return http_->bind_to_any_port("127.0.0.1");
    }
    return http_->bind_to_port("127.0.0.1", options_.port) ? options_.port : -1;
}

bool AdNetServer::run() {
    return http_->listen_after_bind();
}

void AdNetServer::stop() {
    faults_.stop();
    http_->stop();
}

} // namespace zindle::adserver
