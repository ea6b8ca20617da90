/*
 * Builds the landing pages as HTML strings from a fixed table of names, titles and texts, and
 * registers their routes. Each titled page opens with two 28-pixel link blocks, first the next
 * page in the ring and then elsewhere, before its heading. It ends with links to every other
 * titled page. The results page adds the decoded q parameter, and the offers page adds the
 * affiliate link. install registers the fixed routes before the /landing/<name> pattern, and every
 * text or URL placed in the markup goes through escapeHTML.
 */
#include "tools/adserver/LandingPages.h"

#include "tools/adserver/BaseURL.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

namespace zindle::adserver {

namespace {

struct PageText {
    const char* name;
    const char* title;
    const char* text;
};

// The order of this table sets the ring: each page's next link goes to the following entry, and
// the last entry wraps back to the first.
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

// An exact, case-sensitive linear search; nullptr makes page() return none.
const PageText* findPage(std::string_view name) {
    for (const PageText& page : kPages) {
        if (name == page.name) {
            return &page;
        }
    }
    return nullptr;
}

// Links that are tapped in tests sit at fixed places: blocks of a fixed height from the top.
constexpr const char* kStyle =
    "<style>body{margin:0;font-family:sans-serif}h1,p,ul{margin:8px}"
    "a.block{display:block;height:28px;line-height:28px;padding:0 8px;overflow:hidden;"
    "border-bottom:1px solid #ccc;box-sizing:border-box}</style>";

// Titles are escaped. Passing false for heading leaves out the h1, so link blocks can come first
// at fixed offsets from the top.
std::string head(std::string_view title, bool heading = true) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=320\"><title>" +
           LandingPages::escapeHTML(title) + "</title>" + kStyle + "</head>\n<body>\n" +
           (heading ? "<h1>" + LandingPages::escapeHTML(title) + "</h1>\n" : std::string());
}

// href and text are escaped but id is inserted as given, so callers pass plain identifiers.
std::string block(std::string_view id, std::string_view href, std::string_view text) {
    return "<a class=\"block\" id=\"" + std::string(id) + "\" href=\"" +
           LandingPages::escapeHTML(href) + "\">" + LandingPages::escapeHTML(text) + "</a>\n";
}

// The page after this one in the ring of pages.
const PageText& nextPage(const PageText& page) {
    // This compares addresses, so page must be an element of kPages, as findPage returns. For
    // example, "about", the last entry, wraps to "welcome". Any other reference falls back to the
    // first entry.
    const size_t count = std::size(kPages);
    for (size_t i = 0; i < count; ++i) {
        if (&kPages[i] == &page) {
            return kPages[(i + 1) % count];
        }
    }
    return kPages[0];
}

// The value of one parameter of a query, percent escapes and "+" decoded.
std::string queryValue(std::string_view query, std::string_view key) {
    // The parameters go through httplib's query parser, which decodes them into a multimap. A
    // missing key gives an empty string, and with a repeated key, find returns any one of its
    // values.
    httplib::Params params;
    httplib::detail::parse_query_text(std::string(query), params);
    auto it = params.find(std::string(key));
    return it == params.end() ? std::string() : it->second;
}

} // namespace

const std::vector<std::string>& LandingPages::names() {
    // The names come in table order, which is also the ring order.
    static const std::vector<std::string> list = [] {
        std::vector<std::string> all;
        for (const PageText& page : kPages) {
            all.emplace_back(page.name);
        }
        return all;
    }();
    return list;
}

// Escapes the five characters that matter in text and quoted attributes; all other bytes, UTF-8
// included, pass through unchanged. For example, Tom's <b> becomes Tom&#39;s &lt;b&gt;.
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

std::string LandingPages::leavingPage(const Hosts& hosts) {
    // Each link is one 28-point block from the top of the page, in this order.
    std::string html = head("Elsewhere", false);
    // The tel block sits at 0, mail at 28, sms at 56 and so on, so moving or removing a line
    // shifts every later block.
    html += block("tel", "tel:555-0123", "Call us: 555-0123");
    html += block("mail", "mailto:answers@zindle.localhost?subject=Hello", "Write to us");
    html += block("sms", "sms:55501", "Text ANSWER to 55501");
    html += block("file", "file:///etc/passwd", "A local file (never opened)");
    // The map, video and store links are built from the base URLs in hosts, which install derives
    // from the request.
    html += block("map", hosts.maps + "/?q=Zindle+Test+Shop", "Find the shop on the map");
    html += block("video", hosts.video + "/watch?v=ball", "Watch the ball in action");
    html += block("channel", hosts.video + "/channel/zindle", "The ball's channel page");
    html += block("store", hosts.affiliate + "/aff/start?app=night-sounds&id=100002",
                  "Get Night Sounds");
    // After the blocks come the heading and a list of every titled page; none is skipped because
    // elsewhere is not in kPages.
    html += "<h1>Elsewhere</h1>\n<p>Links that leave the app.</p>\n<ul>\n";
    for (const PageText& other : kPages) {
        html += std::string("<li><a href=\"/landing/") + other.name + "\">" +
                escapeHTML(other.title) + "</a></li>\n";
    }
    return html + "</ul>\n</body></html>\n";
}

