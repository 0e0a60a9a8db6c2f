// The studio in one file, which works from a disk as from a server:
// nothing is fetched. Every `<script src="NAME"></script>` of the page
// given as script:NAME=PATH gets PATH's text inside instead, and every
// file:NAME=PATH goes in deflated, in base64, into a
// `<script type="application/octet-stream" data-path="NAME">` in the
// page's empty place for them (`<script ... id="studio-files">`).
//
// Usage: node one_file_studio.js PAGE OUT script:NAME=PATH... file:NAME=PATH...
"use strict";
const fs = require("fs");
const zlib = require("zlib");

const place = '<script type="application/octet-stream" id="studio-files"></script>';

function fail(message) {
  console.error("one_file_studio: " + message);
  process.exit(1);
}

function replaceOnce(page, from, to, what) {
  const at = page.indexOf(from);
  if (at < 0) fail("the page has no " + what);
  return page.slice(0, at) + to + page.slice(at + from.length);
}

// Inside a <script> element the HTML parser looks for these in any case:
// the first ends the element, the second changes how the rest is read.
function inlineScript(path) {
  const text = fs.readFileSync(path, "utf8");
  if (/<\/script|<!--/i.test(text)) fail(path + " holds </script or <!--, which would end the page's script early");
  return "<script>" + text + "</script>";
}

function embeddedFile(name, path) {
  const bytes = zlib.deflateRawSync(fs.readFileSync(path), { level: 9 });
  return '<script type="application/octet-stream" data-path="' + name + '">' + bytes.toString("base64") + "</script>";
}

function main([pagePath, outPath, ...parts]) {
  if (!outPath) fail("usage: node one_file_studio.js PAGE OUT script:NAME=PATH... file:NAME=PATH...");
  let page = fs.readFileSync(pagePath, "utf8");
  const files = [];
  for (const part of parts) {
    const [, kind, name, path] = /^(script|file):([^=]+)=(.+)$/.exec(part) || fail("not script:NAME=PATH or file:NAME=PATH: " + part);
    if (kind === "script") page = replaceOnce(page, '<script src="' + name + '"></script>', inlineScript(path), "script " + name);
    else files.push(embeddedFile(name, path));
  }
  page = replaceOnce(page, place, files.join("\n"), "place for its files");
  fs.writeFileSync(outPath, page);
}

main(process.argv.slice(2));
