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

// A connection that sends no whole request within this long is closed, and
// so is one kept alive with nothing asked for this long: a client that
// holds connections open without asking (slowloris) must not hold them for
// long.
const IdleConnectionMs = 2000;
// At most this many connections at once, well under the open-file limit of
// 1024 a user's shell commonly sets (a browser opens six or so): at this
// many, each new one closes the connection that has waited longest without
// a request in flight, so that a new request is always taken at once and
// the server never runs out of descriptors, when the system would refuse
// new connections until some closed.
const MostConnections = 256;
const Methods = ['GET', 'HEAD'];

// Any page open in a browser can send this port whatever it likes: a bad
// request is answered and the server goes on.
const server = createServer(
  {
    headersTimeout: IdleConnectionMs,
    requestTimeout: IdleConnectionMs,
    keepAliveTimeout: IdleConnectionMs,
    connectionsCheckingInterval: IdleConnectionMs / 4,
  },
  serve,
);

async function serve(request, response) {
  const path = requestedPath(request.url);
  if (!Methods.includes(request.method)) {
    response.writeHead(405, { Allow: Methods.join(', ') }).end();
    return;
  }
  if (path === null) {
    response.writeHead(400).end();
    return;
  }
  const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
  const type = types[extname(file)];
  if (!file.startsWith(root + sep) || !type) {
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
}

// The open connections, the one open longest first, and those serving a
// request now, which are never the ones closed to make room.
const connections = new Set();
const serving = new Set();
server.on('connection', (socket) => {
  connections.add(socket);
  socket.on('close', () => {
    connections.delete(socket);
    serving.delete(socket);
  });
  // A connection that never sends a whole request line is no request yet,
  // so the timeouts above do not reach it: it is closed when idle.
  socket.setTimeout(IdleConnectionMs, () => serving.has(socket) || socket.destroy());
  if (connections.size > MostConnections) {
    for (const waiting of connections) {
      if (!serving.has(waiting)) {
        waiting.destroy();
        break;
      }
    }
  }
});
server.on('request', (request, response) => {
  serving.add(request.socket);
  response.on('close', () => serving.delete(request.socket));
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
