// A multi-step task on a text editor through the official MCP TypeScript SDK, over stdio or
// Streamable HTTP: list the tools, observe the editor once with a screenshot, put the caret at
// the end of its text, type a word, select it, paste another word over it, and save; then find
// the text area, observe only what changed, wait for its value, run a batch that stops at its
// failing step and zoom into the window. Over HTTP it also checks that a request without the
// token (401) or from a foreign page (403) is refused while the session goes on. Prints one JSON
// line of what it saw; exits 1 at the first failure.
//
//   node sdk_editor_task.mjs --client PATH --app APP --transport stdio|http --typed WORD --pasted WORD

import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { StreamableHTTPClientTransport } from '@modelcontextprotocol/sdk/client/streamableHttp.js';

const options = {};
for (let index = 2; index + 1 < process.argv.length; index += 2)
    options[process.argv[index].replace(/^--/, '')] = process.argv[index + 1];
const seen = { transport: options.transport, steps: [] };

function fail(message) {
    seen.failure = message;
    console.log(JSON.stringify(seen));
    process.exit(1);
}

function text(result) {
    return (result.content ?? []).filter((part) => part.type === 'text').map((part) => part.text).join('\n');
}

// Starts `computer-use mcp --http 127.0.0.1:0` and reads the URL and the token file's path from
// the one line it prints on standard error.
function startHttpServer() {
    return new Promise((resolve, reject) => {
        const server = spawn(options.client, ['mcp', '--http', '127.0.0.1:0'], { stdio: ['ignore', 'ignore', 'pipe'] });
        let errors = '';
        const timer = setTimeout(() => reject(new Error('the HTTP server printed no address: ' + errors)), 20000);
        server.stderr.on('data', (chunk) => {
            errors += chunk;
            const found = /serving (http:\/\/\S+\/mcp); bearer token in (\S+)/.exec(errors);
            if (found) {
                clearTimeout(timer);
                resolve({ server, url: found[1], token: readFileSync(found[2], 'utf8').trim() });
            }
        });
        server.on('exit', (code) => reject(new Error('the HTTP server ended with ' + code + ': ' + errors)));
    });
}

async function refusals(url, token) {
    const ping = JSON.stringify({ jsonrpc: '2.0', id: 'x', method: 'ping' });
    const headers = { 'Content-Type': 'application/json', Accept: 'application/json, text/event-stream' };
    const noToken = await fetch(url, { method: 'POST', headers, body: ping });
    const foreign = await fetch(url, {
        method: 'POST', headers: { ...headers, Authorization: 'Bearer ' + token, Origin: 'https://example.org' }, body: ping,
    });
    seen.refusals = { noToken: noToken.status, foreignOrigin: foreign.status };
    if (noToken.status !== 401 || foreign.status !== 403)
        fail('expected 401 and 403, got ' + noToken.status + ' and ' + foreign.status);
}

const client = new Client({ name: 'orvane-sdk-editor-task', version: '1.0.0' });
let httpServer = null;
if (options.transport === 'http') {
    const started = await startHttpServer();
    httpServer = started.server;
    await client.connect(new StreamableHTTPClientTransport(new URL(started.url), {
        requestInit: { headers: { Authorization: 'Bearer ' + started.token } },
    }));
    await refusals(started.url, started.token);
} else {
    await client.connect(new StdioClientTransport({ command: options.client, args: ['mcp'], env: process.env, stderr: 'inherit' }));
}

const tools = (await client.listTools()).tools;
seen.tools = tools.length;
for (const name of ['get_app_state', 'type_text', 'select_text', 'paste_text', 'hotkey', 'kill_app', 'find_elements', 'wait_for',
    'batch_actions', 'zoom_window']) {
    if (!tools.some((tool) => tool.name === name))
        fail('tools/list has no ' + name);
}

async function call(name, args) {
    const result = await client.callTool({ name, arguments: args });
    const step = { name, isError: result.isError === true };
    if (result.structuredContent?.action)
        step.effect = result.structuredContent.action.effect;
    seen.steps.push(step);
    if (result.isError)
        fail(name + ' failed: ' + text(result));
    return result;
}

