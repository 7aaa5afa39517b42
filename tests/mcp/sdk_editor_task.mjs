// A multi-step task on a text editor through the official MCP TypeScript SDK, over stdio or
// Streamable HTTP: list the tools, observe the editor once with a screenshot, put the caret at
// the end of its text, type a word, select it, paste another word over it, and save. Over HTTP it
// also checks that a request without the token (401) or from a foreign page (403) is refused
// while the session goes on. Prints one JSON line of what it saw; exits 1 at the first failure.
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
for (const name of ['get_app_state', 'type_text', 'select_text', 'paste_text', 'hotkey', 'kill_app']) {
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

await client.close();
if (httpServer) {
    httpServer.kill('SIGTERM');
    await new Promise((resolve) => httpServer.on('exit', resolve));
}
console.log(JSON.stringify(seen));
