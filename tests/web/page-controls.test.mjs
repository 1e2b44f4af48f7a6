// The page's parameter controls against the fake native side: one control of
// the right kind per parameter, both directions of every binding kind, the
// mode and range rules, slider gestures and the editor size.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import { startServer, launchBrowser, openEditor, loadParameterDump, artefactsDir } from "./support/harness.mjs";

let browser, server, origin, page;
const parameters = loadParameterDump();

before(async () => {
  ({ server, origin } = await startServer());
  browser = await launchBrowser();
  page = await openEditor(browser, origin);
});
after(async () => {
  await browser.close();
  server.close();
});

// Fresh page per test that changes parameters, so tests do not depend on each other.
const freshPage = () => openEditor(browser, origin);
const sentValues = (p, id) =>
  p.evaluate((id) => window.__fake.relayEvents(id).filter((e) => e.eventType === "valueChanged").map((e) => e.value), id);
const hostSets = (p, id, value) => p.evaluate(([id, v]) => window.__fake.setParameter(id, v), [id, value]);
const param = (p, id) => p.evaluate((id) => window.__fake.getParameter(id), id);
const settle = (p) => p.evaluate(() => new Promise((r) => setTimeout(r, 30)));

test("every parameter has exactly one control of its kind, with the value entries the layout gives", async () => {
  assert.equal(parameters.length, 273);
  const found = await page.evaluate((ids) => {
    const out = {};
    for (const id of ids) {
      const matches = document.querySelectorAll(`[id="${id}"]`);
      const el = matches[0];
      out[id] = {
        count: matches.length,
        tag: el ? el.tagName + (el.type ? ":" + el.type : "") : null,
        entry: document.getElementById(id + "_value")?.tagName ?? null,
        inControl: !!el?.closest(".control"),
        toggleButton: !!document.querySelector(`.toggle-button[data-toggle-for="${id}"]`),
      };
    }
    return out;
  }, parameters.map((p) => p.id));

  const toggleButtonIds = new Set(await page.evaluate(() => Array.from(document.querySelectorAll(".toggle-button"), (b) => b.dataset.toggleFor)));
  assert.equal(toggleButtonIds.size, 55);
  for (const p of parameters) {
    const f = found[p.id];
    assert.equal(f.count, 1, p.id);
    if (p.relay === "slider") {
      assert.equal(f.tag, "INPUT:range", p.id);
      if (f.inControl) assert.equal(f.entry, "INPUT", `${p.id} value entry`);
    } else if (p.relay === "toggle") {
      assert.equal(f.tag, "INPUT:checkbox", p.id);
    } else {
      assert.equal(f.tag, "SELECT:select-one", p.id);
    }
  }
  // Value entries named in the layout's own words.
  for (const id of ["osc1_tune", "osc2_pan", "osc3_volume", "osc1_pan_automation_rate", "osc2_lfo_rate"])
    assert.equal(found[id].entry, "INPUT", id);
  assert.equal(await page.evaluate(() => document.querySelectorAll("span.value").length), 0);
});

test("bound controls show the native values and choices", async () => {
  const shown = await page.evaluate(() => ({
    lfo: document.getElementById("osc1_lfo_rate_value").value,
    tune: document.getElementById("osc1_tune_value").value,
    tuneStep: document.getElementById("osc1_tune").step,
    volStep: document.getElementById("osc1_volume").step,
    curve: document.getElementById("midi_aftertouch_curve").selectedIndex,
    hitsOptions: document.getElementById("arp_hits").options.length,
    highNote: document.getElementById("osc1_high_note").selectedOptions[0].text,
    pulse: document.querySelector('[data-toggle-for="osc1_wave_pulse"]').textContent,
    saw: document.querySelector('[data-toggle-for="osc1_wave_saw"]').textContent,
    cutoffMod: document.getElementById("modwheel_filter_cutoff_enable").checked,
    resoMod: document.getElementById("modwheel_filter_resonance_enable").checked,
  }));
  assert.deepEqual(shown, {
    lfo: "5.0000", tune: "0.00", tuneStep: "0.01", volStep: "0.001", curve: 1, hitsOptions: 16,
    highNote: "G9", pulse: "on", saw: "off", cutoffMod: true, resoMod: false,
  });
  // A lit oscillator's sliders take its colour; the generic slider rule must not win over it.
  const volume = await page.$eval("#osc1_volume", (i) => {
    const style = getComputedStyle(i);
    return { lit: i.classList.contains("active-led"), slider: style.getPropertyValue("--slider-colour").trim(), osc: style.getPropertyValue("--osc-light").trim() };
  });
  assert.deepEqual([volume.lit, volume.slider], [true, volume.osc]);
});

