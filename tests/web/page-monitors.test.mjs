// Keyboard, activity lamps, voice meter and oscilloscope as the editor sends
// them, tempo panel and Hz paste mode, with Playwright's clock driving the
// page's timers.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, openEditor, advanceClock } from "./support/harness.mjs";

let browser, server, origin;
before(async () => {
  ({ server, origin } = await startServer());
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
  server.close();
});

// The editor on a stopped clock, all replies in and the record cleared. The
// tests hold wherever the timers' ticks fall relative to the clock.
async function pausedEditor() {
  const page = await openEditor(browser, origin, { clock: true });
  await page.evaluate(() => window.__fake.whenAnswered());
  await page.evaluate(() => window.__fake.reset());
  return page;
}
const FEED_NATIVES = ["getOscilloscopeSamples", "getPendingMidiNotes", "getOscillatorActivityStates", "getVoiceUsage"];
const sendFeeds = (p, news) => p.evaluate((n) => window.__fake.emit("feeds", n), news);
// A trace as the editor sends it: two URL-safe base64 characters a sample,
// 4095 steps over -2..2 with 2047 for 0.
function scopeText(samples) {
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  return samples
    .map((v) => {
      const step = 2047 + Math.round((Math.max(-2, Math.min(2, v)) / 2) * 2047);
      return alphabet[step >> 6] + alphabet[step & 63];
    })
    .join("");
}
const flatScope = (level, n = 512) => {
  const text = scopeText(Array(n).fill(level));
  return { osc1: text, osc2: text, osc3: text, combined: text };
};
const calls = (p, name) => p.evaluate((n) => window.__fake.callsOf(n), name);
const callTimes = (p, name) => p.evaluate((n) => window.__fake.callTimesOf(n), name);
const clockNow = (p) => p.evaluate(() => performance.now());
const keyNotes = (p) => p.$$eval("#piano_keyboard .key", (keys) => keys.map((k) => Number(k.dataset.note)));
const activeKeys = (p) => p.$$eval("#piano_keyboard .key.active", (keys) => keys.map((k) => Number(k.dataset.note)));

test("keyboard plays and releases notes, shifts octaves and releases held notes first", async () => {
  const p = await pausedEditor();
  let notes = await keyNotes(p);
  assert.deepEqual([notes[0], notes.at(-1), notes.length], [48, 95, 48]);
  assert.deepEqual(await p.$$eval("#piano_keyboard .white-key", (k) => k.map((x) => x.textContent).filter(Boolean)), ["c3", "c4", "c5", "c6"]);
  assert.equal(await p.$$eval("#piano_keyboard .white-key", (k) => k.length), 28);

  const key = await p.$('#piano_keyboard .key[data-note="60"]');
  await key.scrollIntoViewIfNeeded();
  const box = await key.boundingBox();
  await p.mouse.move(box.x + box.width / 2, box.y + box.height - 10);
  await p.mouse.down();
  assert.deepEqual(await calls(p, "playNote"), [[60, 0.9, 1]]);
  assert.deepEqual(await activeKeys(p), [60]);
  await p.mouse.up();
  assert.deepEqual(await calls(p, "releaseNote"), [[60, 1]]);

  // Shift while a key is held: the held note is released before the rebuild.
  await p.mouse.down();
  await p.evaluate(() => document.getElementById("keyboard_octave_up").click());
  assert.deepEqual(await calls(p, "releaseNote"), [[60, 1], [60, 1]]);
  await p.mouse.up();
  notes = await keyNotes(p);
  assert.deepEqual([notes[0], notes.at(-1)], [60, 107]);
  assert.deepEqual(await activeKeys(p), []);

  const press = (id) => p.evaluate((id) => document.getElementById(id).click(), id);
  await press("keyboard_octave_up");
  await press("keyboard_octave_up"); // already at +2: no change
  notes = await keyNotes(p);
  assert.deepEqual([notes[0], notes.at(-1)], [72, 119]);
  assert.equal(await p.$eval("#keyboard_octave_up", (b) => b.disabled), true);
  for (let i = 0; i < 5; ++i) await press("keyboard_octave_down");
  notes = await keyNotes(p);
  assert.deepEqual([notes[0], notes.at(-1)], [24, 71]);
  assert.equal(await p.$eval("#keyboard_octave_down", (b) => b.disabled), true);
  await p.context().close();
});

