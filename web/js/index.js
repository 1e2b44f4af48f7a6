// Page script of the editor: binds every parameter control of index.html to the
// relay of the same name, keeps cross-control rules (note ranges, arpeggiator
// hits, sync and ring forcing, SID-mode availability), drives the keyboard,
// oscilloscope, meters and tempo panel, and manages banks and patches.
// Everything talks to the native side only through the bridge module.

import { getNativeFunction, getSliderState, getToggleState, getComboBoxState } from "./juce/index.js";

//==============================================================================
// Control sets

const OSC_NUMBERS = [1, 2, 3];
const perOsc = (suffixes) => OSC_NUMBERS.flatMap((o) => suffixes.map((s) => `osc${o}_${s}`));

const COMBO_IDS = [
  ...perOsc([
    "voice_mode", "midi_channel", "low_note", "high_note", "min_velocity", "max_velocity",
    "pulse_volume", "pulse_octave", "saw_volume", "saw_octave", "triangle_volume", "triangle_octave",
    "noise_volume", "noise_octave", "lfo_shape",
  ]),
  "voice_model", "filter_character", "filter_full_sweep", "line_noise_freq", "midi_aftertouch_curve",
  "arp_mode", "arp_rate", "arp_octaves", "arp_hits", "arp_steps",
];

const TOGGLE_BUTTON_IDS = [
  ...perOsc([
    "wave_pulse", "wave_saw", "wave_triangle", "wave_noise", "wave_morph_enable", "enable",
    "pan_automation_enable", "lfo_enable", "lfo_sweep_enable",
  ]),
  "sync_enable", "ring_mod", "osc1_filter_route", "osc2_filter_route", "osc3_filter_route",
  "filter_lp_enable", "filter_lp_automation_enable", "filter_bp_enable", "filter_bp_automation_enable",
  "filter_hp_enable", "filter_hp_automation_enable", "filter_notch_enable", "filter_notch_automation_enable",
  "delay_enable", "chorus_enable", "reverb_enable", "midi_velocity_enable", "midi_aftertouch_enable",
  "master_portamento_enable", "master_strobe_enable", "midi_pitch_bend_enable", "midi_mod_wheel_enable",
  "midi_sustain_pedal_enable", "line_noise_enable", "speaker_overdrive_enable", "distortion_enable",
  "arp_enable", "arp_latch",
];

const MODWHEEL_TARGETS = [
  "filter_cutoff", "filter_resonance", "filter_drive", "osc1_volume", "osc2_volume", "osc3_volume",
  ...perOsc(["pw", "tune", "lfo_rate", "wave_morph_rate"]),
  "bitcrusher_amount", "distortion_drive", "distortion_mix", "delay_mix", "chorus_depth", "reverb_mix",
];

const CHECKBOX_IDS = [
  ...MODWHEEL_TARGETS.map((t) => `modwheel_${t}_enable`),
  ...MODWHEEL_TARGETS.map((t) => `modwheel_${t}_invert`),
];

const LINE_LIMITED_RATE_IDS = new Set([
  ...perOsc(["wave_morph_rate", "lfo_sweep_rate"]),
  "filter_lp_automation_rate", "filter_bp_automation_rate", "filter_hp_automation_rate", "filter_notch_automation_rate",
]);
const PULSE_WIDTH_IDS = new Set(perOsc(["pw"]));
const SID_SUSTAIN_IDS = new Set([...perOsc(["sustain"]), "filter_env_sustain"]);

const sidInactiveParameterIds = [
  ...OSC_NUMBERS.flatMap((o) => [
    `osc${o}_pulse_volume`, `osc${o}_saw_volume`, `osc${o}_triangle_volume`, `osc${o}_noise_volume`,
    `osc${o}_pulse_octave`, `osc${o}_saw_octave`, `osc${o}_triangle_octave`, `osc${o}_noise_octave`,
    `osc${o}_wave_morph_enable`, `osc${o}_wave_morph_rate`,
    `modwheel_osc${o}_wave_morph_rate_enable`, `modwheel_osc${o}_wave_morph_rate_depth`,
    `modwheel_osc${o}_wave_morph_rate_invert`,
  ]),
  ...["bp", "hp", "notch"].flatMap((f) => [
    `filter_${f}_cutoff`, `filter_${f}_resonance`, `filter_${f}_drive`, `filter_${f}_automation_enable`,
    `filter_${f}_automation_rate`,
  ]),
];

const AUTOMATION_CONFIG = [
  ...OSC_NUMBERS.map((o) => ({
    key: `osc${o}_pan`, enableId: `osc${o}_pan_automation_enable`, rateId: `osc${o}_pan_automation_rate`,
    targetId: `osc${o}_pan`, relative: false,
  })),
  ...["lp", "bp", "hp", "notch"].map((f) => ({
    key: `filter_${f}`, enableId: `filter_${f}_automation_enable`, rateId: `filter_${f}_automation_rate`,
    targetId: `filter_${f}_cutoff`, relative: true,
  })),
];

const TEXT = {
  lineTitle: (hz) => `Line current limits this rate to ${hz} Hz. Pitch and note timing are not affected.`,
  layerPulseWidth: "Layer mode keeps pulse width between 5% and 95%. SID mode uses the full range.",
  sidSustain: "SID mode uses 16 sustain levels. Layer mode keeps the fine value until this control is moved.",
  layerOnly: "Layer mode only. The setting is kept and returns in Layer mode.",
  sidFilterMode: "SID mode uses this as a mode of the one shared filter. Cutoff, resonance, and drive follow the low-pass controls.",
  sidFilterDepth: "SID mode averages the enabled filter depths onto the one shared filter.",
  lineFrequency: "Mains frequency. Caps morph, LFO sweep, and filter-automation rates. Oscillator tuning is unchanged.",
};

//==============================================================================
// Small helpers

const byId = (id) => document.getElementById(id);
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const isFiniteNumber = (v) => typeof v === "number" && Number.isFinite(v);

function getInitialisationArray(name) {
  const data = window.__JUCE__ && window.__JUCE__.initialisationData;
  return data && Array.isArray(data[name]) ? data[name] : [];
}

function choicesOf(state) {
  const choices = state && state.properties ? state.properties.choices : undefined;
  if (Array.isArray(choices)) return choices;
  if (choices && typeof choices === "object") return Object.values(choices);
  return [];
}

function choiceIndexOf(state) {
  const n = choicesOf(state).length;
  return n > 1 ? Math.round(state.value * (n - 1)) : 0;
}

// Switches are combo-box relays except the mod-wheel switches, which are toggle relays.
function getSwitchState(id) {
  const combos = getInitialisationArray("__juce__comboBoxes");
  const toggles = getInitialisationArray("__juce__toggles");
  if (combos.includes(id) || !toggles.includes(id)) return { kind: "combo", state: getComboBoxState(id) };
  return { kind: "toggle", state: getToggleState(id) };
}

function isSwitchOn(id) {
  const { kind, state } = getSwitchState(id);
  if (!state) return false;
  return kind === "combo" ? choiceIndexOf(state) > 0 : state.getValue() === true;
}

function setSwitch(id, on) {
  const { kind, state } = getSwitchState(id);
  if (!state) return;
  if (kind === "combo") state.setChoiceIndex(on ? 1 : 0);
  else state.setValue(on);
}

function getOscMasterEnabled(id) {
  const state = getComboBoxState(id);
  return state ? choiceIndexOf(state) > 0 : false;
}

function isSidVoiceModel() {
  const state = getComboBoxState("voice_model");
  return !state || choiceIndexOf(state) === 0;
}

function getLineFrequencyHz() {
  const state = getComboBoxState("line_noise_freq");
  return state && choiceIndexOf(state) === 1 ? 60 : 50;
}

const isCurrentLimitedRate = (id) => LINE_LIMITED_RATE_IDS.has(id);
const isSidQuantizedSustain = (id) => SID_SUSTAIN_IDS.has(id);
const quantizeSidSustain = (v) => Math.round(clamp(v, 0, 1) * 15) / 15;

function getNormalisedFromScaledValue(v, state) {
  const props = (state && state.properties) || {};
  const start = Number(props.start);
  const end = Number(props.end);
  const skew = Number(props.skew) || 1;
  if (end === start) return 0;
  return Math.pow((v - start) / (end - start), skew);
}

function setValueLabelValue(label, v) {
  if (!label) return;
  const control = label.id.endsWith("_value") ? byId(label.id.replace("_value", "")) : null;
  let text;
  const n = typeof v === "number" ? v : Number(v);
  if (control && control.dataset.hzControl === "true" && Number.isFinite(n)) text = n.toFixed(4);
  else if (control && control.dataset.sidSustain === "true") text = Number.isFinite(n) ? n.toFixed(3) : String(v);
  else if (typeof v === "number") text = v.toFixed(2);
  else text = String(v);
  if (label.tagName === "INPUT") label.value = text;
  else label.textContent = text;
}