test("each kind of control sends its relay event, and a native change moves it", async () => {
  const p = await freshPage();
  await p.click("#header_logo"); // the advanced-controls window
  // select
  await p.selectOption("#arp_mode", { index: 2 });
  assert.deepEqual(await sentValues(p, "arp_mode"), [0.4]);
  await hostSets(p, "arp_mode", 5);
  assert.equal(await p.$eval("#arp_mode", (s) => s.selectedIndex), 5);
  // checkbox on a toggle relay
  await p.check("#modwheel_delay_mix_invert");
  assert.deepEqual(await sentValues(p, "modwheel_delay_mix_invert"), [true]);
  await hostSets(p, "modwheel_delay_mix_invert", false);
  assert.equal(await p.isChecked("#modwheel_delay_mix_invert"), false);
  await p.click("#header_logo");
  // on/off button
  await p.click('[data-toggle-for="osc1_lfo_enable"]');
  assert.deepEqual(await sentValues(p, "osc1_lfo_enable"), [1]);
  await hostSets(p, "osc1_lfo_enable", 0);
  assert.equal(await p.$eval('[data-toggle-for="osc1_lfo_enable"]', (b) => b.textContent), "off");
  // value entry of a skewed, stepped parameter
  await p.fill("#osc1_lfo_rate_value", "12.34567");
  await p.press("#osc1_lfo_rate_value", "Enter");
  assert.deepEqual(await sentValues(p, "osc1_lfo_rate"), [12.3457]);
  await settle(p);
  assert.equal(await param(p, "osc1_lfo_rate"), 12.3457);
  // LFO shape button
  await p.click('.oscillator2 .lfo-shape-button[data-shape="noise"]');
  assert.deepEqual(await sentValues(p, "osc2_lfo_shape"), [1]);
  await settle(p);
  assert.equal(await p.$eval('.oscillator2 .lfo-shape-button[data-shape="noise"]', (b) => b.classList.contains("active")), true);
  // knob
  await hostSets(p, "reverb_mix", 0.75);
  assert.equal(await p.$eval("#reverb_mix_value", (e) => e.value), "0.75");
  const dial = await p.$("#reverb_mix").then((h) => h.evaluateHandle((i) => i.closest(".control").querySelector(".knob-dial")));
  await dial.asElement().scrollIntoViewIfNeeded();
  const box = await dial.boundingBox();
  // The indicator points where the pointer presses: 12 o'clock is mid-range, 3 o'clock five sixths.
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  for (const [dx, dy, expected] of [[0, -1, 0.5], [1, 0, 5 / 6], [-1, 0, 1 / 6]]) {
    await p.mouse.click(cx + (dx * box.width) / 3, cy + (dy * box.height) / 3);
    const sent = await sentValues(p, "reverb_mix");
    assert.ok(Math.abs(sent.at(-1) - expected) < 0.02, `knob pressed at (${dx}, ${dy}) sent ${sent.at(-1)}`);
  }
  assert.deepEqual(p.pageErrors, []);
  await p.context().close();
});

