/*
 * Serves the network's live page at "/" and its figures at "/stats.json" on an httplib server.
 * html() fills the refresh period into the page text once and keeps the result; install()
 * registers both routes, and the JSON route asks LiveStats for a snapshot at the current time from
 * now(). The page's script then fetches "/stats.json" on its own timer and redraws every tile,
 * table and chart from it, so the page and LiveStats::snapshot() must agree on the JSON keys.
 */
#include "tools/adserver/LivePage.h"

#include "json/JSONSerializer.h"

#include <chrono>

namespace zindle::adserver {

namespace {

// The script reads "totals", "ads", "recent", "timeline" and "generatedAt" as snapshot() names
// them, so renaming a key there silently blanks that part of the page. It schedules the next fetch
// in onloadend, so a failed or non-200 answer still leads to another try REFRESH seconds later.
// The chart's x axis puts the newest bucket at the right edge: with 60 buckets of 10 seconds it
// shows 10 minutes and labels "now", "-2 min" up to "-8 min", stopping once the index for "-10
// min" falls below 0. window.lastStats and window.renderCount let a test see what was last drawn.
const char* const kPage = R"PAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>adnet-server: live</title>
<script>
  window.pageErrors = [];
  window.renderCount = 0;
  window.onerror = function (message, source, line) {
    window.pageErrors.push(String(message) + " (line " + line + ")");
    var box = document.getElementById("errors");
    if (box) {
      box.textContent = "Script errors: " + window.pageErrors.join("; ");
      box.hidden = false;
    }
  };
</script>
<style>
  body { font: 14px/1.4 "Liberation Sans", Helvetica, Arial, sans-serif; margin: 16px 24px;
         background: #f4f5f7; color: #1d2330; }
  h1 { font-size: 22px; margin: 0 0 4px; }
  h2 { font-size: 16px; margin: 22px 0 8px; }
  .sub { color: #667; margin: 0 0 16px; }
  .tiles { display: flex; flex-wrap: wrap; gap: 12px; }
  .tile { background: #fff; border-radius: 8px; padding: 10px 16px; min-width: 110px;
          box-shadow: 0 1px 3px rgba(0,0,0,.12); }
  .tile b { display: block; font-size: 24px; }
  .tile span { color: #667; font-size: 12px; text-transform: uppercase; letter-spacing: .04em; }
  table { border-collapse: collapse; background: #fff; box-shadow: 0 1px 3px rgba(0,0,0,.12); }
  th, td { padding: 4px 10px; text-align: right; border-bottom: 1px solid #e4e6ea; }
  th:first-child, td:first-child { text-align: left; }
  th { background: #e9ecf1; font-weight: 600; }
  td.params { text-align: left; font: 12px/1.35 "Liberation Mono", monospace; color: #344; }
  #chart { background: #fff; border-radius: 8px; box-shadow: 0 1px 3px rgba(0,0,0,.12); }
  .legend { font-size: 12px; color: #445; }
  .legend i { display: inline-block; width: 12px; height: 3px; margin: 0 4px 3px 10px; }
  #errors { background: #fde2e1; color: #8a1c14; padding: 8px 12px; border-radius: 6px; }
  .dim { color: #889; }
</style>
</head>
<body>
<h1>adnet-server</h1>
<p class="sub">Live figures of the local ad network, refreshed every <span id="refresh"></span>
seconds. Updated <span id="updated">never</span>.</p>
<p id="errors" hidden></p>
<div class="tiles">
  <div class="tile"><b id="total-requests">0</b><span>requests</span></div>
  <div class="tile"><b id="total-fills">0</b><span>fills</span></div>
  <div class="tile"><b id="total-fillrate">0%</b><span>fill rate</span></div>
  <div class="tile"><b id="total-impressions">0</b><span>impressions</span></div>
  <div class="tile"><b id="total-clicks">0</b><span>clicks</span></div>
  <div class="tile"><b id="total-ctr">0%</b><span>click-through rate</span></div>
</div>
<h2>Requests and clicks, last ten minutes</h2>
<div class="legend"><i style="background:#2f6fdf"></i>requests<i style="background:#e2532d"></i>clicks
  <span class="dim">(per <span id="bucket"></span> seconds)</span></div>
<svg id="chart" width="720" height="200" viewBox="0 0 720 200" role="img"
     aria-label="requests and clicks over time"></svg>
<h2>Per ad</h2>
<table id="ads"><thead><tr><th>ad</th><th>fills</th><th>impressions</th><th>clicks</th>
<th>CTR</th></tr></thead><tbody></tbody></table>
<h2>Last requests</h2>
<table id="recent"><thead><tr><th>time</th><th>status</th><th>served</th><th>parameters</th>
</tr></thead><tbody></tbody></table>
<script>
(function () {
  "use strict";
  var REFRESH = %REFRESH%;
  var SVG = "http://www.w3.org/2000/svg";
  document.getElementById("refresh").textContent = REFRESH;

  function percent(x) { return (100 * (x || 0)).toFixed(1) + "%"; }
  function text(id, value) { document.getElementById(id).textContent = String(value); }
  function cell(row, value, cls) {
    var td = document.createElement("td");
    td.textContent = String(value);
    if (cls) { td.className = cls; }
    row.appendChild(td);
    return td;
  }
  function clock(seconds) {
    var d = new Date(seconds * 1000);
    function two(n) { return (n < 10 ? "0" : "") + n; }
    return two(d.getHours()) + ":" + two(d.getMinutes()) + ":" + two(d.getSeconds());
  }
  function svg(name, attributes) {
    var node = document.createElementNS(SVG, name);
    for (var key in attributes) { node.setAttribute(key, attributes[key]); }
    return node;
  }

  function drawChart(timeline) {
    var chart = document.getElementById("chart");
    while (chart.firstChild) { chart.removeChild(chart.firstChild); }
    var W = 720, H = 200, left = 40, right = 10, top = 10, bottom = 24;
    var requests = timeline.requests || [], clicks = timeline.clicks || [];
    var n = Math.max(requests.length, 1);
    var peak = 1;
    requests.concat(clicks).forEach(function (v) { peak = Math.max(peak, v); });
    var x = function (i) { return left + (W - left - right) * (n === 1 ? 0 : i / (n - 1)); };
    var y = function (v) { return H - bottom - (H - top - bottom) * v / peak; };
    for (var g = 0; g <= 4; g++) {
      var value = Math.round(peak * g / 4);
      chart.appendChild(svg("line", { x1: left, x2: W - right, y1: y(value), y2: y(value),
                                      stroke: "#e4e6ea" }));
      var label = svg("text", { x: left - 6, y: y(value) + 4, "text-anchor": "end",
                                "font-size": 10, fill: "#667" });
      label.textContent = value;
      chart.appendChild(label);
    }
    var minutes = n * timeline.bucketSeconds / 60;
    for (var m = 0; m <= minutes; m += 2) {
      var i = n - 1 - m * 60 / timeline.bucketSeconds;
      if (i < 0) { break; }
      var tick = svg("text", { x: x(i), y: H - 8, "text-anchor": "middle", "font-size": 10,
                               fill: "#667" });
      tick.textContent = m === 0 ? "now" : "-" + m + " min";
      chart.appendChild(tick);
    }
    [[requests, "#2f6fdf"], [clicks, "#e2532d"]].forEach(function (series) {
      var points = series[0].map(function (v, i) { return x(i) + "," + y(v); }).join(" ");
      chart.appendChild(svg("polyline", { points: points, fill: "none", stroke: series[1],
                                          "stroke-width": 2 }));
    });
  }

  function render(stats) {
    var t = stats.totals;
    text("total-requests", t.requests);
    text("total-fills", t.fills);
    text("total-fillrate", percent(t.fillRate));
    text("total-impressions", t.impressions);
    text("total-clicks", t.clicks);
    text("total-ctr", percent(t.ctr));
    text("bucket", stats.timeline.bucketSeconds);
    text("updated", clock(stats.generatedAt));

    var ads = document.querySelector("#ads tbody");
    ads.textContent = "";
    stats.ads.forEach(function (ad) {
      var row = document.createElement("tr");
      row.setAttribute("data-ad", ad.id);
      cell(row, ad.id);
      cell(row, ad.fills);
      cell(row, ad.impressions);
      cell(row, ad.clicks);
      cell(row, percent(ad.ctr));
      ads.appendChild(row);
    });
    var total = document.createElement("tr");
    cell(total, "total");
    cell(total, t.fills);
    cell(total, t.impressions);
    cell(total, t.clicks);
    cell(total, percent(t.ctr));
    total.style.fontWeight = "600";
    ads.appendChild(total);

    var recent = document.querySelector("#recent tbody");
    recent.textContent = "";
    stats.recent.forEach(function (r) {
      var row = document.createElement("tr");
      cell(row, clock(r.at));
      cell(row, r.status);
      cell(row, r.served === null ? "no ad" : r.served);
      cell(row, r.parameters.map(function (p) { return p.name + "=" + p.value; }).join("\n"),
           "params").style.whiteSpace = "pre-wrap";
      recent.appendChild(row);
    });
    drawChart(stats.timeline);
    window.lastStats = stats;
    window.renderCount += 1;
  }

  function refresh() {
    var request = new XMLHttpRequest();
    request.open("GET", "/stats.json");
    request.onload = function () {
      if (request.status === 200) { render(JSON.parse(request.responseText)); }
    };
    request.onloadend = function () { setTimeout(refresh, REFRESH * 1000); };
    request.send();
  }
  refresh();
})();
</script>
</body>
</html>
)PAGE";

} // namespace

// Returns the same string on every call, so callers may keep the reference for the life of the
// program.
const std::string& LivePage::html() {
    // A function-local static is initialized only once, even when several server worker threads
    // make the first call together, as C++ guarantees.
    static const std::string page = [] {
        // Built by appending: replace() here trips GCC 12's false -Wrestrict (GCC bug 105329).
        const std::string_view text = kPage;
        // kPage holds this mark once, in "var REFRESH = %REFRESH%;", so the page script gets a
        // bare number such as 3.
        const std::string_view mark = "%REFRESH%";
        const size_t at = text.find(mark);
        // Text before the mark, then the number, then the text after the mark's nine characters.
        std::string built(text.substr(0, at));
        built += std::to_string(kRefreshSeconds);
        built += text.substr(at + mark.size());
        return built;
    }();
    return page;
}

double LivePage::now() {
    using namespace std::chrono;
    // Wall-clock seconds with a fractional part; the page multiplies generatedAt and each "at" by
    // 1000 to build a JavaScript Date from them.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Both routes answer with "Cache-Control: no-store", so a browser refetches the figures on every
// refresh instead of reusing an old answer.
void LivePage::install(httplib::Server& server, LiveStats& stats) {
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(html(), "text/html; charset=utf-8");
    });
    // The handler keeps a reference to stats, so stats must outlive the server and every request
    // it may still be serving.
    server.Get("/stats.json", [&stats](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        // snapshot() takes LiveStats' own lock, so this may run on any worker thread while others
        // keep calling record().
        response.set_content(JSONSerializer::serializer()->serializeObject(stats.snapshot(now())),
                             "application/json");
    });
}

} // namespace zindle::adserver
