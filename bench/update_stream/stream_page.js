// Shared by both sides of the benchmark: `sendChunk(text)` is defined before this runs and
// returns a promise; `finish(result)` receives the figures.
(async () => {
  const RAW = 1 << 20, CHUNKS = 64;
  const bytes = new Uint8Array(RAW);
  let x = 12345;
  for (let i = 0; i < RAW; i++) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    bytes[i] = x >>> 24;
  }
  let bin = '';
  for (let i = 0; i < RAW; i += 8192) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  const chunk = btoa(bin);
  try {
    await prepare(RAW * CHUNKS);
    const t0 = performance.now();
    for (let i = 0; i < CHUNKS; i++) await sendChunk(chunk);
    const ms = performance.now() - t0;
    finish({ms, raw_bytes: RAW * CHUNKS, text_bytes: chunk.length * CHUNKS});
  } catch (e) {
    finish({error: String(e && e.message || e)});
  }
})();