// Polls write their read-outs again and again; an unchanged text is left
// alone, so that the page has nothing to lay out or paint.
function setTextIfChanged(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

const redrawKnob = (input) => input.dispatchEvent(new Event("knobupdate"));

//==============================================================================
// Value entries and knobs

function convertValueSpansToInputs() {
  for (const span of document.querySelectorAll("span.value, span.tune-value")) {
    const input = document.createElement("input");
    input.type = "text";
    input.id = span.id;
    input.setAttribute("inputmode", "decimal");
    input.className = span.classList.contains("tune-value") ? "tune-value value-input" : "value-input";
    input.value = span.textContent.trim();
    input.style.textAlign = "right";
    span.replaceWith(input);
  }
}

// Where a range input's value lies between its min and max, 0 to 1.
function positionInRange(input) {
  const min = Number(input.min);
  const max = Number(input.max);
  return max === min ? 0 : clamp((Number(input.value) - min) / (max - min), 0, 1);
}

// The knob's travel: 270 degrees, from 7:30 through 12 o'clock to 4:30.
const KNOB_HALF_TRAVEL_DEG = 135;

// Where a pointer offset (dx, dy) from the dial's centre, screen y pointing
// down, puts the knob, 0 to 1: its angle clockwise from 12 o'clock, where the
// indicator points at mid-range, so the indicator points at the pointer.
// Below the dial, outside the travel, it stays at the nearer end.
function knobPositionAt(dx, dy) {
  const angle = (Math.atan2(dx, -dy) * 180) / Math.PI;
  return (clamp(angle, -KNOB_HALF_TRAVEL_DEG, KNOB_HALF_TRAVEL_DEG) + KNOB_HALF_TRAVEL_DEG) / (2 * KNOB_HALF_TRAVEL_DEG);
}

function drawKnob(input, indicator) {
  indicator.style.transform = `rotate(${(positionInRange(input) * 2 - 1) * KNOB_HALF_TRAVEL_DEG}deg)`;
}

function attachKnob(input) {
  if (input.dataset.knobAttached === "true") return;
  const wrapper = document.createElement("div");
  wrapper.className = "knob-wrapper";
  const dial = document.createElement("div");
  dial.className = "knob-dial";
  const indicator = document.createElement("div");
  indicator.className = "knob-indicator";
  const centre = document.createElement("div");
  centre.className = "knob-center";
  dial.append(indicator, centre);
  wrapper.append(dial);
  input.parentNode.insertBefore(wrapper, input);
  input.classList.add("hidden-knob");
  input.dataset.knobAttached = "true";

  const draw = () => drawKnob(input, indicator);
  input.addEventListener("input", draw);
  input.addEventListener("knobupdate", draw);

  let dragging = false;
  const setFromPointer = (event) => {
    const rect = dial.getBoundingClientRect();
    const cx = rect.left + rect.width / 2;
    const cy = rect.top + rect.height / 2;
    const norm = knobPositionAt(event.clientX - cx, event.clientY - cy);
    const min = Number(input.min);
    const max = Number(input.max);
    const step = Number(input.step);
    let value = min + norm * (max - min);
    if (step > 0 && step < max - min) value = min + Math.round((value - min) / step) * step;
    input.value = String(clamp(value, min, max));
    input.dispatchEvent(new Event("input", { bubbles: true }));
  };
  dial.addEventListener("pointerdown", (event) => {
    event.preventDefault();
    dragging = true;
    try {
      dial.setPointerCapture(event.pointerId);
    } catch (_) {
      // Synthetic pointers cannot be captured; the drag still works.
    }
    setFromPointer(event);
  });
  dial.addEventListener("pointermove", (event) => {
    if (dragging) setFromPointer(event);
  });
  const endDrag = (event) => {
    dragging = false;
    if (dial.hasPointerCapture && dial.hasPointerCapture(event.pointerId)) dial.releasePointerCapture(event.pointerId);
  };
  for (const type of ["pointerup", "pointercancel", "pointerleave"]) dial.addEventListener(type, endDrag);
  draw();
}

const isSliderInput = (input) =>
  input.classList.contains("vertical-slider") || input.classList.contains("horizontal-slider") || !input.closest(".control");

function initKnobs() {
  for (const input of document.querySelectorAll('.control input[type="range"]')) if (!isSliderInput(input)) attachKnob(input);
}

// The page draws its sliders itself (no engine draws a value fill then), so
// each one repaints its fill whenever its value moves, as knobs redraw.
function initSliderFills() {
  for (const input of document.querySelectorAll('input[type="range"]')) {
    if (!isSliderInput(input)) continue;
    const paint = () => input.style.setProperty("--slider-norm", String(positionInRange(input)));
    input.addEventListener("input", paint);
    input.addEventListener("knobupdate", paint);
    paint();
  }
}

//==============================================================================
// Slider binding

const audibleLimitRefreshers = [];

function setControlTitle(input, text) {
  const control = input.closest(".control");
  for (const el of [input, control]) {
    if (!el) continue;
    if (text === null) el.removeAttribute("title");
    else el.title = text;
  }
}

function setRangeHint(input, text) {
  const control = input.closest(".control");
  if (!control) return;
  let hint = control.querySelector(":scope > .range-limit-hint");
  if (text === null) {
    if (hint) hint.remove();
    return;
  }
  if (!hint) {
    hint = document.createElement("span");
    hint.className = "range-limit-hint";
    control.appendChild(hint);
  }
  hint.textContent = text;
}

// Limits of what the page shows and sends for a slider in the current modes.
function applyAudibleRange(id, input, state) {
  const start = Number(state.properties.start);
  const end = Number(state.properties.end);
  const valid = Number.isFinite(start) && Number.isFinite(end) && start !== end;
  let min = valid ? start : Number(input.min);
  let max = valid ? end : Number(input.max);
  let hint = null;

  if (isCurrentLimitedRate(id)) {
    const hz = getLineFrequencyHz();
    if (hz < max) hint = `max ${hz.toFixed(0)} Hz`;
    max = Math.min(max, hz);
    setControlTitle(input, TEXT.lineTitle(hz.toFixed(0)));
  } else if (PULSE_WIDTH_IDS.has(id)) {
    if (isSidVoiceModel()) {
      setControlTitle(input, null);
    } else {
      min = Math.max(min, 0.05);
      max = Math.min(max, 0.95);
      hint = "5-95%";
      setControlTitle(input, TEXT.layerPulseWidth);
    }
  } else if (isSidQuantizedSustain(id)) {
    if (isSidVoiceModel()) {
      input.step = String(1 / 15);
      input.dataset.sidSustain = "true";
      hint = "16 SID steps";
      setControlTitle(input, TEXT.sidSustain);
    } else {
      delete input.dataset.sidSustain;
      setControlTitle(input, null);
    }
  }

  input.min = String(min);
  input.max = String(max);
  setRangeHint(input, hint);
  return { min, max };
}

function bindSlider(id) {
  const input = byId(id);
  const state = input ? getSliderState(id) : null;
  if (!input || !state) return;
  const entry = byId(id + "_value");
  const quantiseForMode = (v) => (isSidQuantizedSustain(id) && isSidVoiceModel() ? quantizeSidSustain(v) : v);

  const sync = () => {
    const { start, end, interval } = state.properties;
    if (isFiniteNumber(start) && isFiniteNumber(end) && start !== end) {
      input.min = String(start);
      input.max = String(end);
      input.step = String(interval > 0 ? interval : 0.001);
    }
    const limits = applyAudibleRange(id, input, state);
    const heard = quantiseForMode(clamp(Number(state.getScaledValue()), limits.min, limits.max));
    input.value = String(heard);
    if (entry && !(entry.tagName === "INPUT" && document.activeElement === entry)) setValueLabelValue(entry, heard);
    redrawKnob(input);
  };

  input.addEventListener("input", () => {
    const v = quantiseForMode(Number(input.value));
    state.setNormalisedValue(getNormalisedFromScaledValue(v, state));
    setValueLabelValue(entry, v);
  });

  // A drag gesture always ends, wherever the pointer is released.
  let dragging = false;
  const endGesture = () => {
    if (!dragging) return;
    dragging = false;
    state.sliderDragEnded();
  };
  input.addEventListener("mousedown", () => {
    if (dragging) return;
    dragging = true;
    state.sliderDragStarted();
  });
  input.addEventListener("mouseup", endGesture);
  window.addEventListener("mouseup", endGesture);
  window.addEventListener("pointerup", endGesture);
  window.addEventListener("pointercancel", endGesture);
  window.addEventListener("blur", endGesture);

  if (entry && entry.tagName === "INPUT") bindValueEntry(entry, input, state);

  state.valueChangedEvent.addListener(sync);
  state.propertiesChangedEvent.addListener(sync);
  if (isCurrentLimitedRate(id) || PULSE_WIDTH_IDS.has(id) || isSidQuantizedSustain(id)) audibleLimitRefreshers.push(sync);
  sync();
}

function bindValueEntry(entry, input, state) {
  let textAtFocus = null;
  const commit = () => {
    if (textAtFocus !== null && entry.value === textAtFocus) return;
    textAtFocus = entry.value;
    const typed = parseFloat(entry.value);
    let v = Number.isFinite(typed) ? typed : Number(input.value);
    v = clamp(v, Number(input.min), Number(input.max));
    state.setNormalisedValue(getNormalisedFromScaledValue(v, state));
    setValueLabelValue(entry, v);
    textAtFocus = entry.value;
  };
  entry.addEventListener("focus", () => (textAtFocus = entry.value));
  entry.addEventListener("change", commit);
  entry.addEventListener("blur", () => {
    commit();
    textAtFocus = null;
  });
  entry.addEventListener("keydown", (event) => {
    if (event.key !== "Enter") return;
    commit();
    entry.blur();
  });
}

function refreshAudibleLimits() {
  for (const refresh of audibleLimitRefreshers) refresh();
}

//==============================================================================
// Combo boxes, note ranges and arpeggiator hits

function forceChoiceIndex(id, index) {
  const state = getComboBoxState(id);
  if (!state || choicesOf(state).length === 0) return;
  if (choiceIndexOf(state) !== index) state.setChoiceIndex(index);
  const select = byId(id);
  if (select && select.options.length > index) select.selectedIndex = index;
}

function enforceNoteRange(changedId) {
  const match = /^osc([123])_(low|high)_note$/.exec(changedId);
  if (!match) return;
  const lowId = `osc${match[1]}_low_note`;
  const highId = `osc${match[1]}_high_note`;
  const low = getComboBoxState(lowId);
  const high = getComboBoxState(highId);
  if (!low || !high || choicesOf(low).length < 2 || choicesOf(high).length < 2) return;
  const lowIndex = choiceIndexOf(low);
  const highIndex = choiceIndexOf(high);
  if (lowIndex <= highIndex) return;
  if (match[2] === "low") forceChoiceIndex(highId, lowIndex);
  else forceChoiceIndex(lowId, highIndex);
}

function enforceArpHitBounds() {
  const hitsSelect = byId("arp_hits");
  const hits = getComboBoxState("arp_hits");
  const steps = getComboBoxState("arp_steps");
  if (!hitsSelect || !hits || !steps || choicesOf(steps).length === 0) return;
  const stepsIndex = choiceIndexOf(steps);
  Array.from(hitsSelect.options).forEach((option, i) => (option.disabled = i > stepsIndex));
  if (choicesOf(hits).length > 0 && choiceIndexOf(hits) > stepsIndex) forceChoiceIndex("arp_hits", stepsIndex);
}

function bindCombo(id) {
  const select = byId(id);
  const state = select ? getComboBoxState(id) : null;
  if (!select || !state) return;
  const isArpCount = id === "arp_hits" || id === "arp_steps";

  select.addEventListener("change", () => state.setChoiceIndex(select.selectedIndex));

  const syncChoices = () => {
    let choices = choicesOf(state);
    if (choices.length === 0 && id === "midi_aftertouch_curve") choices = ["Linear", "Soft", "Hard"];
    if (choices.length > 0 && select.options.length === 0)
      for (const choice of choices) select.add(new Option(String(choice), String(choice)));
    if (choices.length > 0) select.selectedIndex = choiceIndexOf(state);
    if (isArpCount) enforceArpHitBounds();
  };

  state.propertiesChangedEvent.addListener(syncChoices);
  state.valueChangedEvent.addListener(() => {
    if (select.options.length > 0) select.selectedIndex = choiceIndexOf(state);
    enforceNoteRange(id);
    if (isArpCount) enforceArpHitBounds();
  });
  syncChoices();
  enforceNoteRange(id);
  enforceArpHitBounds();
}

//==============================================================================
// On/off buttons, checkboxes and LFO shapes

const toggleButtonPainters = new Map();

function masterIdFor(id) {
  return id.split("_")[0] + "_enable";
}

function hasMaster(masterId) {
  return getInitialisationArray("__juce__comboBoxes").includes(masterId) || byId(masterId) !== null;
}

function paintToggleButton(id, button, led) {
  const enabled = isSwitchOn(id);
  const masterId = masterIdFor(id);
  const lit = id === masterId ? enabled : enabled && (!hasMaster(masterId) || isSwitchOn(masterId));
  button.textContent = enabled ? "on" : "off";
  button.classList.toggle("active", lit);
  led.classList.toggle("active", lit);
}

function refreshOscLedLighting() {
  for (const paint of toggleButtonPainters.values()) paint();
  for (const o of OSC_NUMBERS) {
    const on = getOscMasterEnabled(`osc${o}_enable`);
    for (const suffix of ["volume", "tune", "pan", "pan_automation_rate"]) {
      const slider = byId(`osc${o}_${suffix}`);
      if (slider) slider.classList.toggle("active-led", on);
    }
  }
}

function bindToggleButton(id) {
  const select = byId(id);
  const { kind, state } = select ? getSwitchState(id) : { state: null };
  const control = select ? select.closest(".control") : null;
  if (!select || !state || !control) return;

  const wrapper = document.createElement("div");
  wrapper.className = "toggle-wrapper";
  const led = document.createElement("div");
  led.className = "toggle-led";
  led.id = id + "_led";
  const button = document.createElement("button");
  button.type = "button";
  button.className = "toggle-button";
  button.dataset.toggleFor = id;
  wrapper.append(led, button);
  control.insertBefore(wrapper, select);
  select.classList.add("hidden-toggle");

  toggleButtonPainters.set(id, () => paintToggleButton(id, button, led));
  const sync = () => {
    paintToggleButton(id, button, led);
    refreshOscLedLighting();
  };

  button.addEventListener("click", () => {
    if (kind === "combo") state.setChoiceIndex(choiceIndexOf(state) === 0 ? 1 : 0);
    else state.setValue(!state.getValue());
    sync();
  });

  const isAutomationSwitch = id.endsWith("_automation_enable");
  state.valueChangedEvent.addListener(() => {
    sync();
    if (isAutomationSwitch) refreshAutomationVisuals(id);
  });
  state.propertiesChangedEvent.addListener(sync);
  sync();
  if (isAutomationSwitch) refreshAutomationVisuals(id);
}

function bindCheckbox(id) {
  const box = byId(id);
  const { kind, state } = box ? getSwitchState(id) : { state: null };
  if (!box || !state) return;
  const sync = () => (box.checked = isSwitchOn(id));
  box.addEventListener("change", () => {
    if (kind === "combo") state.setChoiceIndex(box.checked ? 1 : 0);
    else state.setValue(box.checked);
  });
  state.valueChangedEvent.addListener(sync);
  state.propertiesChangedEvent.addListener(sync);
  sync();
}

function bindLfoShapeButtons(id) {
  const select = byId(id);
  const state = select ? getComboBoxState(id) : null;
  const control = select ? select.closest(".control") : null;
  const buttons = control ? Array.from(control.querySelectorAll(".lfo-shape-button")) : [];
  if (!select || !state || !control || buttons.length === 0) return;
  const masterId = id.replace("_lfo_shape", "_enable");

  const sync = () => {
    const index = choiceIndexOf(state);
    const masterOn = isSwitchOn(masterId);
    for (const button of buttons) button.classList.toggle("active", masterOn && Number(button.dataset.shapeIndex) === index);
  };
  for (const button of buttons)
    button.addEventListener("click", () => state.setChoiceIndex(Number(button.dataset.shapeIndex)));
  state.valueChangedEvent.addListener(sync);
  state.propertiesChangedEvent.addListener(sync);
  const master = getComboBoxState(masterId);
  if (master) master.valueChangedEvent.addListener(sync);
  sync();
}

//==============================================================================
// Mode rules

function setControlDisabled(id, disabled) {
  const el = byId(id);
  if (el) {
    el.disabled = disabled;
    el.classList.toggle("disabled", disabled);
    const control = el.closest(".control");
    if (control) control.classList.toggle("disabled", disabled);
    const row = el.closest(".mapping-row");
    if (row) row.classList.toggle("disabled", disabled);
  }
  const entry = byId(id + "_value");
  if (entry) entry.disabled = disabled;
  const button = document.querySelector(`.toggle-button[data-toggle-for="${id}"]`);
  if (button) {
    button.disabled = disabled;
    button.classList.toggle("disabled", disabled);
    const wrapper = button.closest(".toggle-wrapper");
    if (wrapper) wrapper.classList.toggle("disabled", disabled);
  }
}

function isRingInLayerMode() {
  return isSwitchOn("ring_mod") && !isSidVoiceModel();
}

function refreshSyncRingIndicators() {
  const sync = isSwitchOn("sync_enable");
  const ring = isSwitchOn("ring_mod");
  for (const o of [1, 2]) {
    const syncLed = byId(`osc${o}_sync_led`);
    const ringLed = byId(`osc${o}_ring_led`);
    if (syncLed) syncLed.classList.toggle("active", sync);
    if (ringLed) ringLed.classList.toggle("active", ring);
  }
}

function refreshRingSyncUI() {
  const sync = isSwitchOn("sync_enable");
  const ring = isSwitchOn("ring_mod");
  const locked = sync || ring;
  for (const id of ["osc1_enable", "osc2_enable"]) {
    setControlDisabled(id, locked);
    if (locked) forceChoiceIndex(id, 1);
  }
  const ringLayer = isRingInLayerMode();
  for (const [id, index] of [
    ["osc1_wave_pulse", 0], ["osc1_wave_saw", 0], ["osc1_wave_noise", 0], ["osc1_wave_morph_enable", 0], ["osc1_wave_triangle", 1],
  ]) {
    if (ringLayer) forceChoiceIndex(id, index);
    setControlDisabled(id, ringLayer);
  }
  refreshSyncRingIndicators();
  refreshOscLedLighting();
  refreshSidModeAvailability();
}

function setContainerTitle(id, text) {
  const el = byId(id);
  const holder = el ? el.closest(".control") || el.closest(".mapping-row") : null;
  if (holder) holder.title = text;
}

function refreshSidModeAvailability() {
  refreshAudibleLimits();
  const sid = isSidVoiceModel();
  const ringLayer = isRingInLayerMode();
  for (const id of sidInactiveParameterIds) {
    setControlDisabled(id, sid || (id === "osc1_wave_morph_enable" && ringLayer));
    setContainerTitle(id, sid ? TEXT.layerOnly : "");
  }
  for (const id of ["filter_bp_enable", "filter_hp_enable", "filter_notch_enable"]) setContainerTitle(id, sid ? TEXT.sidFilterMode : "");
  for (const id of ["filter_env_lp_depth", "filter_env_bp_depth", "filter_env_hp_depth", "filter_env_notch_depth"])
    setContainerTitle(id, sid ? TEXT.sidFilterDepth : "");
}

//==============================================================================
// Automation visuals

const automationVisualState = new Map(AUTOMATION_CONFIG.map((entry) => [entry.key, { phase: 0, last: 0 }]));

function updateAutomationVisual(key, enabled) {
  const entry = AUTOMATION_CONFIG.find((e) => e.key === key);
  const input = entry ? byId(entry.targetId) : null;
  if (!input) return;
  const control = input.closest(".control");
  const knob = control ? control.querySelector(".knob-wrapper") : null;
  (knob || input).classList.toggle("automated", enabled);
  if (enabled) return;
  const state = getSliderState(entry.targetId);
  if (!state) return;
  input.value = String(state.getScaledValue());
  setValueLabelValue(byId(entry.targetId + "_value"), state.getScaledValue());
  redrawKnob(input);
}

// The sweep runs on animation frames only while some automation is on: an
// idle editor asks for no frames at all.
let automationFrame = null;

function startAutomationVisuals() {
  if (automationFrame === null && AUTOMATION_CONFIG.some((entry) => isSwitchOn(entry.enableId)))
    automationFrame = requestAnimationFrame(animateAutomationVisuals);
}

function refreshAutomationVisuals(enableId) {
  updateAutomationVisual(enableId.replace("_automation_enable", ""), isSwitchOn(enableId));
  startAutomationVisuals();
}

function animateAutomationVisuals(timestamp) {
  automationFrame = null;
  const fullSweep = isSwitchOn("filter_full_sweep");
  let running = false;
  for (const entry of AUTOMATION_CONFIG) {
    const visual = automationVisualState.get(entry.key);
    const input = byId(entry.targetId);
    const target = getSliderState(entry.targetId);
    if (!input || !target) continue;
    if (!isSwitchOn(entry.enableId)) {
      visual.last = 0;
      continue;
    }
    running = true;
    if (visual.last === 0) visual.last = timestamp;
    const dt = Math.min(100, timestamp - visual.last) / 1000;
    visual.last = timestamp;
    const rateState = getSliderState(entry.rateId);
    const rate = Math.max(0.01, rateState ? Number(rateState.getScaledValue()) : 0);
    visual.phase += 2 * Math.PI * rate * dt;
    if (visual.phase > 2 * Math.PI) visual.phase -= 2 * Math.PI;
    let value;
    if (fullSweep && entry.targetId.startsWith("filter_")) value = 0.5 + 0.5 * Math.sin(visual.phase);
    else if (entry.relative) value = Number(target.getScaledValue()) + 0.2 * Math.sin(visual.phase);
    else value = 0.5 + 0.5 * Math.sin(visual.phase);
    value = clamp(value, Number(input.min), Number(input.max));
    input.value = String(value);
    const entryLabel = byId(entry.targetId + "_value");
    if (entryLabel) {
      if (entryLabel.tagName === "INPUT") entryLabel.value = value.toFixed(2);
      else entryLabel.textContent = value.toFixed(2);
    }
    redrawKnob(input);
  }
  if (running) automationFrame = requestAnimationFrame(animateAutomationVisuals);
}

//==============================================================================
// Sections and editor size

let natives = {};

function resizeEditorToContent() {
  const resizer = byId("scale-resizer");
  if (!resizer || !natives.resizeEditor) return;
  const height = clamp(Math.ceil(resizer.getBoundingClientRect().height), 520, 720);
  natives.resizeEditor(1024, height);
}

function toggleSectionCollapse(button) {
  const section = button.closest(".collapsible");
  if (!section) return;
  const collapsed = section.classList.toggle("collapsed");
  button.textContent = collapsed ? "\u25b8" : "\u25be";
  button.setAttribute("aria-expanded", collapsed ? "false" : "true");
  requestAnimationFrame(resizeEditorToContent);
}

//==============================================================================
// Header notification, voice meter, activity lamps, panic

let notificationTimer = null;

// A success fades after 5 s; an error stays, in its own colour, until the
// user dismisses it or starts the next bank or patch action, so that a
// refused file is not missed while the user looks elsewhere.
function showHeaderNotification(text, { error = false } = {}) {
  const el = byId("header_notification");
  if (!el) return;
  el.textContent = text;
  el.classList.add("visible");
  el.classList.toggle("error", error);
  el.setAttribute("role", error ? "alert" : "status");
  const dismiss = notificationDismissButton();
  if (dismiss) dismiss.hidden = !error;
  clearTimeout(notificationTimer);
  if (!error) notificationTimer = setTimeout(() => el.classList.remove("visible"), 5000);
}

function dismissHeaderError() {
  const el = byId("header_notification");
  if (!el || !el.classList.contains("error")) return;
  el.classList.remove("visible", "error");
  const dismiss = notificationDismissButton();
  if (dismiss) dismiss.hidden = true;
}

// The error's close button, made beside the notification on first use.
function notificationDismissButton() {
  const existing = byId("header_notification_dismiss");
  if (existing) return existing;
  const note = byId("header_notification");
  if (!note) return null;
  const button = document.createElement("button");
  button.type = "button";
  button.id = "header_notification_dismiss";
  button.className = "notification-dismiss";
  button.textContent = "\u00d7";
  button.title = "Dismiss";
  button.setAttribute("aria-label", "Dismiss the error");
  button.hidden = true;
  button.addEventListener("click", dismissHeaderError);
  note.after(button);
  return button;
}

function showVoiceUsage(usage) {
  if (typeof usage !== "number" || !Number.isFinite(usage)) return;
  const label = byId("voice_meter_label");
  if (label) setTextIfChanged(label, Math.round(clamp(usage, 0, 1) * 100) + "%");
}

async function updateVoiceMeter() {
  try {
    showVoiceUsage(await natives.getVoiceUsage());
  } catch (_) {
    // The meter keeps its last reading.
  }
}

function updateOscillatorIndicator(index, active) {
  const lamp = byId(`osc${index}_midi_indicator`);
  if (lamp) lamp.classList.toggle("active", active === true);
}

function showOscillatorActivity(states) {
  if (!states || typeof states !== "object" || Array.isArray(states)) return;
  for (const o of OSC_NUMBERS) updateOscillatorIndicator(o, states[`osc${o}`]);
}

async function pollOscillatorActivity() {
  try {
    showOscillatorActivity(await natives.getOscillatorActivityStates());
  } catch (_) {
    // Lamps keep their last state.
  }
}

//==============================================================================
// Keyboard

const KEYBOARD_NOTES = 48;
const WHITE_PITCH_CLASSES = new Set([0, 2, 4, 5, 7, 9, 11]);
// `pointerNotes`: for each pointer pressed on the keyboard, the note it
// holds (null between keys or off the keyboard).
const keyboard = { octaveShift: 0, keyMap: new Map(), held: new Set(), pointerNotes: new Map() };

const keyboardFirstNote = () => 48 + 12 * keyboard.octaveShift;

function highlightKey(note) {
  const key = keyboard.keyMap.get(note);
  if (key) key.classList.add("active");
}

function unhighlightKey(note) {
  const key = keyboard.keyMap.get(note);
  if (key) key.classList.remove("active");
}

function playKeyboardNote(note) {
  if (keyboard.held.has(note)) return;
  keyboard.held.add(note);
  highlightKey(note);
  natives.playNote(note, 0.9, 1);
}

function releaseKeyboardNote(note) {
  if (!keyboard.held.has(note)) return;
  keyboard.held.delete(note);
  unhighlightKey(note);
  natives.releaseNote(note, 1);
}

// The note of the key shown at a point of the window, or null.
function keyboardNoteAt(x, y) {
  const key = document.elementFromPoint(x, y)?.closest(".key");
  const note = key ? Number(key.dataset.note) : NaN;
  return keyboard.keyMap.get(note) === key ? note : null;
}

// Moves a pointer onto `note` (null: onto no key): the key it left is
// released unless another pointer still holds it, the new one sounds.
function moveKeyboardPointer(pointerId, note) {
  const previous = keyboard.pointerNotes.get(pointerId) ?? null;
  keyboard.pointerNotes.set(pointerId, note);
  if (previous === note) return;
  if (previous !== null && !Array.from(keyboard.pointerNotes.values()).includes(previous)) releaseKeyboardNote(previous);
  if (note !== null) playKeyboardNote(note);
}

function endKeyboardPointer(pointerId) {
  if (!keyboard.pointerNotes.has(pointerId)) return;
  moveKeyboardPointer(pointerId, null);
  keyboard.pointerNotes.delete(pointerId);
}

// Lets go of every pointer and note, for when the page can no longer be sure
// to see the buttons' release.
function releaseAllKeyboardNotes() {
  keyboard.pointerNotes.clear();
  for (const note of Array.from(keyboard.held)) releaseKeyboardNote(note);
}

// The keyboard follows each pressed pointer itself rather than through the
// keys' own events: a captured pointer is seen by no other key, and a release
// may happen anywhere, even outside the window.
function attachKeyboardPointers(container) {
  container.addEventListener("pointerdown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    try {
      container.setPointerCapture(event.pointerId);
    } catch (_) {
      // Capture is a convenience; the window's handlers still see the pointer.
    }
    moveKeyboardPointer(event.pointerId, keyboardNoteAt(event.clientX, event.clientY));
  });
  window.addEventListener("pointermove", (event) => {
    if (!keyboard.pointerNotes.has(event.pointerId)) return;
    if ((event.buttons & 1) === 0) endKeyboardPointer(event.pointerId); // released where the page did not see it
    else moveKeyboardPointer(event.pointerId, keyboardNoteAt(event.clientX, event.clientY));
  });
  for (const type of ["pointerup", "pointercancel"]) window.addEventListener(type, (event) => endKeyboardPointer(event.pointerId));
  container.addEventListener("lostpointercapture", (event) => endKeyboardPointer(event.pointerId));
  window.addEventListener("blur", releaseAllKeyboardNotes);
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) releaseAllKeyboardNotes();
  });
}

