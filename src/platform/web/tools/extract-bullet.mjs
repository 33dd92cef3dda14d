// Rebuilds Bullet's LinearMath, BulletCollision and BulletDynamics sources from the source pages
// Debian's libbullet-doc ships, and checks every header it rebuilds against the headers
// libbullet-dev installs, so what we compile is the release the native build links.
//   node extract-bullet.mjs HTML_DIR INCLUDE_DIR OUT_DIR
import fs from 'node:fs';
import path from 'node:path';

const [htmlDir, includeDir, outDir] = process.argv.slice(2);
const wanted = ['LinearMath', 'BulletCollision', 'BulletDynamics'];
const entities = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };
function unescape(s) {
  return s.replace(/&(#x[0-9a-f]+|#\d+|\w+);/gi, (m, e) => {
    if (e[0] === '#') {
      const code = e[1] === 'x' || e[1] === 'X' ? parseInt(e.slice(2), 16) : parseInt(e.slice(1), 10);
      return String.fromCodePoint(code);
    }
    return entities[e] ?? m;
  });
}

// The pages leave out doc comments and retab the code, so headers are compared as code: no
// comments, no white space.
function code(text) {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '/' && text[i + 1] === '/') {
      while (i < text.length && text[i] !== '\n') i++;
    } else if (c === '/' && text[i + 1] === '*') {
      i = text.indexOf('*/', i + 2);
      if (i < 0) break;
      i++;
    } else if (c === '"' || c === "'") {
      let j = i + 1;
      while (j < text.length && text[j] !== c && text[j] !== '\n') j += text[j] === '\\' ? 2 : 1;
      out += text.slice(i, j + 1).replace(/\s+/g, '');  // tabs in strings are retabbed too
      i = j;
    } else if (!/\s/.test(c)) {
      out += c;
    }
  }
  return out;
}
let sources = 0, headers = 0, mismatched = [];
for (const page of fs.readdirSync(htmlDir)) {
  if (!page.endsWith('_source.html')) continue;
  const html = fs.readFileSync(path.join(htmlDir, page), 'utf8');
  const nav = html.match(/<div id="nav-path" class="navpath">([\s\S]*?)<\/div>/);
  const title = html.match(/<div class="title">([^<]*)<\/div>/);
  if (!nav || !title) continue;
  const dirs = [...nav[1].matchAll(/class="el" href="[^"]*">([^<]*)</g)].map((m) => m[1]);
  if (dirs[0] !== 'src' || !wanted.includes(dirs[1])) continue;
  const rel = path.join(...dirs.slice(1), unescape(title[1]));
  const lines = [];
  for (const m of html.matchAll(/<div class="line">([\s\S]*?)<\/div>\n/g)) {
    let l = m[1].replace(/<span class="lineno">[\s\S]*?<\/span>/, '');
    l = unescape(l.replace(/<[^>]*>/g, ''));
    lines.push(l.replace(/\u00a0/g, ' ').replace(/\s+$/, ''));
  }
  const text = lines.join('\n') + '\n';
  const out = path.join(outDir, rel);
  fs.mkdirSync(path.dirname(out), { recursive: true });
  fs.writeFileSync(out, text);
  if (rel.endsWith('.cpp')) sources++;
  if (rel.endsWith('.h')) {
    headers++;
    const installed = path.join(includeDir, rel);
    if (!fs.existsSync(installed)) continue;  // private headers live next to their sources only
    if (code(fs.readFileSync(installed, 'utf8')) !== code(text)) mismatched.push(rel);
  }
}
console.log(`bullet: ${sources} sources, ${headers} headers rebuilt into ${outDir}`);
if (mismatched.length) {
  console.error(`bullet: ${mismatched.length} headers differ from ${includeDir}:\n  ${mismatched.join('\n  ')}`);
  process.exit(1);
}