test("a slider drag ends its gesture even when released outside the slider", async () => {
  const p = await freshPage();
  const pan = await p.$("#osc1_pan");
  await pan.scrollIntoViewIfNeeded();
  const box = await pan.boundingBox();
  await p.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await p.mouse.down();
  await p.mouse.move(box.x + box.width + 300, box.y + 200, { steps: 5 });
  await p.mouse.up();
  const kinds = (await p.evaluate(() => window.__fake.relayEvents("osc1_pan"))).map((e) => e.eventType);
  assert.equal(kinds.filter((k) => k === "sliderDragStarted").length, 1);
  assert.equal(kinds.filter((k) => k === "sliderDragEnded").length, 1);
  assert.ok(kinds.indexOf("sliderDragEnded") > kinds.lastIndexOf("valueChanged"));
  await p.context().close();
});

test("vertical sliders rise as the pointer or the arrow keys go up and fall as they go down, one gesture per drag", async () => {
  const p = await freshPage();
  const position = (id) => p.$eval(`#${id}`, (i) => (i.value - i.min) / (i.max - i.min));
  for (const id of ["osc1_volume", "osc2_pan_automation_rate"]) {
    const slider = await p.$(`#${id}`);
    await slider.scrollIntoViewIfNeeded();
    const box = await slider.boundingBox();
    assert.ok(box.height > 2 * box.width, `${id} stands upright: ${box.width}x${box.height}`);
    const x = box.x + box.width / 2;
    const centre = box.y + box.height / 2;
    for (const [to, rises] of [[box.y + box.height * 0.1, true], [box.y + box.height * 0.9, false]]) {
      await p.mouse.move(x, centre);
      await p.mouse.down();
      await p.mouse.move(x, to, { steps: 8 });
      await p.mouse.up();
      await settle(p);
      const at = await position(id);
      assert.ok(rises ? at > 0.75 : at < 0.25, `${id} dragged ${rises ? "up" : "down"} stands at ${at}`);
    }
    const kinds = (await p.evaluate((id) => window.__fake.relayEvents(id), id)).map((e) => e.eventType);
    assert.equal(kinds.filter((k) => k === "sliderDragStarted").length, 2, id);
    assert.equal(kinds.filter((k) => k === "sliderDragEnded").length, 2, id);

    const before = await position(id);
    await slider.focus();
    for (let i = 0; i < 20; ++i) await p.keyboard.press("ArrowUp");
    await settle(p);
    const raised = await position(id);
    assert.ok(raised > before, `${id}: arrow up went from ${before} to ${raised}`);
    for (let i = 0; i < 40; ++i) await p.keyboard.press("ArrowDown");
    await settle(p);
    assert.ok((await position(id)) < raised, `${id}: arrow down`);
  }
  await p.context().close();
});

test("ring and sync force oscillators on; ring in Layer mode forces a pure triangle", async () => {
  const p = await freshPage();
  const button = (id) => p.$eval(`[data-toggle-for="${id}"]`, (b) => ({ on: b.textContent === "on", disabled: b.disabled }));
  await hostSets(p, "osc2_enable", 0);
  await hostSets(p, "sync_enable", 1);
  await settle(p);
  assert.equal(await param(p, "osc2_enable"), 1);
  assert.deepEqual(await button("osc2_enable"), { on: true, disabled: true });
  assert.equal(await p.$eval("#osc1_sync_led", (e) => e.classList.contains("active")), true);
  await hostSets(p, "sync_enable", 0);
  assert.deepEqual(await button("osc2_enable"), { on: true, disabled: false });

  await hostSets(p, "voice_model", 1);
  await p.click('[data-toggle-for="ring_mod"]');
  await settle(p);
  const params = await p.evaluate(() =>
    ["osc1_wave_pulse", "osc1_wave_saw", "osc1_wave_triangle", "osc1_wave_noise", "osc1_wave_morph_enable", "osc1_enable", "osc2_enable"].map(
      (id) => window.__fake.getParameter(id)
    )
  );
  assert.deepEqual(params, [0, 0, 1, 0, 0, 1, 1]);
  for (const id of ["osc1_wave_pulse", "osc1_wave_triangle", "osc1_wave_morph_enable"]) assert.equal((await button(id)).disabled, true, id);
  await p.click('[data-toggle-for="ring_mod"]');
  await settle(p);
  assert.deepEqual(await button("osc1_wave_triangle"), { on: true, disabled: false });
  await p.context().close();
});

