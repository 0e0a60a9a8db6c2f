// Runs DOS programs in DOSBox-X (the WebAssembly build of the emulators
// package) under Node, in real time, and keeps what they leave behind.
//
// Usage: node run_show.js OUT_DIR SBTYPE IRQ TIMEOUT_SECONDS COMMAND FILE...
//
// Each FILE is put on drive C: under its base name in upper case (NAME=PATH
// gives it another name). COMMAND runs at the DOS prompt; when it returns,
// a marker file says so, and every file the run made on drive C: is copied
// to OUT_DIR, together with SOUND.F32: what the emulator's mixer played
// (32-bit floats, interleaved stereo) and SOUND.TXT: its frame rate.
// Exit status: 0 when COMMAND returned, 2 when the time ran out first,
// 77 when the emulators package is not installed.
"use strict";
const fs = require("fs");
const path = require("path");

const SKIP = 77;
const DONE_MARKER = "RUNDONE.TXT";
const POLL_MS = 250;

function loadEmulators() {
    const dist = path.join(__dirname, "node_modules", "emulators", "dist");
    if (!fs.existsSync(path.join(dist, "emulators.js"))) return null;
    require(path.join(dist, "emulators.js"));
    global.emulators.pathPrefix = dist + "/";
    return global.emulators;
}

// The same machine the DOSBox tests configure: an S3 card, a fixed CPU
// speed, the card at 220h on DMA 1 (high DMA 5), no FM chip. The card's
// sample-rate limits stay on; its analog output filters are left out, so
// that what comes out is the digital stream the program made.
function configuration(sbtype, irq, command) {
    return [
        "[dosbox]", "machine=svga_s3", "memsize=16",
        "[cpu]", "core=normal", "cputype=auto", "cycles=fixed 24000",
        "[mixer]", "rate=44100",
        "[sblaster]", `sbtype=${sbtype}`, "sbbase=220", `irq=${irq}`, "dma=1", "hdma=5",
        "sbmixer=true", "oplmode=none", "disable filtering=true",
        "[speaker]", "pcspeaker=false",
        "[autoexec]", "mount c .", "c:", command, `echo done> ${DONE_MARKER}`,
    ].join("\n") + "\n";
}

// Node's small buffers share one pool: hand the emulator a copy of its own.
function driveFile(spec) {
    const [name, file] = spec.includes("=") ? spec.split("=", 2) : [path.basename(spec), spec];
    return {path: name.toUpperCase(), contents: new Uint8Array(fs.readFileSync(file))};
}

async function fileNames(ci) {
    const tree = await ci.fsTree();
    return (tree.nodes || []).filter((n) => n.nodes === null).map((n) => n.name);
}

async function waitForMarker(ci, deadline) {
    while (Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, POLL_MS));
        if ((await fileNames(ci)).includes(DONE_MARKER)) return true;
    }
    return false;
}

async function main() {
    const [outDir, sbtype, irq, timeout, command, ...files] = process.argv.slice(2);
    const emulators = loadEmulators();
    if (emulators === null) {
        console.log("the emulators package is not installed (tools/install-deps)");
        return SKIP;
    }
    const given = new Set(files.map((f) => driveFile(f).path));
    const ci = await emulators.dosboxXNode([
        ...files.map(driveFile),
        {dosboxConf: configuration(sbtype, irq, command), jsdosConf: {version: "8"}},
    ]);
    const sound = [];
    ci.events().onSoundPush((samples) => sound.push(Buffer.from(new Float32Array(samples).buffer)));
    const done = await waitForMarker(ci, Date.now() + Number(timeout) * 1000);
    fs.mkdirSync(outDir, {recursive: true});
    for (const name of await fileNames(ci)) {
        if (given.has(name) || name === DONE_MARKER) continue;
        fs.writeFileSync(path.join(outDir, name), await ci.fsReadFile(name));
    }
    fs.writeFileSync(path.join(outDir, "SOUND.F32"), Buffer.concat(sound));
    fs.writeFileSync(path.join(outDir, "SOUND.TXT"), `${ci.soundFrequency()} stereo\n`);
    await ci.exit();
    return done ? 0 : 2;
}

main().then((code) => process.exit(code), (error) => {
    console.error(error);
    process.exit(1);
});
