// Keyboard, activity lamps, voice meter, oscilloscope polling, tempo panel and
// Hz paste mode, with Playwright's clock driving the page's timers.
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

// The editor on a stopped clock, told that the engine sounds (so its read-outs
// are polled at their rates), all replies in and the record cleared. The
// tests hold wherever the polls' ticks fall relative to the clock.
async function pausedEditor() {
  const page = await openEditor(browser, origin, { clock: true });
  await page.evaluate(() => window.__fake.whenAnswered());
  await page.evaluate(() => window.__fake.emit("feedsChanged", {}));
  await page.evaluate(() => window.__fake.whenAnswered());
  await page.evaluate(() => window.__fake.reset());
  return page;
}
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

test("note events light keys that are shown; lamps and meter follow their polls", async () => {
  const p = await pausedEditor();
  await p.evaluate(() => {
    window.__fake.pendingNotes.push({ on: true, note: 64, channel: 3 }, { on: true, note: 100, channel: 1 }, { on: true, note: 67, channel: 1 });
    window.__fake.activity = { osc1: true, osc2: false, osc3: true };
    window.__fake.voiceUsage = 0.5;
  });
  await advanceClock(p, 125);
  assert.deepEqual(await activeKeys(p), [64, 67]);
  await p.evaluate(() => window.__fake.pendingNotes.push({ on: false, note: 64, channel: 3 }));
  await advanceClock(p, 125);
  assert.deepEqual(await activeKeys(p), [67]);
  const lamps = await p.$$eval(".oscillator-indicator", (l) => l.map((x) => x.classList.contains("active")));
  assert.deepEqual(lamps, [true, false, true]);

  await advanceClock(p, 500);
  assert.equal(await p.textContent("#voice_meter_label"), "50%");
  await p.evaluate(() => (window.__fake.voiceUsage = 1.7));
  await advanceClock(p, 500);
  assert.equal(await p.textContent("#voice_meter_label"), "100%");

  // Each poll keeps its own period, no shorter than the eye needs: every poll
  // is a round trip through the web view's processes. Every period divides
  // two seconds, so the counts are exact wherever the ticks fall.
  await p.evaluate(() => window.__fake.reset());
  await advanceClock(p, 2000);
  const periods = { getOscilloscopeSamples: 80, getPendingMidiNotes: 125, getOscillatorActivityStates: 125, getVoiceUsage: 500, getTempoSyncInfo: 1000 };
  for (const [name, period] of Object.entries(periods)) {
    const times = await callTimes(p, name);
    assert.equal(times.length, 2000 / period, name);
    assert.deepEqual([...new Set(times.slice(1).map((t, i) => Math.round(t - times[i])))], [period], `${name} gaps`);
  }
  // No more scope samples than the canvas has columns to draw them in.
  const columns = await p.$eval("#oscilloscope_canvas", (c) => Math.floor(c.getBoundingClientRect().width));
  assert.ok(columns > 0 && columns < 512, `${columns} columns`);
  assert.deepEqual((await calls(p, "getOscilloscopeSamples"))[0], [columns]);
  await p.context().close();
});

test("an unanswered oscilloscope request blocks further requests only for about a second", async () => {
  const p = await pausedEditor();
  await p.evaluate(() => window.__fake.holdReplies.add("getOscilloscopeSamples"));
  await advanceClock(p, 80); // the one request of these 80 ms gets no answer
  const [unanswered] = await callTimes(p, "getOscilloscopeSamples");
  assert.notEqual(unanswered, undefined);
  await advanceClock(p, unanswered + 990 - (await clockNow(p)));
  assert.equal((await calls(p, "getOscilloscopeSamples")).length, 1, "one request outstanding at most");
  await advanceClock(p, 100);
  const times = await callTimes(p, "getOscilloscopeSamples");
  assert.equal(times.length, 2, "given up after a second, then asked again");
  assert.ok(times[1] - unanswered >= 1000 && times[1] - unanswered <= 1080, `asked again ${times[1] - unanswered} ms later`);
  await p.context().close();
});

