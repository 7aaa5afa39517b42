#include "viewer/viewer_page.hpp"

namespace orvane::simhelper {

namespace {

constexpr std::string_view page = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>sim-view</title>
<style>body{margin:0;background:#202124;display:flex;justify-content:center}
canvas{max-width:100vw;max-height:100vh;cursor:pointer;user-select:none}</style></head>
<body data-frames="0"><canvas id="screen"></canvas>
<script>
'use strict';
const screen = document.getElementById('screen');
const context = screen.getContext('2d');
const status = document.body.dataset;
// The H.264 level the check asks for; the stream's own profile and level come from its SPS.
const probeCodec = 'avc1.4d0028';
const headerBytes = 24;
const streamFrameKind = 2, jpegCodec = 2, h264Codec = 4, keyFrameFlag = 1;
let current = null;

function draw(picture, width, height) {
  if (screen.width !== width || screen.height !== height) {
    screen.width = width;
    screen.height = height;
  }
  context.drawImage(picture, 0, 0, width, height);
  status.frames = String(Number(status.frames) + 1);
}

async function canDecodeH264() {
  if (!('VideoDecoder' in window) || !('EncodedVideoChunk' in window)) return false;
  try {
    const support = await VideoDecoder.isConfigSupported({codec: probeCodec, optimizeForLatency: true});
    return support.supported === true;
  } catch (error) {
    return false;
  }
}

// 'avc1.PPCCLL' from the SPS that opens an Annex-B key frame; null when it does not open with one.
function codecOfKeyFrame(unit) {
  const start = unit[2] === 1 ? 3 : 4;
  if (unit.length < start + 4 || (unit[start] & 0x1f) !== 7) return null;
  const hex = (byte) => byte.toString(16).padStart(2, '0');
  return 'avc1.' + hex(unit[start + 1]) + hex(unit[start + 2]) + hex(unit[start + 3]);
}

class Playback {
  constructor(codec) {
    this.codec = codec;
    this.abort = new AbortController();
    this.decoder = null;
    this.decoderCodec = '';
    this.stopped = false;
  }

  stop() {
    this.stopped = true;
    this.abort.abort();
    if (this.decoder && this.decoder.state !== 'closed') this.decoder.close();
  }

  decodeH264(unit, isKey, seq) {
    if (isKey) {
      const codec = codecOfKeyFrame(unit);
      if (codec && codec !== this.decoderCodec) {
        if (!this.decoder) {
          this.decoder = new VideoDecoder({
            output: (frame) => {
              if (!this.stopped) draw(frame, frame.displayWidth, frame.displayHeight);
              frame.close();
            },
            error: (error) => fallBack('H.264 decoding failed: ' + error.message),
          });
        }
        this.decoder.configure({codec, optimizeForLatency: true});
        this.decoderCodec = codec;
      }
    }
    if (!this.decoder) return;
    this.decoder.decode(new EncodedVideoChunk({type: isKey ? 'key' : 'delta', timestamp: seq * 1000, data: unit}));
  }

  async drawJpeg(bytes) {
    const picture = await createImageBitmap(new Blob([bytes], {type: 'image/jpeg'}));
    if (!this.stopped) draw(picture, picture.width, picture.height);
    picture.close();
  }

  async run() {
    const response = await fetch('/stream?codec=' + this.codec, {signal: this.abort.signal, cache: 'no-store'});
    if (!response.ok || !response.body) throw new Error('stream refused: ' + response.status);
    const reader = response.body.getReader();
    let pending = new Uint8Array(0);
    while (!this.stopped) {
      const {value, done} = await reader.read();
      if (done) return;
      const joined = new Uint8Array(pending.length + value.length);
      joined.set(pending);
      joined.set(value, pending.length);
      pending = joined;
      while (pending.length >= headerBytes && !this.stopped) {
        const view = new DataView(pending.buffer, pending.byteOffset, pending.length);
        if (view.getUint32(0) !== 0x4f565348) throw new Error('stream out of step');
        const length = view.getUint32(20);
        if (pending.length < headerBytes + length) break;
        const kind = pending[4], codec = pending[5], flags = pending[6];
        const seq = Number(view.getBigUint64(8));
        const payload = pending.slice(headerBytes, headerBytes + length);
        pending = pending.subarray(headerBytes + length);
        if (kind !== streamFrameKind) continue;
        if (codec === h264Codec) {
          try {
            this.decodeH264(payload, (flags & keyFrameFlag) !== 0, seq);
          } catch (error) {
            fallBack('H.264 decoding failed: ' + error.message);
            return;
          }
        } else if (codec === jpegCodec) {
          // A picture that does not decode is skipped; the next one stands alone.
          await this.drawJpeg(payload).catch(() => {});
        }
      }
    }
  }
}

function play(codec) {
  status.codec = codec;
  const playback = new Playback(codec);
  current = playback;
  playback.run().catch((error) => {
    if (!playback.stopped) status.error = String(error);
  }).finally(() => {
    // A stream that ended (sim-view restarted, the network dropped) is opened again.
    if (!playback.stopped && current === playback) setTimeout(() => { if (current === playback) play(codec); }, 1000);
  });
}

function fallBack(reason) {
  if (!current || current.codec === 'jpeg') return;
  status.fallback = reason;
  current.stop();
  play('jpeg');
}

screen.addEventListener('click', (event) => {
  const box = screen.getBoundingClientRect();
  const x = (event.clientX - box.left) / box.width;
  const y = (event.clientY - box.top) / box.height;
  fetch('/touch?x=' + x + '&y=' + y, {method: 'POST'});
});

canDecodeH264().then((h264) => {
  if (!h264) status.fallback = 'WebCodecs cannot decode H.264 here';
  play(h264 ? 'h264' : 'jpeg');
});
</script></body></html>
)";

} // namespace

std::string_view ViewerPage::html()
{
    return page;
}

} // namespace orvane::simhelper
