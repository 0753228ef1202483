// The live floor page: its markup, its script and its style, served from the program itself.
// The script writes every text of the log through textContent, never as markup.

#include "batch/log_serve.h"

namespace trimlex::batch {

// The markup is a frame that the script fills. It finds `source`, `state`, `problem`, `tiles`,
// `lots` and `failures` by id, so a renamed id needs the same change in the script. The header
// cells must keep the order and number of the cells the script builds: eight in lotRow, ten in
// failureRow. `defer` runs the script after the document is parsed, when those elements exist.
// Script and style are linked and not written inline because the policy header sent with this page
// allows them from 'self' alone; an inline block or a style attribute would be ignored by the
// browser.
const std::string_view kFloorPageHtml = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>The floor now</title>
<link rel="stylesheet" href="/page.css">
<script src="/page.js" defer></script>
</head>
<body>
<header>
<h1>The floor now</h1>
<p id="source"></p>
<p id="state" class="state">connecting</p>
</header>
<p id="problem" class="problem" hidden></p>
<section>
<h2>Benches</h2>
<div id="tiles" class="tiles"><p class="none">No bench has worked today.</p></div>
</section>
<section>
<h2>Open lots</h2>
<table id="lots">
<thead><tr><th>Lot</th><th>Job</th><th class="n">Done</th><th class="n">Count</th><th>Progress</th>
<th class="n">Yield</th><th class="n">Passed last hour</th><th class="n">To finish</th></tr></thead>
<tbody></tbody>
</table>
</section>
<section>
<h2>Latest failures</h2>
<table id="failures">
<thead><tr><th>Time</th><th>Bench</th><th>Slot</th><th>Lot</th><th>Device</th><th>Operation</th>
<th>Result</th><th>Cause</th><th>Reason</th><th class="n">Address</th></tr></thead>
<tbody></tbody>
</table>
</section>
</body>
</html>
)html";

// Every event of /events carries the whole page as JSON, and render rebuilds the tiles and both
// table bodies from it, so nothing is kept from one event to the next. The arrays must be there
// even when the log cannot be read, as fill maps over them; PageFeed sends them empty then. A null
// share or time is shown as a dash, while 135 minutes read "2 h 15 min". With 53 done of 50 the
// meter stays at 50. A lot's name goes through encodeURIComponent, else an & in it would cut the
// `name` that /lot reads.
const std::string_view kFloorPageScript = R"js("use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  let skew = 0;  // the server's clock less this browser's

  function el(tag, text, cls) {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (cls) e.className = cls;
    return e;
  }
  function percent(share) {
    return share === null || share === undefined ? "\u2013" : (share * 100).toFixed(1) + " %";
  }
  function duration(ms) {
    const s = Math.max(0, Math.floor(ms / 1000));
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
    const two = (n) => String(n).padStart(2, "0");
    return h > 0 ? h + ":" + two(m) + ":" + two(r) : m + ":" + two(r);
  }
  function minutes(n) {
    if (n === null || n === undefined) return "\u2013";
    return n >= 60 ? Math.floor(n / 60) + " h " + (n % 60) + " min" : n + " min";
  }
  function localTime(utc) {
    const d = new Date(utc);
    return isNaN(d) ? utc : d.toLocaleString();
  }
  function figure(parent, name, value, field) {
    const row = el("div", null, "figure");
    row.appendChild(el("span", name, "name"));
    const v = el("span", value, "value");
    v.dataset.field = field;
    row.appendChild(v);
    parent.appendChild(row);
  }

  function tile(t) {
    const div = el("div", null, "tile");
    div.dataset.bench = t.bench;
    div.dataset.slot = t.slot;
    if (t.lastResult && t.lastResult !== "pass") div.classList.add("failed");
    if (t.lineFaultsAbove) div.classList.add("line");
    const h = el("h3", t.bench);
    if (t.slot) h.appendChild(el("span", "slot " + t.slot, "slot"));
    div.appendChild(h);
    const step = el("p", null, "step");
    const what = el("span", t.step || "no status", "what");
    what.dataset.field = "step";
    step.appendChild(what);
    if (t.sinceMs) {
      const since = el("span", null, "since");
      since.dataset.since = t.sinceMs;
      step.appendChild(since);
    }
    div.appendChild(step);
    figure(div, "last result", t.lastResult || "\u2013", "lastResult");
    figure(div, "lot", t.lot || "\u2013", "lot");
    figure(div, "chips this hour", t.chipsThisHour, "chipsThisHour");
    figure(div, "yield today", percent(t.yieldToday) + " (" + t.passedToday + " of " +
           t.judgedToday + ")", "yieldToday");
    const perHour = t.lineFaultsPerHour === null ? "" :
        " (" + t.lineFaultsPerHour.toFixed(1) + " per hour)";
    figure(div, "line faults today", t.lineFaultsToday + perHour, "lineFaultsToday");
    return div;
  }

  function row(cells) {
    const tr = document.createElement("tr");
    for (const c of cells) {
      const td = el("td", c.text, c.cls);
      if (c.field) td.dataset.field = c.field;
      if (c.node) td.appendChild(c.node);
      tr.appendChild(td);
    }
    return tr;
  }

  function lotRow(l) {
    const bar = el("meter");
    bar.max = Math.max(l.count, 1);
    bar.value = Math.min(l.done, l.count);
    const done = { text: l.done, cls: "n", field: "done" };
    if (l.over) done.cls = "n over";
    const traveller = el("a", l.lot);
    traveller.href = "/lot?name=" + encodeURIComponent(l.lot);
    const tr = row([{ node: traveller, field: "lot" }, { text: l.job, field: "job" }, done,
                    { text: l.count, cls: "n", field: "count" }, { node: bar },
                    { text: percent(l.yield), cls: "n", field: "yield" },
                    { text: l.passedLastHour, cls: "n", field: "passedLastHour" },
                    { text: l.over ? "over its count by " + (l.done - l.count)
                                   : minutes(l.minutesToFinish), cls: "n", field: "toFinish" }]);
    tr.dataset.lot = l.lot;
    if (l.over) tr.classList.add("over");
    return tr;
  }

  function failureRow(f) {
    const address = f.failAddress === null ? "" : "$" + f.failAddress.toString(16).toUpperCase();
    return row([{ text: localTime(f.time) }, { text: f.bench, field: "bench" },
                { text: f.slot }, { text: f.lot }, { text: f.device }, { text: f.operation },
                { text: f.result, field: "result" }, { text: f.cause, field: "cause" },
                { text: f.reason, field: "reason" }, { text: address, cls: "n" }]);
  }

  function fill(parent, items, make, none) {
    parent.replaceChildren(...items.map(make));
    if (items.length === 0 && none) parent.appendChild(none());
  }

  function tick() {
    const now = Date.now() + skew;
    for (const s of document.querySelectorAll("[data-since]"))
      s.textContent = " for " + duration(now - Number(s.dataset.since));
  }

  function render(page) {
    skew = page.nowMs - Date.now();
    $("source").textContent = page.source;
    const problem = $("problem");
    problem.hidden = !page.problem;
    problem.textContent = page.problem ? "The log cannot be read: " + page.problem : "";
    fill($("tiles"), page.tiles, tile, () => el("p", "No bench has worked today.", "none"));
    fill(document.querySelector("#lots tbody"), page.lots, lotRow,
         () => row([{ text: "No lot is open." }]));
    fill(document.querySelector("#failures tbody"), page.failures, failureRow,
         () => row([{ text: "No failure yet." }]));
    $("state").textContent = "live, updated " + new Date().toLocaleTimeString();
    $("state").className = "state live";
    document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
    tick();
  }

  const events = new EventSource("/events");
  events.onmessage = (e) => render(JSON.parse(e.data));
  events.onerror = () => {
    $("state").textContent = "connection lost, trying again";
    $("state").className = "state lost";
  };
  setInterval(tick, 1000);
})();
)js";