test("SID mode greys the Layer-only controls and keeps their values; pulse width and sustain follow the mode", async () => {
  const p = await freshPage();
  const look = () =>
    p.evaluate(() => ({
      saw: document.getElementById("osc2_saw_volume").disabled,
      sawTitle: document.getElementById("osc2_saw_volume").closest(".control").title,
      bp: document.getElementById("filter_bp_cutoff").closest(".control").classList.contains("disabled"),
      morphRow: document.getElementById("modwheel_osc3_wave_morph_rate_depth").closest(".mapping-row").classList.contains("disabled"),
      disabledCount: document.querySelectorAll(".control.disabled, .mapping-row.disabled").length,
      pwMin: document.getElementById("osc1_pw").min,
      pwHint: document.getElementById("osc1_pw").closest(".control").querySelector(".range-limit-hint")?.textContent ?? null,
      sustainStep: Number(document.getElementById("osc1_sustain").step),
      sustainText: document.getElementById("osc1_sustain_value").value,
    }));
  await hostSets(p, "osc1_sustain", 0.5);
  const sid = await look();
  assert.equal(sid.saw, true);
  assert.equal(sid.sawTitle, "Layer mode only. The setting is kept and returns in Layer mode.");
  assert.equal(sid.bp && sid.morphRow, true);
  assert.equal(sid.pwMin, "0");
  assert.equal(sid.pwHint, null);
  assert.ok(Math.abs(sid.sustainStep - 1 / 15) < 1e-9);
  assert.equal(sid.sustainText, "0.533"); // 8/15, quantised for display only
  assert.equal(await param(p, "osc1_sustain"), 0.5);

  await hostSets(p, "voice_model", 1);
  const layer = await look();
  assert.deepEqual(
    [layer.saw, layer.sawTitle, layer.bp, layer.morphRow, layer.disabledCount, layer.pwMin, layer.pwHint, layer.sustainText],
    [false, "", false, false, 0, "0.05", "5-95%", "0.50"]
  );
  await p.context().close();
});

test("note ranges and arpeggiator hits keep their order, also for native changes", async () => {
  const p = await freshPage();
  await p.evaluate(() => document.getElementById("header_logo").click());
  await hostSets(p, "osc1_high_note", 60);
  await p.selectOption("#osc1_low_note", { index: 72 });
  await settle(p);
  assert.deepEqual([await param(p, "osc1_low_note"), await param(p, "osc1_high_note")], [72, 72]);
  await hostSets(p, "osc2_low_note", 100);
  await hostSets(p, "osc2_high_note", 40);
  await settle(p);
  assert.deepEqual([await param(p, "osc2_low_note"), await param(p, "osc2_high_note")], [40, 40]);

  await hostSets(p, "arp_steps", 7);
  await settle(p);
  assert.equal(await param(p, "arp_hits"), 7);
  const disabled = await p.$$eval("#arp_hits option", (os) => os.map((o, i) => (o.disabled ? i : -1)).filter((i) => i >= 0));
  assert.deepEqual(disabled, [8, 9, 10, 11, 12, 13, 14, 15]);
  await p.context().close();
});

test("line frequency caps the limited rates and says so", async () => {
  const p = await freshPage();
  const morph = () =>
    p.evaluate(() => {
      const i = document.getElementById("osc1_wave_morph_rate");
      return { max: i.max, hint: i.closest(".control").querySelector(".range-limit-hint")?.textContent ?? null, title: i.title };
    });
  assert.deepEqual(await morph(), {
    max: "50", hint: "max 50 Hz", title: "Line current limits this rate to 50 Hz. Pitch and note timing are not affected.",
  });
  await hostSets(p, "osc1_wave_morph_rate", 55);
  assert.equal(await p.$eval("#osc1_wave_morph_rate_value", (e) => e.value), "50.0000");
  await hostSets(p, "line_noise_freq", 1);
  const at60 = await morph();
  assert.deepEqual([at60.max, at60.hint], ["60", null]);
  assert.equal(await p.$eval("#osc1_wave_morph_rate_value", (e) => e.value), "55.0000");
  assert.equal(await p.$eval("#osc1_lfo_rate", (i) => i.max), "250", "other rates are not capped");
  await p.context().close();
});

