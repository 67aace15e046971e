// The web page in a real browser: Debian's headless chromium, driven by puppeteer-core, loads build-web/ from a
// local HTTP server this script starts on 127.0.0.1 and stops.
//  - fixed frames (every model, modes 2, 4, 8, 16, two times, and the filled modes with watertight=1): the canvas
//    read back equals pocket3d-snap's frame of the same case, RGB565 expanded as the desktop window shows it,
//    byte for byte;
//  - the page shows the canvas at a whole scale with sharp pixels: a screenshot of it is the frame enlarged;
//  - the running page: frames advance, the readout shows a number above 0, the keys and the on-screen buttons
//    change model, mode and walk (seen in the title), and a screenshot shows the model;
//  - a missing or damaged car file, or a folder: one line naming it (for a damaged one or a folder the desktop's),
//    on the console and on the page under the canvas, and an empty car;
//  - the watertight button shows the walk's state;
//  - the user's own files, picked or dropped, drawn in their slots as the snapshot tool draws them, and a bad one
//    refused in the desktop's line;
//  - a bad address (an unknown parameter, a bad value, one for a fixed frame alone): one line naming it, on the console
//    and on the page, and nothing drawn.
// Usage: node browser_test.mjs [--build-web DIR] [--snap PATH] [--chromium PATH] [--screenshot FILE.png]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const options = {
    buildWeb: path.join(root, 'build-web'),
    snap: path.join(root, 'build', 'pocket3d-snap'),
    chromium: process.env.CHROMIUM || '',
    screenshot: '',
};
for (let i = 2; i < process.argv.length; i += 2) {
    const [name, value] = [process.argv[i], process.argv[i + 1]];
    if (value === undefined) usage(`${name} needs a value`);
    if (name === '--build-web') options.buildWeb = path.resolve(value);
    else if (name === '--snap') options.snap = path.resolve(value);
    else if (name === '--chromium') options.chromium = value;
    else if (name === '--screenshot') options.screenshot = path.resolve(value);
    else usage(`unknown argument ${name}`);
}

function usage(why) {
    console.error(`browser_test: ${why}\nusage: node browser_test.mjs [--build-web DIR] [--snap PATH] ` +
                  '[--chromium PATH] [--screenshot FILE.png]');
    process.exit(2);
}

const width = 320, height = 240;
const modelNames = ['cube', 'face mask', 'cow', 'teapot', 'bust', 'car'];
const modeNames = { 1: 'points', 2: 'wireframe', 4: 'flat', 8: 'Gouraud', 16: 'environment-mapped' };
const title = (model, mode, watertight = false) =>
    `pocket3d - ${modelNames[model]} - ${modeNames[mode]}${watertight ? ' - watertight' : ''}`;
const carFile = path.join(root, 'data', 'porsche.3do');   // the file the page carries as ./porsche.3do
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'pocket3d-web-'));