function setupKeyboard() {
  const container = byId("piano_keyboard");
  if (!container) return;
  container.replaceChildren();
  keyboard.keyMap.clear();
  keyboard.held.clear();
  keyboard.pointerNotes.clear();

  const first = keyboardFirstNote();
  const whiteWidth = 100 / 28;
  let whiteIndex = 0;
  for (let note = first; note < first + KEYBOARD_NOTES; ++note) {
    const key = document.createElement("div");
    const white = WHITE_PITCH_CLASSES.has(note % 12);
    key.className = "key " + (white ? "white-key" : "black-key");
    key.dataset.note = String(note);
    if (white) {
      key.style.left = whiteIndex * whiteWidth + "%";
      key.style.width = whiteWidth + "%";
      if (note % 12 === 0) key.textContent = "c" + (4 + Math.floor((note - 60) / 12));
      ++whiteIndex;
    } else {
      const width = whiteWidth * 0.64;
      key.style.left = whiteIndex * whiteWidth - width / 2 + "%";
      key.style.width = width + "%";
    }
    container.appendChild(key);
    keyboard.keyMap.set(note, key);
  }

  const down = byId("keyboard_octave_down");
  const up = byId("keyboard_octave_up");
  if (down) down.disabled = keyboard.octaveShift <= -2;
  if (up) up.disabled = keyboard.octaveShift >= 2;
}