test("the editor keeps its height between 520 and 720 as sections collapse", async () => {
  const p = await freshPage();
  assert.deepEqual(await p.evaluate(() => window.__fake.sizes), [[1024, 720]]);
  const toggles = await p.$$(".section-toggle");
  assert.equal(toggles.length, 6);
  for (const t of toggles) await t.click();
  await p.waitForFunction(() => window.__fake.sizes.length === 7);
  const sizes = await p.evaluate(() => window.__fake.sizes);
  assert.deepEqual(sizes.at(-1), [1024, 520]);
  assert.equal(await p.$eval(".section-toggle", (b) => [b.textContent, b.getAttribute("aria-expanded")].join()), "\u25b8,false");
  for (const t of toggles) await t.click();
  await p.waitForFunction(() => window.__fake.sizes.length === 13);
  assert.deepEqual((await p.evaluate(() => window.__fake.sizes)).at(-1), [1024, 720]);
  await p.context().close();
});

test("a window narrower than the page scrolls sideways to every control", async () => {
  for (const width of [700, 420]) {
    const p = await openEditor(browser, origin, { viewport: { width, height: 600 } });
    // Where each control of the page (the menus aside, which fit any window) lies in what the window can scroll to.
    const unreachable = await p.evaluate(() => {
      const container = document.getElementById("scale-container");
      const box = container.getBoundingClientRect();
      const controls = [...container.querySelectorAll("button, input, select, textarea, [tabindex]")].filter(
        (e) => !e.closest(".menu-window") && e.getClientRects().length > 0
      );
      return controls
        .filter((e) => {
          const r = e.getBoundingClientRect();
          const left = r.left - box.left + container.scrollLeft;
          return left < 0 || left + r.width > container.scrollWidth + 0.5;
        })
        .map((e) => e.id || e.className);
    });
    assert.deepEqual(unreachable, [], `at ${width} px`);

    // The wheel takes the user to both edges: to the menu button at the left and the rightmost control.
    const wheelOverHeader = async (dx) => {
      const r = await p.$eval(".header", (e) => e.getBoundingClientRect().toJSON());
      await p.mouse.move(width / 2, r.y + r.height / 2);
      await p.mouse.wheel(dx, 0);
      await p.waitForFunction(() => new Promise((done) => requestAnimationFrame(() => done(true))));
    };
    const inView = (selector) =>
      p.$eval(selector, (e) => {
        const r = e.getBoundingClientRect();
        return r.left >= 0 && r.right <= document.getElementById("scale-container").clientWidth;
      });
    await p.evaluate(() => {
      const container = document.getElementById("scale-container");
      const controls = [...container.querySelectorAll("button, input, select")].filter((e) => !e.closest(".menu-window") && e.getClientRects().length > 0);
      const right = (e) => e.getBoundingClientRect().right;
      controls.reduce((a, b) => (right(b) > right(a) ? b : a)).dataset.rightmost = "true";
    });
    await wheelOverHeader(4000);
    await p.waitForFunction(() => (c => c.scrollLeft >= c.scrollWidth - c.clientWidth - 1)(document.getElementById("scale-container")));
    assert.equal(await inView("[data-rightmost]"), true, `rightmost control at ${width} px`);
    await wheelOverHeader(-4000);
    await p.waitForFunction(() => document.getElementById("scale-container").scrollLeft === 0);
    assert.equal(await inView("#menu_button"), true, `menu button at ${width} px`);
    await p.click("#menu_button");
    assert.equal(await p.$eval("#menu_window", (w) => w.classList.contains("open")), true);
    assert.deepEqual(p.pageErrors, []);
    await p.context().close();
  }
});

test("screenshot of the whole editor at 1024x720", async () => {
  fs.mkdirSync(artefactsDir, { recursive: true });
  await page.screenshot({ path: `${artefactsDir}/editor-1024x720.png` });
  assert.deepEqual(page.pageErrors, []);
});
