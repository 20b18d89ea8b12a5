// The column's page: the newest state from the controller's stream, and the run's chart.
"use strict";

const roles = ["Дефлегм", "Насадка", "Бак", "спирт на вых."];
const colours = ["#c00000", "#0050c0", "#008000", "#a000a0"];
const $ = (id) => document.getElementById(id);
let chart = null;
let span = 0;  // seconds shown at the right end; 0: the whole run
let lastT = 0;
// The run's points by dataset, kept here and changed in place: once the chart thins a dataset
// out for drawing, its `data` is the thinned copy (and after that, at times, read-only), so new
// points go into these arrays, which each dataset is given once.
let series = [];

function hms(s) {
  s = Math.max(0, Math.floor(s));
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), sec = s % 60;
  return h + ":" + String(m).padStart(2, "0") + ":" + String(sec).padStart(2, "0");
}

function makeChart() {
  const sets = [];
  roles.forEach((name, k) => sets.push({
    label: name, data: [], borderColor: colours[k], backgroundColor: colours[k],
    borderWidth: 2, pointRadius: 0, spanGaps: false, yAxisID: "y" }));
  roles.forEach((name, k) => sets.push({
    label: "порог V(" + (k + 1) + ")", data: [], borderColor: colours[k], borderWidth: 1,
    borderDash: [6, 4], pointRadius: 0, yAxisID: "y" }));
  sets.push({ label: "клапан открыт", data: [], stepped: true, fill: "origin",
              backgroundColor: "rgba(0,160,0,0.15)", borderWidth: 0, pointRadius: 0,
              yAxisID: "yValve" });
  chart = new Chart($("chart"), {
    type: "line",
    data: { datasets: sets },
    options: {
      animation: false, parsing: false, normalized: true, maintainAspectRatio: false,
      interaction: { mode: "nearest", axis: "x", intersect: false },
      scales: {
        x: { type: "linear", ticks: { callback: (v) => hms(v), maxTicksLimit: 7 } },
        y: { title: { display: true, text: "°C" } },
        yValve: { type: "linear", axis: "y", display: false, min: 0, max: 1 },
      },
      plugins: {
        decimation: { enabled: true, algorithm: "min-max" },
        legend: { labels: { boxWidth: 14, font: { size: 11 } } },
        tooltip: { callbacks: { title: (items) => items.length ? hms(items[0].parsed.x) : "" } },
      },
    },
  });
}

function addPoints(points, reset) {
  const sets = chart.data.datasets;
  if (series.length !== sets.length) series = sets.map(() => []);
  if (reset) series.forEach((a) => { a.length = 0; });
  for (const p of points) {
    const t = p[0];
    for (let k = 0; k < 4; ++k) {
      series[k].push({ x: t, y: p[1 + k] });
      series[4 + k].push({ x: t, y: p[5 + k] });
    }
    series[8].push({ x: t, y: p[9] });
    lastT = t;
  }
  sets.forEach((d, k) => {
    if (d._data !== series[k] && d.data !== series[k]) d.data = series[k];
  });
  zoom();
}

function zoom() {
  chart.options.scales.x.min = span > 0 ? Math.max(0, lastT - span) : undefined;
  chart.update("none");
}

function text(id, value) {
  $(id).textContent = value === null || value === undefined || value === "" ? "—" : value;
}

function showRows(rows) {
  const body = $("rows").tBodies[0];
  while (body.rows.length < rows.length) {
    const tr = body.insertRow();
    tr.insertCell().className = "c";
    tr.insertCell().className = "t";
    tr.insertCell().className = "v";
  }
  rows.forEach((row, i) => {
    const cells = body.rows[i].cells;
    cells[0].textContent = row.caption;
    cells[1].textContent = row.t === null ? "" : row.t;
    cells[2].textContent = row.threshold === null ? "" : row.threshold;
  });
}

// An estimate with its unit and the word that says what it is; "—" where there is none.
function estimate(id, value, unit) {
  $(id).textContent = value === null || value === undefined ? "—" : value + " " + unit + " (оценка)";
}

