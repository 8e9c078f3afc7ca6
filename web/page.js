// The page's behaviour: it hands the number and the word list to the module (page.cpp, the
// commands' own C++ in WebAssembly), which runs in a worker of its own (worker.js), and draws the
// lines it gives back. Nothing here decides which lines there are or in what order; this only
// draws them, and keeps the page answering whatever the search does.
"use strict";

(function () {
  const LISTS = {
    de: { file: "lists/de.dict", about: "German: Debian's wngerman (igerman98 by Björn Jacke, " +
          "GPL-2 or later), converted by digitword-dict." },
    en: { file: "lists/en.dict", about: "American English: Debian's wamerican (SCOWL by Kevin " +
          "Atkinson), converted by digitword-dict." },
    own: { file: null, about: "Your own list: converted on this page by digitword-dict's code; " +
           "the file never leaves your computer." },
  };
  const STEP = 10;
  const MOST = 1000;

  const numberField = document.getElementById("number");
  const numberMessage = document.getElementById("number-message");
  const listField = document.getElementById("list");
  const listAbout = document.getElementById("list-about");
  const ownField = document.getElementById("own-field");
  const ownFile = document.getElementById("own-file");
  const ownMessage = document.getElementById("own-message");
  const status = document.getElementById("status");
  const results = document.getElementById("results");
  const more = document.getElementById("more");
  const link = document.getElementById("link");

  // A search no longer wanted that the worker has been busy with for SUPERSEDED_MS is stopped (a
  // fresh worker takes its place); a search that runs long says so after SLOW_MS, and after
  // GIVE_UP_MS it is stopped and the page says why.
  const SUPERSEDED_MS = 200;
  const SLOW_MS = 400;
  const GIVE_UP_MS = 3000;

  const page = {
    worker: null,      // the worker that holds the module (worker.js)
    loaded: null,      // the list that worker holds, or null
    list: "de",
    count: STEP,
    ownDictionary: null,  // the converted own list (bytes), kept for a fresh worker
    ownName: "",
    timings: [],       // milliseconds from a key's event to its lines in the page
    frames: [],        // ... to the start of the next frame that shows them
    restarts: 0,       // fresh workers after a failed call
    replaced: 0,       // fresh workers in place of one busy with a search no longer wanted
    lastFailure: "",   // what the last failed call into the module threw
    ownMilliseconds: 0,  // from a picked file to its first lines (or to its list in place)
  };
  window.digitwordPage = page;

  function setText(element, text) {
    // The same text again is not written: a live region would read it out again.
    if (element.textContent !== text) element.textContent = text;
  }

  // The worker: one at a time. Its module is compiled once, from the bytes fetched once, and
  // handed to every worker, as are the word lists' bytes, so a fresh worker asks for no file
  // but its scripts.
  let wasm = null;
  let engine = null;   // { worker, ready, pending: id -> { resolve, reject } }
  let nextId = 1;
  let failuresInARow = 0;   // failed calls with no answer between them

  class Stopped extends Error {}   // the worker was ended before it answered

  function startWorker() {
    const worker = new Worker("worker.js");
    const current = { worker, pending: new Map() };
    current.ready = new Promise((resolve, reject) => { current.started = resolve; current.refused = reject; });
    current.ready.catch(() => {});
    worker.onmessage = (event) => {
      const m = event.data;
      if (engine !== current) return;
      if (m.failed !== undefined) {
        if (current.isReady) failed(m.failed, m.id);
        else notStarted(current, m.failed);
        return;
      }
      if (m.ready) {
        current.isReady = true;
        current.started();
        return;
      }
      failuresInARow = 0;
      const waiting = current.pending.get(m.id);
      if (waiting) {
        current.pending.delete(m.id);
        waiting.resolve(m);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      const why = event.message || "the worker failed";
      if (engine !== current) return;
      if (current.isReady) failed(why, undefined);
      else notStarted(current, why);
    };
    worker.postMessage({ op: "start", wasm });
    engine = current;
    page.worker = worker;
    page.loaded = null;
  }

  // A worker whose module could not start: what it was asked ends with an error, and the page
  // says so (no fresh worker would do better).
  function notStarted(current, why) {
    page.lastFailure = why;
    current.worker.terminate();
    current.refused(new Error(why));
    setText(status, "The page could not start its search.");
  }

  // Ends the worker (its unanswered requests end with `error`) and starts a fresh one, which
  // takes the list at once unless `idle`.
  function replaceWorker(error, idle) {
    const old = engine;
    old.worker.terminate();
    startWorker();
    old.refused(error);
    for (const waiting of old.pending.values()) waiting.reject(error);
    if (!idle) loadList().catch(() => {});
  }

  // Sends `message` to the worker once it is ready; its answer resolves the promise. `tag` marks
  // the request, so that a failure can be told apart.
  function request(message, tag) {
    const current = engine;
    return current.ready.then(() => new Promise((resolve, reject) => {
      if (engine !== current) {
        reject(new Stopped());
        return;
      }
      const id = nextId++;
      current.pending.set(id, { resolve, reject, tag });
      current.worker.postMessage(Object.assign({ id }, message));
    }));
  }

  // "ok REST" / "bad WHY" / "error WHY" and the lines after the first.
  function parse(reply) {
    const lines = reply.split("\n");
    const first = lines.shift();
    const space = first.indexOf(" ");
    const head = space < 0 ? first : first.slice(0, space);
    const rest = space < 0 ? "" : first.slice(space + 1);
    if (lines.length && lines[lines.length - 1] === "") lines.pop();
    return { head, rest, lines };
  }

  const fetched = {};   // list -> the promise of its bytes, fetched once
  function dictionaryBytes(name) {
    if (name === "own") return Promise.resolve(page.ownDictionary);
    if (!fetched[name]) {
      fetched[name] = fetch(LISTS[name].file).then((response) => {
        if (!response.ok) throw new Error("the word list could not be loaded");
        return response.arrayBuffer();
      }).then((buffer) => new Uint8Array(buffer));
      fetched[name].catch(() => { delete fetched[name]; });   // tried again next time
    }
    return fetched[name];
  }

  // Puts the chosen list into the worker's module (once per list and worker). False when there
  // is none yet (an own list not picked) or the engine refused it.
  let loading = null;   // { engine, name, promise } of the load under way
  function loadList() {
    const name = page.list;
    if (page.loaded === name) return Promise.resolve(true);
    if (loading && loading.engine === engine && loading.name === name) return loading.promise;
    const current = engine;
    const promise = (async () => {
      const bytes = await dictionaryBytes(name);
      if (!bytes) return false;
      const r = parse((await request({ op: "load", name, bytes })).reply);
      if (engine !== current) throw new Stopped();
      if (r.head !== "ok") {
        setText(status, "The word list could not be used: " + r.rest);
        return false;
      }
      page.loaded = name;
      return true;
    })();
    loading = { engine: current, name, promise };
    promise.then(() => { if (loading && loading.promise === promise) loading = null; },
                 () => { if (loading && loading.promise === promise) loading = null; });
    return promise;
  }

  function updateLink() {
    const params = new URLSearchParams();
    params.set("number", numberField.value);
    params.set("list", page.list);
    params.set("n", String(page.count));
    const href = "index.html?" + params.toString();
    link.setAttribute("href", href);
    try { history.replaceState(null, "", href); } catch (e) { /* a file: page may refuse */ }
  }

  // One line drawn: each word with its digits under it, each kept digit block set apart. The
  // digits under a word are the number's next digits, one per letter of the word.
  function drawLine(text, digits, at) {
    const item = document.createElement("li");
    item.dataset.line = text;
    const spoken = document.createElement("span");
    spoken.className = "visually-hidden";
    spoken.textContent = text;
    item.appendChild(spoken);
    for (const piece of text.split(" ")) {
      const kept = /^[0-9]+$/.test(piece);
      const used = kept ? piece.length : piece.replace(/[^A-Za-z]/g, "").length;
      const box = document.createElement("span");
      box.className = kept ? "piece kept" : "piece word";
      box.setAttribute("aria-hidden", "true");
      const word = document.createElement("span");
      word.className = "text";
      word.textContent = piece;
      const under = document.createElement("span");
      under.className = "digits";
      under.textContent = kept ? "kept" : digits.slice(at, at + used);
      box.appendChild(word);
      box.appendChild(under);
      item.appendChild(box);
      at += used;
    }
    return item;
  }

  function clearResults() {
    results.replaceChildren();
    more.hidden = true;
  }

  function showBad(why) {
    setText(numberMessage, why);
    numberField.setAttribute("aria-invalid", "true");
  }

  function clearBad() {
    setText(numberMessage, "");
    numberField.removeAttribute("aria-invalid");
  }

  // The search: `wanted` is what the field, the list and the count ask for now, `done` the last
  // query whose answer (or message) the page shows, `running` the one the worker is busy with.
  // Only the latest query is ever drawn; the answers to superseded ones are dropped.
  let wanted = null;
  let done = null;
  let running = null;
  let driving = null;
  let firstDrawn = false;

  page.settled = () => wanted !== null && done === wanted && wanted.text === numberField.value &&
    wanted.list === page.list && wanted.count === page.count;

  function draw(q, r) {
    show(q, r);
    if (q.event !== undefined) {
      page.timings.push(performance.now() - q.event);
      requestAnimationFrame(() => page.frames.push(performance.now() - q.event));
    }
  }

  function show(q, r) {
    if (r.head === "bad") {
      showBad(r.rest);
      clearResults();
      setText(status, "No lines: the number is not one the search can read.");
      return;
    }
    clearBad();
    if (r.head !== "ok") {
      clearResults();
      setText(status, r.rest);
      return;
    }
    const digits = r.rest.replace(/[^0-9]/g, "");
    const shown = r.lines.slice(0, q.count);
    const items = shown.map((line) => drawLine(line, digits, 0));
    results.replaceChildren(...items);
    more.hidden = r.lines.length <= q.count || q.count >= MOST;
    if (shown.length === 0) {
      setText(status, "No way to write " + r.rest + " with this word list.");
    } else {
      setText(status, (more.hidden ? "" : "The best ") + shown.length +
              (shown.length === 1 ? " line" : " lines") + " for " + r.rest + ".");
    }
    if (q.list === "own" && ownStarted !== null) {
      page.ownMilliseconds = performance.now() - ownStarted;
      ownStarted = null;
    }
    if (!firstDrawn) {
      firstDrawn = true;
      performance.mark("digitword-first-results");
    }
  }

  function drive() {
    if (driving) return driving;
    driving = (async () => {
      while (wanted && wanted !== done) {
        const q = wanted;
        let r;
        try {
          if (!(await loadList())) {   // no list to search with: the status says why
            if (q === wanted) done = q;
            continue;
          }
          if (q !== wanted) continue;
          running = q;
          q.sent = performance.now();
          r = parse((await request({ op: "words", text: q.text, count: q.count + 1 }, q)).reply);
        } catch (e) {
          if (e instanceof Stopped) continue;   // a fresh worker: on to the latest query
          if (q === wanted) {
            done = q;
            setText(status, engine.isReady ? "The word list could not be loaded."
                                           : "The page could not start its search.");
          }
          continue;
        } finally {
          running = null;
        }
        if (q === wanted) {
          done = q;
          draw(q, r);
        }
      }
    })().finally(() => { driving = null; });
    return driving;
  }

  // Asks for the lines of what the field, the list and the count say now. `event` is the time
  // of the key that asked, if one did.
  function search(event) {
    updateLink();
    const q = { text: numberField.value, list: page.list, count: page.count, event };
    const before = running;
    wanted = q;
    if (before) supersede(before);
    if (q.text.trim() === "") {
      done = q;
      clearBad();
      clearResults();
      setText(status, "Type a number to see its words.");
      return Promise.resolve();
    }
    setTimeout(() => {
      if (wanted === q && done !== q) setText(status, "Still working…");
    }, SLOW_MS);
    const giveUp = () => {
      if (wanted !== q || done === q) return;
      if (converting) {   // the worker is busy with a picked list, not with this search
        setTimeout(giveUp, GIVE_UP_MS);
        return;
      }
      done = q;
      clearBad();
      clearResults();
      setText(status, "This number can be written in too many ways to try them all on this page. " +
              "The command digitword-words tries them all.");
      page.replaced += 1;
      replaceWorker(new Stopped());
    };
    setTimeout(giveUp, GIVE_UP_MS);
    return drive();
  }

  // The worker is busy with `before`, a query no longer wanted: if it is still at it
  // SUPERSEDED_MS after it began, a fresh worker takes over (a list being converted is left to
  // finish).
  function supersede(before) {
    const check = () => {
      if (running !== before || wanted === before) return;
      if (converting) {
        setTimeout(check, SUPERSEDED_MS);
        return;
      }
      page.replaced += 1;
      replaceWorker(new Stopped());
    };
    setTimeout(check, Math.max(0, SUPERSEDED_MS - (performance.now() - before.sent)));
  }

  // A call into the module failed (a trap, no memory left): a fresh worker takes its place, the
  // list goes in again and the search runs again, unless it was that search which failed.
  function failed(why, id) {
    page.lastFailure = why;
    page.restarts += 1;
    failuresInARow += 1;
    clearResults();
    const waiting = id === undefined ? undefined : engine.pending.get(id);
    const q = waiting && waiting.tag;
    if (failuresInARow > 1) {
      // The fresh worker failed too, before any answer: no more tries until the next key.
      done = wanted;
      replaceWorker(new Stopped(), true);
      setText(status, "The search could not be started again: reload the page.");
      return;
    }
    replaceWorker(new Stopped());
    if (q && q === wanted) {
      done = q;
      setText(status, "The search for this number stopped unexpectedly: it may have too many " +
              "ways to be written to try them all on this page.");
      return;
    }
    setText(status, "The search stopped unexpectedly and was started again.");
    if (wanted && done === wanted) done = null;
    drive();
  }

  async function chooseList(name) {
    page.list = name;
    listField.value = name;
    setText(listAbout, LISTS[name].about + (name === "own" && page.ownName ? " (" + page.ownName + ")" : ""));
    ownField.hidden = name !== "own";
    updateLink();
    if (name === "own" && !page.ownDictionary) {
      const before = running;
      wanted = done = null;
      if (before) supersede(before);
      clearResults();
      setText(status, "Pick a word list file to search with it.");
      return;
    }
    if (page.loaded !== name) setText(status, "Loading the word list…");
    try {
      if (!(await loadList())) return;
    } catch (e) {
      if (!(e instanceof Stopped)) {
        setText(status, "The word list could not be loaded.");
        return;
      }
    }
    await search();
  }

  let ownStarted = null;
  let converting = 0;   // picked lists the worker is converting
  async function pickOwn(file) {
    const started = performance.now();
    setText(ownMessage, "Converting " + file.name + "…");
    const bytes = new Uint8Array(await file.arrayBuffer());
    if (running) {   // the search under way gives way: it runs again with the new list
      page.replaced += 1;
      replaceWorker(new Stopped());
    }
    let m;
    for (let tries = 0; !m; ++tries) {
      converting += 1;
      try {
        m = await request({ op: "convert", bytes });
      } catch (e) {
        if (e instanceof Stopped && tries < 3) continue;
        setText(ownMessage, "The list could not be converted.");
        return;
      } finally {
        converting -= 1;
      }
    }
    const r = parse(m.reply);
    if (r.head !== "ok") {
      setText(ownMessage, "That file cannot be used: " + r.rest + ".");
      return;
    }
    page.ownDictionary = m.bytes;
    page.ownName = file.name;
    if (page.loaded === "own") page.loaded = null;
    setText(ownMessage, file.name + ": " + r.rest + " words.");
    ownStarted = started;
    await chooseList("own");
    if (ownStarted !== null) {   // no lines to draw (an empty field): the list is in place
      page.ownMilliseconds = performance.now() - started;
      ownStarted = null;
    }
  }

  numberField.addEventListener("input", (event) => { search(event.timeStamp); });
  listField.addEventListener("change", () => { chooseList(listField.value); });
  ownFile.addEventListener("change", () => {
    if (ownFile.files.length) pickOwn(ownFile.files[0]);
  });
  more.addEventListener("click", () => {
    page.count = Math.min(page.count + STEP, MOST);
    search();
  });

  async function start() {
    const params = new URLSearchParams(location.search);
    if (params.has("number")) numberField.value = params.get("number");
    const n = Number.parseInt(params.get("n") || "", 10);
    if (Number.isFinite(n) && n >= 1) page.count = Math.min(n, MOST);
    const name = params.get("list");
    const first = name && LISTS[name] ? name : "de";
    if (first !== "own") dictionaryBytes(first).catch(() => {});   // fetched while the module compiles
    const response = await fetch("digitword-web.wasm");
    if (!response.ok) throw new Error("the module could not be loaded");
    wasm = await WebAssembly.compile(await response.arrayBuffer());
    startWorker();
    await chooseList(first);
    page.ready = true;
  }
  start().catch(() => setText(status, "The page could not start its search."));
})();