// ---- results
let passed = 0, failed = 0;
function check(ok, what, detail = '') {
    if (ok) passed++;
    else failed++;
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${!ok && detail ? `: ${detail}` : ''}`);
    return ok;
}

// ---- the snapshot tool's frames, as RGB8
// `files`: the snapshot tool's file options, in place of the shipped car (e.g. ['--mesh-file', '3=cow.mesh']).
let snaps = 0;
function snapFrame(model, mode, time, fps, watertight = false, files = ['--model-file', carFile]) {
    const out = path.join(work, `snap-${model}-${mode}-${time}-${fps}${watertight ? '-w' : ''}-${snaps++}.rgb565`);
    const r = spawnSync(options.snap, ['--model', `${model}`, '--mode', `${mode}`, '--time', `${time}`,
                                       '--fps', `${fps}`, ...files,
                                       ...(watertight ? ['--watertight'] : []), '--out', out],
                       { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`pocket3d-snap failed: ${r.stderr || r.error}`);
    return rgb565ToRgb8(fs.readFileSync(out));
}

// Classic SDL shows a 5- or 6-bit component shifted up, without filling the low bits: 0xFFFF is 248, 252, 248.
function rgb565ToRgb8(bytes) {
    const rgb = Buffer.alloc(width * height * 3);
    for (let i = 0; i < width * height; i++) {
        const p = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        rgb[3 * i] = (p >> 11) << 3;
        rgb[3 * i + 1] = ((p >> 5) & 63) << 2;
        rgb[3 * i + 2] = (p & 31) << 3;
    }
    return rgb;
}

// The line the desktop prints for a refused car file of that name (or a folder, for null; or, with `slot`, a
// compact mesh for that slot): the snapshot tool refuses it with the same reason.
function desktopCarLine(name, fileBytes, slot = 5) {
    const dir = fs.mkdtempSync(path.join(work, 'car-'));
    if (fileBytes === null) fs.mkdirSync(path.join(dir, name));
    else fs.writeFileSync(path.join(dir, name), fileBytes);
    const file = slot === 5 ? ['--model-file', name] : ['--mesh-file', `${slot}=${name}`];
    const r = spawnSync(options.snap, ['--model', `${slot}`, '--mode', '16', '--time', '0', ...file,
                                       '--out', 'x.rgb565'], { cwd: dir, encoding: 'utf8' });
    const lines = r.stderr.trim().split('\n');
    if (r.status !== 2 || lines.length !== 1 || !lines[0].startsWith(`pocket3d-snap: ${name}: `))
        throw new Error(`pocket3d-snap did not refuse the car file as expected: ${r.stderr}`);
    return lines[0].replace(/^pocket3d-snap: /, 'pocket3d: ');
}

function firstDifference(a, b) {
    let count = 0, first = -1;
    for (let i = 0; i < width * height; i++) {
        if (a[3 * i] !== b[3 * i] || a[3 * i + 1] !== b[3 * i + 1] || a[3 * i + 2] !== b[3 * i + 2]) {
            if (first < 0) first = i;
            count++;
        }
    }
    if (count === 0) return '';
    const px = (x, i) => `(${x[3 * i]},${x[3 * i + 1]},${x[3 * i + 2]})`;
    return `${count} pixels differ, first at (${first % width}, ${Math.floor(first / width)}): ` +
           `page ${px(a, first)}, snapshot ${px(b, first)}`;
}

function writePpm(file, rgb) {
    fs.writeFileSync(file, Buffer.concat([Buffer.from(`P6\n${width} ${height}\n255\n`), rgb]));
}

// ---- the HTTP server: build-web/ and the test's own car files and folders, nothing else
const carFiles = {};
const carFolders = new Set(['cars']);   // served as a static server serves a folder: sent on to NAME/, listed
const requests = [];
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
                '.data': 'application/octet-stream', '.3do': 'application/octet-stream', '.png': 'image/png' };
const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname).replace(/^\/+/, '');
    requests.push(name);
    if (carFolders.has(name)) {
        res.writeHead(301, { Location: `/${name}/` });
        res.end();
        return;
    }
    if (name.endsWith('/') && carFolders.has(name.slice(0, -1))) {
        res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
        res.end(`<!DOCTYPE HTML>\n<html lang="en">\n<head><title>Directory listing for /${name}</title></head>\n` +
                '<body><h1>Directory listing</h1><hr><ul><li><a href="porsche.3do">porsche.3do</a></li></ul></body></html>\n');
        return;
    }
    let body = carFiles[name];
    if (!body && /^[A-Za-z0-9._-]+$/.test(name) && !name.startsWith('.')) {
        const file = path.join(options.buildWeb, name);
        if (fs.existsSync(file) && fs.statSync(file).isFile()) body = fs.readFileSync(file);
    }
    if (!body) {
        res.writeHead(404, { 'Content-Type': 'text/plain' });
        res.end('not found');
        return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream',
                         'Cache-Control': 'no-store' });
    res.end(body);
});

function findChromium() {
    if (options.chromium) return options.chromium;
    for (const dir of (process.env.PATH || '').split(':')) {
        for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
            const p = path.join(dir, name);
            if (fs.existsSync(p)) return p;
        }
    }
    throw new Error('no chromium on PATH (set CHROMIUM or pass --chromium)');
}

// ---- page helpers
let base = '';
let consoleLines = [];

async function open(page, query) {
    consoleLines = [];
    await page.goto(`${base}/pocket3d.html${query}`, { waitUntil: 'load' });
    await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun &&
                                     Module._pocket3d_frames_shown() >= 1, { timeout: 20000 });
}

async function canvasPixels(page) {
    const c = await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
        return { w: canvas.width, h: canvas.height, rgba: btoa(s) };
    });
    const rgba = Buffer.from(c.rgba, 'base64');
    const rgb = Buffer.alloc(c.w * c.h * 3);
    let opaque = true;
    for (let i = 0; i < c.w * c.h; i++) {
        rgba.copy(rgb, 3 * i, 4 * i, 4 * i + 3);
        if (rgba[4 * i + 3] !== 255) opaque = false;
    }
    return { w: c.w, h: c.h, rgb, opaque };
}

// An image file as RGB8 through the browser's own decoder.
async function decodeImage(page, pngBytes) {
    const c = await page.evaluate(async (b64) => {
        const img = new Image();
        img.src = `data:image/png;base64,${b64}`;
        await img.decode();
        const canvas = document.createElement('canvas');
        canvas.width = img.width;
        canvas.height = img.height;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(img, 0, 0);
        const d = ctx.getImageData(0, 0, img.width, img.height).data;
        let s = '';
        for (let i = 0; i < d.length; i += 4) s += String.fromCharCode(d[i], d[i + 1], d[i + 2]);
        return { w: img.width, h: img.height, rgb: btoa(s) };
    }, Buffer.from(pngBytes).toString('base64'));
    return { w: c.w, h: c.h, rgb: Buffer.from(c.rgb, 'base64') };
}

// The page's error lines: shown under the canvas, inside the window, or none.
const errorOnPage = (page) => page.evaluate(() => {
    const e = document.getElementById('error'), r = e.getBoundingClientRect();
    const canvas = document.getElementById('canvas').getBoundingClientRect();
    const shown = !e.hidden && r.height > 0 && r.top >= canvas.bottom && r.bottom <= window.innerHeight;
    return { hidden: e.hidden, shown, lines: [...e.children].map((line) => line.textContent) };
});

const waitForTitle = (page, want) =>
    page.waitForFunction((t) => document.title === t, { timeout: 5000 }, want).then(() => true, () => false);

// The readout "FPS = n" at (8, 16): its cells read against the glyphs the snapshot tool draws.
function cell(rgb, index) {
    const out = Buffer.alloc(8 * 8 * 3);
    for (let y = 0; y < 8; y++) rgb.copy(out, y * 24, ((16 + y) * width + 8 + index * 8) * 3, ((16 + y) * width + 16 + index * 8) * 3);
    return out;
}
function readoutNumber(rgb, prefixCells, digitCells) {
    for (let i = 0; i < 6; i++) if (!cell(rgb, i).equals(prefixCells[i])) return null;
    let digits = '';
    for (let i = 6; i < 10; i++) {
        const d = digitCells.findIndex((g) => cell(rgb, i).equals(g));
        if (d < 0) break;
        digits += d;
    }
    return digits === '' ? null : Number(digits);
}

// ---- the checks
async function fixedFrames(page) {
    // [modes, times, watertight]: the reciprocal walk in every mode, the watertight one in the filled modes.
    const sets = [[[2, 4, 8, 16], [1234, 98765], false], [[4, 8, 16], [2400], true]];
    let identical = 0, cases = 0;
    for (const [modes, times, watertight] of sets) for (let model = 0; model < 6; model++) {
        for (const mode of modes) {
            for (const time of times) {
                const fps = 42 + model;
                const query = `?model=${model}&mode=${mode}&time=${time}&fps=${fps}${watertight ? '&watertight=1' : ''}`;
                await open(page, query);
                const shot = await canvasPixels(page);
                const want = snapFrame(model, mode, time, fps, watertight);
                const why = shot.w !== width || shot.h !== height ? `canvas is ${shot.w}x${shot.h}`
                          : !shot.opaque ? 'canvas has pixels that are not opaque' : firstDifference(shot.rgb, want);
                const t = await page.title();
                const error = await errorOnPage(page);
                const named = title(model, mode, watertight);
                cases++;
                if (why !== '' || t !== named || consoleLines.length !== 0 || !error.hidden) {
                    const name = `${model}-${mode}-${time}${watertight ? '-w' : ''}`;
                    writePpm(path.join(work, `page-${name}.ppm`), shot.rgb);
                    writePpm(path.join(work, `snap-${name}.ppm`), want);
                    check(false, `fixed frame ${query}`,
                          why || (t !== named ? `title '${t}'`
                                  : !error.hidden ? `error line shown: ${error.lines.join(' | ')}`
                                  : `console: ${consoleLines.join(' | ')}`));
                } else {
                    identical++;
                }
            }
        }
    }
    check(identical === cases, `fixed frames identical to pocket3d-snap's (${identical} of ${cases})`);
}

