// Serves a folder over HTTP for the page: `node serve.mjs DIR [--host H] [--port P]`.
// Prints the address once listening. Also serves tests/web/ under /tests/ so the browser test
// (and anyone) can name a driver script in the address: ?script=tests/level1.txt
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const args = process.argv.slice(2);
const root = path.resolve(args[0] || '.');
const opt = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const host = opt('--host', '127.0.0.1');
const port = Number(opt('--port', '8080'));
const extra = opt('--tests', null);
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8', '.json': 'application/json', '.png': 'image/png' };

const server = http.createServer((req, res) => {
  let url;
  try { url = decodeURIComponent(new URL(req.url, 'http://x').pathname); } catch { res.writeHead(400); res.end(); return; }
  let base = root, rel = url;
  if (extra && url.startsWith('/tests/')) { base = path.resolve(extra); rel = url.slice('/tests'.length); }
  if (rel.endsWith('/')) rel += 'index.html';
  const file = path.join(base, path.normalize(rel));
  if (!file.startsWith(base)) { res.writeHead(403); res.end(); return; }
  fs.readFile(file, (err, data) => {
    if (err) { res.writeHead(404, { 'Content-Type': 'text/plain' }); res.end('not found\n'); return; }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream',
                         'Cache-Control': 'no-cache' });
    res.end(data);
  });
});
server.on('error', (e) => { console.error(`serve: ${e.message}`); process.exit(1); });
server.listen(port, host, () => {
  const a = server.address();
  console.log(`Serving ${root} at http://${a.address.includes(':') ? `[${a.address}]` : a.address}:${a.port}/`);
});
