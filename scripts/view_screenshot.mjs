// A screenshot of a `fraskel view` page in headless Chromium (Debian's), for README.
//
//   node scripts/view_screenshot.mjs PAGE.html OUT.png [FRAME] [SHADING]
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [html, out, frame = '0', shading = 'lit'] = process.argv.slice(2);
const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: process.env.FRASKEL_CHROMIUM || '/usr/bin/chromium', headless: true, args });
try {
    const page = await browser.newPage();
    await page.setViewport({ width: 800, height: 450 });
    await page.goto(pathToFileURL(html).href);
    await page.waitForFunction('window.fraskel && (window.fraskel.ready || window.fraskel.error)', { timeout: 60000 });
    const error = await page.evaluate(() => window.fraskel.error);
    if (error) throw new Error(`${html}: ${error}`);
    await page.evaluate((k, s) => { window.fraskel.setShading(s); window.fraskel.setFrame(k); }, Number(frame), shading);
    await page.screenshot({ path: out });
} finally {
    await browser.close();
}