function shiftKeyboardOctave(delta) {
  const next = clamp(keyboard.octaveShift + delta, -2, 2);
  if (next === keyboard.octaveShift) return;
  // Notes still held would otherwise sound on with no key left to release them.
  releaseAllKeyboardNotes();
  keyboard.octaveShift = next;
  setupKeyboard();
}

function showNoteEvents(events) {
  if (!Array.isArray(events)) return;
  for (const event of events) {
    if (!event || typeof event !== "object") continue;
    const note = Number(event.note);
    if (event.on) highlightKey(note);
    else unhighlightKey(note);
  }
}

async function pollMidiKeyHighlights() {
  try {
    showNoteEvents(await natives.getPendingMidiNotes());
  } catch (_) {
    // Highlights are best effort.
  }
}

//==============================================================================
// Oscilloscope

const SCOPE_TRACES = [
  { name: "osc1", colour: "rgba(255,120,180,0.95)" },
  { name: "osc2", colour: "rgba(120,220,255,0.95)" },
  { name: "osc3", colour: "rgba(180,255,120,0.95)" },
  { name: "combined", colour: "rgba(190,140,255,0.95)" },
];
const SCOPE_REQUEST_TIMEOUT_MS = 1000;
const SCOPE_MAX_SAMPLES = 512;

