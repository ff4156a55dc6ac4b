// Reads the PNGs the page's tests look at: the capture tool's frames
// (palette) and the browser's screenshots (RGB or RGBA), 8 bits a channel,
// not interlaced.
import { inflateSync } from 'node:zlib';

const channelsOf = { 2: 3, 3: 1, 6: 4 };

function chunks(file) {
  const found = [];
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    found.push({ type: file.toString('latin1', at + 4, at + 8), data: file.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  return found;
}

function paeth(left, up, upLeft) {
  const guess = left + up - upLeft;
  const toLeft = Math.abs(guess - left);
  const toUp = Math.abs(guess - up);
  const toUpLeft = Math.abs(guess - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft) return left;
  return toUp <= toUpLeft ? up : upLeft;
}

// The image's rows without their filters.
function unfilter(data, width, height, bytesPerPixel) {
  const stride = width * bytesPerPixel;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = data[y * (stride + 1)];
    const row = data.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const left = x >= bytesPerPixel ? out[y * stride + x - bytesPerPixel] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const upLeft = x >= bytesPerPixel && y > 0 ? out[(y - 1) * stride + x - bytesPerPixel] : 0;
      const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][filter];
      out[y * stride + x] = (row[x] + predicted) & 0xff;
    }
  }
  return out;
}

// { width, height, colourAt(x, y) -> [r, g, b], entryAt(x, y) for a palette PNG }
export function readPng(file) {
  const found = chunks(file);
  const header = found.find((chunk) => chunk.type === 'IHDR').data;
  const width = header.readUInt32BE(0);
  const height = header.readUInt32BE(4);
  const [depth, colourType, , , interlace] = header.subarray(8, 13);
  const channels = channelsOf[colourType];
  if (depth !== 8 || !channels || interlace !== 0) {
    throw new Error(`a PNG the tests do not read: depth ${depth}, colour type ${colourType}`);
  }
  const compressed = Buffer.concat(found.filter((chunk) => chunk.type === 'IDAT').map((chunk) => chunk.data));
  const pixels = unfilter(inflateSync(compressed), width, height, channels);
  const palette = found.find((chunk) => chunk.type === 'PLTE')?.data;
  const entryAt = (x, y) => pixels[y * width + x];
  const colourAt = (x, y) => {
    if (palette) {
      const entry = entryAt(x, y);
      return [...palette.subarray(3 * entry, 3 * entry + 3)];
    }
    const at = (y * width + x) * channels;
    return [...pixels.subarray(at, at + 3)];
  };
  return { width, height, colourAt, entryAt };
}
