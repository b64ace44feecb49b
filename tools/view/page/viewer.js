// The page of `fraskel view`: plays the glb embedded in the page, with the controls described in
// the README, and publishes window.fraskel for tests that drive it.
import { ColorManagement, LinearSRGBColorSpace, Mesh, PerspectiveCamera, Scene, Sphere, Vector3, WebGLRenderer } from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';
import { SHADINGS, makeSurfaceMaterial, makeWireMaterial, setShadingMode } from './shading.js';
import { openSequence } from './sequence.js';

// Colours reach the canvas as the shader computes them, as in the renderer's pictures.
ColorManagement.enabled = false;

const $ = (id) => document.getElementById(id);

// The camera views of the renderer: direction from the centre to the eye, and the screen's up.
const VIEWS = {
    front: [[0, 0, 1], [0, 1, 0]],
    back: [[0, 0, -1], [0, 1, 0]],
    left: [[-1, 0, 0], [0, 1, 0]],
    right: [[1, 0, 0], [0, 1, 0]],
    top: [[0, 1, 0], [0, 0, -1]],
    persp: [[4, 3, 4], [0, 1, 0]],
};
const TAN_HALF_FOV = 0.4;

function decodeGlb() {
    const element = $('fraskel-glb');
    const text = element.textContent.trim();
    // the text is as large as the file again: let it go
    element.remove();
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text).buffer;
    const raw = atob(text);
    const bytes = new Uint8Array(raw.length);
    for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes.buffer;
}

function parseGlb(buffer) {
    return new Promise((resolve, reject) => new GLTFLoader().parse(buffer, '', resolve, reject));
}

function fail(message) {
    $('status').textContent = message;
    $('status').hidden = false;
    window.fraskel = { ready: false, error: message };
}

