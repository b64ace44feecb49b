#!/usr/bin/env node
// Checks glTF / GLB files with the Khronos glTF-Validator (npm package gltf-validator, installed by
// scripts/deps.sh). Prints every error and warning, and a one-line count per file.
//
//   node scripts/validate_gltf.js FILE.glb...
//
// Exit status: 0 when no file has an error or a warning, 1 otherwise, 2 for bad arguments or a
// missing validator. FRASKEL_NODE_MODULES names another node_modules folder to load it from.
'use strict';
const fs = require('fs');
const path = require('path');

const files = process.argv.slice(2);
if (files.length === 0 || files.includes('--help')) {
    console.error('usage: node scripts/validate_gltf.js FILE.glb...');
    process.exit(2);
}

const modules = process.env.FRASKEL_NODE_MODULES || path.join(__dirname, '..', 'node_modules');
let validator;
try {
    validator = require(require.resolve('gltf-validator', { paths: [modules] }));
} catch (e) {
    console.error(`gltf-validator not found under ${modules}: run scripts/deps.sh`);
    process.exit(2);
}

const kSeverity = ['error', 'warning', 'info', 'hint'];

async function check(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0, // no cap on the messages
    });
    const found = report['issues'];
    for (const m of found.messages) {
        if (m.severity > 1) continue;
        console.log(`${file}: ${kSeverity[m.severity]} ${m.code} at ${m.pointer || m.offset}: ${m.message}`);
    }
    console.log(`${file}: ${found.numErrors} errors, ${found.numWarnings} warnings, ` +
        `${found.numInfos} infos, ${found.numHints} hints`);
    return found.numErrors === 0 && found.numWarnings === 0;
}

(async () => {
    let clean = true;
    for (const file of files) {
        try {
            if (!(await check(file))) clean = false;
        } catch (e) {
            console.log(`${file}: cannot be validated: ${e}`);
            clean = false;
        }
    }
    process.exit(clean ? 0 : 1);
})();
