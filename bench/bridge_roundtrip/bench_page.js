// The benchmark page: sequential small calls, then 1 MiB base64 strings. `send(cmd, args)`
// is the transport under test (the layer's invoke, or a bare message handler).
async function runBench(send, done) {
  for (let i = 0; i < ROUND_TRIPS; i++) await send('ping', {n: i, s: 'small'});
  const bytes = new Uint8Array(1024 * 1024 * 3 / 4);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 131) & 255;
  let binary = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
  }
  const data = btoa(binary);  // exactly 1 MiB of base64
  for (let i = 0; i < BLOBS; i++) await send('blob', {data});
  await done();
}
