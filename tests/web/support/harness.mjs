// Shared set-up of the page tests: a static server for web/, headless
// Chromium, the parameter dump and a page with the fake native side injected.
import http from "node:http";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { installFakeBackend } from "./fake-backend.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const testsDir = path.resolve(here, "..");
export const webRoot = path.resolve(testsDir, "../../web");
// Screenshots go beside the build's other output.
export const artefactsDir = process.env.KORVELLE_ARTEFACTS_DIR || path.resolve(testsDir, "../../build/artefacts");

const mimeTypes = { ".html": "text/html", ".js": "text/javascript", ".png": "image/png", ".css": "text/css" };

export function loadParameterDump() {
  const dumpPath = path.resolve(testsDir, process.env.KORVELLE_PARAMETER_DUMP || "../../build/parameters.json");
  if (!fs.existsSync(dumpPath))
    throw new Error(`Parameter dump not found at ${dumpPath}; set KORVELLE_PARAMETER_DUMP to the tool's output`);
  return JSON.parse(fs.readFileSync(dumpPath, "utf8")).parameters;
}

// Serves web/ plus any extra in-memory files (path -> [mime, text]).
export async function startServer(extraFiles = {}) {
  const server = http.createServer((req, res) => {
    const urlPath = decodeURIComponent(new URL(req.url, "http://x").pathname);
    if (extraFiles[urlPath]) {
      res.writeHead(200, { "Content-Type": extraFiles[urlPath][0] });
      res.end(extraFiles[urlPath][1]);
      return;
    }
    const file = path.resolve(webRoot, "." + (urlPath === "/" ? "/index.html" : urlPath));
    if (!file.startsWith(webRoot) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { "Content-Type": mimeTypes[path.extname(file)] || "text/plain" });
    res.end(fs.readFileSync(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { server, origin: `http://127.0.0.1:${server.address().port}` };
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Opens `urlPath` with the fake native side. Options: backend (extra fake
// config), clock (the page loads with Playwright's clock installed and
// stopped), viewport.
//
// The clock is stopped before the page exists, not after it has started:
// stopping a clock that runs in real time races the clock's own real-time
// runner. That runner can still be between two timers when the stop moves the
// clock on; it then finishes last and sets the clock back to the time it had
// reached, so the page's timers lie as far ahead as the stop moved the clock
// and the next steps of a test fire nothing (seen in a few of a hundred stops
// on a loaded machine). A page that starts on a stopped clock never has that
// runner, and registers all its timers on the same tick.
export async function openPage(browser, origin, urlPath, options = {}) {
  const context = await browser.newContext({ viewport: options.viewport || { width: 1024, height: 720 } });
  const page = await context.newPage();
  page.consoleMessages = [];
  page.pageErrors = [];
  page.on("console", (m) => page.consoleMessages.push({ type: m.type(), text: m.text() }));
  page.on("pageerror", (e) => page.pageErrors.push(e));
  page.on("dialog", (d) => (page.onDialog ? page.onDialog(d) : d.dismiss()));
  if (options.clock) {
    await page.clock.install();
    await page.clock.pauseAt(Date.now() + 1000);
  }
  await page.addInitScript(installFakeBackend, { parameters: options.parameters || loadParameterDump(), ...(options.backend || {}) });
  await page.goto(origin + urlPath);
  return page;
}

// Opens the editor page and waits until its start-up has bound the controls.
export async function openEditor(browser, origin, options = {}) {
  const page = await openPage(browser, origin, "/index.html", options);
  await page.waitForFunction(() => document.body.dataset.bound === "true", null, { polling: 50 });
  return page;
}

// Moves the page's clock on by `ms` in steps of at most `stepMs`, and after
// each step waits until the fake has delivered every reply it owes. The
// default step is the page's shortest poll period, so a step holds at most one
// tick of each poll and never starts while a reply to an earlier tick is still
// on its way; what a test sees after a step does not depend on how the clock
// interleaves its timers with the page's promise callbacks.
export async function advanceClock(page, ms, stepMs = 40) {
  for (let left = ms; left > 0; left -= stepMs) {
    await page.clock.runFor(Math.min(stepMs, left));
    await page.evaluate(() => window.__fake.whenAnswered());
  }
}