test("a held pointer sounds the key under it, and no note outlives the pointer that holds it", async () => {
  const p = await pausedEditor();
  const keyPoint = async (note) => {
    const key = await p.$(`#piano_keyboard .key[data-note="${note}"]`);
    await key.scrollIntoViewIfNeeded();
    const box = await key.boundingBox();
    return [box.x + box.width / 2, box.y + box.height - 10];
  };
  const [c4, d4, e4] = [await keyPoint(60), await keyPoint(62), await keyPoint(64)];
  const noteCalls = async () => ({ played: (await calls(p, "playNote")).map((c) => c[0]), released: (await calls(p, "releaseNote")).map((c) => c[0]) });

  await p.mouse.move(...c4);
  await p.mouse.down();
  await p.mouse.move(...d4, { steps: 4 });
  await p.mouse.move(...e4, { steps: 4 });
  assert.deepEqual(await noteCalls(p), { played: [60, 62, 64], released: [60, 62] });
  assert.deepEqual(await activeKeys(p), [64]);
  await p.mouse.move(e4[0], e4[1] - 400, { steps: 4 }); // straight up off the keyboard, button still held
  assert.deepEqual((await noteCalls(p)).released, [60, 62, 64]);
  await p.mouse.up();
  assert.deepEqual(await activeKeys(p), []);

  // However the page loses the pointer, the note it holds is released.
  const endings = {
    "pointer cancelled": () => p.evaluate(() => window.dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1 }))),
    "capture lost": () => p.evaluate(() => document.getElementById("piano_keyboard").dispatchEvent(new PointerEvent("lostpointercapture", { pointerId: 1 }))),
    "window blurred": () => p.evaluate(() => window.dispatchEvent(new Event("blur"))),
    "button released unseen": () => p.evaluate(() => window.dispatchEvent(new PointerEvent("pointermove", { pointerId: 1, buttons: 0 }))),
  };
  for (const [ending, end] of Object.entries(endings)) {
    await p.evaluate(() => window.__fake.reset());
    await p.mouse.move(...d4);
    await p.mouse.down();
    await end();
    assert.deepEqual(await noteCalls(p), { played: [62], released: [62] }, ending);
    assert.deepEqual(await activeKeys(p), [], ending);
    await p.mouse.up();
    assert.deepEqual((await noteCalls(p)).released, [62], `${ending}: released once`);
  }
  assert.deepEqual(p.pageErrors, []);
  await p.context().close();
});

test("the editor's feeds light keys that are shown, set lamps and meter, and nothing is polled while they flow", async () => {
  const p = await pausedEditor();
  await sendFeeds(p, {
    notes: [{ on: true, note: 64, channel: 3 }, { on: true, note: 100, channel: 1 }, { on: true, note: 67, channel: 1 }],
    lamps: { osc1: true, osc2: false, osc3: true },
    voices: 0.5,
  });
  assert.deepEqual(await activeKeys(p), [64, 67]);
  const lamps = () => p.$$eval(".oscillator-indicator", (l) => l.map((x) => x.classList.contains("active")));
  assert.deepEqual(await lamps(), [true, false, true]);
  assert.equal(await p.textContent("#voice_meter_label"), "50%");

  // A message carries only what changed: the rest stays as it was.
  await sendFeeds(p, { notes: [{ on: false, note: 64, channel: 3 }] });
  assert.deepEqual(await activeKeys(p), [67]);
  assert.deepEqual(await lamps(), [true, false, true]);
  await sendFeeds(p, { voices: 1.7, lamps: { osc1: false, osc2: true, osc3: false } });
  assert.equal(await p.textContent("#voice_meter_label"), "100%");
  assert.deepEqual(await lamps(), [false, true, false]);
  for (const bad of [null, 7, "x", { notes: "x", lamps: [1], voices: "50" }]) await sendFeeds(p, bad);
  assert.equal(await p.textContent("#voice_meter_label"), "100%");
  assert.deepEqual(p.pageErrors, []);

  // While the feeds flow, the page asks for none of them; only the tempo is polled, each second.
  await p.evaluate(() => window.__fake.reset());
  for (let i = 0; i < 25; ++i) {
    await sendFeeds(p, { scope: flatScope((i % 5) / 10) });
    await advanceClock(p, 80);
  }
  for (const name of FEED_NATIVES) assert.deepEqual(await calls(p, name), [], name);
  assert.equal((await calls(p, "getTempoSyncInfo")).length, 2);
  await p.context().close();
});