async function pageLayout(page) {
    await open(page, '?model=4&mode=16&time=1234&fps=42');
    const style = await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const s = getComputedStyle(canvas);
        return { rendering: s.imageRendering, w: canvas.getBoundingClientRect().width,
                 h: canvas.getBoundingClientRect().height, ratio: window.devicePixelRatio,
                 keys: document.getElementById('keys').textContent.replace(/\s+/g, ' ').trim(),
                 canvases: document.querySelectorAll('canvas').length };
    });
    const scale = (style.w * style.ratio) / width;
    check(style.canvases === 1, 'one canvas on the page', `${style.canvases}`);
    check(style.rendering === 'pixelated', 'canvas shown with sharp pixels', `image-rendering: ${style.rendering}`);
    check(Number.isInteger(scale) && scale >= 1 && style.h * style.ratio === height * scale,
          'canvas shown at a whole scale', `${style.w}x${style.h} CSS pixels at device pixel ratio ${style.ratio}`);
    check(/model/.test(style.keys) && /mode/.test(style.keys), 'a line under the canvas says what the keys do', style.keys);
    // The screenshot of the canvas is the frame, each pixel a scale x scale block.
    const frame = await canvasPixels(page);
    const png = await (await page.$('#canvas')).screenshot({ type: 'png' });
    const seen = await decodeImage(page, png);
    let wrong = seen.w === width * scale && seen.h === height * scale ? 0 : -1;
    for (let y = 0; wrong === 0 && y < seen.h; y++) {
        for (let x = 0; x < seen.w; x++) {
            const s = (y * seen.w + x) * 3, f = (Math.floor(y / scale) * width + Math.floor(x / scale)) * 3;
            if (seen.rgb[s] !== frame.rgb[f] || seen.rgb[s + 1] !== frame.rgb[f + 1] || seen.rgb[s + 2] !== frame.rgb[f + 2]) wrong++;
        }
    }
    check(wrong === 0, `screenshot of the canvas is the frame enlarged ${scale} times, pixel for pixel`,
          wrong < 0 ? `screenshot is ${seen.w}x${seen.h}` : `${wrong} screen pixels differ`);

    // The fixed frame holds: the clock stays stopped, nothing is drawn again until the model or mode changes,
    // and then the new frame is drawn at the same time.
    await new Promise((r) => setTimeout(r, 600));
    const held = await canvasPixels(page);
    const shown = await page.evaluate(() => Module._pocket3d_frames_shown());
    check(shown === 1 && held.rgb.equals(frame.rgb), 'a fixed frame holds', `${shown} frames shown`);
    await page.keyboard.press('ArrowDown');
    const moved = await waitForTitle(page, title(4, 8)) &&
        await page.waitForFunction(() => Module._pocket3d_frames_shown() === 2, { timeout: 5000 }).then(() => true, () => false);
    const next = await canvasPixels(page);
    const why = firstDifference(next.rgb, snapFrame(4, 8, 1234, 42));
    check(moved && why === '', 'in a fixed frame a key draws the next mode at the same time',
          moved ? why : await page.title());
    // Tab (Select) draws it again in the other walk; the cow's frame at 2400 ms differs between them.
    await open(page, '?model=2&mode=8&time=2400&fps=42');
    const exact = await canvasPixels(page);
    await page.keyboard.press('Tab');
    const walked = await waitForTitle(page, title(2, 8, true)) &&
        await page.waitForFunction(() => Module._pocket3d_frames_shown() === 2, { timeout: 5000 }).then(() => true, () => false);
    const tight = await canvasPixels(page);
    const whyTight = firstDifference(tight.rgb, snapFrame(2, 8, 2400, 42, true));
    check(walked && whyTight === '' && !tight.rgb.equals(exact.rgb),
          'in a fixed frame Tab draws the same frame in the watertight walk',
          walked ? whyTight || 'the frame did not change' : await page.title());
}

