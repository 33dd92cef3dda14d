// Makes the page a static host can serve as it is:
//   node package.mjs LINKED_DIR PAGE_DIR --web SRC_WEB_DIR
// LINKED_DIR holds what the linker wrote (marchlight.js, .wasm, .data). PAGE_DIR gets
//   marchlight.<hash>.js/.wasm/.data   named by their content, so they can be cached for good
//   index.html                         the page, told those names and their sizes
//   sw.js                              the offline copy of exactly this build
//   manifest.webmanifest, icon-*.png   installing it
// and beside each file that compresses, a brotli (.br) and a gzip (.gz) copy.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const args = process.argv.slice(2);
const opt = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : null; };
const [linked, page] = args.map((a) => path.resolve(a));
const web = path.resolve(opt('--web'));
if (!linked || !page || !web) {
  console.error('usage: node package.mjs LINKED_DIR PAGE_DIR --web SRC_WEB_DIR');
  process.exit(2);
}

const hash = (data) => crypto.createHash('sha256').update(data).digest('hex').slice(0, 12);
fs.mkdirSync(page, { recursive: true });
// The folder is this build's alone: what earlier builds left there goes.
for (const f of fs.readdirSync(page)) fs.rmSync(path.join(page, f), { recursive: true, force: true });

const build = {};
for (const [key, ext] of [['js', '.js'], ['wasm', '.wasm'], ['data', '.data']]) {
  const data = fs.readFileSync(path.join(linked, 'marchlight' + ext));
  const name = `marchlight.${hash(data)}${ext}`;
  fs.writeFileSync(path.join(page, name), data);
  build[key] = { name, size: data.length };
}

const replace = (text, start, end, value) => {
  const a = text.indexOf(start), b = text.indexOf(end, a);
  if (a < 0 || b < 0) throw new Error(`no ${start}...${end} in the template`);
  return text.slice(0, a + start.length) + value + text.slice(b);
};
const html = replace(fs.readFileSync(path.join(web, 'index.html'), 'utf8'), '/*ML_BUILD*/', '/*ML_BUILD_END*/',
  JSON.stringify(build));
fs.writeFileSync(path.join(page, 'index.html'), html);
fs.copyFileSync(path.join(web, 'manifest.webmanifest'), path.join(page, 'manifest.webmanifest'));
for (const icon of ['icon-192.png', 'icon-512.png']) fs.copyFileSync(path.join(web, 'icons', icon), path.join(page, icon));

const cached = ['./', build.js.name, build.wasm.name, build.data.name, 'manifest.webmanifest', 'icon-192.png', 'icon-512.png'];
const version = hash(html + cached.join('\n') + fs.readFileSync(path.join(page, 'manifest.webmanifest')));
let sw = fs.readFileSync(path.join(web, 'sw.js'), 'utf8');
sw = sw.replace('/*ML_VERSION*/', version).replace('/*ML_FILES*/[]', JSON.stringify(cached));
fs.writeFileSync(path.join(page, 'sw.js'), sw);

// Compressed copies where they save something (the PNGs are compressed already).
let plain = 0, br = 0;
for (const f of fs.readdirSync(page)) {
  if (!/\.(js|wasm|data|html|webmanifest)$/.test(f)) continue;
  const data = fs.readFileSync(path.join(page, f));
  const b = zlib.brotliCompressSync(data, { params: {
    [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: data.length } });
  const g = zlib.gzipSync(data, { level: 9 });
  if (b.length < data.length) fs.writeFileSync(path.join(page, f + '.br'), b);
  if (g.length < data.length) fs.writeFileSync(path.join(page, f + '.gz'), g);
  plain += data.length;
  br += Math.min(b.length, data.length);
}
console.log(`package: ${build.js.name} ${build.wasm.name} ${build.data.name}: ${plain} bytes, ${br} with brotli`);
