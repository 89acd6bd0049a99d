// What the browser's start-up benches share: the emulated phone's network
// and the probe that notes when the first frame is put on the canvas.

export const RTT_MS = 150;
export const BYTES_PER_S = 1.6e6 / 8;

// Installed before the page's scripts: when the first frame is presented.
export function firstFrameProbe() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    if (window.__firstFrame === undefined) window.__firstFrame = performance.now();
    return put.apply(this, args);
  };
}

// Slows the page's network to the phone's; returns the session for more.
export async function emulatePhoneNetwork(context, page) {
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  await cdp.send("Network.emulateNetworkConditions", {
    offline: false, latency: RTT_MS, downloadThroughput: BYTES_PER_S, uploadThroughput: 750e3 / 8,
  });
  return cdp;
}