// The selectors follow the class names the script sets. A tile can be `failed` (its last result is
// not "pass") and `line` (its line faults are above the limit) at once, so one colours the left
// border and the other draws a ring by box-shadow; with the same property one would hide the
// other. `state` alone is the muted look before the first event, and `live` or `lost` is added
// later. The \25CF is a CSS escape: the raw string passes the backslash on as it is. Names from
// the log may be long and without blanks, hence overflow-wrap.
const std::string_view kFloorPageStyle = R"css(
:root { --ink: #1d2430; --muted: #5c6778; --line: #d8dde5; --pass: #1f7a3f; --fail: #b3261e;
        --warn: #a65f00; font-family: system-ui, sans-serif; color: var(--ink); }
body { margin: 0 auto; padding: 1rem 1.5rem 2rem; max-width: 90rem; background: #f6f7f9; }
header { display: flex; flex-wrap: wrap; align-items: baseline; gap: 0 1.5rem; }
h1 { font-size: 1.5rem; margin: 0.2rem 0; }
h2 { font-size: 1.1rem; margin: 1.5rem 0 0.5rem; }
#source { color: var(--muted); margin: 0; overflow-wrap: anywhere; }
.state { margin: 0 0 0 auto; font-size: 0.9rem; color: var(--muted); }
.state.live::before { content: "\25CF  "; color: var(--pass); }
.state.lost { color: var(--fail); }
.problem { background: #fdecea; border: 1px solid var(--fail); padding: 0.5rem 0.8rem; }
.tiles { display: grid; grid-template-columns: repeat(auto-fill, minmax(15rem, 1fr)); gap: 0.8rem; }
.tile { background: #fff; border: 1px solid var(--line); border-left: 6px solid var(--pass);
        border-radius: 6px; padding: 0.6rem 0.8rem; }
.tile.failed { border-left-color: var(--fail); }
.tile.line { box-shadow: 0 0 0 2px var(--warn); }
.tile h3 { margin: 0 0 0.3rem; font-size: 1.05rem; overflow-wrap: anywhere; }
.tile .slot { font-weight: normal; color: var(--muted); margin-left: 0.5rem; font-size: 0.9rem; }
.step { margin: 0 0 0.4rem; font-size: 1.1rem; }
.step .what { font-weight: 600; }
.step .since { color: var(--muted); font-size: 0.9rem; }
.figure { display: flex; justify-content: space-between; gap: 1rem; font-size: 0.9rem;
          border-top: 1px solid #eef0f3; padding: 0.15rem 0; }
.figure .name { color: var(--muted); }
.figure .value { text-align: right; overflow-wrap: anywhere; }
table { width: 100%; border-collapse: collapse; background: #fff; border: 1px solid var(--line); }
th, td { text-align: left; padding: 0.3rem 0.6rem; border-bottom: 1px solid #eef0f3;
         font-size: 0.9rem; overflow-wrap: anywhere; }
th { background: #eef1f5; }
.n { text-align: right; font-variant-numeric: tabular-nums; }
tr.over td { background: #fff4e0; }
td.over { color: var(--warn); font-weight: 700; }
meter { width: 100%; min-width: 6rem; }
.none { color: var(--muted); }
)css";

}  // namespace trimlex::batch