// A bad address: one line naming what is wrong, on the console and on the page under the canvas, and nothing
// drawn.
async function badAddress(page) {
    const takes = '(the page takes model, mode, time, fps, overlay, car, vsync and watertight)';
    const cases = [['?mode=3', "mode wants 1, 2, 4, 8 or 16, not '3'"],
                   ['?model=6&time=0', "model wants 0..5, not '6'"],
                   ['?model=9', "model wants 0..5, not '9'"],
                   ['?model=', "model wants 0..5, not ''"],
                   ['?time=12x', "time wants a 32-bit integer, not '12x'"],
                   ['?car=../porsche.3do', "car wants a file name beside the page, not '../porsche.3do'"],
                   ['?foo=1', `unknown parameter 'foo' ${takes}`],
                   ['?model=1&Mode=4', `unknown parameter 'Mode' ${takes}`],
                   ['?model=1&model=2', 'model is given twice'],
                   ['?time=0&overlay=2', "overlay wants 0 or 1, not '2'"],
                   ['?vsync=yes', "vsync wants 0 or 1, not 'yes'"],
                   ['?watertight=2', "watertight wants 0 or 1, not '2'"],
                   ['?fps=42', 'fps is for a fixed frame (time), not the running page'],
                   ['?overlay=0', 'overlay is for a fixed frame (time), not the running page'],
                   ['?time=0&vsync=1', 'vsync is for the running page, not a fixed frame (time)']];
    for (const [query, line] of cases) {
        const want = `pocket3d: ${line}`;
        consoleLines = [];
        await page.goto(`${base}/pocket3d.html${query}`, { waitUntil: 'load' });
        await page.waitForFunction(() => typeof Module !== 'undefined' && Module.calledRun, { timeout: 20000 });
        await new Promise((r) => setTimeout(r, 300));
        const shown = await page.evaluate(() => Module._pocket3d_frames_shown());
        const error = await errorOnPage(page);
        check(shown === 0 && consoleLines.length === 1 && consoleLines[0] === want && error.shown &&
              error.lines.length === 1 && error.lines[0] === want, `${query}: refused in one line, on the page too`,
              `${shown} frames, console ${JSON.stringify(consoleLines)}, page ${JSON.stringify(error)}`);
    }
}

