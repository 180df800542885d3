'use strict';
// The product's data service, as far as the data-root move tool uses it: on 127.0.0.1 at the
// port after "FirstPortInRange" of PortsSettings.prefs it answers POST "transaction" (a JSON
// array of update operations) and POST "exit". BRIVEL_DATA_SERVICE_MODE picks the answers tests
// need; BRIVEL_DATA_SERVICE_RECORD names a file that receives one JSON line per request.
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');

const DEFAULT_FIRST_PORT = 55091;
const MAX_BODY_BYTES = 1 << 20;
const mode = process.env.BRIVEL_DATA_SERVICE_MODE || 'ok';
const failuresBeforeOk = Number(process.env.BRIVEL_DATA_SERVICE_FAILURES || 2);
const exitDelayMs = Number(process.env.BRIVEL_DATA_SERVICE_EXIT_DELAY_MS || 3000);
const recordFile = process.env.BRIVEL_DATA_SERVICE_RECORD || '';

// Answers to "transaction" by mode: status and body text (null: no body at all).
const OK = [200, '{"result":"ok"}'];
const transactionAnswers = {
  'ok': () => OK,
  'unavailable-then-ok': (n) => (n <= failuresBeforeOk ? [503, null] : OK),
  'error-message': () => [500, '{"errorMessage":"Data root is in use"}'],
  'error-no-message': () => [500, '{"result":"failed"}'],
  'empty-object': () => [200, '{}'],
  'empty-body': () => [200, null],
  'slow-exit': () => OK,
  'exit-ignored': () => OK,
};

function portsFile() {
  const dataHome = process.env.XDG_DATA_HOME || path.join(os.homedir(), '.local', 'share');
  return path.join(dataHome, 'Talmero', 'Brivel', 'PortsSettings.prefs');
}

// The value of one key of one group in a "#BEGINPREFS" file, or null.
function prefValue(text, group, key) {
  let current = null;
  let inDict = false;
  for (const line of text.split(/\r\n|\r|\n/)) {
    const quoted = [...line.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map((m) => m[1]);
    if (line.startsWith('#BEGINDICT')) inDict = true;
    else if (line.startsWith('#ENDDICT')) inDict = false;
    else if (!inDict && quoted.length === 1) current = quoted[0];
    else if (inDict && current === group && quoted.length === 2 && quoted[0] === key) return quoted[1];
  }
  return null;
}

function servicePort() {
  let first = DEFAULT_FIRST_PORT;
  try {
    const value = prefValue(fs.readFileSync(portsFile(), 'utf8'), 'BrivelServicesPortsRange', 'FirstPortInRange');
    if (value !== null && /^\d+$/.test(value) && Number(value) >= 1 && Number(value) < 65535) first = Number(value);
  } catch (error) {
    // No port file: the default range.
  }
  return first + 1;
}

function record(request, body) {
  if (!recordFile) return;
  const line = JSON.stringify({
    method: request.method,
    path: request.url,
    contentType: request.headers['content-type'] ?? null,
    contentLength: request.headers['content-length'] ?? null,
    body: body.toString('utf8'),
  });
  fs.appendFileSync(recordFile, line + '\n');
}

function answer(response, status, body) {
  if (body === null) {
    response.writeHead(status, { 'Content-Length': 0 });
    response.end();
    return;
  }
  response.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body) });
  response.end(body);
}

function isTransaction(body) {
  try {
    const operations = JSON.parse(body.toString('utf8'));
    return Array.isArray(operations) && operations.every((op) => op && typeof op === 'object' && typeof op.operation === 'string');
  } catch (error) {
    return false;
  }
}

let transactions = 0;
function handle(server, request, body, response) {
  record(request, body);
  if (request.method !== 'POST') return answer(response, 405, '{"errorMessage":"Only POST is served"}');
  if (request.url === '/transaction') {
    if (!isTransaction(body)) return answer(response, 500, '{"errorMessage":"Malformed transaction"}');
    transactions += 1;
    const [status, text] = (transactionAnswers[mode] || transactionAnswers.ok)(transactions);
    return answer(response, status, text);
  }
  if (request.url === '/exit') {
    // Answers as if it were leaving, then goes on running until it is stopped.
    if (mode === 'exit-ignored') return answer(response, 200, '{"result":"exiting"}');
    const delay = mode === 'slow-exit' ? exitDelayMs : 0;
    setTimeout(() => {
      response.on('finish', () => server.close(() => process.exit(0)));
      answer(response, 200, '{"result":"exiting"}');
    }, delay);
    return undefined;
  }
  return answer(response, 404, '{"errorMessage":"Unknown path"}');
}

function serve() {
  const server = http.createServer((request, response) => {
    const chunks = [];
    let size = 0;
    request.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        answer(response, 413, '{"errorMessage":"Request too large"}');
        request.destroy();
        return;
      }
      chunks.push(chunk);
    });
    request.on('end', () => {
      if (size <= MAX_BODY_BYTES) handle(server, request, Buffer.concat(chunks), response);
    });
  });
  server.keepAliveTimeout = 1000;
  server.on('error', (error) => {
    console.error(`data service: ${error.message}`);
    process.exit(1);
  });
  const port = servicePort();
  server.listen(port, '127.0.0.1', () => console.log(`listening ${port}`));
}

if (mode === 'silent') {
  // Never listens: stays alive until it is stopped.
  setInterval(() => {}, 1 << 30);
} else {
  serve();
}
