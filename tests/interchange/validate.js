// Runs the Khronos glTF validator over the files named on the command line and prints each
// report's messages. Exits 1 when any file has an error or a warning (infos are allowed).
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: path.basename(file),
        maxIssues: 0,
        externalResourceFunction: (uri) => Promise.reject(new Error(`external resource ${uri}`)),
    });
    const issues = report.issues;
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
                `${issues.numInfos} infos`);
    for (const message of issues.messages) {
        console.log(`  ${['error', 'warning', 'info', 'hint'][message.severity]} ` +
                    `${message.code} ${message.pointer || ''}: ${message.message}`);
    }
    return issues.numErrors === 0 && issues.numWarnings === 0;
}

(async () => {
    let ok = process.argv.length > 2;
    for (const file of process.argv.slice(2)) {
        ok = (await validate(file)) && ok;
    }
    process.exit(ok ? 0 : 1);
})().catch((error) => {
    console.error(error);
    process.exit(1);
});
