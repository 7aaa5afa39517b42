// Runs the MCP conformance suite's server scenarios against `computer-use mcp --http`. The
// suite's client sends no bearer token, so it talks to a forwarder on another loopback port that
// adds the server's token to each request and passes everything else through unchanged (bodies,
// event streams, status codes, headers). Exits with the suite's exit status.
//
//   node conformance_run.mjs --client PATH --expected-failures FILE [--output-dir DIR]

import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import http from 'node:http';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const options = {};
for (let index = 2; index + 1 < process.argv.length; index += 2)
    options[process.argv[index].replace(/^--/, '')] = process.argv[index + 1];

const server = spawn(options.client, ['mcp', '--http', '127.0.0.1:0'], { stdio: ['ignore', 'ignore', 'pipe'] });
const { url, token } = await new Promise((resolve, reject) => {
    let errors = '';
    const timer = setTimeout(() => reject(new Error('the server printed no address: ' + errors)), 20000);
    server.stderr.on('data', (chunk) => {
        errors += chunk;
        process.stderr.write(chunk);
        const found = /serving (http:\/\/\S+\/mcp); bearer token in (\S+)/.exec(errors);
        if (found) {
            clearTimeout(timer);
            resolve({ url: new URL(found[1]), token: readFileSync(found[2], 'utf8').trim() });
        }
    });
    server.on('exit', (code) => reject(new Error('the server ended with ' + code + ': ' + errors)));
});

const forwarder = http.createServer((request, response) => {
    const headers = { ...request.headers, authorization: 'Bearer ' + token, host: url.host };
    const upstream = http.request({ host: url.hostname, port: url.port, path: request.url, method: request.method, headers }, (answer) => {
        response.writeHead(answer.statusCode, answer.headers);
        answer.pipe(response);
    });
    upstream.on('error', (error) => {
        response.writeHead(502);
        response.end(String(error));
    });
    request.pipe(upstream);
});
await new Promise((resolve) => forwarder.listen(0, '127.0.0.1', resolve));
const forwardedUrl = 'http://127.0.0.1:' + forwarder.address().port + '/mcp';

const suite = join(dirname(fileURLToPath(import.meta.url)), 'node_modules', '.bin', 'conformance');
const args = ['server', '--url', forwardedUrl, '--expected-failures', options['expected-failures']];
if (options['output-dir'])
    args.push('--output-dir', options['output-dir']);
const run = spawn(suite, args, { stdio: 'inherit' });
const status = await new Promise((resolve) => run.on('exit', (code, signal) => resolve(code ?? (signal ? 1 : 0))));

forwarder.close();
server.kill('SIGTERM');
await new Promise((resolve) => server.on('exit', resolve));
process.exit(status);
