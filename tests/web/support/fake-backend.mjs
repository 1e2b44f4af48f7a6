// Stand-in for the native side of the editor's web view, injected into the
// page before any page script runs. It builds window.__JUCE__ as JUCE 8's web
// view integration does on Linux (a postMessage hook, the initialisation data
// and the event backend whose emitByBackend takes JSON text), keeps a model of
// the parameters behind the relays, answers the native functions and records
// everything the page sends. Tests reach it through window.__fake.
//
// Installed with page.addInitScript(installFakeBackend, config); the function
// must not use anything outside its own body. Each recorded call carries the
// page's clock reading (`at`), and whenAnswered() lets a test wait until every
// reply the fake has promised has reached the page.
export function installFakeBackend(config) {
  const params = new Map();
  for (const p of config.parameters) {
    params.set(p.id, { ...p, value: p.kind === "float" ? p.default : p.default });
  }

  const fake = {
    sent: [],
    calls: [],
    sizes: [],
    consoleWarnings: [],
    voiceUsage: 0,
    pendingNotes: [],
    activity: { osc1: false, osc2: false, osc3: false },
    tempo: { bpm: 120, detected: false, projectBpm: 120 },
    scope: null,
    // Replies of the bank functions that open dialogs; tests replace them.
    saveDialogResult: { success: true, message: "", filePath: "/home/user/Korvelle/saved.korbank" },
    loadDialogResult: { success: true, message: "", filePath: "/home/user/Korvelle/loaded.korbank" },
    holdReplies: new Set(), // names whose calls get no answer
    failNext: new Set(), // names whose next call answers { success: false, message: failureMessage }
    failureMessage: "failed",
    single: [],
    multi: [],
    clipboard: null, // the last text copied through the native side
  };

  const slotList = (kind) => {
    const out = [];
    for (let i = 0; i < 64; ++i) {
      const given = (config.bank && config.bank[kind] && config.bank[kind][i]) || {};
      out.push({
        index: i,
        name: given.name !== undefined ? given.name : "",
        type: given.type !== undefined ? given.type : kind === "single" ? "lead" : "pad",
        description: given.description || "",
        author: given.author || "",
        isDefault: false,
      });
    }
    return out;
  };
  fake.single = slotList("single");
  fake.multi = slotList("multi");

  // --- parameter model, as JUCE's parameter attachments see it -------------
  const snap = (p, v) => {
    let x = Math.min(p.end, Math.max(p.start, Number(v)));
    if (p.interval > 0) x = p.start + Math.round((x - p.start) / p.interval) * p.interval;
    return Math.min(p.end, Math.max(p.start, Number(x.toFixed(8))));
  };
  const relayValue = (p) => {
    if (p.kind === "float") return p.value;
    if (p.relay === "toggle") return p.value >= 1;
    return p.choices.length > 1 ? p.value / (p.choices.length - 1) : 0;
  };
  const eventIdOf = (p) =>
    (p.relay === "slider" ? "__juce__slider" : p.relay === "toggle" ? "__juce__toggle" : "__juce__comboBox") + p.id;

  const toPage = (eventId, payload) => {
    // JUCE escapes the JSON and evaluates emitByBackend(id, 'json') in the page.
    window.__JUCE__.backend.emitByBackend(eventId, JSON.stringify(payload));
  };
  const later = (fn) => Promise.resolve().then(fn);

  // Replies on their way to the page, and the waiters for none being left.
  let repliesInFlight = 0;
  let answeredWaiters = [];
  const replyLater = (fn) => {
    ++repliesInFlight;
    later(() => {
      try {
        fn();
      } finally {
        if (--repliesInFlight === 0) {
          const waiters = answeredWaiters;
          answeredWaiters = [];
          for (const resolve of waiters) resolve();
        }
      }
    });
  };

  const sendProperties = (p) => {
    let props;
    if (p.relay === "slider") {
      props = {
        eventType: "propertiesChanged",
        start: p.start,
        end: p.end,
        skew: p.skew,
        name: p.name,
        label: "",
        numSteps: p.interval > 0 ? Math.floor((p.end - p.start) / p.interval) + 1 : 0x7fffffff,
        interval: p.interval,
        parameterIndex: config.parameters.findIndex((q) => q.id === p.id),
      };
    } else if (p.relay === "toggle") {
      props = { eventType: "propertiesChanged", name: p.name, parameterIndex: config.parameters.findIndex((q) => q.id === p.id) };
    } else {
      props = {
        eventType: "propertiesChanged",
        name: p.name,
        parameterIndex: config.parameters.findIndex((q) => q.id === p.id),
        choices: p.choices,
      };
    }
    toPage(eventIdOf(p), props);
    toPage(eventIdOf(p), { eventType: "valueChanged", value: relayValue(p) });
  };

  const setFromHost = (id, value) => {
    const p = params.get(id);
    if (p.kind === "float") p.value = snap(p, value);
    else p.value = typeof value === "boolean" ? (value ? 1 : 0) : Math.round(value);
    toPage(eventIdOf(p), { eventType: "valueChanged", value: relayValue(p) });
  };

  const handleRelayEvent = (p, payload) => {
    if (payload.eventType === "requestInitialUpdate") {
      later(() => sendProperties(p));
      return;
    }
    if (payload.eventType !== "valueChanged") return;
    const before = p.value;
    if (p.kind === "float") p.value = snap(p, payload.value);
    else if (p.relay === "toggle") p.value = payload.value ? 1 : 0;
    else p.value = Math.round(Number(payload.value) * (p.choices.length - 1));
    // The attachment echoes a parameter change back to its relay.
    if (p.value !== before) later(() => toPage(eventIdOf(p), { eventType: "valueChanged", value: relayValue(p) }));
  };

  // --- native functions ----------------------------------------------------
  const bridgeResult = (ok, message) => ({ success: ok, message: ok ? "" : message || "failed" });
  const isNum = (v) => typeof v === "number";
  const tempoInfo = () => ({ ...fake.tempo });
  const scopeArrays = (n) => {
    if (fake.scope) return fake.scope;
    const arr = (k) => Array.from({ length: n }, (_, i) => 0.5 * Math.sin((i / n) * Math.PI * 2 * k));
    return { osc1: arr(3), osc2: arr(5), osc3: arr(7), combined: arr(2) };
  };
  const storeMeta = (list, slot, meta) => {
    const m = typeof meta === "string" ? { name: meta } : meta || {};
    for (const k of ["name", "type", "description", "author"]) if (typeof m[k] === "string" && m[k] !== "") list[slot][k] = m[k];
  };

  const natives = {
    playNote: (a) => true,
    releaseNote: (a) => true,
    resizeEditor: (a) => {
      if (isNum(a[0]) && isNum(a[1])) fake.sizes.push([a[0], a[1]]);
      return true;
    },
    panicAll: () => true,
    getVoiceUsage: () => fake.voiceUsage,
    getPendingMidiNotes: () => fake.pendingNotes.splice(0, fake.pendingNotes.length),
    getOscilloscopeSamples: (a) => scopeArrays(isNum(a[0]) ? a[0] : 512),
    getOscillatorActivityStates: () => ({ ...fake.activity }),
    getTempoSyncInfo: () => tempoInfo(),
    setProjectBpm: (a) => {
      if (a.length > 0) fake.tempo.projectBpm = Math.min(999, Math.max(1, Number(a[0]) || 0));
      return tempoInfo();
    },
    saveBankFile: (a) => (typeof a[0] === "string" ? { success: true, message: "", filePath: a[0] } : fake.saveDialogResult),
    loadBankFile: () => fake.loadDialogResult,
    createNewBank: () => {
      fake.single.forEach((s) => Object.assign(s, { name: "-unused single slot-", description: "", author: "" }));
      fake.multi.forEach((s) => Object.assign(s, { name: "-unused multi slot-", description: "", author: "" }));
      return { success: true, message: "new bank created" };
    },
    loadSinglePatchSlot: (a) => bridgeResult(isNum(a[0]) && isNum(a[1]), "Invalid parameters"),
    loadMultiPatchSlot: (a) => bridgeResult(isNum(a[0]), "Invalid parameters"),
    saveSinglePatchSlot: (a) => {
      if (!(isNum(a[0]) && isNum(a[1]))) return bridgeResult(false, "Invalid parameters");
      storeMeta(fake.single, a[1] | 0, a[2]);
      return bridgeResult(true);
    },
    saveMultiPatchSlot: (a) => {
      if (!isNum(a[0])) return bridgeResult(false, "Invalid parameters");
      storeMeta(fake.multi, a[0] | 0, a[1]);
      return bridgeResult(true);
    },
    getSingleBankMetadata: () => fake.single.map((s) => ({ ...s })),
    getMultiBankMetadata: () => fake.multi.map((s) => ({ ...s })),
    copyToClipboard: (a) => {
      if (typeof a[0] !== "string") return false;
      fake.clipboard = a[0];
      return true;
    },
  };

  const handleInvoke = (payload) => {
    const { name, params: args, resultId } = payload;
    fake.calls.push({ name, params: args, at: performance.now() });
    const fn = natives[name];
    if (fn === undefined) return; // JUCE asserts and never answers an unknown name
    if (fake.holdReplies.has(name)) return;
    let result;
    if (fake.failNext.has(name)) {
      fake.failNext.delete(name);
      result = { success: false, message: fake.failureMessage };
    } else {
      result = fn(args);
    }
    replyLater(() => toPage("__juce__complete", { promiseId: resultId, result }));
  };

  // --- what the web view injects ------------------------------------------
  const postMessage = (text) => {
    const { eventId, payload } = JSON.parse(text);
    fake.sent.push({ eventId, payload });
    if (eventId === "__juce__invoke") {
      handleInvoke(payload);
      return;
    }
    for (const prefix of ["__juce__slider", "__juce__toggle", "__juce__comboBox"]) {
      if (eventId.startsWith(prefix)) {
        const p = params.get(eventId.slice(prefix.length));
        if (p !== undefined && eventIdOf(p) === eventId) handleRelayEvent(p, payload);
        return;
      }
    }
  };

  class ListenerList {
    constructor() {
      this.listeners = new Map();
      this.listenerId = 0;
    }
    addListener(fn) {
      const id = this.listenerId++;
      this.listeners.set(id, fn);
      return id;
    }
    removeListener(id) {
      this.listeners.delete(id);
    }
    callListeners(payload) {
      for (const [, fn] of this.listeners) fn(payload);
    }
  }
  class Backend {
    constructor() {
      this.listeners = new Map();
    }
    addEventListener(eventId, fn) {
      if (!this.listeners.has(eventId)) this.listeners.set(eventId, new ListenerList());
      return [eventId, this.listeners.get(eventId).addListener(fn)];
    }
    removeEventListener([eventId, id]) {
      if (this.listeners.has(eventId)) this.listeners.get(eventId).removeListener(id);
    }
    emitEvent(eventId, object) {
      window.__JUCE__.postMessage(JSON.stringify({ eventId: eventId, payload: object }));
    }
    emitByBackend(eventId, object) {
      if (this.listeners.has(eventId)) this.listeners.get(eventId).callListeners(JSON.parse(object));
    }
  }

  const byRelay = (relay) => config.parameters.filter((p) => p.relay === relay).map((p) => p.id);
  const initialisationData = {
    __juce__platform: ["linux"],
    __juce__functions: Object.keys(natives),
    __juce__registeredGlobalEventIds: ["__juce__invoke", ...config.parameters.map(eventIdOf)],
    __juce__sliders: byRelay("slider"),
    __juce__toggles: byRelay("toggle"),
    __juce__comboBoxes: byRelay("comboBox"),
  };
  for (const name of config.omitArrays || []) delete initialisationData[name];

  fake.attachBackend = () => {
    window.__JUCE__ = window.__JUCE__ || { postMessage };
    window.__JUCE__.backend = new Backend();
  };
  fake.setParameter = setFromHost;
  fake.getParameter = (id) => params.get(id).value;
  fake.relayEvents = (id) => fake.sent.filter((e) => e.eventId.endsWith(id) && e.eventId.replace(/^__juce__(slider|toggle|comboBox)/, "") === id).map((e) => e.payload);
  fake.callsOf = (name) => fake.calls.filter((c) => c.name === name).map((c) => c.params);
  fake.callTimesOf = (name) => fake.calls.filter((c) => c.name === name).map((c) => c.at);
  // Resolves once no reply is in flight; held replies are never sent and do not count.
  fake.whenAnswered = () => (repliesInFlight === 0 ? Promise.resolve() : new Promise((resolve) => answeredWaiters.push(resolve)));
  fake.reset = () => {
    fake.sent.length = 0;
    fake.calls.length = 0;
  };
  fake.emit = toPage;
  window.__fake = fake;

  if (config.noJuce) return;
  window.__JUCE__ = { postMessage, initialisationData };
  if (!config.deferBackend) window.__JUCE__.backend = new Backend();
}


