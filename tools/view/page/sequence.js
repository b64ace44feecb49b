// The converted animation inside the glb, as a list of frames the page can show one at a time.
//
// Both animation kinds are played by evaluating the file's own animation at the middle of a
// frame's time slot: morph-target weights pick a frame of one mesh, STEP scale keys show one mesh
// per frame. Morphs are applied here rather than by the 3-D library, because the library does not
// morph tangents and the shading modes show them.
import { AnimationMixer, Box3, LoopOnce, Vector3 } from 'three';

// The sequence's name as the file has it (the 3-D library makes node names unique).
function sequenceName(json) {
    const scene = (json.scenes || [])[json.scene || 0];
    const nodes = (scene && scene.nodes) || [];
    const root = nodes.length === 1 && json.nodes ? json.nodes[nodes[0]] : null;
    return (root && root.name) || (scene && scene.name) || '';
}

// Frame records from the file's extras: [{ number, file }] in frame order, or null.
function frameRecords(json) {
    const places = [];
    for (const scene of json.scenes || []) places.push(scene.extras);
    for (const node of json.nodes || []) places.push(node.extras);
    for (const anim of json.animations || []) places.push(anim.extras);
    places.push(json.asset && json.asset.extras);
    for (const extras of places) {
        if (!extras || !Array.isArray(extras.frames)) continue;
        return extras.frames.map((f, k) => ({
            number: typeof f.frame === 'number' ? f.frame : typeof f.number === 'number' ? f.number : k,
            file: typeof f.file === 'string' ? f.file : typeof f.source === 'string' ? f.source : '',
        }));
    }
    return null;
}

function extrasNumber(json, key) {
    const places = [];
    for (const scene of json.scenes || []) places.push(scene.extras);
    for (const node of json.nodes || []) places.push(node.extras);
    for (const anim of json.animations || []) places.push(anim.extras);
    places.push(json.asset && json.asset.extras);
    for (const extras of places) if (extras && typeof extras[key] === 'number' && extras[key] > 0) return extras[key];
    return 0;
}

// The distinct key times of a clip, sorted.
function keyTimes(clip) {
    const times = new Set();
    for (const track of clip.tracks) for (const t of track.times) times.add(t);
    return [...times].sort((a, b) => a - b);
}

function hasZeroScale(object) {
    for (let o = object; o; o = o.parent) if (o.scale.x === 0 || o.scale.y === 0 || o.scale.z === 0) return true;
    return false;
}

// One mesh with morph targets: its base arrays and the deltas of each target.
async function morphSet(mesh, parser) {
    const geometry = mesh.geometry;
    const morphs = geometry.morphAttributes;
    const set = {
        mesh,
        position: geometry.attributes.position.array.slice(),
        normal: geometry.attributes.normal ? geometry.attributes.normal.array.slice() : null,
        tangent: geometry.attributes.tangent ? geometry.attributes.tangent.array.slice() : null,
        targets: [],
    };
    const count = morphs.position ? morphs.position.length : 0;
    // the library leaves out tangent deltas: read them from the file itself
    let tangentDeltas = [];
    const assoc = parser.associations.get(mesh);
    if (assoc && assoc.meshes !== undefined && set.tangent) {
        const primitive = parser.json.meshes[assoc.meshes].primitives[assoc.primitives || 0];
        const targets = (primitive && primitive.targets) || [];
        tangentDeltas = await Promise.all(
            targets.map((t) => (t.TANGENT !== undefined ? parser.getDependency('accessor', t.TANGENT) : null)));
    }
    for (let t = 0; t < count; t++) {
        set.targets.push({
            position: morphs.position[t].array,
            normal: morphs.normal && morphs.normal[t] ? morphs.normal[t].array : null,
            tangent: tangentDeltas[t] ? tangentDeltas[t].array : null,
        });
    }
    // from here on the page moves the vertices itself
    geometry.morphAttributes = {};
    geometry.morphTargetsRelative = false;
    return set;
}

function blend(out, base, deltas, weights, stride, width) {
    // width: components of a delta per vertex (tangent deltas have no w)
    out.set(base);
    for (let t = 0; t < deltas.length; t++) {
        const w = weights[t];
        const d = deltas[t];
        if (!w || !d) continue;
        const n = out.length / stride;
        for (let i = 0; i < n; i++)
            for (let c = 0; c < width; c++) out[i * stride + c] += w * d[i * width + c];
    }
}

