// The bridge module against the fake native side: relay value scaling and
// snapping, sends before the backend exists, native call completions and
// names the native side does not know.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startServer, launchBrowser, openPage } from "./support/harness.mjs";

const bridgePage = `<!doctype html><html><head><script type="module">
import * as bridge from "/js/juce/index.js";
window.bridge = bridge;
</script></head><body></body></html>`;

const sliderParameter = (id, start, end, interval, skew) => ({
  id, name: id, kind: "float", start, end, interval, skew, default: start, relay: "slider",
});
const parameters = [
  sliderParameter("unit", 0, 1, 0, 1),
  sliderParameter("stepped", 0, 10, 0.5, 1),
  sliderParameter("skewed", 0.0001, 60, 0.0001, 0.35),
  { id: "sw", name: "sw", kind: "choice", choices: ["Off", "On"], default: 0, relay: "comboBox" },
  { id: "single", name: "single", kind: "choice", choices: ["Only"], default: 0, relay: "comboBox" },
  { id: "tg", name: "tg", kind: "choice", choices: ["Off", "On"], default: 0, relay: "toggle" },
];

let browser, server, origin;
before(async () => {
  ({ server, origin } = await startServer({ "/bridge.html": ["text/html", bridgePage] }));
  browser = await launchBrowser();
});
after(async () => {
  await browser.close();
  server.close();
});

const open = async (backend = {}) => {
  const page = await openPage(browser, origin, "/bridge.html", { parameters, backend });
  await page.waitForFunction(() => window.bridge !== undefined);
  return page;
};
const lastValueSent = (page, id) =>
  page.evaluate((id) => window.__fake.relayEvents(id).filter((e) => e.eventType === "valueChanged").at(-1)?.value, id);

test("states ask for their initial update and take the native properties and value", async () => {
  const page = await open();
  await page.waitForFunction(() => window.bridge.getSliderState("stepped").properties.end === 10);
  const sent = await page.evaluate(() => window.__fake.relayEvents("stepped"));
  assert.deepEqual(sent[0], { eventType: "requestInitialUpdate" });
  assert.equal(sent.filter((e) => e.eventType === "requestInitialUpdate").length, 1);
  await page.evaluate(() => window.__fake.setParameter("skewed", 5));
  assert.equal(await page.evaluate(() => window.bridge.getSliderState("skewed").getScaledValue()), 5);
  await page.context().close();
});

test("slider values are scaled, snapped and free of floating-point noise", async () => {
  const page = await open();
  await page.waitForFunction(() => window.bridge.getSliderState("skewed").properties.skew === 0.35);
  const cases = [
    ["unit", 0.3, 0.3],
    ["unit", 1 / 3, 0.33333333],
    ["stepped", 1 / 8, 1.5], // 1.25 lies halfway between steps
    ["stepped", 0.26, 2.5],
    ["stepped", 1.4, 10],
    ["stepped", -0.2, 0],
    ["skewed", 1, 60],
    ["skewed", 0.2543, Number((0.0001 + Math.round((Math.pow(0.2543, 1 / 0.35) * 59.9999) / 0.0001) * 0.0001).toFixed(8))],
  ];
  for (const [id, normalised, expected] of cases) {
    await page.evaluate(([id, n]) => window.bridge.getSliderState(id).setNormalisedValue(n), [id, normalised]);
    assert.equal(await lastValueSent(page, id), expected, `${id} <- ${normalised}`);
  }
  const normalised = await page.evaluate(() => {
    const s = window.bridge.getSliderState("stepped");
    s.setNormalisedValue(0.5);
    return s.getNormalisedValue();
  });
  assert.equal(normalised, 0.5);
  await page.context().close();
});

test("combo boxes and toggles send normalised indices and booleans", async () => {
  const page = await open();
  await page.waitForFunction(() => window.bridge.getComboBoxState("single").properties.choices.length === 1);
  await page.evaluate(() => {
    window.bridge.getComboBoxState("sw").setChoiceIndex(1);
    window.bridge.getComboBoxState("single").setChoiceIndex(3);
    window.bridge.getToggleState("tg").setValue(true);
  });
  assert.equal(await lastValueSent(page, "sw"), 1);
  assert.equal(await lastValueSent(page, "single"), 0);
  assert.equal(await lastValueSent(page, "tg"), true);
  assert.equal(await page.evaluate(() => window.__fake.getParameter("sw")), 1);
  assert.equal(await page.evaluate(() => window.bridge.getComboBoxState("sw").getChoiceIndex()), 1);
  await page.context().close();
});

