// Serves a folder as a static page on 127.0.0.1 and prints its address
// (http://127.0.0.1:PORT/) as the first line on standard output, until
// ended. The port is PORT if it is free, else one the system picks (and a
// line on standard error says so).
//
//   node tools/web/serve_page.mjs DIR [PORT]
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};

const [folder, port = '0'] = process.argv.slice(2);
if (!folder) {
  console.error('usage: node tools/web/serve_page.mjs DIR [PORT]');
  process.exit(2);
}
const root = resolve(folder);

// The path asked for, or null where it is no path: a percent-escape that is
// malformed or no UTF-8, which decodeURIComponent refuses by throwing.
function requestedPath(url) {
  try {
    return decodeURIComponent(new URL(url, 'http://127.0.0.1').pathname);
  } catch {
    return null;
  }
}

// Any page open in a browser can send this port whatever it likes: a bad
// request is answered and the server goes on.
const server = createServer(async (request, response) => {
  const path = requestedPath(request.url);
  if (path === null) {
    response.writeHead(400).end();
    return;
  }
  const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
  const type = types[extname(file)];
  if (!file.startsWith(root + sep) || !type || !['GET', 'HEAD'].includes(request.method)) {
    response.writeHead(404).end();
    return;
  }
  try {
    const body = await readFile(file);
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
    response.end(request.method === 'HEAD' ? undefined : body);
  } catch {
    response.writeHead(404).end();
  }
});

server.on('error', (error) => {
  if (error.code === 'EADDRINUSE' && server.address() === null) {
    server.listen(0, '127.0.0.1');
  } else {
    throw error;
  }
});
server.on('listening', () => {
  const taken = server.address().port;
  if (Number(port) !== 0 && taken !== Number(port)) {
    console.error(`serve_page: port ${port} is taken; serving on port ${taken} instead`);
  }
  console.log(`http://127.0.0.1:${taken}/`);
});
server.listen(Number(port), '127.0.0.1');
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => process.exit(0));
}