async function start() {
    const started = performance.now();
    const gltf = await parseGlb(decodeGlb());
    const seq = await openSequence(gltf);

    const canvas = $('view');
    const renderer = new WebGLRenderer({ canvas, antialias: false, preserveDrawingBuffer: true });
    renderer.outputColorSpace = LinearSRGBColorSpace;
    renderer.setClearColor(0x282830, 1); // the renderer's background (40, 40, 48)
    renderer.setPixelRatio(window.devicePixelRatio || 1);

    const scene = new Scene();
    scene.add(gltf.scene);
    const surface = makeSurfaceMaterial();
    const wire = makeWireMaterial();
    const overlays = [];
    for (const mesh of seq.meshes) {
        mesh.material = surface;
        mesh.frustumCulled = false;
        const overlay = new Mesh(mesh.geometry, wire);
        overlay.visible = false;
        overlay.frustumCulled = false;
        mesh.add(overlay);
        overlays.push(overlay);
    }

    const camera = new PerspectiveCamera((2 * Math.atan(TAN_HALF_FOV) * 180) / Math.PI, 1, 0.01, 100);
    const controls = new OrbitControls(camera, canvas);
    const state = { frame: 0, playing: false, shading: 'lit', view: 'persp', clock: 0, last: 0, dirty: true };

    function sphere() {
        const s = new Sphere();
        if (seq.bounds.isEmpty()) return new Sphere(new Vector3(), 1);
        seq.bounds.getBoundingSphere(s);
        if (!(s.radius > 0)) s.radius = 1;
        return s;
    }

    // as the renderer's perspective view: the bounding sphere fills 90 % of the smaller side
    function setView(name) {
        if (!VIEWS[name]) return false;
        const s = sphere();
        const [dir, up] = VIEWS[name];
        const d = new Vector3(...dir).normalize();
        const fovFactor = camera.aspect >= 1 ? 1 : camera.aspect;
        const distance = (s.radius * Math.sqrt(1 + TAN_HALF_FOV * TAN_HALF_FOV)) / (TAN_HALF_FOV * 0.9 * fovFactor);
        camera.up.set(...up);
        camera.position.copy(s.center).addScaledVector(d, distance);
        camera.near = Math.max(distance - 2 * s.radius, distance * 1e-3);
        camera.far = distance + 2 * s.radius;
        camera.updateProjectionMatrix();
        controls.target.copy(s.center);
        controls.update();
        state.view = name;
        $('view-select').value = name;
        state.dirty = true;
        return true;
    }

    function resize() {
        const w = canvas.clientWidth;
        const h = canvas.clientHeight;
        renderer.setSize(w, h, false);
        camera.aspect = w / Math.max(1, h);
        camera.updateProjectionMatrix();
        state.dirty = true;
    }

    function showFrame(k) {
        k = Math.max(0, Math.min(seq.count - 1, Math.floor(k)));
        if (k !== seq.current) seq.show(k);
        state.frame = k;
        const f = seq.frames[k];
        const c = seq.counts();
        $('slider').value = String(k);
        $('frame').textContent = `${k + 1} / ${seq.count}`;
        $('source').textContent = f.file ? `${f.file} (frame ${f.number})` : `frame ${f.number}`;
        $('counts').textContent =
            `${seq.count} frames · ${c.vertices.toLocaleString('en')} vertices · ${c.triangles.toLocaleString('en')} triangles`;
        state.dirty = true;
    }

    function render() {
        // near and far follow the orbit so that zooming never clips the sequence
        const s = sphere();
        const dist = camera.position.distanceTo(s.center);
        camera.near = Math.max(dist - 2 * s.radius, dist * 1e-3);
        camera.far = dist + 2 * s.radius;
        camera.updateProjectionMatrix();
        renderer.render(scene, camera);
        state.dirty = false;
    }

    function setPlaying(on) {
        state.playing = on && seq.count > 1;
        state.clock = seq.starts[state.frame];
        state.last = performance.now();
        $('play').textContent = state.playing ? '❚❚' : '▶';
        $('play').title = state.playing ? 'Pause (space)' : 'Play (space)';
    }

    function setShading(name) {
        if (!setShadingMode(surface, name)) return false;
        state.shading = name;
        $('shading').value = name;
        state.dirty = true;
        return true;
    }

    // timeline seconds per second: the fps box rescales the file's own timing
    function rate() {
        const fps = Number($('fps').value);
        return ((fps > 0 ? fps : seq.fps) / seq.fps) * Number($('speed').value);
    }

    function tick(now) {
        if (state.playing) {
            const begin = seq.starts[0];
            const end = seq.starts[seq.count];
            state.clock += ((now - state.last) / 1000) * rate();
            state.last = now;
            if (state.clock >= end) state.clock = begin + ((state.clock - begin) % (end - begin));
            let k = state.frame;
            if (seq.starts[k] > state.clock) k = 0;
            while (k + 1 < seq.count && seq.starts[k + 1] <= state.clock) k++;
            if (k !== state.frame) showFrame(k);
        }
        if (state.dirty) render();
        requestAnimationFrame(tick);
    }

    // --- controls ---
    $('title').textContent = seq.name || 'sequence';
    document.title = `${seq.name || 'sequence'} — fraskel view`;
    $('slider').max = String(seq.count - 1);
    $('fps').value = String(Math.round(seq.fps * 1000) / 1000);
    $('fps-file').textContent = `file: ${Math.round(seq.fps * 1000) / 1000} fps`;
    for (const name of SHADINGS) $('shading').add(new Option(name, name));
    for (const name of Object.keys(VIEWS)) $('view-select').add(new Option(name, name));
    $('play').onclick = () => setPlaying(!state.playing);
    $('first').onclick = () => { setPlaying(false); showFrame(0); };
    $('prev').onclick = () => { setPlaying(false); showFrame(state.frame - 1); };
    $('next').onclick = () => { setPlaying(false); showFrame(state.frame + 1); };
    $('last').onclick = () => { setPlaying(false); showFrame(seq.count - 1); };
    $('slider').oninput = () => { setPlaying(false); showFrame(Number($('slider').value)); };
    $('shading').onchange = () => setShading($('shading').value);
    $('wire').onchange = () => { for (const o of overlays) o.visible = $('wire').checked; state.dirty = true; };
    $('view-select').onchange = () => setView($('view-select').value);
    $('frame-all').onclick = () => setView(state.view);
        controls.addEventListener('change', () => { state.dirty = true; });
    window.addEventListener('resize', resize);
    window.addEventListener('keydown', (e) => {
        if (e.target instanceof HTMLInputElement && e.target.type !== 'range' && e.target.type !== 'checkbox') return;
        if (e.target instanceof HTMLSelectElement) return;
        const keys = {
            ' ': () => setPlaying(!state.playing),
            ArrowLeft: () => { setPlaying(false); showFrame(state.frame - 1); },
            ArrowRight: () => { setPlaying(false); showFrame(state.frame + 1); },
            Home: () => { setPlaying(false); showFrame(0); },
            End: () => { setPlaying(false); showFrame(seq.count - 1); },
            f: () => setView(state.view),
        };
        const act = keys[e.key];
        if (act) {
            e.preventDefault();
            act();
        }
    });

    resize();
    setShading('lit');
    setView('persp');
    showFrame(0);
    render();
    requestAnimationFrame(tick);

    const loadMs = performance.now() - started;
    window.fraskel = {
        ready: true,
        frames: seq.count,
        get frame() { return state.frame; },
        get shading() { return state.shading; },
        get view() { return state.view; },
        fps: seq.fps,
        name: seq.name,
        loadMs,
        setFrame(k) {
            setPlaying(false);
            showFrame(k);
            render();
            return state.frame;
        },
        setShading(name) {
            const ok = setShading(name);
            render();
            return ok;
        },
        setView(name) {
            const ok = setView(name);
            render();
            return ok;
        },
        setWireframe(on) {
            $('wire').checked = !!on;
            for (const o of overlays) o.visible = !!on;
            render();
        },
    };
}

start().catch((e) => {
    console.error(e);
    fail(`This page could not show its animation: ${e && e.message ? e.message : e}`);
});
