// The CRC-32 that ZIP archives keep for each entry, computed eight bytes at a step: the same
// sum as a byte at a time, from eight tables instead of one.

const TABLES = new Int32Array(8 * 256);
for (let n = 0; n < 256; n += 1) {
  let c = n;
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  TABLES[n] = c;
}
for (let n = 0; n < 256; n += 1) {
  for (let table = 1; table < 8; table += 1) {
    const before = TABLES[(table - 1) * 256 + n];
    TABLES[table * 256 + n] = TABLES[before & 0xff] ^ (before >>> 8);
  }
}

/**
 * The CRC-32 of the bytes, as an unsigned number; with `before`, the sum of the bytes summed to
 * `before` followed by these (so a sum can be taken piece by piece).
 */
export function crc32(bytes: Uint8Array, before = 0): number {
  const t = TABLES;
  let crc = before ^ -1;
  let i = 0;
  for (const last = bytes.length - 8; i <= last; i += 8) {
    const low = crc ^ (bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (bytes[i + 3] << 24));
    crc =
      t[1792 + (low & 0xff)] ^
      t[1536 + ((low >>> 8) & 0xff)] ^
      t[1280 + ((low >>> 16) & 0xff)] ^
      t[1024 + (low >>> 24)] ^
      t[768 + bytes[i + 4]] ^
      t[512 + bytes[i + 5]] ^
      t[256 + bytes[i + 6]] ^
      t[bytes[i + 7]];
  }
  for (; i < bytes.length; i += 1) crc = t[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
  return (crc ^ -1) >>> 0;
}
