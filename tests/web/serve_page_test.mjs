// The page's server as any page open in a browser can reach it: requests
// whose path is no path get 400, methods it does not serve 405, and the
// server goes on serving, also while a client holds thousands of
// connections open without ever finishing a request (slowloris).
//
//   node --test tests/web/serve_page_test.mjs   (after npm ci in tests/web)
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { servePage } from './page_session.mjs';

const Page = '<!doctype html><title>a page</title>\n';

let folder;
let server;

before(async () => {
  folder = mkdtempSync(join(tmpdir(), 'duskhorizon-serve-'));
  writeFileSync(join(folder, 'index.html'), Page);
  server = await servePage(folder);
});

after(() => {
  server?.stop();
  rmSync(folder, { recursive: true, force: true });
});

// The path goes out as written: fetch() would mend a malformed escape first.
// A new connection each time (no agent keeps one alive).
function get(path, { method = 'GET', address = server.address } = {}) {
  return new Promise((resolve, reject) => {
    const asked = request(new URL(address), { path, method, agent: false }, (response) => {
      let body = '';
      response.on('data', (bytes) => (body += bytes));
      const { allow } = response.headers;
      response.on('end', () => resolve({ status: response.statusCode, body, ...(allow && { allow }) }));
    });
    asked.on('error', reject);
    asked.end();
  });
}

// A slowloris attack: `count` connections that each send the start of a
// request and then a header line now and then, never the blank line that
// ends it. A connection the server closes is opened again, a few dozen
// connecting at a time, as the attack's tools do. `reopened` counts those.
function holdConnectionsOpen(address, count) {
  const { hostname, port } = new URL(address);
  const ConnectingAtOnce = 64;
  const held = { reopened: 0, stopped: false, sockets: new Set(), connecting: 0, waiting: count };
  const openWaiting = () => {
    while (!held.stopped && held.waiting > 0 && held.connecting < ConnectingAtOnce) {
      held.waiting -= 1;
      held.connecting += 1;
      open();
    }
  };
  const open = () => {
    const socket = connect({ host: hostname, port: Number(port) });
    let connected = false;
    held.sockets.add(socket);
    socket.on('connect', () => {
      connected = true;
      held.connecting -= 1;
      socket.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n');
      openWaiting();
    });
    const trickle = setInterval(() => socket.writable && socket.write('X-Slow: 1\r\n'), 500);
    socket.on('error', () => {});
    socket.on('close', () => {
      clearInterval(trickle);
      held.sockets.delete(socket);
      held.connecting -= connected ? 0 : 1;
      held.reopened += 1;
      held.waiting += 1;
      openWaiting();
    });
  };
  openWaiting();
  held.stop = () => {
    held.stopped = true;
    for (const socket of held.sockets) socket.destroy();
  };
  return held;
}

test('a malformed or non-UTF-8 percent-escape is a bad request, and the page is served after', async () => {
  const escapes = ['/%', '/%ff', '/%E0%A4%A', '/%C0%AF', '/index.html%', '/%zz'];
  for (const path of escapes) {
    assert.equal((await get(path)).status, 400, path);
  }
  assert.deepEqual(await get('/'), { status: 200, body: Page });
  assert.deepEqual(await get('/index%2Ehtml'), { status: 200, body: Page });
});

test('methods other than GET and HEAD are not allowed, and say which are', async () => {
  for (const method of ['POST', 'PUT', 'DELETE', 'OPTIONS', 'PATCH']) {
    const answer = await get('/', { method });
    assert.deepEqual([answer.status, answer.allow], [405, 'GET, HEAD'], method);
  }
  assert.equal((await get('/', { method: 'HEAD' })).status, 200);
});

test('under a limit of 1024 open files, 3000 connections held open leave every new request served within 2 s', async () => {
  const limited = await servePage(folder, { openFiles: 1024 });
  const held = holdConnectionsOpen(limited.address, 3000);
  const slowest = { ms: 0, served: 0 };
  try {
    // Until every connection of the attack has been closed and opened again
    // twice over: the server has had to make room for new ones all along.
    while (held.reopened < 2 * 3000) {
      const start = performance.now();
      const answer = await Promise.race([
        get('/', { address: limited.address }),
        new Promise((resolve) => setTimeout(() => resolve({ status: 'no answer in 2 s' }), 2000)),
      ]);
      assert.equal(answer.status, 200, `request ${slowest.served + 1}, ${held.reopened} reopened`);
      slowest.ms = Math.max(slowest.ms, performance.now() - start);
      slowest.served += 1;
    }
  } finally {
    held.stop();
    limited.stop();
  }
  console.log(`served ${slowest.served} requests, the slowest in ${Math.round(slowest.ms)} ms`);
});

test('a connection that never finishes its request is closed within a few seconds', async () => {
  const { hostname, port } = new URL(server.address);
  const socket = connect({ host: hostname, port: Number(port) });
  socket.on('error', () => {});
  socket.on('connect', () => socket.write('GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n'));
  const trickle = setInterval(() => socket.writable && socket.write('X-Slow: 1\r\n'), 200);
  const start = performance.now();
  const closed = await Promise.race([
    new Promise((resolve) => socket.on('close', () => resolve(true))),
    new Promise((resolve) => setTimeout(() => resolve(false), 10000)),
  ]);
  clearInterval(trickle);
  socket.destroy();
  assert.ok(closed, 'still open after 10 s');
  console.log(`closed after ${Math.round(performance.now() - start)} ms`);
});
