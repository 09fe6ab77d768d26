// A small static server for the page: the files of one folder, the right content type for each
// (WebAssembly must come as application/wasm to compile while it downloads), gzip when the browser
// takes it, and no caching, so a rebuilt game is what the next reload gets.
//
//   node apps/web/serve.mjs [--root DIR] [--host 127.0.0.1] [--port 8080]
//
// It listens on the loopback address unless told otherwise; --host 0.0.0.0 lets a phone on the same
// network open the page. Tests import startServer and give it port 0 for any free port.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep } from "node:path";
import { gzipSync } from "node:zlib";
import { fileURLToPath } from "node:url";
import { networkInterfaces } from "node:os";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".wasm": "application/wasm",
  ".data": "application/octet-stream",
  ".json": "application/json; charset=utf-8",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".css": "text/css; charset=utf-8",
  ".txt": "text/plain; charset=utf-8",
};

// Compressed copies, kept while the file is unchanged.
const gzipped = new Map();

async function body(path, info, acceptsGzip) {
  const data = await readFile(path);
  if (!acceptsGzip || data.length < 1024) return { data, encoding: null };
  const key = `${path}:${info.mtimeMs}:${info.size}`;
  let packed = gzipped.get(key);
  if (!packed) {
    packed = gzipSync(data, { level: 6 });
    gzipped.set(key, packed);
  }
  return { data: packed, encoding: "gzip" };
}

export function startServer({ root, host = "127.0.0.1", port = 8080, log = () => {} }) {
  const base = resolve(root);
  const server = createServer(async (req, res) => {
    if (req.method !== "GET" && req.method !== "HEAD") {
      res.writeHead(405, { Allow: "GET, HEAD" }).end();
      return;
    }
    let path;
    try {
      const url = new URL(req.url, "http://page");
      path = normalize(join(base, decodeURIComponent(url.pathname)));
    } catch {
      res.writeHead(400).end();
      return;
    }
    // Nothing outside the folder, whatever the address says.
    if (path !== base && !path.startsWith(base + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      let info = await stat(path);
      if (info.isDirectory()) {
        path = join(path, "index.html");
        info = await stat(path);
      }
      const acceptsGzip = /\bgzip\b/.test(req.headers["accept-encoding"] || "");
      const { data, encoding } = await body(path, info, acceptsGzip);
      const headers = {
        "Content-Type": TYPES[extname(path)] || "application/octet-stream",
        "Content-Length": data.length,
        "Cache-Control": "no-cache",
        "X-Content-Type-Options": "nosniff",
      };
      if (encoding) headers["Content-Encoding"] = encoding;
      res.writeHead(200, headers);
      res.end(req.method === "HEAD" ? undefined : data);
      log(`${req.method} ${req.url} 200 ${data.length}`);
    } catch {
      res.writeHead(404, { "Content-Type": "text/plain; charset=utf-8" }).end("not found\n");
      log(`${req.method} ${req.url} 404`);
    }
  });
  return new Promise((resolvePromise, reject) => {
    server.once("error", reject);
    server.listen(port, host, () => {
      const address = server.address();
      const shown = host === "0.0.0.0" || host === "::" ? "127.0.0.1" : host;
      resolvePromise({ server, url: `http://${shown.includes(":") ? `[${shown}]` : shown}:${address.port}/` });
    });
  });
}

function parseArgs(argv) {
  const o = { root: ".", host: "127.0.0.1", port: 8080, quiet: false };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    if (a === "--root") o.root = value();
    else if (a === "--host") o.host = value();
    else if (a === "--port") o.port = Number(value());
    else if (a === "--quiet") o.quiet = true;
    else throw new Error(`unknown option '${a}'`);
  }
  if (!Number.isInteger(o.port) || o.port < 0 || o.port > 65535) throw new Error("--port wants a number from 0 to 65535");
  return o;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  let o;
  try {
    o = parseArgs(process.argv.slice(2));
  } catch (e) {
    console.error(`serve.mjs: ${e.message}\nusage: node serve.mjs [--root DIR] [--host ADDRESS] [--port N] [--quiet]`);
    process.exit(2);
  }
  startServer({ ...o, log: o.quiet ? () => {} : (line) => console.log(line) })
    .then(({ server, url }) => {
      console.log(`serving ${resolve(o.root)} on ${url}`);
      if (o.host === "0.0.0.0") {
        // What a phone on the same network types: this machine's own addresses.
        const port = server.address().port;
        for (const list of Object.values(networkInterfaces())) {
          for (const a of list || []) {
            if (a.family === "IPv4" && !a.internal) console.log(`  from another device: http://${a.address}:${port}/`);
          }
        }
      }
    })
    .catch((e) => {
      console.error(`serve.mjs: cannot listen on ${o.host}:${o.port}: ${e.message}`);
      process.exit(1);
    });
}