async function runningPage(page) {
    // Reference glyphs: "FPS = d" drawn by the snapshot tool over the cube's points, which stay clear of it.
    const digitFrames = [...Array(10).keys()].map((d) => snapFrame(0, 1, 0, d));
    const prefixCells = [...Array(6).keys()].map((i) => cell(digitFrames[0], i));
    const digitCells = digitFrames.map((f) => cell(f, 6));

    await open(page, '');
    check(await waitForTitle(page, title(0, 16)), 'running page starts on the cube, environment-mapped',
          await page.title());
    const first = await canvasPixels(page);
    const n0 = await page.evaluate(() => Module._pocket3d_frames_shown());
    await new Promise((r) => setTimeout(r, 2500));   // two refreshes of the readout
    const later = await canvasPixels(page);
    const n1 = await page.evaluate(() => Module._pocket3d_frames_shown());
    check(n1 > n0 && !first.rgb.equals(later.rgb), 'frames advance', `${n0} -> ${n1} frames shown`);
    const fps = readoutNumber(later.rgb, prefixCells, digitCells);
    check(fps !== null && fps > 0, `the readout shows a number above 0 (FPS = ${fps})`, `read ${fps}`);

    // Keys, as on the desktop: arrows and Q/W/Z/X, Tab and Space for the walk; a held key is one press.
    const steps = [
        ['ArrowRight', 1, 16], ['ArrowLeft', 0, 16], ['q', 1, 16], ['w', 0, 16],
        ['ArrowDown', 0, 8], ['ArrowUp', 0, 16], ['z', 0, 8], ['x', 0, 16], ['Tab', 0, 16, true],
        ['ArrowLeft', 5, 16, true], ['Space', 5, 16],
    ];
    for (const [key, model, mode, watertight] of steps) {
        await page.keyboard.press(key);
        const want = title(model, mode, watertight);
        check(await waitForTitle(page, want), `key ${key} -> ${want}`, await page.title());
    }
    await page.keyboard.down('ArrowUp');
    await page.keyboard.down('ArrowUp');   // the browser's repeat while the key is held
    await page.keyboard.down('ArrowUp');
    await page.keyboard.up('ArrowUp');
    await new Promise((r) => setTimeout(r, 300));
    check(await waitForTitle(page, title(5, 1)), 'a held key is one press', await page.title());

    // The on-screen buttons: previous/next model, previous/next mode, the walk.
    const buttons = [['11', 4, 1], ['10', 5, 1], ['12', 5, 16], ['13', 5, 1], ['11', 4, 1], ['12', 4, 16],
                     ['9', 4, 16, true], ['9', 4, 16]];
    for (const [button, model, mode, watertight] of buttons) {
        await page.click(`#buttons button[data-button="${button}"]`);
        const want = title(model, mode, watertight);
        check(await waitForTitle(page, want), `button ${button} -> ${want}`, await page.title());
    }
    check(consoleLines.length === 0, 'nothing on the console', consoleLines.join(' | '));

    // The picture for the README: the running page, a model on show.
    await page.keyboard.press('ArrowRight');   // the car
    await waitForTitle(page, title(5, 16));
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    await new Promise((r) => setTimeout(r, 1500));
    const png = await page.screenshot({ type: 'png' });
    const shot = await decodeImage(page, png);
    const box = await page.evaluate(() => {
        const r = document.getElementById('canvas').getBoundingClientRect();
        return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) };
    });
    let lit = 0;
    for (let y = box.y + box.h / 4; y < box.y + box.h; y++)
        for (let x = box.x; x < box.x + box.w; x++) {
            const i = (y * shot.w + x) * 3;
            if (shot.rgb[i] + shot.rgb[i + 1] + shot.rgb[i + 2] > 60) lit++;
        }
    check(lit > box.w * box.h / 50, 'a screenshot of the running page shows the model', `${lit} lit pixels`);
    if (options.screenshot) {
        fs.writeFileSync(options.screenshot, png);
        console.log(`     screenshot: ${options.screenshot}`);
    }

    // Escape (or Return) stops the page as it ends the desktop program: no more frames.
    await page.keyboard.press('Escape');
    const stopped = await waitForTitle(page, 'pocket3d - stopped (reload the page to start again)');
    const s0 = await page.evaluate(() => Module._pocket3d_frames_shown());
    await new Promise((r) => setTimeout(r, 300));
    const s1 = await page.evaluate(() => Module._pocket3d_frames_shown());
    check(stopped && s0 === s1, 'Escape stops the page', `${await page.title()}, ${s0} -> ${s1} frames`);
}