// Samples that are all as before draw nothing new.
function sameSamples(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// The editor sends traces as text: two characters of the URL-safe base64
// alphabet a sample, 4095 steps over -2..2 with 2047 for 0.
const SCOPE_TEXT_DIGITS = (() => {
  const digits = new Int8Array(128).fill(-1);
  const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  for (let i = 0; i < alphabet.length; ++i) digits[alphabet.charCodeAt(i)] = i;
  return digits;
})();

function decodeScopeText(text) {
  const samples = new Array(text.length >> 1);
  for (let i = 0; i < samples.length; ++i) {
    const high = SCOPE_TEXT_DIGITS[text.charCodeAt(2 * i)] ?? -1;
    const low = SCOPE_TEXT_DIGITS[text.charCodeAt(2 * i + 1)] ?? -1;
    samples[i] = high < 0 || low < 0 ? 0 : ((high * 64 + low - 2047) / 2047) * 2;
  }
  return samples;
}

// Timers and frames of the page stop while it is hidden (a minimised window,
// a closed editor that is kept) and start again when it shows.
const pageIsHidden = () => document.visibilityState === "hidden";
const everyWhileShown = (poll, ms) => setInterval(() => pageIsHidden() || poll(), ms);

// The engine's read-outs (oscilloscope, lamps, voice meter, note events) are
// not polled: the editor sends what changed, a few times a second while
// something sounds and nothing otherwise ("feeds"). The page asks for each
// once when it starts and when it shows again after being hidden.
const feeds = { showScope: null, fetchScope: null };

function showFeeds(news) {
  if (!news || typeof news !== "object") return;
  if (news.notes !== undefined) showNoteEvents(news.notes);
  if (news.lamps !== undefined) showOscillatorActivity(news.lamps);
  if (news.voices !== undefined) showVoiceUsage(news.voices);
  if (news.scope !== undefined && feeds.showScope) feeds.showScope(news.scope);
}

function askForEveryFeed() {
  pollMidiKeyHighlights();
  pollOscillatorActivity();
  updateVoiceMeter();
  feeds.fetchScope?.();
}

function listenForFeeds() {
  const backend = window.__JUCE__ && window.__JUCE__.backend;
  if (backend && typeof backend.addEventListener === "function") backend.addEventListener("feeds", showFeeds);
  document.addEventListener("visibilitychange", () => {
    if (!pageIsHidden()) askForEveryFeed();
  });
}

function setupOscilloscope() {
  const canvas = byId("oscilloscope_canvas");
  const buttons = Array.from(document.querySelectorAll(".osc-toggle[data-trace]"));
  if (!canvas || buttons.length === 0) return;
  const context = canvas.getContext("2d");
  // `text`: the trace as the editor last sent it (null when fetched as numbers).
  const traces = new Map(SCOPE_TRACES.map((t) => [t.name, { ...t, on: true, samples: [], text: null }]));

  // The trace is drawn on an animation frame, and only when the samples, the
  // canvas size or the traces shown changed since the last drawing: a flat
  // trace is drawn once, not sixty times a second.
  let frame = null;
  let stale = true;
  const draw = () => {
    frame = null;
    if (pageIsHidden()) return;
    stale = false;
    const rect = canvas.getBoundingClientRect();
    const w = Math.floor(rect.width);
    const h = rect.height;
    context.clearRect(0, 0, w, h);
    context.fillStyle = "rgba(10, 14, 25, 0.95)";
    context.fillRect(0, 0, w, h);
    context.strokeStyle = "rgba(255,255,255,0.12)";
    context.lineWidth = 1;
    context.beginPath();
    context.moveTo(0, h / 2);
    context.lineTo(w, h / 2);
    context.stroke();
    for (const trace of traces.values()) {
      if (!trace.on || trace.samples.length === 0 || w <= 0) continue;
      // One point per sample, the latest ones the canvas has columns for.
      const samples = trace.samples.length > w ? trace.samples.slice(-w) : trace.samples;
      const count = samples.length;
      context.strokeStyle = trace.colour;
      // One pixel wide: a wider line costs WebKitGTK's software renderer
      // several times as much on every frame.
      context.lineWidth = 1;
      context.beginPath();
      if (samples.every((v) => v === samples[0])) {
        // A flat trace (a silent oscillator) is one line, however many samples.
        const y = h / 2 - samples[0] * 0.42 * h;
        context.moveTo(0, y);
        context.lineTo(((count - 1) / count) * w, y);
      } else {
        for (let i = 0; i < count; ++i) {
          const x = (i / count) * w;
          const y = h / 2 - samples[i] * 0.42 * h;
          if (i === 0) context.moveTo(x, y);
          else context.lineTo(x, y);
        }
      }
      context.stroke();
    }
  };
  const redraw = () => {
    stale = true;
    if (frame === null && !pageIsHidden()) frame = requestAnimationFrame(draw);
  };

  let size = { width: -1, height: -1, ratio: -1 };
  // The trace draws one point per column of the canvas, so no more samples
  // than that are asked for (each one crosses the web view as text).
  const scopeSampleCount = () => (size.width > 0 ? clamp(Math.floor(size.width / size.ratio), 1, SCOPE_MAX_SAMPLES) : SCOPE_MAX_SAMPLES);
  const resize = () => {
    const ratio = window.devicePixelRatio || 1;
    const rect = canvas.getBoundingClientRect();
    const next = { width: Math.floor(rect.width * ratio), height: Math.floor(rect.height * ratio), ratio };
    if (next.width === size.width && next.height === size.height && next.ratio === size.ratio) return;
    size = next;
    canvas.width = next.width;
    canvas.height = next.height;
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    redraw();
  };
  resize();
  window.addEventListener("resize", resize);
  if (typeof ResizeObserver === "function") new ResizeObserver(resize).observe(canvas);

  for (const button of buttons) {
    button.addEventListener("click", () => {
      const trace = traces.get(button.dataset.trace);
      if (!trace) return;
      trace.on = !trace.on;
      button.classList.toggle("active", trace.on);
      redraw();
    });
  }

  // One request at a time; a request that never gets an answer is given up
  // after a while so the display does not freeze for good.
  let outstanding = null;
  let requestCount = 0;
  const fetchSamples = async () => {
    if (outstanding !== null) return;
    const request = ++requestCount;
    const giveUp = setTimeout(() => {
      if (outstanding === request) outstanding = null;
    }, SCOPE_REQUEST_TIMEOUT_MS);
    outstanding = request;
    try {
      const reply = await natives.getOscilloscopeSamples(scopeSampleCount());
      if (reply && typeof reply === "object" && !Array.isArray(reply)) {
        let changed = false;
        for (const trace of traces.values()) {
          const source = reply[trace.name];
          const samples = Array.isArray(source)
            ? source.map((v) => {
                const n = Number(v);
                return Number.isFinite(n) ? n : 0;
              })
            : [];
          if (sameSamples(samples, trace.samples)) continue;
          trace.samples = samples;
          trace.text = null;
          changed = true;
        }
        if (changed) redraw();
      }
    } catch (_) {
      // Keep the previous samples.
    } finally {
      clearTimeout(giveUp);
      if (outstanding === request) outstanding = null;
    }
  };

  // The traces the editor sent, each as text; a trace whose text is as
  // before is not decoded again, and nothing new draws nothing.
  const showScope = (scope) => {
    if (!scope || typeof scope !== "object" || Array.isArray(scope)) return;
    let changed = false;
    for (const trace of traces.values()) {
      const text = typeof scope[trace.name] === "string" ? scope[trace.name] : "";
      if (text === trace.text) continue;
      const samples = decodeScopeText(text);
      trace.text = text;
      if (sameSamples(samples, trace.samples)) continue;
      trace.samples = samples;
      changed = true;
    }
    if (changed) redraw();
  };

  document.addEventListener("visibilitychange", () => {
    if (pageIsHidden()) return;
    resize();
    if (stale) redraw();
  });

  feeds.showScope = showScope;
  feeds.fetchScope = fetchSamples;
  fetchSamples();
  redraw();
}

//==============================================================================
// Tempo sync

const NOTE_LENGTHS = [
  ["whole", 4], ["half", 2], ["quarter", 1], ["eighth", 0.5], ["sixteenth", 0.25],
];
const tempo = { manualBpm: null, lastDetectedBpm: 120, hostDetected: false, projectBpm: 120 };

function getTempoSyncBeats(beats) {
  if (byId("tempo_sync_dotted")?.checked) return beats * 1.5;
  if (byId("tempo_sync_triplet")?.checked) return (beats * 2) / 3;
  return beats;
}

const calculateTempoSyncHz = (bpm, beats) => bpm / (60 * beats);
const formatTempoSyncHz = (hz) => hz.toFixed(4) + " hz";

function tempoForDisplay() {
  if (tempo.manualBpm !== null) return tempo.manualBpm;
  return tempo.hostDetected ? tempo.lastDetectedBpm : tempo.projectBpm;
}

function renderTempoSyncValues(bpm) {
  const b = typeof bpm === "number" && bpm > 0 ? bpm : 120;
  for (const [name, beats] of NOTE_LENGTHS) {
    const cell = byId(`tempo_sync_${name}_hz`);
    if (cell) setTextIfChanged(cell, formatTempoSyncHz(calculateTempoSyncHz(b, getTempoSyncBeats(beats))));
  }
}

function updateTempoSyncStatus(text) {
  const label = byId("tempo_sync_status_label");
  if (!label) return;
  if (text !== undefined) {
    setTextIfChanged(label, text);
    return;
  }
  const daw = `${tempo.lastDetectedBpm.toFixed(2)} bpm`;
  if (tempo.manualBpm !== null)
    setTextIfChanged(
      label,
      "manual bpm override active, " +
        (tempo.hostDetected ? `daw detected ${daw}, arpeggiator follows the daw` : "daw tempo unavailable, arpeggiator using project bpm")
    );
  else setTextIfChanged(label, tempo.hostDetected ? `locked to daw tempo at ${daw}` : "host tempo unavailable, arpeggiator using project bpm");
}

function syncTempoInputFromSource() {
  const input = byId("tempo_sync_bpm_input");
  if (!input || tempo.manualBpm !== null) return;
  const shown = (tempo.hostDetected ? tempo.lastDetectedBpm : tempo.projectBpm).toFixed(2);
  if (input.value !== shown) input.value = shown;
}

async function refreshTempoSyncInfo() {
  try {
    const info = await natives.getTempoSyncInfo();
    const reply = info && typeof info === "object" ? info : {};
    const bpm = isFiniteNumber(reply.bpm) ? reply.bpm : 120;
    const project = isFiniteNumber(reply.projectBpm) ? reply.projectBpm : tempo.projectBpm;
    tempo.lastDetectedBpm = bpm > 0 ? bpm : 120;
    tempo.hostDetected = reply.detected === true;
    if (project > 0) tempo.projectBpm = project;
    syncTempoInputFromSource();
    renderTempoSyncValues(tempoForDisplay());
    updateTempoSyncStatus();
  } catch (_) {
    renderTempoSyncValues(tempoForDisplay());
    updateTempoSyncStatus("unable to read host tempo, arpeggiator using project bpm");
  }
}

function pushProjectBpm(value) {
  tempo.projectBpm = clamp(value, 1, 999);
  natives.setProjectBpm(tempo.projectBpm);
}

function setupTempoControls() {
  const input = byId("tempo_sync_bpm_input");
  const dotted = byId("tempo_sync_dotted");
  const triplet = byId("tempo_sync_triplet");
  if (input) {
    input.addEventListener("input", () => {
      const value = parseFloat(input.value);
      if (!(value > 0)) return;
      tempo.manualBpm = value;
      pushProjectBpm(value);
      renderTempoSyncValues(value);
      updateTempoSyncStatus();
    });
    input.addEventListener("blur", () => {
      const value = parseFloat(input.value);
      if (value > 0) return;
      tempo.manualBpm = null;
      input.value = tempo.projectBpm.toFixed(2);
      renderTempoSyncValues(tempoForDisplay());
      updateTempoSyncStatus();
    });
  }
  if (dotted && triplet) {
    dotted.addEventListener("change", () => {
      if (dotted.checked) triplet.checked = false;
      renderTempoSyncValues(tempoForDisplay());
    });
    triplet.addEventListener("change", () => {
      if (triplet.checked) dotted.checked = false;
      renderTempoSyncValues(tempoForDisplay());
    });
  }
}

//==============================================================================
// Hz paste mode

const PASTE_MODE_TIMEOUT_MS = 30000;
const pasteModeState = { active: false, value: null, timer: null, controls: [] };

function valueEntryOf(control) {
  const entry = byId(control.id + "_value");
  return entry && entry.tagName === "INPUT" ? entry : null;
}

function activatePasteMode(valueText) {
  deactivatePasteMode();
  pasteModeState.active = true;
  pasteModeState.value = valueText;
  closeMenuWindow();
  const status = byId("tempo_paste_status");
  if (status) status.hidden = false;
  pasteModeState.controls = Array.from(document.querySelectorAll('[data-hz-control="true"]'));
  for (const control of pasteModeState.controls) {
    control.classList.add("paste-mode-active");
    const box = control.closest(".control");
    if (box) box.classList.add("hz-paste-target");
    const entry = valueEntryOf(control);
    if (entry) entry.classList.add("hz-paste-target-entry");
  }
  pasteModeState.timer = setTimeout(deactivatePasteMode, PASTE_MODE_TIMEOUT_MS);
}

function deactivatePasteMode() {
  pasteModeState.active = false;
  pasteModeState.value = null;
  clearTimeout(pasteModeState.timer);
  pasteModeState.timer = null;
  const status = byId("tempo_paste_status");
  if (status) status.hidden = true;
  for (const control of pasteModeState.controls) {
    control.classList.remove("paste-mode-active");
    const box = control.closest(".control");
    if (box) box.classList.remove("hz-paste-target");
    const entry = valueEntryOf(control);
    if (entry) entry.classList.remove("hz-paste-target-entry");
  }
  pasteModeState.controls = [];
}

function getHzControlFromEventTarget(target) {
  if (!(target instanceof Element)) return null;
  const marked = target.closest('[data-hz-control="true"]');
  if (marked) return marked;
  const entry = target.closest("input.value-input");
  if (entry && entry.id.endsWith("_value")) {
    const control = byId(entry.id.replace("_value", ""));
    if (control && control.dataset.hzControl === "true") return control;
  }
  return null;
}

function applyPasteToField(control) {
  const state = getSliderState(control.id);
  let value = parseFloat(pasteModeState.value);
  if (!Number.isFinite(value)) {
    deactivatePasteMode();
    return;
  }
  // Keep the value inside the parameter's own range: a value below the start
  // would otherwise normalise to NaN on a skewed range.
  if (state && isFiniteNumber(state.properties.start) && isFiniteNumber(state.properties.end))
    value = clamp(value, state.properties.start, state.properties.end);
  else value = clamp(value, Number(control.min), Number(control.max));
  control.value = String(value);
  if (state) state.setNormalisedValue(getNormalisedFromScaledValue(value, state));
  setValueLabelValue(byId(control.id + "_value"), value);
  redrawKnob(control);
  deactivatePasteMode();
}

// WebKitGTK counts the page's own scheme as insecure and so offers no
// navigator.clipboard; a copy command run from the click reaches the clipboard
// there (and wherever the asynchronous clipboard refuses).
function copyWithCommand(text) {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.cssText = "position: fixed; left: -1000px; top: 0; opacity: 0;";
  const focused = document.activeElement;
  document.body.appendChild(area);
  area.select();
  try {
    document.execCommand("copy");
  } catch (_) {
    // Nothing more to try.
  }
  area.remove();
  if (focused instanceof HTMLElement) focused.focus({ preventScroll: true });
}

function copyInPage(text) {
  if (navigator.clipboard && window.isSecureContext)
    navigator.clipboard.writeText(text).catch(() => copyWithCommand(text));
  else copyWithCommand(text);
}

// Through the plug-in first: what the page copies itself lives on the clipboard
// of the web view's helper process, which ends with the editor, taking the
// text with it.
async function copyToClipboard(text) {
  try {
    if ((await natives.copyToClipboard(text)) === true) return;
  } catch (_) {
    // The page's own copy below.
  }
  copyInPage(text);
}

function setupPasteMode() {
  for (const button of document.querySelectorAll(".tempo-copy-btn")) {
    button.addEventListener("click", () => {
      const cell = byId(`tempo_sync_${button.dataset.note}_hz`);
      const match = cell ? /(-?\d+(?:\.\d+)?)\s*hz/i.exec(cell.textContent) : null;
      if (!match) return;
      copyToClipboard(match[1]);
      activatePasteMode(match[1]);
    });
  }
  document.addEventListener(
    "pointerdown",
    (event) => {
      if (!pasteModeState.active) return;
      const control = getHzControlFromEventTarget(event.target);
      if (!control) return;
      event.preventDefault();
      event.stopPropagation();
      applyPasteToField(control);
    },
    true
  );
  document.addEventListener(
    "focusin",
    (event) => {
      if (!pasteModeState.active) return;
      const control = getHzControlFromEventTarget(event.target);
      if (control) applyPasteToField(control);
    },
    true
  );
  document.addEventListener(
    "input",
    (event) => {
      if (pasteModeState.active && getHzControlFromEventTarget(event.target)) deactivatePasteMode();
    },
    true
  );
}

//==============================================================================
// Banks and patches

const PATCH_TYPES = ["lead", "pad", "percussion", "bass", "fx", "arp", "synth", "drum", "other"];
const SLOT_COUNT = 64;
const DISCARD_BANK_QUESTION =
  "Create a new empty bank? All 64 single and 64 multi slots will be emptied; changes not saved to a bank file will be lost. Proceed?";
const REPLACE_BANK_QUESTION =
  "Load a bank file? All 64 single and 64 multi slots will be replaced; changes not saved to a bank file will be lost. Proceed?";
const BANK_AND_PATCH_ACTION_BUTTONS = [
  "create_bank_button", "save_bank_button", "load_bank_button", "load_single_patch_button", "load_multi_patch_button",
  "save_single_patch_button", "save_multi_patch_button",
];

const makeRecords = (prefix, type) =>
  Array.from({ length: SLOT_COUNT }, (_, i) => ({ name: `${prefix} ${i + 1}`, type, description: "", author: "" }));

const bank = {
  single: { records: makeRecords("single patch", "lead"), editing: false, prefix: "single patch", defaultType: "lead" },
  multi: { records: makeRecords("multi patch", "pad"), editing: false, prefix: "multi patch", defaultType: "pad" },
  currentBankFilePath: null,
};
const singlePatchMetadata = bank.single.records;
const multiPatchMetadata = bank.multi.records;

const succeeded = (reply) => reply !== null && typeof reply === "object" && reply.success === true;

// A failed bank or patch call tells the user the native's own message, as an
// error; a dialog the user cancelled is no error.
const CANCELLED_DIALOG_MESSAGES = ["Load canceled", "Save canceled"];
function showFailure(reply) {
  const message = reply !== null && typeof reply === "object" && typeof reply.message === "string" ? reply.message : "";
  showHeaderNotification(message !== "" ? message : "failed", { error: !CANCELLED_DIALOG_MESSAGES.includes(message) });
}

// The file's own name, without its folders, for a short line in the header.
const fileNameOf = (path) => (typeof path === "string" ? path.split(/[\\/]/).pop() : "");

function copyMetadataInto(records, list) {
  if (!Array.isArray(list)) return;
  list.forEach((item, i) => {
    if (i >= records.length || !item || typeof item !== "object") return;
    for (const key of ["name", "type", "description", "author"]) if (typeof item[key] === "string") records[i][key] = item[key];
  });
}

async function refreshBankMetadata() {
  try {
    copyMetadataInto(singlePatchMetadata, await natives.getSingleBankMetadata());
    copyMetadataInto(multiPatchMetadata, await natives.getMultiBankMetadata());
  } catch (_) {
    // Records keep what they had.
  }
}

// Slot names come from bank files, so they are only ever set as text.
function populatePatchSlotOptions() {
  for (const [selectId, records] of [["single_patch_slot", singlePatchMetadata], ["multi_patch_slot", multiPatchMetadata]]) {
    const select = byId(selectId);
    if (!select) continue;
    select.replaceChildren();
    records.forEach((record, i) => {
      const option = new Option(record.name, String(i));
      // The row cuts a long name short; the title keeps it whole.
      option.title = record.name;
      select.add(option);
    });
    select.selectedIndex = 0;
  }
}

function selectedSlot(selectId) {
  const select = byId(selectId);
  const slot = select ? parseInt(select.value, 10) : 0;
  return Number.isInteger(slot) ? slot : 0;
}

function updatePatchFields(kind) {
  const section = bank[kind];
  const record = section.records[selectedSlot(`${kind}_patch_slot`)];
  const fields = ["name", "type", "description", "author"].map((f) => byId(`${kind}_patch_${f}`));
  const [name, type, description, author] = fields;
  if (name) name.value = record.name;
  if (type) type.value = PATCH_TYPES.includes(record.type) ? record.type : "";
  if (type && !PATCH_TYPES.includes(record.type)) type.selectedIndex = -1;
  if (description) description.value = record.description;
  if (author) author.value = record.author;
  for (const field of fields) if (field) field.disabled = !section.editing;
  const save = byId(kind === "single" ? "save_single_patch_button" : "save_multi_patch_button");
  if (save) save.disabled = !section.editing;
  const edit = byId(`${kind}_patch_edit_button`);
  if (edit) edit.textContent = section.editing ? "cancel" : "edit";
}

const updateSinglePatchFields = () => updatePatchFields("single");
const updateMultiPatchFields = () => updatePatchFields("multi");

function setBankDirty() {
  const button = byId("save_bank_button");
  if (!button) return;
  button.textContent = "save bank *";
  button.classList.add("needs-save");
}

function clearBankDirty() {
  const button = byId("save_bank_button");
  if (!button) return;
  button.textContent = "save bank";
  button.classList.remove("needs-save");
}

function markBankSaved(path) {
  if (typeof path === "string" && path !== "") bank.currentBankFilePath = path;
  clearBankDirty();
}

async function autoSaveBankIfPossible() {
  if (!bank.currentBankFilePath) return;
  try {
    const reply = await natives.saveBankFile(bank.currentBankFilePath);
    if (succeeded(reply)) clearBankDirty();
    else showFailure(reply);
  } catch (_) {
    // The mark stays until a save succeeds.
  }
}

function readPatchMetadata(kind, slot) {
  const section = bank[kind];
  const value = (field) => (byId(`${kind}_patch_${field}`)?.value ?? "").trim();
  const type = byId(`${kind}_patch_type`)?.value;
  return {
    name: value("name") || `${section.prefix} ${slot + 1}`,
    type: type || section.defaultType,
    description: value("description"),
    author: value("author"),
  };
}

async function storePatch(kind) {
  const section = bank[kind];
  if (!section.editing) return;
  const slot = selectedSlot(`${kind}_patch_slot`);
  const metadata = readPatchMetadata(kind, slot);
  const question =
    kind === "single"
      ? `Save single patch '${metadata.name}' to slot ${slot + 1}? This will replace the existing patch slot.`
      : `Save multi patch '${metadata.name}' to slot ${slot + 1}? This will replace the existing multi slot.`;
  if (!window.confirm(question)) return;
  try {
    const reply =
      kind === "single"
        ? await natives.saveSinglePatchSlot(selectedSlot("single_patch_osc"), slot, metadata)
        : await natives.saveMultiPatchSlot(slot, metadata);
    if (!succeeded(reply)) {
      showFailure(reply);
      return;
    }
  } catch (_) {
    return;
  }
  section.records[slot] = { ...metadata };
  const keepSingle = selectedSlot("single_patch_slot");
  const keepMulti = selectedSlot("multi_patch_slot");
  populatePatchSlotOptions();
  byId("single_patch_slot").value = String(keepSingle);
  byId("multi_patch_slot").value = String(keepMulti);
  section.editing = false;
  updateSinglePatchFields();
  updateMultiPatchFields();
  setBankDirty();
  showHeaderNotification(`${metadata.name} saved to slot ${slot + 1}`);
  await autoSaveBankIfPossible();
}

async function loadPatch(kind) {
  const slot = selectedSlot(`${kind}_patch_slot`);
  try {
    const reply =
      kind === "single"
        ? await natives.loadSinglePatchSlot(selectedSlot("single_patch_osc"), slot)
        : await natives.loadMultiPatchSlot(slot);
    if (!succeeded(reply)) {
      showFailure(reply);
      return;
    }
  } catch (_) {
    return;
  }
  const section = bank[kind];
  const name = section.records[slot].name || `${section.prefix} ${slot + 1}`;
  if (kind === "single") {
    const oscSelect = byId("single_patch_osc");
    const option = oscSelect ? oscSelect.options[oscSelect.selectedIndex] : null;
    const oscText = option ? option.text : `oscillator ${selectedSlot("single_patch_osc") + 1}`;
    showHeaderNotification(`${name} loaded to ${oscText}`);
  } else {
    showHeaderNotification(`${name} loaded`);
    section.editing = false;
    updateMultiPatchFields();
  }
  closeMenuWindow();
}

async function reloadBankDisplay() {
  await refreshBankMetadata();
  populatePatchSlotOptions();
  updateSinglePatchFields();
  updateMultiPatchFields();
}

async function saveBankWithDialog() {
  try {
    const reply = await natives.saveBankFile();
    if (succeeded(reply)) {
      markBankSaved(reply.filePath);
      showHeaderNotification(`bank saved to ${fileNameOf(reply.filePath) || "its file"}`);
    } else {
      showFailure(reply);
    }
  } catch (_) {
    // A cancelled or failed save leaves the mark as it was.
  }
}

// Whether the slots hold something not kept in a bank file: changes since the
// last save or load here, or a bank this page never saved or loaded (one a
// saved state brought back, or a new one).
const bankMayHoldUnsavedPatches = () => !bank.currentBankFilePath || byId("save_bank_button")?.classList.contains("needs-save") === true;

function setupBankAndPatchControls() {
  // Registered before the actions themselves: the next action ends a shown error.
  for (const id of BANK_AND_PATCH_ACTION_BUTTONS) byId(id)?.addEventListener("click", dismissHeaderError);
  byId("single_patch_slot")?.addEventListener("change", () => {
    bank.single.editing = false;
    updateSinglePatchFields();
  });
  byId("multi_patch_slot")?.addEventListener("change", () => {
    bank.multi.editing = false;
    updateMultiPatchFields();
  });
  byId("single_patch_osc")?.addEventListener("change", updateSinglePatchFields);
  for (const kind of ["single", "multi"]) {
    byId(`${kind}_patch_edit_button`)?.addEventListener("click", () => {
      bank[kind].editing = !bank[kind].editing;
      updatePatchFields(kind);
    });
  }
  byId("save_single_patch_button")?.addEventListener("click", () => storePatch("single"));
  byId("save_multi_patch_button")?.addEventListener("click", () => storePatch("multi"));
  byId("load_single_patch_button")?.addEventListener("click", () => loadPatch("single"));
  byId("load_multi_patch_button")?.addEventListener("click", () => loadPatch("multi"));

  byId("save_bank_button")?.addEventListener("click", async () => {
    if (!window.confirm("Save full bank file? This will overwrite the existing bank file if it already exists. Proceed?")) return;
    await saveBankWithDialog();
  });
  byId("load_bank_button")?.addEventListener("click", async () => {
    if (bankMayHoldUnsavedPatches() && !window.confirm(REPLACE_BANK_QUESTION)) return;
    let reply;
    try {
      reply = await natives.loadBankFile();
    } catch (_) {
      return;
    }
    if (!succeeded(reply)) {
      showFailure(reply);
      return;
    }
    await reloadBankDisplay();
    bank.currentBankFilePath = typeof reply.filePath === "string" && reply.filePath !== "" ? reply.filePath : null;
    clearBankDirty();
    showHeaderNotification(`bank loaded from ${fileNameOf(reply.filePath) || "its file"}`);
  });
  byId("create_bank_button")?.addEventListener("click", async () => {
    if (bankMayHoldUnsavedPatches() && !window.confirm(DISCARD_BANK_QUESTION)) return;
    let reply;
    try {
      reply = await natives.createNewBank();
    } catch (_) {
      return;
    }
    if (!succeeded(reply)) {
      showFailure(reply);
      return;
    }
    await reloadBankDisplay();
    bank.currentBankFilePath = null;
    setBankDirty();
    await saveBankWithDialog();
  });
}

//==============================================================================
// Windows

function setWindowOpen(win, open) {
  if (!win) return;
  win.classList.toggle("open", open);
  win.style.display = open ? "block" : "none";
  win.setAttribute("aria-hidden", open ? "false" : "true");
}

const closeMenuWindow = () => setWindowOpen(byId("menu_window"), false);
const closeIconWindow = () => setWindowOpen(byId("icon_window"), false);

// Opening one window closes the other.
function toggleWindow(id, otherClose) {
  const win = byId(id);
  if (!win) return;
  const open = !win.classList.contains("open");
  setWindowOpen(win, open);
  if (open) otherClose();
}

const toggleMenuWindow = () => toggleWindow("menu_window", closeIconWindow);
const toggleIconWindow = () => toggleWindow("icon_window", closeMenuWindow);

function setupMenuControls() {
  const menu = byId("menu_window");
  const icon = byId("icon_window");
  const menuButton = byId("menu_button");
  const logo = byId("header_logo");
  setWindowOpen(menu, false);
  setWindowOpen(icon, false);
  menuButton?.addEventListener("click", toggleMenuWindow);
  logo?.addEventListener("click", toggleIconWindow);
  logo?.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " " || event.key === "Spacebar") {
      event.preventDefault();
      toggleIconWindow();
    }
  });
  document.addEventListener(
    "pointerdown",
    (event) => {
      const target = event.target;
      if (menu?.classList.contains("open") && !menu.contains(target) && !menuButton?.contains(target)) closeMenuWindow();
      if (icon?.classList.contains("open") && !icon.contains(target) && !logo?.contains(target)) closeIconWindow();
    },
    true
  );
}

