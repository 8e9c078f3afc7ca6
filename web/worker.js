// The module's own thread: page.cpp's calls run here, so that a search that takes long never
// holds up the page. The page sends the compiled module first ("start"), then one request at a
// time; each answer carries the request's id. A call that traps answers "failed" and this worker
// is of no more use: the page ends it and starts another.
"use strict";

importScripts("digitword-web.js");

let module = null;
const waiting = [];  // requests that came before the module was ready

function call(name, ...args) {
  return module.ccall(name, "string", args.map((a) => typeof a === "number" ? "number" : "string"), args);
}

function answer(request) {
  const id = request.id;
  try {
    if (request.op === "load") {
      const path = "/" + request.name + ".dict";
      module.FS.writeFile(path, request.bytes);
      postMessage({ id, reply: call("dw_load", path) });
    } else if (request.op === "words") {
      postMessage({ id, reply: call("dw_words", request.text, request.count) });
    } else if (request.op === "convert") {
      module.FS.writeFile("/own.txt", request.bytes);
      const reply = call("dw_convert", "/own.txt", "/own.dict");
      module.FS.unlink("/own.txt");
      if (!reply.startsWith("ok")) {
        postMessage({ id, reply });
        return;
      }
      const bytes = module.FS.readFile("/own.dict");
      module.FS.unlink("/own.dict");
      postMessage({ id, reply, bytes }, [bytes.buffer]);
    }
  } catch (e) {
    postMessage({ id, failed: String(e) });
  }
}

onmessage = (event) => {
  const request = event.data;
  if (request.op === "start") {
    createDigitwordModule({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(request.wasm, imports).then((instance) => receive(instance, request.wasm));
        return {};
      },
    }).then((m) => {
      module = m;
      postMessage({ ready: true });
      while (waiting.length) answer(waiting.shift());
    }, (e) => postMessage({ failed: String(e) }));
    return;
  }
  if (module) answer(request);
  else waiting.push(request);
};
