#include "tools/adserver/AdNetServer.h"

#include "tools/adserver/ClickAnswers.h"
#include "tools/adserver/ImpressionPixels.h"
#include "tools/adserver/LandingPages.h"
#include "tools/adserver/LivePage.h"
#include "tools/adserver/RawFaultServer.h"
#include "tools/adserver/SampleAds.h"
#include "tools/adserver/SearchSuggestions.h"
#include "tools/adserver/StoreRedirects.h"

#include <chrono>
#include <memory>
#include <thread>

namespace zindle::adserver {

namespace {
constexpr const char* kFaultHeader = "X-AdNet-Fault";

std::vector<std::string> sampleAdIds() {
    std::vector<std::string> ids;
    for (const auto& ad : SampleAds::rotation()) {
        ids.push_back(ad.id);
    }
    return ids;
}
} // namespace

AdNetServer::AdNetServer(Options options)
    : options_(options), stats_(sampleAdIds()), adSource_(options_.scripted) {
    if (isRawFault(options_.fault)) {
        http_ = std::make_unique<RawFaultServer>(options_.fault, log_);
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    // Answers go out at once (no small-packet delay), and an idle kept-alive client holds
    // one of the worker threads for at most two seconds.
    http_->set_tcp_nodelay(true);
    http_->set_keep_alive_timeout(2);
    http_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // Request bodies (click reports) are small; a huge one is refused with 413 instead of
    // being gathered in memory.
    http_->set_payload_max_length(kMaximumRequestBody);
    if (isRawFault(options_.fault)) {
        return;
    }
    http_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        if (response.has_header(kFaultHeader)) {
            return; // the endless body logs itself when it ends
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
                      .note = {}});
        stats_.record(request.method, request.target, response.status, response.body,
                      LivePage::now());
    });
    installPreRouting(*http_);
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
} // namespace

bool AdNetServer::answerScriptedPage(const httplib::Request& request,
                                     httplib::Response& response) const {
    if (!options_.scripted) {
        return false;
    }
    auto page = options_.scripted->page(request.target,
                                        "http://127.0.0.1:" + std::to_string(request.local_port));
    if (!page) {
        return false;
    }
    // After routing a built-in route may have answered already: the page replaces it whole.
    response.headers.clear();
    response.status = page->status;
    for (const auto& [name, value] : page->headers) {
        response.set_header(name, value);
    }
    response.set_content(page->body, page->contentType);
    return true;
}

void AdNetServer::installPreRouting(httplib::Server& server) {
    using HandlerResponse = httplib::Server::HandlerResponse;
    server.set_post_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
            const bool pagesAnswer =
                options_.fault == FaultMode::None || options_.fault == FaultMode::Slow;
            if (pagesAnswer && carriesBody(request)) {
                answerScriptedPage(request, response);
            }
        });
    switch (options_.fault) {
    case FaultMode::Slow:
        server.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                std::this_thread::sleep_for(std::chrono::duration<double>(options_.slowSeconds));
                return !carriesBody(request) && answerScriptedPage(request, response)
                           ? HandlerResponse::Handled
                           : HandlerResponse::Unhandled;
            });
        break;
    case FaultMode::Status500:
        server.set_pre_routing_handler([](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("internal server error (fault mode)", "text/plain");
            return HandlerResponse::Handled;
        });
        break;
    case FaultMode::Huge:
        server.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                response.set_header(kFaultHeader, "huge");
                auto sent = std::make_shared<size_t>(0);
                std::string method = request.method;
                std::string target = request.target;
                std::string userAgent = request.get_header_value("User-Agent");
                std::string isu = request.get_header_value("X-ADNET-ISU");
                response.set_chunked_content_provider(
                    "application/octet-stream",
                    [sent](size_t, httplib::DataSink& sink) {
                        static const std::string chunk(64 * 1024, 'H');
                        if (!sink.write(chunk.data(), chunk.size())) {
                            return false;
                        }
                        *sent += chunk.size();
                        return true;
                    },
                    [this, sent, method, target, userAgent, isu](bool) {
                        log_.request({.method = method,
                                      .target = target,
                                      .status = 200,
                                      .bytes = *sent,
                                      .postBody = {},
                                      .userAgent = userAgent,
                                      .isu = isu,
                                      .note = "huge, ended by the client"});
                    });
                return HandlerResponse::Handled;
            });
        break;
    default:
        server.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                return !carriesBody(request) && answerScriptedPage(request, response)
                           ? HandlerResponse::Handled
                           : HandlerResponse::Unhandled;
            });
        break;
    }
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
    http_->stop();
}

} // namespace zindle::adserver
