// The page's behaviour: it hands the number and the word list to the module (page.cpp, the
// commands' own C++ in WebAssembly) and draws the lines it gives back. Nothing here decides which
// lines there are or in what order; this only draws them.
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

  const page = {
    module: null,
    loaded: null,      // the list the module holds, or null
    list: "de",
    count: STEP,
    ownDictionary: null,  // the converted own list (bytes), kept for a fresh module
    ownName: "",
    timings: [],       // milliseconds from a key's event to its lines in the page
    frames: [],        // ... to the start of the next frame that shows them
    restarts: 0,
    lastFailure: "",   // what the last failed call into the module threw
    ownMilliseconds: 0,  // from a picked file to its first lines (or to its list in place)
  };
  window.digitwordPage = page;

  function setText(element, text) { element.textContent = text; }

  async function startModule() {
    page.module = await createDigitwordModule();
    page.loaded = null;
  }

  function call(name, ...args) {
    return page.module.ccall(name, "string", args.map((a) => typeof a === "number" ? "number" : "string"), args);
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

  const fetched = {};
  async function dictionaryBytes(name) {
    if (name === "own") return page.ownDictionary;
    if (!fetched[name]) {
      const response = await fetch(LISTS[name].file);
      if (!response.ok) throw new Error("the word list could not be loaded");
      fetched[name] = new Uint8Array(await response.arrayBuffer());
    }
    return fetched[name];
  }

  // Puts the chosen list into the module (once per list and module). False when there is none
  // yet (an own list not picked) or the engine refused it.
  async function loadList() {
    const name = page.list;
    if (page.loaded === name) return true;
    const bytes = await dictionaryBytes(name);
    if (!bytes) return false;
    if (name !== page.list) return false;  // the choice changed meanwhile
    const path = "/" + name + ".dict";
    page.module.FS.writeFile(path, bytes);
    const r = parse(call("dw_load", path));
    if (r.head !== "ok") {
      setText(status, "The word list could not be used: " + r.rest);
      return false;
    }
    page.loaded = name;
    return true;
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

  let firstDrawn = false;
  // Searches for the number in the field and draws the lines: synchronous once the list is in.
  function search() {
    updateLink();
    const text = numberField.value;
    if (page.loaded !== page.list) return;
    if (text.trim() === "") {
      clearBad();
      clearResults();
      setText(status, "Type a number to see its words.");
      return;
    }
    let r;
    try {
      r = parse(call("dw_words", text, page.count + 1));
    } catch (e) {
      page.lastFailure = String(e);
      recover();
      return;
    }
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
    const shown = r.lines.slice(0, page.count);
    const items = shown.map((line) => drawLine(line, digits, 0));
    results.replaceChildren(...items);
    more.hidden = r.lines.length <= page.count || page.count >= MOST;
    if (shown.length === 0) {
      setText(status, "No way to write " + r.rest + " with this word list.");
    } else {
      setText(status, (more.hidden ? "" : "The best ") + shown.length +
              (shown.length === 1 ? " line" : " lines") + " for " + r.rest + ".");
    }
    if (!firstDrawn) {
      firstDrawn = true;
      performance.mark("digitword-first-results");
    }
  }

  // A call into the module failed (a trap, no memory left): a fresh module takes its place, the
  // list goes in again and the search runs again.
  let recovering = null;
  function recover() {
    if (recovering) return;
    page.restarts += 1;
    setText(status, "The search stopped unexpectedly and was started again.");
    clearResults();
    recovering = startModule()
      .then(loadList)
      .then(() => { recovering = null; search(); })
      .catch(() => {
        recovering = null;
        setText(status, "The search could not be started again: reload the page.");
      });
  }

  async function chooseList(name) {
    page.list = name;
    listField.value = name;
    setText(listAbout, LISTS[name].about + (name === "own" && page.ownName ? " (" + page.ownName + ")" : ""));
    ownField.hidden = name !== "own";
    updateLink();
    if (name === "own" && !page.ownDictionary) {
      clearResults();
      setText(status, "Pick a word list file to search with it.");
      return;
    }
    setText(status, "Loading the word list…");
    try {
      if (await loadList()) search();
    } catch (e) {
      setText(status, "The word list could not be loaded.");
    }
  }

  async function pickOwn(file) {
    const started = performance.now();
    setText(ownMessage, "Converting " + file.name + "…");
    const bytes = new Uint8Array(await file.arrayBuffer());
    let r;
    try {
      page.module.FS.writeFile("/own.txt", bytes);
      r = parse(call("dw_convert", "/own.txt", "/own.dict"));
    } catch (e) {
      page.lastFailure = String(e);
      recover();
      setText(ownMessage, "The list could not be converted.");
      return;
    }
    if (r.head !== "ok") {
      setText(ownMessage, "That file cannot be used: " + r.rest + ".");
      return;
    }
    page.ownDictionary = page.module.FS.readFile("/own.dict");
    page.ownName = file.name;
    page.loaded = null;
    setText(ownMessage, file.name + ": " + r.rest + " words.");
    await chooseList("own");
    page.ownMilliseconds = performance.now() - started;
  }

  numberField.addEventListener("input", (event) => {
    const started = event.timeStamp;
    search();
    page.timings.push(performance.now() - started);
    requestAnimationFrame(() => page.frames.push(performance.now() - started));
  });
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
    await startModule();
    await chooseList(name && LISTS[name] ? name : "de");
    page.ready = true;
  }
  start().catch(() => setText(status, "The page could not start its search."));
})();