test("an idle page rests: no frames, the oscilloscope drawn only for new samples, read-outs polled seldom until the editor says something sounds, nothing while hidden", async () => {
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
  const setScope = (level) =>
    p.evaluate((v) => {
      const flat = Array(512).fill(v);
      window.__fake.scope = { osc1: flat, osc2: flat, osc3: flat, combined: flat };
    }, level);
  const setHidden = (hidden) =>
    p.evaluate((h) => {
      window.__hidden = h;
      document.dispatchEvent(new Event("visibilitychange"));
    }, hidden);
  const feedPolls = async () =>
    Object.fromEntries(
      await Promise.all(
        ["getOscilloscopeSamples", "getPendingMidiNotes", "getOscillatorActivityStates", "getVoiceUsage"].map(async (n) => [n, (await calls(p, n)).length])
      )
    );

  // Nothing sounds: after a second the read-outs rest.
  await setScope(0);
  await p.evaluate(() => (window.__fake.sounding = false));
  await advanceClock(p, 1500);
  await p.evaluate(() => ((window.__scopeDraws = 0), (window.__frames = 0), window.__fake.reset()));
  await advanceClock(p, 4000);
  assert.deepEqual(await counts(), { draws: 0, frames: 0 }, "a flat trace that stays flat is not drawn again");
  for (const [name, count] of Object.entries(await feedPolls())) assert.ok(count >= 1 && count <= 2, `${name} polled ${count} times in 4 s at rest`);

  // The editor says something sounds: every read-out is asked at once, new samples drawn once.
  await setScope(0.25);
  await p.evaluate(() => window.__fake.reset());
  await p.evaluate(() => window.__fake.emit("feedsChanged", {}));
  await advanceClock(p, 10);
  for (const [name, count] of Object.entries(await feedPolls())) assert.equal(count, 1, `${name} asked on waking`);
  await advanceClock(p, 200);
  assert.deepEqual(await counts(), { draws: 1, frames: 1 }, "new samples are drawn once");

  await setHidden(true);
  await p.evaluate(() => window.__fake.reset());
  await setScope(-0.25);
  await p.evaluate(() => window.__fake.emit("feedsChanged", {}));
  await advanceClock(p, 3000);
  assert.deepEqual(await counts(), { draws: 1, frames: 1 }, "nothing drawn while hidden");
  assert.deepEqual(await p.evaluate(() => window.__fake.calls.map((c) => c.name)), [], "nothing polled while hidden");

  await setHidden(false);
  await advanceClock(p, 2100);
  assert.deepEqual(await counts(), { draws: 2, frames: 2 }, "shown again, the new samples are drawn once");
  for (const [name, count] of Object.entries(await feedPolls())) assert.ok(count > 0, `${name} polls again`);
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
  await p.click("#menu_button");
  await p.click('.tempo-copy-btn[data-note="quarter"]');
  assert.equal(await p.$eval("#menu_window", (w) => w.classList.contains("open")), false);
  assert.equal(await p.$eval("#tempo_paste_status", (s) => s.hidden), false);
  assert.equal(await p.$$eval(".hz-paste-target", (x) => x.length), await p.$$eval('[data-hz-control="true"]', (x) => x.length));

  await p.click("#osc1_lfo_rate_value");
  assert.deepEqual(await p.evaluate(() => window.__fake.relayEvents("osc1_lfo_rate").at(-1)), { eventType: "valueChanged", value: 2 });
  assert.equal(await p.inputValue("#osc1_lfo_rate_value"), "2.0000");
  assert.equal(await p.$eval("#tempo_paste_status", (s) => s.hidden), true);
  assert.equal(await p.$$eval(".paste-mode-active", (x) => x.length), 0);

  // 1500 bpm makes the sixteenth 100 Hz, beyond the pan rate's 10 Hz.
  await p.click("#menu_button");
  await p.fill("#tempo_sync_bpm_input", "1500");
  await p.click('.tempo-copy-btn[data-note="sixteenth"]');
  await p.click("#osc2_pan_automation_rate_value");
  assert.deepEqual(await p.evaluate(() => window.__fake.relayEvents("osc2_pan_automation_rate").at(-1)).then((e) => e.value), 10);
  assert.equal(await p.inputValue("#osc2_pan_automation_rate_value"), "10.0000");

  await p.click("#menu_button");
  await p.click('.tempo-copy-btn[data-note="whole"]');
  await p.clock.runFor(29_000);
  assert.equal(await p.$eval("#tempo_paste_status", (s) => s.hidden), false);
  await p.clock.runFor(1_100);
  assert.equal(await p.$eval("#tempo_paste_status", (s) => s.hidden), true);
  assert.deepEqual(p.pageErrors, []);
  await p.context().close();
});