async function carFileChecks(page) {
    const good = fs.readFileSync(carFile);
    const negative = Buffer.from(good);
    negative.writeInt32LE(-1, 0);
    carFiles['truncated.3do'] = good.subarray(0, 1000);
    carFiles['negative.3do'] = negative;
    carFiles['intact.3do'] = good;
    const cases = [
        // not served: the page says so and starts without a car file
        ['missing.3do', 'pocket3d: missing.3do: cannot fetch it: HTTP status 404'],
        ['truncated.3do', desktopCarLine('truncated.3do', carFiles['truncated.3do'])],
        ['negative.3do', desktopCarLine('negative.3do', negative)],
        // a folder on the server is refused as the desktop refuses a folder, not read as its listing
        ['cars', desktopCarLine('cars', null)],
    ];
    const readout = snapFrame(0, 1, 0, 42);
    for (const [name, want] of cases) {
        await open(page, `?car=${name}`);
        await new Promise((r) => setTimeout(r, 200));
        const programLines = consoleLines.filter((l) => !l.startsWith('Failed to load resource'));
        const error = await errorOnPage(page);
        check(programLines.length === 1 && programLines[0] === want && error.shown && error.lines.length === 1 &&
              error.lines[0] === want, `car=${name}: one line naming it, on the console and the page`,
              `want '${want}', got ${JSON.stringify(consoleLines)}, page ${JSON.stringify(error)}`);
        // The car is empty: the fixed frame holds the readout and nothing else.
        await open(page, `?car=${name}&model=5&mode=16&time=1234&fps=42`);
        const f = await canvasPixels(page);
        let wrong = 0;
        for (let y = 0; y < height; y++)
            for (let x = 0; x < width; x++) {
                const i = (y * width + x) * 3;
                const inReadout = x >= 8 && x < 88 && y >= 16 && y < 24;
                for (let k = 0; k < 3; k++) if (f.rgb[i + k] !== (inReadout ? readout[i + k] : 0)) wrong++;
            }
        check(wrong === 0 && (await page.title()) === title(5, 16), `car=${name}: an empty car`, `${wrong} values differ`);
    }
    // And the same file served intact draws the car as the snapshot tool does.
    await open(page, '?car=intact.3do&model=5&mode=8&time=1234&fps=42');
    const f = await canvasPixels(page);
    const why = firstDifference(f.rgb, snapFrame(5, 8, 1234, 42));
    const error = await errorOnPage(page);
    check(why === '' && consoleLines.length === 0 && error.hidden, 'car=intact.3do: the car as the snapshot tool draws it',
          why || [...consoleLines, ...error.lines].join(' | '));
}

