#include "tools/adserver/LandingPages.h"

#include "tools/adserver/BaseURL.h"

#include <algorithm>

namespace zindle::adserver {

namespace {

struct PageText {
    const char* name;
    const char* title;
    const char* text;
};

constexpr PageText kPages[] = {
    {"welcome", "Welcome to Daily Answers",
     "A new answer for every question, every day. Shake the ball and see."},
    {"offers", "This Week's Offers",
     "Two balls for the price of one, and free answers on Sundays."},
    {"new-ball", "The New Ball", "Nine colours, a slower reveal and answers in four languages."},
    {"messages", "Fortune by Text", "Send ANSWER to 55501 and get a fortune every morning."},
    {"search-help", "Searching the Archive",
     "Type a question, pick a suggestion or press Search: the archive finds the answers."},
    {"results", "Search Results", "Answers from the archive."},
    {"shop", "Zindle Test Shop", "Fortune balls and answer books since 2009."},
    {"about", "About AdNet", "This page is served by adnet-server, the local ad network."},
};

const PageText* findPage(std::string_view name) {
    for (const PageText& page : kPages) {
        if (name == page.name) {
            return &page;
        }
    }
    return nullptr;
}

std::string head(std::string_view title) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=320\"><title>" +
           LandingPages::escapeHTML(title) + "</title></head>\n<body>\n<h1>" +
           LandingPages::escapeHTML(title) + "</h1>\n";
}

// The value of one parameter of a query, percent escapes and "+" decoded.
std::string queryValue(std::string_view query, std::string_view key) {
    httplib::Params params;
    httplib::detail::parse_query_text(std::string(query), params);
    auto it = params.find(std::string(key));
    return it == params.end() ? std::string() : it->second;
}

} // namespace

const std::vector<std::string>& LandingPages::names() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> all;
        for (const PageText& page : kPages) {
            all.emplace_back(page.name);
        }
        return all;
    }();
    return list;
}

std::string LandingPages::escapeHTML(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string LandingPages::simplePage(std::string_view title, std::string_view text) {
    return head(title) + "<p>" + escapeHTML(text) + "</p>\n</body></html>\n";
}

std::optional<std::string> LandingPages::page(std::string_view name, std::string_view query,
                                              std::string_view affiliateBase) {
    const PageText* page = findPage(name);
    if (!page) {
        return std::nullopt;
    }
    std::string html = head(page->title) + "<p>" + escapeHTML(page->text) + "</p>\n";
    if (name == "results") {
        std::string q = queryValue(query, "q");
        html += "<p id=\"query\">You searched for: " + escapeHTML(q) + "</p>\n<ol>\n";
        for (const char* answer : {"Yes, definitely.", "Ask again later.", "Signs point to yes."}) {
            html += "<li>" + escapeHTML(q) + ": " + answer + "</li>\n";
        }
        html += "</ol>\n";
    }
    if (name == "offers") {
        html += "<p><a id=\"store\" href=\"" + escapeHTML(affiliateBase) +
                "/aff/start?app=night-sounds&amp;id=100002\">Get Night Sounds</a></p>\n";
    }
    html += "<ul>\n";
    for (const PageText& other : kPages) {
        if (other.name != name) {
            html += std::string("<li><a href=\"/landing/") + other.name + "\">" +
                    escapeHTML(other.title) + "</a></li>\n";
        }
    }
    html += "</ul>\n</body></html>\n";
    return html;
}

std::string LandingPages::canvasPage() {
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><meta name="viewport" content="width=320">
<title>AdNet canvas</title>
<style>
body { margin: 0; font-family: sans-serif; background: #222; color: #fff; }
#bar { display: flex; justify-content: space-between; padding: 6px; background: #444; }
#bar a { color: #fff; }
iframe { border: 0; width: 100%; height: 250px; background: #fff; }
</style>
<script>
// The app hands over the click URL and the ad's title once the page has loaded.
var adnet = { version: "20090617" };
function cb(url, title) {
  document.getElementById("title").textContent = title;
  document.getElementById("page").src = url;
  document.getElementById("open").href = "adnet://launch?url=" + encodeURIComponent(url);
  document.body.setAttribute("data-url", url);
}
</script></head>
<body>
<div id="bar"><a id="open" href="#">Open</a><span id="title"></span>
<a id="close" href="adnet://closecanvas">Close</a></div>
<iframe id="page"></iframe>
</body></html>
)";
}

void LandingPages::install(httplib::Server& server) {
    server.Get(R"(/landing/([A-Za-z0-9_-]+))",
               [](const httplib::Request& request, httplib::Response& response) {
                   std::string target = request.target;
                   auto mark = target.find('?');
                   std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);
                   auto html = page(request.matches[1].str(), query,
                                    BaseURL::onHost(request, "affiliate.localhost"));
                   if (!html) {
                       response.status = 404;
                       response.set_content(simplePage("Not found", "There is no such page."),
                                            "text/html; charset=utf-8");
                       return;
                   }
                   response.set_content(*html, "text/html; charset=utf-8");
               });
}

} // namespace zindle::adserver