test("the oscilloscope draws the traces the editor sends where their samples lie", async () => {
  const p = await pausedEditor();
  const half = scopeText(Array(512).fill(0.5));
  await sendFeeds(p, { scope: { combined: half } });
  await advanceClock(p, 40);
  // The combined trace (violet) runs at 0.5 of the scale, above the middle; nothing below it.
  const rows = await p.$eval("#oscilloscope_canvas", (canvas) => {
    const { width, height } = canvas.getBoundingClientRect();
    const context = canvas.getContext("2d");
    // The bluest of the pixels a row either side of height y, in the middle column.
    const bluest = (y) => {
      const { data } = context.getImageData(Math.floor(width / 2), Math.round(y) - 1, 1, 3);
      const pixels = [0, 4, 8].map((i) => Array.from(data.slice(i, i + 3)));
      return pixels.reduce((a, b) => (b[2] > a[2] ? b : a));
    };
    return { above: bluest(height / 2 - 0.5 * 0.42 * height), below: bluest(height / 2 + 0.5 * 0.42 * height) };
  });
  assert.ok(rows.above[2] > 120 && rows.above[2] > rows.above[1] + 40, `trace at 0.5: ${rows.above}`);
  assert.ok(rows.below[2] < 60, `nothing at -0.5: ${rows.below}`);
  await p.context().close();
});

test("an unanswered oscilloscope request blocks further requests only for about a second", async () => {
  const p = await pausedEditor();
  const showAgain = () => p.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
  await p.evaluate(() => window.__fake.holdReplies.add("getOscilloscopeSamples"));
  await showAgain(); // this request gets no answer
  const [unanswered] = await callTimes(p, "getOscilloscopeSamples");
  assert.notEqual(unanswered, undefined);
  await advanceClock(p, 990);
  await showAgain();
  assert.equal((await calls(p, "getOscilloscopeSamples")).length, 1, "one request outstanding at most");
  await advanceClock(p, 20);
  await showAgain();
  const times = await callTimes(p, "getOscilloscopeSamples");
  assert.equal(times.length, 2, "given up after a second, then asked again");
  assert.ok(times[1] - unanswered >= 1000 && times[1] - unanswered <= 1080, `asked again ${times[1] - unanswered} ms later`);
  // No more scope samples than the canvas has columns to draw them in.
  const columns = await p.$eval("#oscilloscope_canvas", (c) => Math.floor(c.getBoundingClientRect().width));
  assert.ok(columns > 0 && columns < 512, `${columns} columns`);
  assert.deepEqual((await calls(p, "getOscilloscopeSamples"))[0], [columns]);
  await p.context().close();
});