//==============================================================================
// Start-up

function waitForJuice() {
  return new Promise((resolve) => {
    const started = Date.now();
    const check = () => {
      if (window.__JUCE__ && window.__JUCE__.initialisationData) resolve(true);
      else if (Date.now() - started >= 3000) resolve(false);
      else setTimeout(check, 50);
    };
    check();
  });
}

const NATIVE_NAMES = [
  "playNote", "releaseNote", "resizeEditor", "panicAll", "getVoiceUsage", "getPendingMidiNotes",
  "getOscilloscopeSamples", "getOscillatorActivityStates", "getTempoSyncInfo", "setProjectBpm",
  "saveBankFile", "loadBankFile", "createNewBank", "loadSinglePatchSlot", "loadMultiPatchSlot",
  "saveSinglePatchSlot", "saveMultiPatchSlot", "getSingleBankMetadata", "getMultiBankMetadata",
  "copyToClipboard",
];

async function initializeUI() {
  if (!(await waitForJuice())) return;

  convertValueSpansToInputs();
  initKnobs();
  startAutomationVisuals();

  natives = Object.fromEntries(NATIVE_NAMES.map((name) => [name, getNativeFunction(name)]));

  await refreshBankMetadata();
  populatePatchSlotOptions();
  updateSinglePatchFields();
  updateMultiPatchFields();

  renderTempoSyncValues(tempoForDisplay());
  refreshTempoSyncInfo();
  everyWhileShown(refreshTempoSyncInfo, 1000);

  setupTempoControls();
  byId("panic_button")?.addEventListener("click", async () => {
    try {
      await natives.panicAll();
    } catch (_) {
      // Nothing to show.
    }
    updateVoiceMeter();
  });
  setupPasteMode();
  setupBankAndPatchControls();
  for (const button of document.querySelectorAll(".section-toggle")) {
    button.textContent = "\u25be";
    button.setAttribute("aria-expanded", "true");
    button.addEventListener("click", () => toggleSectionCollapse(button));
  }

  listenForFeeds();
  updateVoiceMeter();
  setupKeyboard();
  if (byId("piano_keyboard")) attachKeyboardPointers(byId("piano_keyboard"));
  byId("keyboard_octave_down")?.addEventListener("click", () => shiftKeyboardOctave(-1));
  byId("keyboard_octave_up")?.addEventListener("click", () => shiftKeyboardOctave(1));
  setupOscilloscope();
  await pollOscillatorActivity();
  pollMidiKeyHighlights();

  resizeEditorToContent();

  COMBO_IDS.forEach(bindCombo);
  enforceArpHitBounds();
  for (const o of OSC_NUMBERS) bindLfoShapeButtons(`osc${o}_lfo_shape`);
  TOGGLE_BUTTON_IDS.forEach(bindToggleButton);
  for (const id of ["sync_enable", "ring_mod", "voice_model"]) getComboBoxState(id)?.valueChangedEvent.addListener(refreshRingSyncUI);
  getComboBoxState("line_noise_freq")?.valueChangedEvent.addListener(refreshAudibleLimits);
  const lineSelect = byId("line_noise_freq");
  if (lineSelect) lineSelect.title = TEXT.lineFrequency;
  refreshRingSyncUI();
  refreshOscLedLighting();
  for (const input of document.querySelectorAll('input[type="range"][id]')) bindSlider(input.id);
  refreshAudibleLimits();
  refreshSidModeAvailability();
  CHECKBOX_IDS.forEach(bindCheckbox);

  document.body.dataset.bound = "true";
}

function start() {
  setupMenuControls();
  const wrapper = byId("scale-wrapper");
  if (wrapper) {
    wrapper.style.transform = "none";
    wrapper.style.zoom = "1";
    wrapper.style.width = "1024px";
    wrapper.style.height = "auto";
  }
  initSliderFills();
  initializeUI();
}

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
else start();
