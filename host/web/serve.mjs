// A small static server for the page: the page's own files from the build
// folder on 127.0.0.1, with the headers the page wants, gzipped where the
// browser takes it. `node serve.mjs DIR [PORT]`; port 0 takes a free one.
// Prints "serving http://127.0.0.1:PORT/" once it listens.
import { createServer } from 'node:http';
import { readdirSync } from 'node:fs';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const root = resolve(process.argv[2] || '.');
const port = Number(process.argv[3] ?? 8080);
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png', '.txt': 'text/plain',
  '.css': 'text/css; charset=utf-8', '.webmanifest': 'application/manifest+json',
};
// What the page is made of: its own files (host/web/page), what Emscripten
// makes of the program and the kit, the service worker and the icons. The
// rest of the build folder (the build system's files, the kit's folder) is
// not served.
const pageFiles = new Set([...readdirSync(fileURLToPath(new URL('page/', import.meta.url))),
                           'ketoba.js', 'ketoba.wasm', 'ketoba.data', 'service_worker.js']);
const ownFile = (name) => pageFiles.has(name) || /^icon-\d+\.png$/.test(name);
const packed = new Map();  // name -> { mtime, size, body } of the gzipped copies

async function gzipped(name, file, body) {
  const { mtimeMs, size } = await stat(file);
  const kept = packed.get(name);
  if (kept && kept.mtime === mtimeMs && kept.size === size) return kept.body;
  const made = gzipSync(body);
  packed.set(name, { mtime: mtimeMs, size, body: made });
  return made;
}

const server = createServer(async (request, response) => {
  let path;
  try {
    path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
  } catch {
    response.writeHead(400).end();
    return;
  }
  const name = path === '/' ? 'index.html' : path.slice(1);
  if (!ownFile(name)) {
    response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    return;
  }
  const file = join(root, name);
  try {
    let body = await readFile(file);
    const headers = {
      'Content-Type': types[extname(name)] || 'application/octet-stream',
      'Cache-Control': 'no-cache',
      Vary: 'Accept-Encoding',
      // Cross-origin isolation: shared memory for the sound, finer timers;
      // nothing is loaded from elsewhere.
      'Cross-Origin-Opener-Policy': 'same-origin',
      'Cross-Origin-Embedder-Policy': 'require-corp',
    };
    if (extname(name) !== '.png' && /\bgzip\b/.test(request.headers['accept-encoding'] || '')) {
      body = await gzipped(name, file, body);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers);
    response.end(request.method === 'HEAD' ? undefined : body);
  } catch {
    response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
  }
});

server.on('error', (error) => {
  if (error.code === 'EADDRINUSE') {
    console.error(`serve.mjs: port ${port} on 127.0.0.1 is taken, by another server perhaps. Give another port ` +
                  '(node host/web/serve.mjs DIR PORT, or bash scripts/web.sh PORT), or 0 for any free one.');
  } else {
    console.error(`serve.mjs: cannot serve on port ${port}: ${error.message}`);
  }
  process.exit(1);
});
server.listen(port, '127.0.0.1', () => {
  console.log(`serving http://127.0.0.1:${server.address().port}/`);
});
// Stopped at once: a browser may hold a connection open for as long as it
// likes (the page and its worker load the program side by side), and
// closing waits for every one to end.
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  });
}
