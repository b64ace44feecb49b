// The shading modes of the picture renderer, as one shader: the same colours for the same
// converted vectors, so a page and a picture of a frame can be compared side by side.
import { DoubleSide, ShaderMaterial, MeshBasicMaterial } from 'three';

export const SHADINGS = ['lit', 'normal', 'tangent', 'binormal', 'uv', 'checker'];

const vertexShader = /* glsl */ `
attribute vec4 tangent;
varying vec3 vNormal;
varying vec3 vTangent;
varying vec3 vBinormal;
varying vec3 vViewNormal;
varying vec3 vViewTangent;
varying vec3 vViewBinormal;
varying vec2 vUv;
void main() {
    // The file carries the binormal only as the sign in tangent.w.
    vec3 binormal = tangent.w * cross(normal, tangent.xyz);
    vNormal = normal;
    vTangent = tangent.xyz;
    vBinormal = binormal;
    vViewNormal = normalMatrix * normal;
    vViewTangent = normalMatrix * tangent.xyz;
    vViewBinormal = normalMatrix * binormal;
    vUv = uv;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}`;

const fragmentShader = /* glsl */ `
uniform int mode;
varying vec3 vNormal;
varying vec3 vTangent;
varying vec3 vBinormal;
varying vec3 vViewNormal;
varying vec3 vViewTangent;
varying vec3 vViewBinormal;
varying vec2 vUv;

vec3 unit(vec3 v) {
    float l = length(v);
    return l > 0.0 ? v / l : v;
}
float side(float x) { return x >= 0.0 ? 1.0 : -1.0; }

void main() {
    // glTF stores v from the top; the renderer's checker and uv use the converter's v.
    float u = vUv.x;
    float v = 1.0 - vUv.y;
    vec3 c;
    if (mode == 1) {
        c = 0.5 + 0.5 * unit(vNormal);
    } else if (mode == 2) {
        c = 0.5 + 0.5 * unit(vTangent);
    } else if (mode == 3) {
        c = 0.5 + 0.5 * unit(vBinormal);
    } else if (mode == 4) {
        c = vec3(fract(u), fract(v), 0.0);
    } else if (mode == 5) {
        float cell = floor(8.0 * u) + floor(8.0 * v);
        c = mod(cell, 2.0) == 0.0 ? vec3(0.9) : vec3(0.25);
    } else {
        // one pyramid per checker cell, in tangent space
        float fu = fract(8.0 * u) - 0.5;
        float fv = fract(8.0 * v) - 0.5;
        vec3 n = abs(fu) >= abs(fv) ? vec3(side(fu) * 0.5, 0.0, 1.0) : vec3(0.0, side(fv) * 0.5, 1.0);
        vec3 bent = unit(n.x * unit(vViewTangent) + n.y * unit(vViewBinormal) + n.z * unit(vViewNormal));
        // key light left, above and in front, in camera terms
        vec3 light = normalize(vec3(-1.0, 2.0, 3.0));
        c = vec3(0.8 * (0.15 + 0.85 * max(0.0, dot(bent, light))));
    }
    if (!gl_FrontFacing) c *= 0.5;
    gl_FragColor = vec4(c, 1.0);
}`;

export function makeSurfaceMaterial() {
    return new ShaderMaterial({
        uniforms: { mode: { value: 0 } },
        vertexShader,
        fragmentShader,
        side: DoubleSide,
        // the wireframe overlay draws on top without fighting the faces for depth
        polygonOffset: true,
        polygonOffsetFactor: 1,
        polygonOffsetUnits: 1,
    });
}

export function makeWireMaterial() {
    return new MeshBasicMaterial({ color: 0x101010, wireframe: true, transparent: true, opacity: 0.55 });
}

export function setShadingMode(material, name) {
    const mode = SHADINGS.indexOf(name);
    if (mode < 0) return false;
    material.uniforms.mode.value = mode;
    return true;
}
