#include "tools/adserver/AdNetServer.h"

#include "tools/adserver/RawFaultServer.h"

#include <chrono>
#include <memory>
#include <thread>

namespace zindle::adserver {

namespace {
constexpr const char* kFaultHeader = "X-AdNet-Fault";
}

AdNetServer::AdNetServer(Options options) : options_(options) {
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
    if (isRawFault(options_.fault)) {
        return;
    }
    http_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        if (response.has_header(kFaultHeader)) {
            return; // the endless body logs itself when it ends
        }
        log_.request(request.method, request.target, response.status, response.body.size(),
                     request.body);
    });
    installFault(*http_);
    staticContent_.install(*http_);
}

void AdNetServer::installFault(httplib::Server& server) {
    switch (options_.fault) {
    case FaultMode::Slow:
        server.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
            std::this_thread::sleep_for(std::chrono::duration<double>(options_.slowSeconds));
            return httplib::Server::HandlerResponse::Unhandled;
        });
        break;
    case FaultMode::Status500:
        server.set_pre_routing_handler([](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("internal server error (fault mode)", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
        break;
    case FaultMode::Huge:
        server.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                response.set_header(kFaultHeader, "huge");
                auto sent = std::make_shared<size_t>(0);
                std::string method = request.method;
                std::string target = request.target;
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
                    [this, sent, method, target](bool) {
                        log_.request(method, target, 200, *sent, {}, "huge, ended by the client");
                    });
                return httplib::Server::HandlerResponse::Handled;
            });
        break;
    default:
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
