// Opens each page given in headless Chromium (Debian's, software WebGL) and prints the time from
// navigation to window.fraskel.ready, and the page's own part of it (glb decoded, parsed, first
// frame drawn). Best of three runs per page.
//
//   node bench/view/load_time.mjs PAGE.html...
import fs from 'node:fs';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.FRASKEL_CHROMIUM || '/usr/bin/chromium', headless: true, args });
try {
    for (const html of process.argv.slice(2)) {
        let best = null;
        for (let run = 0; run < 3; run++) {
            const page = await browser.newPage();
            await page.setViewport({ width: 960, height: 540 });
            const t0 = Date.now();
            await page.goto(pathToFileURL(html).href);
            await page.waitForFunction('window.fraskel && (window.fraskel.ready || window.fraskel.error)', { timeout: 300000, polling: 50 });
            const wall = Date.now() - t0;
            const state = await page.evaluate(() => ({ frames: window.fraskel.frames, loadMs: window.fraskel.loadMs, error: window.fraskel.error }));
            if (state.error) throw new Error(`${html}: ${state.error}`);
            if (!best || wall < best.wall) best = { wall, ...state };
            await page.close();
        }
        const mib = fs.statSync(html).size / 1048576;
        console.log(`${html}: ${mib.toFixed(1)} MiB, ${best.frames} frames, ready after ${(best.wall / 1000).toFixed(2)} s ` +
            `(decode, parse and first frame ${(best.loadMs / 1000).toFixed(2)} s)`);
    }
} finally {
    await browser.close();
}
