// Serves the page as a production static host would: `node serve.mjs DIR [--host H] [--port P]
// [--tests DIR]`. Prints the address once listening.
//   - the brotli or gzip copy (FILE.br, FILE.gz beside FILE) when the browser accepts it
//   - files named by their content (marchlight.<hash>.*) cached for a year, immutable
//   - everything else (the page, sw.js, the manifest) revalidated on each use: an ETag, and
//     304 Not Modified when it still matches
// Also serves tests/web/ under /tests/ (never cached) so the browser test, and anyone, can name
// a driver script in the address: ?script=tests/level1.txt
import crypto from 'node:crypto';
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';

const args = process.argv.slice(2);
const root = path.resolve(args[0] || '.');
const opt = (name, def) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : def; };
const host = opt('--host', '127.0.0.1');
const port = Number(opt('--port', '8080'));
const extra = opt('--tests', null);
const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
                '.mjs': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.txt': 'text/plain; charset=utf-8',
                '.json': 'application/json', '.webmanifest': 'application/manifest+json',
                '.png': 'image/png', '.ico': 'image/x-icon', '.svg': 'image/svg+xml' };
const hashed = /^marchlight\.[0-9a-f]{12}\.[a-z]+$/;

// The accepted encodings of an Accept-Encoding header, without those given q=0.
function accepted(header) {
  const out = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) out.add(name);
  }
  return out;
}

// Reads are kept while the file's size and time stay the same.
const memo = new Map();
function read(file) {
  let st;
  try { st = fs.statSync(file); } catch { return null; }
  if (!st.isFile()) return null;
  const key = `${st.size}:${st.mtimeMs}`;
  const m = memo.get(file);
  if (m && m.key === key) return m;
  const data = fs.readFileSync(file);
  const entry = { key, data, etag: `"${crypto.createHash('sha1').update(data).digest('base64url').slice(0, 22)}"` };
  memo.set(file, entry);
  return entry;
}

const server = http.createServer((req, res) => {
  if (req.method !== 'GET' && req.method !== 'HEAD') { res.writeHead(405, { Allow: 'GET, HEAD' }); res.end(); return; }
  let url;
  try { url = decodeURIComponent(new URL(req.url, 'http://x').pathname); } catch { res.writeHead(400); res.end(); return; }
  let base = root, rel = url, isTest = false;
  if (extra && url.startsWith('/tests/')) { base = path.resolve(extra); rel = url.slice('/tests'.length); isTest = true; }
  if (rel.endsWith('/')) rel += 'index.html';
  const file = path.join(base, path.normalize(rel));
  if (!file.startsWith(base + path.sep)) { res.writeHead(403); res.end(); return; }
  const plain = read(file);
  if (!plain) { res.writeHead(404, { 'Content-Type': 'text/plain' }); res.end('not found\n'); return; }

  const ok = accepted(req.headers['accept-encoding']);
  let body = plain, encoding = null;
  for (const [name, ext] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!ok.has(name)) continue;
    const copy = read(file + ext);
    if (copy) { body = copy; encoding = name; break; }
  }
  const etag = encoding ? body.etag.replace(/"$/, `-${encoding}"`) : body.etag;
  const headers = {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Cache-Control': isTest ? 'no-store' : hashed.test(path.basename(file)) ? 'public, max-age=31536000, immutable' : 'no-cache',
    ETag: etag,
    Vary: 'Accept-Encoding',
  };
  if (encoding) headers['Content-Encoding'] = encoding;
  const match = String(req.headers['if-none-match'] || '').split(',').map((t) => t.trim().replace(/^W\//, ''));
  if (match.includes(etag) || match.includes('*')) { res.writeHead(304, headers); res.end(); return; }
  headers['Content-Length'] = body.data.length;
  res.writeHead(200, headers);
  res.end(req.method === 'HEAD' ? undefined : body.data);
});
server.on('error', (e) => { console.error(`serve: ${e.message}`); process.exit(1); });
server.listen(port, host, () => {
  const a = server.address();
  console.log(`Serving ${root} at http://${a.address.includes(':') ? `[${a.address}]` : a.address}:${a.port}/`);
});