// The watertight button shows whether the walk is on: aria-pressed and a look of its own, whichever way the
// walk was turned (the button, a key, the address).
async function walkButton(page) {
    const state = () => page.$eval('#buttons button[data-button="9"]', (b) =>
        ({ pressed: b.getAttribute('aria-pressed'), background: getComputedStyle(b).backgroundColor }));
    await open(page, '?model=2&mode=8&time=2400&fps=42');
    const off = await state();
    await page.keyboard.press('Tab');
    await waitForTitle(page, title(2, 8, true));
    const on = await state();
    await page.click('#buttons button[data-button="9"]');
    await waitForTitle(page, title(2, 8));
    const offAgain = await state();
    await page.click('#buttons button[data-button="9"]');
    await waitForTitle(page, title(2, 8, true));
    const onAgain = await state();
    check(off.pressed === 'false' && on.pressed === 'true' && offAgain.pressed === 'false' && onAgain.pressed === 'true',
          'the watertight button is pressed while the walk is on (Tab, then the button twice)',
          JSON.stringify([off, on, offAgain, onAgain]));
    check(off.background !== on.background && off.background === offAgain.background,
          'the watertight button looks pressed while the walk is on', JSON.stringify([off, on]));
    await open(page, '?model=2&mode=8&time=2400&fps=42&watertight=1');
    const fromAddress = await state();
    check(fromAddress.pressed === 'true', 'watertight=1: the button is pressed from the start', JSON.stringify(fromAddress));
}

// The user's own files: a compact mesh into the slot chosen (the one on show by default), a model file into the
// car's, by the file picker or dropped on the page, each then drawn as the snapshot tool draws that file; a bad
// file gives the desktop's line for it, under the canvas, and the slot keeps what it had.
async function yourModel(page) {
    const exported = path.join(work, 'exported');
    const r = spawnSync(options.snap, ['--export', exported, '--model-file', carFile], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`pocket3d-snap --export failed: ${r.stderr}`);
    const cowMesh = path.join(exported, 'cow.mesh');
    // The car three quarters of its size about the file's origin: another model file than the page's own.
    const small = Buffer.from(fs.readFileSync(carFile));
    for (let i = 0; i < small.readInt32LE(0) * 3; i++) {
        const at = 12 + 4 * i;
        small.writeInt32LE(65536 + Math.trunc((small.readInt32LE(at) - 65536) * 3 / 4), at);
    }
    const smallCar = path.join(work, 'small.3do');
    fs.writeFileSync(smallCar, small);
    const tri = Buffer.from('v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n');
    const triObj = path.join(work, 'tri.obj');
    fs.writeFileSync(triObj, tri);
    const shortMesh = Buffer.from([5, 0, 0, 0, 0, 0]);

    const pick = async (file) => (await page.$('#your-file')).uploadFile(file);
    const drop = (name, bytes) => page.evaluate((n, b64) => {
        const data = new DataTransfer();
        data.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], n));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    }, name, Buffer.from(bytes).toString('base64'));
    const frames = (n) => page.waitForFunction((k) => Module._pocket3d_frames_shown() === k, { timeout: 5000 }, n)
        .then(() => true, () => false);
    const slot = () => page.$eval('#your-slot', (e) => e.value);
    const drawn = async (what, model, files, wantFrames) => {
        const shown = await frames(wantFrames) && await waitForTitle(page, title(model, 8));
        const why = firstDifference((await canvasPixels(page)).rgb, snapFrame(model, 8, 1234, 42, false, files));
        const error = await errorOnPage(page);
        check(shown && why === '' && consoleLines.length === 0 && error.hidden, what,
              !shown ? `${await page.title()}, ${await page.evaluate(() => Module._pocket3d_frames_shown())} frames`
                     : why || [...consoleLines, ...error.lines].join(' | '));
    };

    // A mesh slot on show: the picker's mesh goes there.
    await open(page, '?model=3&mode=8&time=1234&fps=42');
    check(await slot() === '3', 'the slot for a .mesh follows the mesh slot on show', await slot());
    await pick(cowMesh);
    await drawn('your model: cow.mesh picked, on the teapot on show, drawn as --mesh-file 3=cow.mesh draws it', 3,
                ['--model-file', carFile, '--mesh-file', `3=${cowMesh}`], 2);
    // The cube on show: the slot chosen in the list, and the page turns to it.
    await open(page, '?model=0&mode=8&time=1234&fps=42');
    check(await slot() === '1', 'with the cube on show, a .mesh goes to slot 1 unless another is chosen', await slot());
    await page.select('#your-slot', '4');
    await drop('cow.mesh', fs.readFileSync(cowMesh));
    await drawn('your model: cow.mesh dropped, slot 4 chosen: the bust\'s slot shown, as --mesh-file 4=cow.mesh', 4,
                ['--model-file', carFile, '--mesh-file', `4=${cowMesh}`], 2);
    await drop('small.3do', small);
    await drawn('your model: small.3do dropped: the car\'s slot shown, as --model-file small.3do draws it', 5,
                ['--model-file', smallCar], 3);

    // Bad files: the desktop's line, naming the file; the car keeps the small one.
    const before = await canvasPixels(page);
    const bad = [
        ['picked', 'tri.obj', () => pick(triObj), desktopCarLine('tri.obj', tri)],
        ['dropped', 'short.mesh', () => drop('short.mesh', shortMesh), desktopCarLine('short.mesh', shortMesh, 4)],
    ];
    for (const [how, name, load, want] of bad) {
        consoleLines = [];
        await load();
        await page.waitForFunction(() => !document.getElementById('error').hidden, { timeout: 5000 }).catch(() => {});
        const error = await errorOnPage(page);
        const after = await canvasPixels(page);
        check(consoleLines.length === 1 && consoleLines[0] === want && error.shown && error.lines.length === 1 &&
              error.lines[0] === want && after.rgb.equals(before.rgb) && (await page.title()) === title(5, 8),
              `your model: ${name} ${how}: one line naming it, as the desktop says it, and the car unchanged`,
              `want '${want}', got ${JSON.stringify(consoleLines)}, page ${JSON.stringify(error)}, ${await page.title()}`);
    }
    // A good file next clears the bad one's line.
    consoleLines = [];
    await pick(cowMesh);
    await drawn('your model: a good file after a bad one, and the error line gone', 4,
                ['--model-file', carFile, '--mesh-file', `4=${cowMesh}`], 4);
}