function showEstimates(e) {
  $("estimates").hidden = !e;
  if (!e) return;
  estimate("strength_head", e.strength_head, "%");
  estimate("strength_tank", e.strength_tank, "%");
  estimate("volume_l", e.volume_l, "л");
  estimate("rate_l_per_h", e.rate_l_per_h, "л/ч");
  // The pressure is a measurement only from the sensor; the fixed value is estimates.conf's.
  let source = e.pressure_measured ? "измерено датчиком" : "задано, не измерено";
  if (!e.pressure_measured && e.pressure_problem) source += "; датчик: " + e.pressure_problem;
  $("pressure").textContent = e.pressure_kpa === null ? "—" : e.pressure_kpa + " кПа (" + source + ")";
}

function showNotes(notes) {
  const list = $("note_list");
  while (list.children.length > notes.length) list.lastChild.remove();
  while (list.children.length < notes.length) {
    const li = document.createElement("li");
    li.append(document.createElement("b"), document.createElement("span"));
    list.append(li);
  }
  // The newest first.
  notes.slice().reverse().forEach((note, i) => {
    const [time, words] = list.children[i].children;
    time.textContent = note.t === null ? "—" : hms(note.t);
    words.textContent = note.text;
  });
}

let lastState = null;

function show(state) {
  if (!state.rows) return;
  lastState = state;
  const running = $("running");
  running.textContent = state.running ? "Система работает" : "Система остановлена";
  running.className = "running " + (state.running ? "on" : "off");
  text("run_s", state.run_s === null ? null : hms(state.run_s));
  $("stop").hidden = !state.stop;
  if (state.stop) {
    $("stop_reason").textContent = state.stop.reason;
    $("stop_from").textContent = state.stop.from === "web" ? "остановлено с веб-страницы" : "";
  }
  showRows(state.rows);
  text("hot", state.hot);
  text("valve", state.valve);
  text("takeoff", state.takeoff);
  text("log_time", state.log_time);
  $("news").textContent = state.news.replace(/\r\n?/g, "\n");
  $("command").hidden = !state.allow_stop;
  showEstimates(state.estimates);
  showNotes(state.notes || []);
}

function link(good, words) {
  const l = $("link");
  l.textContent = words;
  l.className = "link " + (good ? "good" : "bad");
}

function listen() {
  const source = new EventSource("/events");
  source.onopen = () => link(true, "связь есть");
  source.onerror = () => link(false, "нет связи, переподключение…");
  source.onmessage = (e) => {
    const m = JSON.parse(e.data);
    show(m.state);
    addPoints(m.points, m.reset);
    document.body.dataset.updates = String(Number(document.body.dataset.updates || 0) + 1);
  };
}

function setupZoom() {
  for (const b of document.querySelectorAll(".zoom button")) {
    b.addEventListener("click", () => {
      span = Number(b.dataset.span);
      document.querySelectorAll(".zoom button").forEach((o) => o.classList.toggle("on", o === b));
      zoom();
    });
  }
}

function setupStop() {
  $("Stop_sys_button").addEventListener("click", async () => {
    if (!window.confirm("Остановить систему?")) return;
    const result = $("command_result");
    try {
      const r = await fetch("/stop", { method: "POST", headers: { "X-Column-Command": "stop" } });
      result.textContent = r.ok ? "Команда отправлена" : "Команда не принята (" + r.status + ")";
    } catch (e) {
      result.textContent = "Нет связи: команда не отправлена";
    }
  });
}

function setupNotes() {
  $("note_form").addEventListener("submit", async (event) => {
    event.preventDefault();
    const note = $("note"), result = $("note_result");
    if (!note.value.trim()) return;
    try {
      const r = await fetch("/note", {
        method: "POST", body: note.value,
        headers: { "X-Column-Command": "note", "Content-Type": "text/plain; charset=utf-8" } });
      if (r.ok) {
        note.value = "";
        result.textContent = "Заметка добавлена";
      } else {
        result.textContent = "Заметка не принята (" + r.status + "): " + (await r.text()).trim();
      }
    } catch (e) {
      result.textContent = "Нет связи: заметка не отправлена";
    }
  });
}

makeChart();
setupZoom();
setupStop();
setupNotes();
listen();