function applyMorph(set) {
    const weights = set.mesh.morphTargetInfluences || [];
    const attrs = set.mesh.geometry.attributes;
    blend(attrs.position.array, set.position, set.targets.map((t) => t.position), weights, 3, 3);
    attrs.position.needsUpdate = true;
    if (set.normal) {
        blend(attrs.normal.array, set.normal, set.targets.map((t) => t.normal), weights, 3, 3);
        attrs.normal.needsUpdate = true;
    }
    if (set.tangent) {
        const width = set.targets.some((t) => t.tangent && t.tangent.length === attrs.tangent.count * 4) ? 4 : 3;
        blend(attrs.tangent.array, set.tangent, set.targets.map((t) => t.tangent), weights, 4, width);
        attrs.tangent.needsUpdate = true;
    }
    set.mesh.geometry.computeBoundingSphere();
}

export async function openSequence(gltf) {
    const parser = gltf.parser;
    const json = parser.json;
    const clip = gltf.animations[0] || null;
    const meshes = [];
    gltf.scene.traverse((o) => { if (o.isMesh) meshes.push(o); });

    const records = frameRecords(json);
    let fps = extrasNumber(json, 'fps');
    const times = clip ? keyTimes(clip) : [];
    if (!fps) fps = times.length > 1 && times[1] > times[0] ? 1 / (times[1] - times[0]) : 24;
    let count;
    if (records) count = records.length;
    else if (clip) count = Math.max(1, times.length - 1);
    else count = Math.max(1, meshes.length);
    // The timeline: frame k shows from starts[k] to starts[k + 1]. Frames left out of a range
    // leave gaps, so the keys say where each frame is, not the frame rate.
    let starts = [];
    if (clip && times.length === count + 1) starts = times;
    else for (let k = 0; k <= count; k++) starts.push(k / fps);

    const morphSets = [];
    for (const mesh of meshes)
        if (mesh.geometry.morphAttributes.position && mesh.geometry.morphAttributes.position.length)
            morphSets.push(await morphSet(mesh, parser));

    let mixer = null;
    if (clip) {
        mixer = new AnimationMixer(gltf.scene);
        const action = mixer.clipAction(clip);
        action.setLoop(LoopOnce, 1);
        action.clampWhenFinished = true;
        action.play();
    }

    const sequence = {
        name: sequenceName(json),
        meshes,
        fps,
        count,
        starts,
        frames: [],
        bounds: new Box3(),
        current: -1,
        show(k) {
            if (mixer) mixer.setTime((starts[k] + starts[k + 1]) / 2);
            else for (let i = 0; i < meshes.length; i++) meshes[i].userData.fraskelStatic = count > 1 ? i === k : true;
            for (const mesh of meshes) {
                mesh.visible = mixer ? !hasZeroScale(mesh) : mesh.userData.fraskelStatic;
            }
            for (const set of morphSets) if (set.mesh.visible) applyMorph(set);
            gltf.scene.updateMatrixWorld(true);
            this.current = k;
        },
        // vertices and triangles shown in the current frame
        counts() {
            let vertices = 0;
            let triangles = 0;
            for (const mesh of meshes) {
                if (!mesh.visible) continue;
                const g = mesh.geometry;
                vertices += g.attributes.position.count;
                triangles += (g.index ? g.index.count : g.attributes.position.count) / 3;
            }
            return { vertices, triangles };
        },
    };
    for (let k = 0; k < count; k++) {
        const r = records && records[k];
        sequence.frames.push({ number: r ? r.number : k + 1, file: r ? r.file : '' });
    }
    // one box over every frame, so that frame-all keeps the whole motion in view
    const box = new Box3();
    const p = new Vector3();
    for (let k = 0; k < count; k++) {
        sequence.show(k);
        for (const mesh of meshes) {
            if (!mesh.visible) continue;
            const pos = mesh.geometry.attributes.position;
            for (let i = 0; i < pos.count; i++) {
                p.fromBufferAttribute(pos, i).applyMatrix4(mesh.matrixWorld);
                if (Number.isFinite(p.x) && Number.isFinite(p.y) && Number.isFinite(p.z)) box.expandByPoint(p);
            }
        }
    }
    sequence.bounds = box;
    sequence.show(0);
    return sequence;
}