test("an idle page rests: no frames, the oscilloscope drawn only for new samples, nothing polled, nothing drawn while hidden", async () => {
  const p = await pausedEditor();
  await p.evaluate(() => {
    const scope = document.getElementById("oscilloscope_canvas");
    const context = scope.getContext("2d");
    window.__scopeDraws = 0;
    const fill = context.fillRect.bind(context);
    context.fillRect = (...args) => {
      ++window.__scopeDraws;
      return fill(...args);
    };
    window.__frames = 0;
    const request = window.requestAnimationFrame.bind(window);
    window.requestAnimationFrame = (callback) => {
      ++window.__frames;
      return request(callback);
    };
    window.__hidden = false;
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => (window.__hidden ? "hidden" : "visible") });
    Object.defineProperty(document, "hidden", { configurable: true, get: () => window.__hidden });
  });
  const counts = () => p.evaluate(() => ({ draws: window.__scopeDraws, frames: window.__frames }));
  const setHidden = (hidden) =>
    p.evaluate((h) => {
      window.__hidden = h;
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
  const feedPolls = async () => Object.fromEntries(await Promise.all(FEED_NATIVES.map(async (n) => [n, (await calls(p, n)).length])));

  // Nothing sounds, so the editor sends nothing: no frames, no draws, no polls.
  await sendFeeds(p, { scope: flatScope(0) });
  await advanceClock(p, 500);
  await p.evaluate(() => ((window.__scopeDraws = 0), (window.__frames = 0), window.__fake.reset()));
  await advanceClock(p, 4000);
  assert.deepEqual(await counts(), { draws: 0, frames: 0 });
  for (const [name, count] of Object.entries(await feedPolls())) assert.equal(count, 0, `${name} polled at rest`);

  // New samples are drawn once; the same samples sent again draw nothing.
  await sendFeeds(p, { scope: flatScope(0.25) });
  await advanceClock(p, 200);
  assert.deepEqual(await counts(), { draws: 1, frames: 1 }, "new samples are drawn once");
  await sendFeeds(p, { scope: flatScope(0.25) });
  await advanceClock(p, 200);
  assert.deepEqual(await counts(), { draws: 1, frames: 1 }, "the same samples again");

  await setHidden(true);
  await p.evaluate(() => window.__fake.reset());
  await sendFeeds(p, { scope: flatScope(-0.25) });
  await advanceClock(p, 3000);
  assert.deepEqual(await counts(), { draws: 1, frames: 1 }, "nothing drawn while hidden");
  assert.deepEqual(await p.evaluate(() => window.__fake.calls.map((c) => c.name)), [], "nothing polled while hidden");

  // Shown again: the samples that came meanwhile are drawn once, and each
  // read-out is asked for once, for what the page missed.
  await setHidden(false);
  await advanceClock(p, 200);
  assert.deepEqual(await counts(), { draws: 2, frames: 2 }, "shown again, the new samples are drawn once");
  for (const [name, count] of Object.entries(await feedPolls())) assert.equal(count, 1, `${name} asked once on showing`);
  await p.context().close();
});

test("tempo table, status texts and the project bpm entry", async () => {
  const p = await pausedEditor();
  const table = () => p.$$eval(".tempo-table tbody td:nth-child(2)", (c) => c.map((x) => x.textContent));
  assert.deepEqual(await table(), ["0.5000 hz", "1.0000 hz", "2.0000 hz", "4.0000 hz", "8.0000 hz"]);
  assert.equal(await p.textContent("#tempo_sync_status_label"), "host tempo unavailable, arpeggiator using project bpm");

  await p.click("#menu_button");
  await p.check("#tempo_sync_dotted");
  assert.equal((await table())[2], "1.3333 hz");
  await p.check("#tempo_sync_triplet");
  assert.equal(await p.isChecked("#tempo_sync_dotted"), false);
  assert.equal((await table())[2], "3.0000 hz");
  await p.uncheck("#tempo_sync_triplet");

  await p.evaluate(() => (window.__fake.tempo = { bpm: 140, detected: true, projectBpm: 120 }));
  await advanceClock(p, 1000);
  assert.equal(await p.textContent("#tempo_sync_status_label"), "locked to daw tempo at 140.00 bpm");
  assert.equal(await p.inputValue("#tempo_sync_bpm_input"), "140.00");

  await p.evaluate(() => (window.__fake.tempo.detected = false));
  await p.fill("#tempo_sync_bpm_input", "1500");
  assert.deepEqual((await calls(p, "setProjectBpm")).at(-1), [999]);
  assert.equal((await table())[2], "25.0000 hz");
  await advanceClock(p, 1000);
  assert.equal(
    await p.textContent("#tempo_sync_status_label"),
    "manual bpm override active, daw tempo unavailable, arpeggiator using project bpm"
  );
  await p.fill("#tempo_sync_bpm_input", "");
  await p.click("#tempo_sync_status_label");
  assert.equal(await p.inputValue("#tempo_sync_bpm_input"), "999.00");
  assert.equal(await p.textContent("#tempo_sync_status_label"), "host tempo unavailable, arpeggiator using project bpm");

  await p.evaluate(() => window.__fake.failNext.add("getTempoSyncInfo"));
  await p.evaluate(() => (window.__fake.tempo = null));
  await advanceClock(p, 1000);
  assert.equal(await p.textContent("#tempo_sync_status_label"), "host tempo unavailable, arpeggiator using project bpm");
  await p.context().close();
});

