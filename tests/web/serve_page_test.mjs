// The page's server as any page open in a browser can reach it: requests
// whose path is no path get 400, and the server goes on serving.
//
//   node --test tests/web/serve_page_test.mjs   (after npm ci in tests/web)
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { request } from 'node:http';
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
function get(path) {
  return new Promise((resolve, reject) => {
    const asked = request(new URL(server.address), { path }, (response) => {
      let body = '';
      response.on('data', (bytes) => (body += bytes));
      response.on('end', () => resolve({ status: response.statusCode, body }));
    });
    asked.on('error', reject);
    asked.end();
  });
}

test('a malformed or non-UTF-8 percent-escape is a bad request, and the page is served after', async () => {
  const escapes = ['/%', '/%ff', '/%E0%A4%A', '/%C0%AF', '/index.html%', '/%zz'];
  for (const path of escapes) {
    assert.equal((await get(path)).status, 400, path);
  }
  assert.deepEqual(await get('/'), { status: 200, body: Page });
  assert.deepEqual(await get('/index%2Ehtml'), { status: 200, body: Page });
});
