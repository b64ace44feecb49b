// The pages of `fraskel view` in a real browser: Debian's headless Chromium driven by
// puppeteer-core. Every page is opened from file:// with every other request refused, so a page
// that reached for the network would fail here.
//
//   node view_test.mjs FRASKEL SOURCE_DIR WORK_DIR
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const [fraskel, sourceDir, workDir] = process.argv.slice(2);
const chromium = process.env.FRASKEL_CHROMIUM || '/usr/bin/chromium';

let browser;
before(async () => {
    fs.rmSync(workDir, { recursive: true, force: true });
    fs.mkdirSync(workDir, { recursive: true });
    const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--disable-gpu-sandbox'];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
});
after(async () => {
    if (browser) await browser.close();
});

function view(input, out, ...options) {
    const html = path.join(workDir, out);
    execFileSync(fraskel, ['view', input, '-o', html, ...options], { stdio: ['ignore', 'ignore', 'inherit'] });
    return html;
}

// Opens a page; `problems` collects console errors, page errors and any request other than the
// page itself.
async function open(html) {
    const page = await browser.newPage();
    await page.setViewport({ width: 480, height: 360 });
    const problems = [];
    const own = pathToFileURL(html).href;
    await page.setRequestInterception(true);
    page.on('request', (request) => {
        if (request.url() === own) return request.continue();
        problems.push(`request: ${request.url()}`);
        return request.abort();
    });
    page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    await page.goto(own);
    await page.waitForFunction('window.fraskel && (window.fraskel.ready || window.fraskel.error)', { timeout: 60000 });
    const error = await page.evaluate(() => window.fraskel.error);
    assert.equal(error, undefined, `${html}: ${error}`);
    return { page, problems };
}

// The canvas as RGBA bytes.
async function pixels(page) {
    const data = await page.evaluate(() => {
        const c = document.getElementById('view');
        const copy = document.createElement('canvas');
        copy.width = c.width;
        copy.height = c.height;
        const ctx = copy.getContext('2d');
        ctx.drawImage(c, 0, 0);
        return { w: c.width, h: c.height, rgba: Array.from(ctx.getImageData(0, 0, c.width, c.height).data) };
    });
    return data;
}

function differing(a, b) {
    assert.equal(a.rgba.length, b.rgba.length);
    let n = 0;
    for (let i = 0; i < a.rgba.length; i += 4)
        if (a.rgba[i] !== b.rgba[i] || a.rgba[i + 1] !== b.rgba[i + 1] || a.rgba[i + 2] !== b.rgba[i + 2]) n++;
    return n;
}

// A cube of half-size 0.5 moved by `dx` along x, as an OBJ frame.
function cubeObj(dx) {
    const v = [];
    for (const z of [-0.5, 0.5]) for (const y of [-0.5, 0.5]) for (const x of [-0.5, 0.5]) v.push(`v ${x + dx} ${y} ${z}`);
    const faces = ['1 3 4 2', '5 6 8 7', '1 2 6 5', '3 7 8 4', '1 5 7 3', '2 4 8 6'];
    return `${v.join('\n')}\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n${faces
        .map((f) => `f ${f.split(' ').map((i, k) => `${i}/${k + 1}`).join(' ')}`)
        .join('\n')}\n`;
}

// Frames 1 and 2 differ; 2 and 3 are the same.
function movingCube() {
    const dir = path.join(workDir, 'moving');
    fs.mkdirSync(dir, { recursive: true });
    [0, 0.6, 0.6].forEach((dx, k) => fs.writeFileSync(path.join(dir, `cube_${k + 1}.obj`), cubeObj(dx)));
    return path.join(dir, 'cube_#.obj');
}

