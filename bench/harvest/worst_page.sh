#!/usr/bin/env bash
# Whole-process timing of `tieba-harvest --pages 1` on the worst pages a server
# can send under the 64 MiB body cap, served from 127.0.0.1 by a small Node.js
# static server:
#   distinct  nothing but distinct tags, about 2.2 million names;
#   variant   every tag closed first by a case-variant right marker (tags that
#             overlap, too many to rewrite: read tag by tag), 1.8 million names;
#   nested    a tag inside a tag plus 13 more, spread through filler: the
#             largest page still rewritten once per name;
#   utf8      distinct tags on a page declaring UTF-8 (read in its own bytes);
#   utf8-cjk  the same with a Chinese character in front of every name, so
#             that each of the 1.9 million names is converted on its own.
#
#   bench/harvest/worst_page.sh [BUILD_DIR]
#
# Prints, per page, its size, the names listed, the wall time and the peak
# memory of the run, and that peak over the page size.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tieba-harvest >/dev/null

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
cat >"$work/serve.js" <<'JS'
const fs = require('fs'), http = require('http'), path = require('path');
const dir = process.argv[2], cap = 64 << 20;
function fill(make, room = cap) {
  const parts = []; let size = 0;
  for (let i = 0; ; ++i) {
    const t = make(i), n = Buffer.byteLength(t);
    if (size + n > room) break;
    parts.push(t); size += n;
  }
  return parts.join('');
}
fs.writeFileSync(path.join(dir, 'distinct'), fill(i => `<img username="u${i}" class>`));
fs.writeFileSync(path.join(dir, 'variant'), fill(i => `<img username="u${i}" CLASS" class>`));
const filler = 'x'.repeat(Math.floor((cap - 4096) / 14));
let nested = '<img username="img username="n0" class>' + filler;
for (let k = 1; k < 14; ++k) nested += `<img username="n${k}" class>` + filler;
fs.writeFileSync(path.join(dir, 'nested'), nested);
const utf8 = '<meta charset="utf-8">';
const room = cap - utf8.length;
fs.writeFileSync(path.join(dir, 'utf8'), utf8 + fill(i => `<img username="u${i}" class>`, room));
fs.writeFileSync(path.join(dir, 'utf8-cjk'),
                 utf8 + fill(i => `<img username="\u4f60${i}" class>`, room));
const server = http.createServer((req, res) => {
  const file = path.join(dir, path.basename(req.url.split('?')[0]));
  fs.stat(file, (err, st) => {
    if (err) { res.writeHead(404); res.end(); return; }
    res.writeHead(200, {'Content-Type': 'text/html; charset=gbk', 'Content-Length': st.size});
    fs.createReadStream(file).pipe(res);
  });
});
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
JS
node "$work/serve.js" "$work" >"$work/port" &
for _ in $(seq 600); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(cat "$work/port")

printf '%-9s %10s %9s %7s %9s %6s\n' page bytes names wall_s peak_MiB x_page
for page in distinct variant nested utf8 utf8-cjk; do
  bytes=$(stat -c %s "$work/$page")
  /usr/bin/time -f '%e %M' -o "$work/time" "$build"/app/tieba-harvest --quiet --pages 1 \
    "http://127.0.0.1:$port/$page" >"$work/names"
  read -r wall peak <"$work/time"
  names=$(wc -l <"$work/names")
  awk -v p="$page" -v b="$bytes" -v n="$names" -v w="$wall" -v k="$peak" \
    'BEGIN { printf "%-9s %10d %9d %7.2f %9.1f %6.2f\n", p, b, n, w, k / 1024, k * 1024 / b }'
done