test("Hz paste mode applies a copied rate, clamps it to the range and ends by itself", async () => {
  const p = await pausedEditor();
  await p.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  await p.click("#menu_button");
  await p.click('.tempo-copy-btn[data-note="quarter"]');
  assert.equal(await p.$eval("#menu_window", (w) => w.classList.contains("open")), false);
  // The copy button copies, as its tooltip says: through the plug-in, whose
  // clipboard outlives the editor.
  await p.evaluate(() => window.__fake.whenAnswered());
  assert.equal(await p.evaluate(() => window.__fake.clipboard), "2.0000");
  // The instruction shows while the mode is on, though the menu holding the button has closed.
  assert.equal(await p.isVisible("#tempo_paste_status"), true);
  assert.equal(await p.textContent("#tempo_paste_status"), "Paste mode active - click an Hz field to apply");
  assert.equal(await p.$$eval(".hz-paste-target", (x) => x.length), await p.$$eval('[data-hz-control="true"]', (x) => x.length));

  await p.click("#osc1_lfo_rate_value");
  assert.deepEqual(await p.evaluate(() => window.__fake.relayEvents("osc1_lfo_rate").at(-1)), { eventType: "valueChanged", value: 2 });
  assert.equal(await p.inputValue("#osc1_lfo_rate_value"), "2.0000");
  assert.equal(await p.$eval("#tempo_paste_status", (s) => s.hidden), true);
  assert.equal(await p.isVisible("#tempo_paste_status"), false);
  assert.equal(await p.$$eval(".paste-mode-active", (x) => x.length), 0);

  // 1500 bpm makes the sixteenth 100 Hz, beyond the pan rate's 10 Hz.
  await p.click("#menu_button");
  await p.fill("#tempo_sync_bpm_input", "1500");
  await p.click('.tempo-copy-btn[data-note="sixteenth"]');
  await p.click("#osc2_pan_automation_rate_value");
  assert.deepEqual(await p.evaluate(() => window.__fake.relayEvents("osc2_pan_automation_rate").at(-1)).then((e) => e.value), 10);
  assert.equal(await p.inputValue("#osc2_pan_automation_rate_value"), "10.0000");

  // Refused by the plug-in, the page copies by itself.
  await p.click("#menu_button");
  await p.evaluate(() => window.__fake.failNext.add("copyToClipboard"));
  await p.click('.tempo-copy-btn[data-note="whole"]');
  await p.evaluate(() => window.__fake.whenAnswered());
  assert.equal(await p.evaluate(() => navigator.clipboard.readText()), "6.2500");
  await p.clock.runFor(29_000);
  assert.equal(await p.$eval("#tempo_paste_status", (s) => s.hidden), false);
  await p.clock.runFor(1_100);
  assert.equal(await p.$eval("#tempo_paste_status", (s) => s.hidden), true);
  assert.deepEqual(p.pageErrors, []);
  await p.context().close();
});