test('the page of the shipped example loads and knows its frames', async () => {
    const example = path.join(sourceDir, 'examples', 'walk', 'walk_####.obj');
    const files = fs.readdirSync(path.dirname(example)).filter((f) => /^walk_\d{4}\.obj$/.test(f));
    const html = view(example, 'walk.html');
    const { page, problems } = await open(html);
    const state = await page.evaluate(() => ({ ...window.fraskel }));
    assert.equal(state.ready, true);
    assert.equal(state.frames, files.length);
    assert.equal(state.name, 'walk');
    const label = await page.$eval('#source', (e) => e.textContent);
    assert.match(label, /walk_0001\.obj/);
    await page.evaluate(() => window.fraskel.setFrame(4));
    assert.match(await page.$eval('#source', (e) => e.textContent), /walk_0005\.obj/);
    for (const name of ['lit', 'normal', 'tangent', 'binormal', 'uv', 'checker'])
        assert.equal(await page.evaluate((n) => window.fraskel.setShading(n), name), true, name);
    assert.equal(await page.evaluate(() => window.fraskel.setShading('nonsense')), false);
    await page.evaluate(() => window.fraskel.setWireframe(true));
    assert.deepEqual(problems, []);
    await page.close();
});

for (const mode of ['morph', 'frames']) {
    test(`setFrame shows each frame of a moving ${mode} sequence`, async () => {
        const html = view(movingCube(), `moving_${mode}.html`, '--mode', mode);
        const { page, problems } = await open(html);
        assert.equal(await page.evaluate(() => window.fraskel.frames), 3);
        const shots = [];
        for (const k of [0, 1, 2]) {
            assert.equal(await page.evaluate((f) => window.fraskel.setFrame(f), k), k);
            assert.equal(await page.evaluate(() => window.fraskel.frame), k);
            shots.push(await pixels(page));
        }
        assert.ok(differing(shots[0], shots[1]) > 100, 'frames 1 and 2 look the same');
        assert.equal(differing(shots[1], shots[2]), 0, 'identical frames 2 and 3 look different');
        // out-of-range frames clamp
        assert.equal(await page.evaluate(() => window.fraskel.setFrame(99)), 2);
        assert.equal(await page.evaluate(() => window.fraskel.setFrame(-5)), 0);
        assert.deepEqual(problems, []);
        await page.close();
    });
}

test('keys step, jump and play', async () => {
    const { page, problems } = await open(view(movingCube(), 'keys.html', '--fps', '30'));
    const frame = () => page.evaluate(() => window.fraskel.frame);
    const cases = [['ArrowRight', 1], ['ArrowRight', 2], ['ArrowRight', 2], ['ArrowLeft', 1], ['End', 2], ['Home', 0]];
    for (const [key, want] of cases) {
        await page.keyboard.press(key);
        assert.equal(await frame(), want, key);
    }
    assert.equal(await page.$eval('#source', (e) => e.textContent), 'cube_1.obj (frame 1)');
    // playing at 30 fps moves on within a second; pausing stops it
    await page.keyboard.press(' ');
    await page.waitForFunction(() => window.fraskel.frame !== 0, { timeout: 5000 });
    await page.keyboard.press(' ');
    const stopped = await frame();
    await new Promise((r) => setTimeout(r, 200));
    assert.equal(await frame(), stopped);
    assert.deepEqual(problems, []);
    await page.close();
});

test('normal shading colours the front face of a cube (128, 128, 255)', async () => {
    const html = view(path.join(sourceDir, 'tests', 'data', 'render', 'unit_cube.obj'), 'cube.html');
    const { page, problems } = await open(html);
    await page.evaluate(() => { window.fraskel.setView('front'); window.fraskel.setShading('normal'); });
    const img = await pixels(page);
    const at = (x, y) => img.rgba.slice((y * img.w + x) * 4, (y * img.w + x) * 4 + 3);
    const centre = at(img.w >> 1, img.h >> 1);
    for (const [c, want] of centre.map((c, i) => [c, [128, 128, 255][i]]))
        assert.ok(Math.abs(c - want) <= 2, `centre ${centre} is not (128, 128, 255)`);
    assert.deepEqual(at(2, 2), [40, 40, 48], 'background');
    assert.deepEqual(problems, []);
    await page.close();
});