async function main() {
    if (!fs.existsSync(path.join(options.buildWeb, 'pocket3d.html'))) usage(`no pocket3d.html in ${options.buildWeb}`);
    if (!fs.existsSync(options.snap)) usage(`no snapshot tool at ${options.snap}`);
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    base = `http://127.0.0.1:${server.address().port}`;
    const args = ['--headless', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
                  '--disable-sync', '--no-first-run', '--no-default-browser-check', '--hide-scrollbars',
                  '--mute-audio', `--user-data-dir=${fs.mkdtempSync(path.join(work, 'profile-'))}`];
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');   // chromium will not start as root without it
    const browser = await puppeteer.launch({ executablePath: findChromium(), ignoreDefaultArgs: true,
                                             args: [...args, 'about:blank'], headless: true });
    try {
        const page = await browser.newPage();
        await page.setViewport({ width: 720, height: 680, deviceScaleFactor: 1 });
        // The test's own readbacks of the canvas make chromium suggest willReadFrequently: that line is not the page's.
        page.on('console', (m) => { if (!m.text().startsWith('Canvas2D: Multiple readback')) consoleLines.push(m.text()); });
        page.on('pageerror', (e) => consoleLines.push(`page error: ${e.message}`));
        const foreign = [];
        page.on('request', (r) => { if (!r.url().startsWith(`${base}/`) && !r.url().startsWith('data:')) foreign.push(r.url()); });
        await fixedFrames(page);
        await pageLayout(page);
        await runningPage(page);
        await carFileChecks(page);
        await walkButton(page);
        await yourModel(page);
        await badAddress(page);
        const unknown = requests.filter((n) => !/^pocket3d\.(html|js|wasm|data)$/.test(n) && !/\.3do$/.test(n) &&
                                               !carFolders.has(n.replace(/\/$/, '')));
        check(foreign.length === 0 && unknown.length === 0, 'the page asks for nothing but its own files',
              [...foreign, ...unknown].join(' '));
    } finally {
        await browser.close();
        server.close();
    }
    console.log(`web: ${passed} passed, ${failed} failed`);
    if (failed === 0) fs.rmSync(work, { recursive: true, force: true });
    else console.log(`frames kept in ${work}`);
    process.exit(failed === 0 ? 0 : 1);
}

main().catch((e) => {
    console.error(`browser test: ${e.stack || e}`);
    server.close();
    process.exit(1);
});
