// vumintro-kit --zip: the intro's files, {"files": [{"path", "base64"}]}
// on standard input, as the studio page's ZIP on standard output.
"use strict";
const fs = require("fs");
const path = require("path");
const fflate = require(path.join(__dirname, "fflate.js"));
const { introZip } = require(path.join(__dirname, "intro_zip.js"));

const input = JSON.parse(fs.readFileSync(0, "utf8"));
const files = input.files.map(f => ({ path: f.path, bytes: new Uint8Array(Buffer.from(f.base64, "base64")) }));
process.stdout.write(introZip(fflate, files));