std::optional<std::string> LandingPages::page(std::string_view name, std::string_view query,
                                              std::string_view affiliateBase) {
    const PageText* page = findPage(name);
    if (!page) {
        return std::nullopt;
    }
    const PageText& next = nextPage(*page);
    // Putting the blocks before the h1 keeps next at 0 and elsewhere at 28 on every titled page.
    std::string html =
        head(page->title, false) +
        block("next", std::string("/landing/") + next.name, std::string("Next: ") + next.title) +
        block("elsewhere", "/landing/elsewhere", "Links that leave the app") + "<h1>" +
        escapeHTML(page->title) + "</h1>\n<p>" + escapeHTML(page->text) + "</p>\n";
    if (name == "results") {
        // q arrives decoded and is escaped once more for each place it appears, so a search for
        // a<b shows as text, not markup.
        std::string q = queryValue(query, "q");
        html += "<p id=\"query\">You searched for: " + escapeHTML(q) + "</p>\n<ol>\n";
        // The three answers are fixed literals with nothing to escape; only q, which comes from
        // the request, is escaped.
        for (const char* answer : {"Yes, definitely.", "Ask again later.", "Signs point to yes."}) {
            html += "<li>" + escapeHTML(q) + ": " + answer + "</li>\n";
        }
        html += "</ol>\n";
    }
    if (name == "offers") {
        // affiliateBase is escaped, while the & inside the fixed query is written already escaped
        // as &amp;.
        html += "<p><a id=\"store\" href=\"" + escapeHTML(affiliateBase) +
                "/aff/start?app=night-sounds&amp;id=100002\">Get Night Sounds</a></p>\n";
    }
    html += "<ul>\n";
    for (const PageText& other : kPages) {
        // other.name converts to a string_view for the comparison, so the match is by content and
        // leaves out only the page itself.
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
body { margin: 0; font-family: sans-serif; background: #222; color: #fff; overflow: hidden; }
#bar { display: flex; height: 36px; background: #444; }
#bar a { display: block; width: 80px; line-height: 36px; text-align: center; color: #fff; }
#title { flex: 1; line-height: 36px; overflow: hidden; white-space: nowrap; text-align: center; }
iframe { display: block; border: 0; width: 100%; height: 259px; background: #fff; }
</style>
<script>
// The app hands over the click URL and the ad's title once the page has loaded; the page
// shows the title (also as the document's title) and the clicked page below its bar.
var adnet = { version: "20090617" };
function cb(url, title) {
  document.title = title;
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
    // These routes are registered before the /landing/<name> pattern because the pattern would
    // also match elsewhere, slow and moved. None of them is in kPages, so page() would answer them
    // with a 404.
    server.Get("/landing/elsewhere",
               [](const httplib::Request& request, httplib::Response& response) {
                   // Each base URL comes from BaseURL::onHost with the request, in the order of
                   // Hosts' fields: affiliate, maps, video.
                   Hosts hosts{BaseURL::onHost(request, "affiliate.localhost"),
                               BaseURL::onHost(request, "maps.localhost"),
                               BaseURL::onHost(request, "video.localhost")};
                   response.set_content(leavingPage(hosts), "text/html; charset=utf-8");
               });
    server.Get("/landing/slow", [](const httplib::Request&, httplib::Response& response) {
        // The handler's thread blocks for kSlowMilliseconds, 2000 ms, before answering.
        std::this_thread::sleep_for(std::chrono::milliseconds(kSlowMilliseconds));
        response.set_content(simplePage("The Slow Page", "This page took its time."),
                             "text/html; charset=utf-8");
    });
    server.Get("/landing/moved", [](const httplib::Request& request, httplib::Response& response) {
        // The redirect target is absolute, built from the request's own base URL.
        response.set_redirect(BaseURL::of(request) + "/landing/welcome", 302);
    });
    server.Get(R"(/landing/([A-Za-z0-9_-]+))",
               [](const httplib::Request& request, httplib::Response& response) {
                   // The query is taken raw from the target after the first '?' and left encoded;
                   // queryValue decodes it inside page().
                   std::string target = request.target;
                   auto mark = target.find('?');
                   std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);
                   auto html = page(request.matches[1].str(), query,
                                    BaseURL::onHost(request, "affiliate.localhost"));
                   // An unknown name gets a 404 status with a small HTML page of its own as the
                   // body.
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
