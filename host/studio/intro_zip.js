// An intro's files as one ZIP archive, the same bytes wherever it runs:
// the studio page and vumintro-kit --zip (through Node) both call
// introZip, with the ZIP library that tools/studio/package-lock.json pins.
(function (exports) {
  "use strict";

  // `files`: [{path, bytes}] in the kit's order. ZIP keeps local time, so
  // every entry gets one date made of local fields: the bytes depend
  // neither on the clock nor on the time zone.
  function introZip(fflate, files) {
    const mtime = new Date(1994, 0, 1, 12, 0, 0);
    const entries = {};
    for (const file of files) entries[file.path] = [file.bytes, { mtime }];
    return fflate.zipSync(entries, { level: 9, mtime });
  }

  exports.introZip = introZip;
})(typeof module === "object" ? module.exports : (window.vumintroZip = {}));
