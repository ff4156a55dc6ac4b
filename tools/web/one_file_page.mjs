// Puts the web page into one file that runs opened from disk, offline, with
// nothing to fetch: the page's HTML with the program's script (linked with
// its WebAssembly inside it) in place of the script's address, and the icon
// as a data: URL.
//
//   node tools/web/one_file_page.mjs INDEX_HTML SCRIPT ICON_PNG OUTPUT_HTML
import { readFileSync, writeFileSync } from 'node:fs';

const [indexFile, scriptFile, iconFile, outputFile] = process.argv.slice(2);
if (!outputFile) {
  console.error('usage: node tools/web/one_file_page.mjs INDEX_HTML SCRIPT ICON_PNG OUTPUT_HTML');
  process.exit(2);
}

// Each of these is in the page exactly once; anything else is a page this
// tool no longer fits, and says so rather than writing a page that fetches.
function replaceOnce(text, what, by) {
  const at = text.indexOf(what);
  if (at < 0 || text.indexOf(what, at + 1) >= 0) {
    console.error(`one_file_page: ${indexFile} has no single ${what}`);
    process.exit(1);
  }
  return text.slice(0, at) + by + text.slice(at + what.length);
}

// A script inside <script> ends at the first "</script"; "<!--" would change
// how the rest is read. Escaped, both read the same to JavaScript.
const script = readFileSync(scriptFile, 'utf8').replaceAll('</script', '<\\/script').replaceAll('<!--', '<\\!--');
const icon = `data:image/png;base64,${readFileSync(iconFile).toString('base64')}`;

let page = readFileSync(indexFile, 'utf8');
page = replaceOnce(page, '<script src="duskhorizon.js"></script>', `<script>\n${script}\n</script>`);
page = replaceOnce(page, 'href="favicon.png"', `href="${icon}"`);
writeFileSync(outputFile, page);