// What is left in `dir` besides the inputs: a failed run must leave neither a page nor its glb.
function leftovers(dir, prefix) {
    return fs.readdirSync(dir).filter((f) => f.startsWith(prefix));
}

test('a failed frame fails the command and leaves no file; --skip-bad goes on', async () => {
    const dir = path.join(workDir, 'bad');
    fs.mkdirSync(dir, { recursive: true });
    fs.writeFileSync(path.join(dir, 'cube_1.obj'), cubeObj(0));
    fs.writeFileSync(path.join(dir, 'cube_2.obj'), 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n');
    fs.writeFileSync(path.join(dir, 'cube_3.obj'), cubeObj(0.6));
    const run = (...args) => spawnSync(fraskel, ['view', path.join(dir, 'cube_#.obj'), ...args], { encoding: 'utf8' });

    const failed = run('-o', path.join(dir, 'out.html'));
    assert.equal(failed.status, 1, failed.stderr);
    assert.match(failed.stderr, /cube_2\.obj/);
    assert.deepEqual(leftovers(dir, 'out.html'), []);

    const skipped = run('-o', path.join(dir, 'out.html'), '--skip-bad');
    assert.equal(skipped.status, 0, skipped.stderr);
    assert.match(skipped.stdout, /skipped 1 of 3 frames: 2/);
    assert.deepEqual(leftovers(dir, 'out.html'), ['out.html']);
    const { page, problems } = await open(path.join(dir, 'out.html'));
    assert.equal(await page.evaluate(() => window.fraskel.frames), 2);
    assert.deepEqual(problems, []);
    await page.close();
});

test('a glb is taken as it is; anything else named .glb is refused', async () => {
    const glb = path.join(workDir, 'walk.glb');
    execFileSync(fraskel, ['convert', path.join(sourceDir, 'examples', 'walk', 'walk_####.obj'), '-o', glb, '--mode', 'frames'],
        { stdio: 'ignore' });
    const { page, problems } = await open(view(glb, 'walk_glb.html'));
    assert.equal(await page.evaluate(() => window.fraskel.frames), 24);
    assert.deepEqual(problems, []);
    await page.close();

    const bad = path.join(workDir, 'bad.glb');
    fs.writeFileSync(bad, 'glTF but not really');
    const r = spawnSync(fraskel, ['view', bad, '-o', path.join(workDir, 'bad.html')], { encoding: 'utf8' });
    assert.equal(r.status, 1);
    assert.match(r.stderr, /not a binary glTF/);
    assert.equal(fs.existsSync(path.join(workDir, 'bad.html')), false);
});

test('a page over 512 MiB is refused before anything is written', () => {
    const glb = path.join(workDir, 'huge.glb');
    // sparse: no disk space, and the command must not read it
    fs.closeSync(fs.openSync(glb, 'w'));
    fs.truncateSync(glb, 400 * 1024 * 1024);
    const out = path.join(workDir, 'huge.html');
    const r = spawnSync(fraskel, ['view', glb, '-o', out], { encoding: 'utf8' });
    assert.equal(r.status, 1);
    assert.match(r.stderr, /512 MiB.*--frames A-B/s);
    assert.equal(fs.existsSync(out), false);
    fs.rmSync(glb);
});

test('bad arguments are usage errors', () => {
    const cases = [
        [[]],
        [['x_#.obj']],
        [['x_#.obj', '-o', 'a.html', '--fps', '0']],
        [['x_#.obj', '-o', 'a.html', '--mode', 'both']],
        [['x_#.obj', '-o', 'a.html', '--jobs', '0']],
        [['x_#.obj', 'y_#.obj', '-o', 'a.html']],
        [['x_#.obj', '-o', 'a.html', '--wat']],
    ];
    for (const [args] of cases) {
        const r = spawnSync(fraskel, ['view', ...args], { encoding: 'utf8', cwd: workDir });
        assert.equal(r.status, 2, `${args.join(' ')}: ${r.stderr}`);
    }
});