test("native calls resolve with the native reply, each with its own id", async () => {
  const page = await open();
  const [usage, tempo] = await page.evaluate(async () => {
    window.__fake.voiceUsage = 0.5;
    const a = window.bridge.getNativeFunction("getVoiceUsage")();
    const b = window.bridge.getNativeFunction("setProjectBpm")(140.5);
    return Promise.all([a, b]);
  });
  assert.equal(usage, 0.5);
  assert.equal(tempo.projectBpm, 140.5);
  const invokes = await page.evaluate(() => window.__fake.sent.filter((e) => e.eventId === "__juce__invoke").map((e) => e.payload));
  assert.deepEqual(invokes, [
    { name: "getVoiceUsage", params: [], resultId: 0 },
    { name: "setProjectBpm", params: [140.5], resultId: 1 },
  ]);
  // A completion for an id nobody waits for is ignored.
  await page.evaluate(() => window.__JUCE__.backend.emitByBackend("__juce__complete", JSON.stringify({ promiseId: 99, result: 1 })));
  assert.deepEqual(page.pageErrors, []);
  await page.context().close();
});

test("calls and slider sends made before the backend exists go out once it appears", async () => {
  const page = await open({ deferBackend: true });
  await page.evaluate(() => {
    window.pending = window.bridge.getNativeFunction("getTempoSyncInfo")();
    window.slider = window.bridge.getSliderState("unit");
  });
  assert.equal(await page.evaluate(() => window.slider), null, "no state without a backend");
  await page.evaluate(() => window.__fake.attachBackend());
  const info = await page.evaluate(() => window.pending);
  assert.equal(info.bpm, 120);
  const names = await page.evaluate(() => window.__fake.calls.map((c) => c.name));
  assert.deepEqual(names, ["getTempoSyncInfo"]);
  // A state made now works, and a slider send from it reaches the native side.
  await page.evaluate(() => window.bridge.getSliderState("unit").setNormalisedValue(0.25));
  assert.equal(await lastValueSent(page, "unit"), 0.25);
  await page.context().close();
});

test("names unknown to the native side warn but still work", async () => {
  const page = await open();
  await page.evaluate(() => {
    window.bridge.getNativeFunction("noSuchFunction")(1);
    window.bridge.getSliderState("noSuchSlider").setNormalisedValue(0.5);
    window.bridge.getToggleState("noSuchToggle");
    window.bridge.getComboBoxState("noSuchCombo");
  });
  const warnings = page.consoleMessages.filter((m) => m.type === "warning").map((m) => m.text);
  for (const text of [
    "Creating native function binding for 'noSuchFunction', which is unknown to the backend",
    "Creating SliderState for 'noSuchSlider', which is unknown to the backend",
    "Creating ToggleState for 'noSuchToggle', which is unknown to the backend",
    "Creating ComboBoxState for 'noSuchCombo', which is unknown to the backend",
  ])
    assert.ok(warnings.includes(text), text);
  assert.deepEqual(await page.evaluate(() => window.__fake.callsOf("noSuchFunction")), [[1]]);
  assert.ok(page.consoleMessages.some((m) => m.text === "JUCE native bridge detected"));
  await page.context().close();
});

test("missing initialisation arrays count as empty", async () => {
  const page = await open({ omitArrays: ["__juce__sliders", "__juce__functions", "__juce__platform"] });
  const result = await page.evaluate(() => ({
    address: window.bridge.getBackendResourceAddress("a.png"),
    state: window.bridge.getSliderState("unit") !== null,
  }));
  assert.deepEqual(result, { address: "a.png", state: true });
  const sliderRequests = await page.evaluate(() => window.__fake.relayEvents("unit").length);
  assert.equal(sliderRequests, 1, "only the on-demand state asks for an update");
  assert.deepEqual(page.pageErrors, []);
  await page.context().close();
});

test("without any native side the probe warns and the module still loads", async () => {
  const page = await open({ noJuce: true });
  assert.ok(page.consoleMessages.some((m) => m.type === "warning" && m.text === "JUCE native bridge not detected"));
  assert.equal(await page.evaluate(() => window.bridge.getComboBoxState("sw")), null);
  await page.context().close();
});
