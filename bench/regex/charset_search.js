// The charset search of regex_bench in Node.js: head.html decoded from code
// page 936, the same pattern with the same flags (ignore case, multi-line,
// global), every match collected, the first group read.
//   node bench/regex/charset_search.js [iterations]
"use strict";
const fs = require("fs");
const path = require("path");

const head = new TextDecoder("gbk").decode(fs.readFileSync(path.join(__dirname, "head.html")));
const pattern = "<meta.+?charset=[^\\w]?([-\\w]+)";
const iterations = Number(process.argv[2] || 200000);

function search(re) {
  const found = [...head.matchAll(re)];
  return found.length ? found[0][1] : "";
}

function time(label, makeRegExp) {
  for (let i = 0; i < 20000; i++) search(makeRegExp());  // warm-up
  const start = process.hrtime.bigint();
  let sink = 0;
  for (let i = 0; i < iterations; i++) sink += search(makeRegExp()).length;
  const ns = Number(process.hrtime.bigint() - start) / iterations;
  if (sink !== 5 * iterations) throw new Error("charset not found");
  console.log(`${label}: ${(ns / 1000).toFixed(3)} us per search`);
}

// A new RegExp for every search, as RegexObject compiles for every Search
// (V8 keeps compiled code for a source it has seen).
time("node new RegExp per search", () => new RegExp(pattern, "gim"));
const shared = new RegExp(pattern, "gim");
time("node one RegExp reused", () => { shared.lastIndex = 0; return shared; });