const app = options.app;
const observed = await call('get_app_state', { app, includeScreenshot: true });
const image = observed.content.find((part) => part.type === 'image');
if (!image || image.mimeType !== 'image/png' || !Buffer.from(image.data, 'base64').subarray(0, 8).equals(Buffer.from('89504e470d0a1a0a', 'hex')))
    fail('get_app_state with includeScreenshot gave no PNG image');
seen.screenshotBytes = Buffer.from(image.data, 'base64').length;
const area = observed.structuredContent.elements.find((element) => element.role === 'text entry area');
if (!area)
    fail('the editor has no text entry area: ' + text(observed));

await call('select_text', { app, elementIndex: area.index, text: '', place: 'end' });
const typed = await call('type_text', { app, text: ' ' + options.typed });
if (typed.content.some((part) => part.type === 'image'))
    fail('an image came back unasked');
const fresh = typed.structuredContent.elements.find((element) => element.role === 'text entry area');
await call('select_text', { app, elementIndex: fresh.index, text: options.typed });
const pasted = await call('paste_text', { app, text: options.pasted });
if (!text(pasted).includes(options.pasted))
    fail('the tree after the paste does not show ' + options.pasted + ': ' + text(pasted));
await call('hotkey', { app, key: 'ctrl+s', delivery: 'foreground' });

// The smaller observations: the matching element alone, what changed since the last answer, a
// wait for the pasted word, a batch that stops at its failing step, and a region of the window.
const found = await call('find_elements', { app, role: 'text entry area', text: options.pasted });
const match = found.structuredContent.matches[0];
if (found.structuredContent.matchCount !== 1 || !match?.line.includes(options.pasted) || !text(found).includes(match.line))
    fail('find_elements did not list the text area holding ' + options.pasted + ': ' + text(found));
seen.findChars = text(found).length;
const diff = await call('get_app_state', { app, treeDiff: true });
const treeDiff = diff.structuredContent.snapshot.treeDiff;
if (!treeDiff || !/^(No change|Changes) since snapshot /m.test(text(diff)) || treeDiff.full !== false)
    fail('get_app_state with treeDiff gave no difference: ' + JSON.stringify(treeDiff) + ' ' + text(diff));
seen.diffChars = text(diff).length;
seen.fullChars = text(observed).length;
const waited = await call('wait_for', {
    app, condition: 'value', role: 'text entry area', expectedValue: options.pasted, timeoutMs: 5000,
});
if (waited.structuredContent.waitFor?.held !== true || !text(waited).startsWith('Condition value held'))
    fail('wait_for did not hold: ' + text(waited));
const batch = await call('batch_actions', {
    app, steps: [{ method: 'selectText', params: { elementIndex: match.index, text: options.pasted } },
        { method: 'click', params: { elementIndex: 99999 } }],
    maxTreeChars: 500,
});
seen.batch = { completed: batch.structuredContent.completed, stoppedAt: batch.structuredContent.stoppedAt };
if (batch.structuredContent.completed !== 1 || batch.structuredContent.stoppedAt !== 1 || !text(batch).includes('Stopped at step 1'))
    fail('the batch did not stop at its second step: ' + text(batch));
const zoomed = await call('zoom_window', { windowId: observed.structuredContent.snapshot.window.id, x: 0, y: 0, w: 100, h: 40, scale: 2 });
const zoomImage = Buffer.from(zoomed.content.find((part) => part.type === 'image')?.data ?? '', 'base64');
// The PNG's own header holds its width and height.
if (zoomImage.length < 24 || zoomImage.readUInt32BE(16) !== zoomed.structuredContent.width
    || zoomImage.readUInt32BE(20) !== zoomed.structuredContent.height || zoomed.structuredContent.width < 100)
    fail('zoom_window gave no image of its stated size: ' + text(zoomed));
seen.zoom = { width: zoomed.structuredContent.width, height: zoomed.structuredContent.height };

await client.close();
if (httpServer) {
    httpServer.kill('SIGTERM');
    await new Promise((resolve) => httpServer.on('exit', resolve));
}
console.log(JSON.stringify(seen));
