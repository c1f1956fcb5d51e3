// The owner's dashboard. Every figure, money text included, comes formatted from the cloud; this
// script only places it. The session cookie is HttpOnly: the script holds only the CSRF token.
"use strict";

(function () {
  const state = { session: null, chart: null, page: null };
  const $ = (id) => document.getElementById(id);

  class SignedOut extends Error {}

  async function api(path, options = {}) {
    const headers = { Accept: "application/json" };
    if (options.body !== undefined) headers["Content-Type"] = "application/json";
    if (options.method && options.method !== "GET" && state.session) {
      headers["X-CSRF-Token"] = state.session.csrfToken;
    }
    const response = await fetch(path, {
      method: options.method || "GET",
      headers,
      body: options.body === undefined ? undefined : JSON.stringify(options.body),
      credentials: "same-origin",
      cache: "no-store",
    });
    let answer = null;
    try {
      answer = await response.json();
    } catch (error) {
      answer = null;
    }
    if (response.status === 401 && !options.signingIn) throw new SignedOut();
    if (!response.ok) {
      throw new Error((answer && answer.error) || "The cloud answered " + response.status + ".");
    }
    return answer;
  }

  // ---- Look ----

  function applyTheme() {
    const session = state.session || {};
    const stored = window.localStorage.getItem("orvanta-dashboard-theme");
    const theme = stored || session.theme || "light";
    document.documentElement.dataset.theme = theme;
    document.documentElement.dataset.palette = session.palette === "slateIndigo" ? "slateIndigo" : "emerald";
    $("theme-toggle").textContent = theme === "dark" ? "Light" : "Dark";
  }

  function token(name) {
    return getComputedStyle(document.documentElement).getPropertyValue(name).trim();
  }

  // ---- Tables ----

  function cell(row, text, label, numeric) {
    const td = document.createElement("td");
    td.textContent = text;
    td.dataset.label = label;
    if (numeric) td.className = "num";
    row.appendChild(td);
    return td;
  }

  function fill(tableId, rows) {
    const body = $(tableId).querySelector("tbody");
    body.replaceChildren(...rows);
  }

  function labels(tableId) {
    return Array.from($(tableId).querySelectorAll("thead th")).map((th) => th.textContent);
  }

  // ---- Pages ----

  function tile(label, value, compare) {
    const box = document.createElement("div");
    box.className = "tile";
    const name = document.createElement("div");
    name.className = "label";
    name.textContent = label;
    const figure = document.createElement("div");
    figure.className = "value";
    figure.textContent = value;
    box.append(name, figure);
    if (compare) {
      const note = document.createElement("div");
      note.className = "compare";
      note.textContent = compare;
      box.appendChild(note);
    }
    return box;
  }

  function weekday(day) {
    const [y, m, d] = day.split("-").map(Number);
    return new Date(Date.UTC(y, m - 1, d)).toLocaleDateString("en-GB", { weekday: "long", timeZone: "UTC" });
  }

  function syncText(shop) {
    return shop.lastSyncedAt === null ? "Never synced" : shop.lastSyncedAt;
  }

  function syncCell(row, shop, label) {
    const td = cell(row, syncText(shop), label, false);
    if (shop.stale) {
      const flag = document.createElement("span");
      flag.className = "flag";
      flag.textContent = shop.lastSyncedAt === null ? "Not synced" : "Overdue";
      flag.title = "No sync for over two sync intervals";
      td.appendChild(flag);
    }
  }

  async function showToday() {
    const today = await api("/api/dashboard/today");
    const past = "Last " + weekday(today.comparedWith) + ": ";
    $("today-caption").textContent =
      weekday(today.date) + " " + today.date + ", up to " + today.now.slice(11) + " · beside last " +
      weekday(today.comparedWith) + " up to the same time";
    const all = today.all.today;
    const before = today.all.lastWeek;
    $("today-all").replaceChildren(
      tile("Sales", String(all.sales), past + before.sales),
      tile("Total", all.total.text, past + before.total.text),
      tile("Average sale", all.average.text, past + before.average.text),
      tile("Refunds", all.refunds.text, past + before.refunds.text),
      tile("Net", all.net.text, past + before.net.text),
    );
    const names = labels("today-table");
    const rows = today.shops.map((shop) => {
      const row = document.createElement("tr");
      row.dataset.shopId = shop.id;
      cell(row, shop.name, names[0]);
      cell(row, String(shop.today.sales), names[1], true);
      cell(row, shop.today.total.text, names[2], true);
      cell(row, shop.today.average.text, names[3], true);
      cell(row, shop.today.refunds.text, names[4], true);
      cell(row, shop.today.net.text, names[5], true);
      cell(row, shop.lastWeek.net.text, names[6], true);
      syncCell(row, shop, names[7]);
      return row;
    });
    const total = document.createElement("tr");
    total.className = "all";
    cell(total, "All shops", names[0]);
    cell(total, String(all.sales), names[1], true);
    cell(total, all.total.text, names[2], true);
    cell(total, all.average.text, names[3], true);
    cell(total, all.refunds.text, names[4], true);
    cell(total, all.net.text, names[5], true);
    cell(total, before.net.text, names[6], true);
    cell(total, "", names[7]);
    rows.push(total);
    fill("today-table", rows);
  }

  function salesQuery() {
    return "from=" + encodeURIComponent($("range-from").value) + "&to=" + encodeURIComponent($("range-to").value) +
      "&by=" + encodeURIComponent($("range-by").value);
  }

  function drawChart(sales) {
    const days = [...new Set(sales.rows.map((row) => row.day))];
    const shades = [token("--accent"), token("--warning"), token("--text-muted"), token("--success"),
      token("--danger"), token("--accent-strong"), token("--border-strong")];
    const datasets = sales.shops.map((shop, index) => ({
      label: shop.name,
      data: days.map((day) => {
        const row = sales.rows.find((r) => r.day === day && r.shopId === shop.id);
        return row ? row.net.value : 0;
      }),
      backgroundColor: shades[index % shades.length],
      borderRadius: 4,
      stack: "net",
    }));
    if (state.chart) state.chart.destroy();
    if (typeof Chart === "undefined") return;
    Chart.defaults.font.family = "Inter, system-ui, sans-serif";
    Chart.defaults.color = token("--text-muted");
    Chart.defaults.borderColor = token("--border");
    state.chart = new Chart($("sales-chart"), {
      type: "bar",
      data: { labels: days.map((day) => (sales.by === "month" ? day : day.slice(5))), datasets },
      options: {
        responsive: true,
        maintainAspectRatio: false,
        animation: false,
        scales: { x: { stacked: true }, y: { stacked: true, beginAtZero: true } },
        plugins: {
          legend: { position: "bottom" },
          tooltip: {
            callbacks: {
              label: (item) => {
                const row = sales.rows.find((r) => r.day === days[item.dataIndex] &&
                  r.shopId === sales.shops[item.datasetIndex].id);
                return item.dataset.label + ": " + (row ? row.net.text : "");
              },
            },
          },
        },
      },
    });
  }

  async function showSales() {
    if (!$("range-from").value || !$("range-to").value) {
      const today = await api("/api/dashboard/sales");
      $("range-from").value = today.from;
      $("range-to").value = today.to;
    }
    const sales = await api("/api/dashboard/sales?" + salesQuery());
    $("csv-link").href = "/api/dashboard/sales.csv?" + salesQuery();
    const periodName = { day: "Day", week: "Week of", month: "Month" }[sales.by] || "Day";
    $("period-heading").textContent = periodName;
    $("sales-heading").textContent = { day: "By day", week: "By week", month: "By month" }[sales.by] || "By day";
    drawChart(sales);
    const methodNames = labels("methods-table");
    fill("methods-table", sales.methods.map((entry) => {
      const row = document.createElement("tr");
      if (entry.shopId === null) row.className = "all";
      cell(row, entry.shop, methodNames[0]);
      cell(row, entry.CASH.text, methodNames[1], true);
      cell(row, entry.CARD.text, methodNames[2], true);
      cell(row, entry.TRANSFER.text, methodNames[3], true);
      return row;
    }));
    const names = labels("sales-table");
    fill("sales-table", sales.rows.map((entry) => {
      const row = document.createElement("tr");
      if (entry.shopId === null) row.className = "all";
      cell(row, entry.day, names[0]);
      cell(row, entry.shop, names[1]);
      cell(row, String(entry.sales), names[2], true);
      cell(row, entry.total.text, names[3], true);
      cell(row, entry.average.text, names[4], true);
      cell(row, entry.refunds.text, names[5], true);
      cell(row, entry.net.text, names[6], true);
      return row;
    }));
  }

  async function showShops() {
    const answer = await api("/api/dashboard/shops");
    $("shops-caption").textContent = answer.shops.length + " shops · now " + answer.now;
    const names = labels("shops-table");
    fill("shops-table", answer.shops.map((shop) => {
      const row = document.createElement("tr");
      cell(row, shop.name, names[0]);
      syncCell(row, shop, names[1]);
      cell(row, shop.syncIntervalMinutes + " minutes", names[2]);
      const stateCell = cell(row, "", names[3]);
      if (!shop.syncOn) {
        stateCell.textContent = "Sync switched off";
      } else if (shop.stale) {
        stateCell.textContent = "Overdue";
      } else {
        stateCell.textContent = "Up to date";
        stateCell.classList.add("ok");
      }
      return row;
    }));
  }

  const pages = { today: showToday, sales: showSales, shops: showShops };

  async function route() {
    const wanted = window.location.hash.replace("#", "");
    const page = pages[wanted] ? wanted : "today";
    state.page = page;
    for (const name of Object.keys(pages)) {
      $("page-" + name).hidden = name !== page;
    }
    for (const link of document.querySelectorAll(".tabs a")) {
      link.classList.toggle("current", link.dataset.page === page);
    }
    $("page-error").hidden = true;
    try {
      await pages[page]();
      document.body.dataset.loaded = page;
    } catch (error) {
      handle(error);
    }
  }

  function handle(error) {
    if (error instanceof SignedOut) {
      showSignIn();
      return;
    }
    $("page-error").textContent = error.message;
    $("page-error").hidden = false;
  }

  // ---- Session ----

  function showSignIn() {
    state.session = null;
    $("app").hidden = true;
    $("sign-in").hidden = false;
    $("email").focus();
  }

  function showApp(session) {
    state.session = session;
    applyTheme();
    $("user-name").textContent = session.user.name;
    $("sign-in").hidden = true;
    $("app").hidden = false;
    route();
  }

  async function signIn(event) {
    event.preventDefault();
    const failure = $("sign-in-error");
    failure.hidden = true;
    $("sign-in-button").disabled = true;
    try {
      const session = await api("/api/dashboard/sign-in", {
        method: "POST",
        body: { email: $("email").value, password: $("password").value },
        signingIn: true,
      });
      $("password").value = "";
      showApp(session);
    } catch (error) {
      failure.textContent = error.message;
      failure.hidden = false;
    } finally {
      $("sign-in-button").disabled = false;
    }
  }

  async function signOut() {
    try {
      await api("/api/dashboard/sign-out", { method: "POST", body: {} });
    } catch (error) {
      if (!(error instanceof SignedOut)) {
        handle(error);
        return;
      }
    }
    showSignIn();
  }

  function toggleTheme() {
    const next = document.documentElement.dataset.theme === "dark" ? "light" : "dark";
    window.localStorage.setItem("orvanta-dashboard-theme", next);
    applyTheme();
    if (state.page) route();
  }

  async function start() {
    $("sign-in-form").addEventListener("submit", signIn);
    $("sign-out").addEventListener("click", signOut);
    $("theme-toggle").addEventListener("click", toggleTheme);
    $("range-form").addEventListener("submit", (event) => {
      event.preventDefault();
      route();
    });
    window.addEventListener("hashchange", () => {
      if (state.session) route();
    });
    applyTheme();
    try {
      showApp(await api("/api/dashboard/session"));
    } catch (error) {
      showSignIn();
    }
  }

  document.addEventListener("DOMContentLoaded", start);
})();
