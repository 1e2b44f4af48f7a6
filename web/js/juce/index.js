/*
  Bridge between the editor page and the native side of the web view.

  Speaks the message protocol of JUCE 8's WebBrowserComponent front-end module
  (relay states for sliders, toggle buttons and combo boxes, native function
  calls via "__juce__invoke" / "__juce__complete") and is built on that module.
  On top of it, this version copes with a backend object that appears later
  than the module, and with initialisation arrays that are missing.
*/

import "./check_native_interop.js";

const BACKEND_POLL_MS = 50;

const valueChangedEventId = "valueChanged";
const propertiesChangedEventId = "propertiesChanged";
const sliderDragStartedEventId = "sliderDragStarted";
const sliderDragEndedEventId = "sliderDragEnded";
const requestInitialUpdateEventId = "requestInitialUpdate";

//==============================================================================
function getInitialisationArray(name) {
  const juce = window.__JUCE__;
  const data = juce !== undefined && juce !== null ? juce.initialisationData : undefined;

  if (data === undefined || data === null) return [];

  const entry = data[name];
  return Array.isArray(entry) ? entry : [];
}

function getBackend() {
  const juce = window.__JUCE__;

  if (juce === undefined || juce === null) return null;

  const backend = juce.backend;
  return backend === undefined || backend === null ? null : backend;
}

// Calls back once with the backend, at once if it is already there, otherwise
// as soon as a poll finds it.
function whenBackendReady(callback) {
  const backend = getBackend();

  if (backend !== null) {
    callback(backend);
    return;
  }

  const timer = setInterval(() => {
    const found = getBackend();

    if (found !== null) {
      clearInterval(timer);
      callback(found);
    }
  }, BACKEND_POLL_MS);
}

// Fixed-point rounding so that values sent to the native side carry no
// floating-point noise (0.3 stays 0.3, not 0.30000000000000004).
function roundTo8Decimals(value) {
  return Number(Number(value).toFixed(8));
}

//==============================================================================
class PromiseHandler {
  constructor() {
    this.lastPromiseId = 0;
    this.promises = new Map();
    this.subscribed = false;

    if (!this.trySubscribe()) {
      const timer = setInterval(() => {
        if (this.trySubscribe()) clearInterval(timer);
      }, BACKEND_POLL_MS);
    }
  }

  trySubscribe() {
    if (this.subscribed) return true;

    const backend = getBackend();

    if (backend === null) return false;

    backend.addEventListener("__juce__complete", (event) => this.handleCompletion(event));
    this.subscribed = true;
    return true;
  }

  handleCompletion(event) {
    if (event === undefined || event === null) return;

    const { promiseId, result } = event;

    if (this.promises.has(promiseId)) {
      this.promises.get(promiseId).resolve(result);
      this.promises.delete(promiseId);
    }
  }

  createPromise() {
    const promiseId = this.lastPromiseId++;
    const result = new Promise((resolve, reject) => {
      this.promises.set(promiseId, { resolve: resolve, reject: reject });
    });
    return [promiseId, result];
  }
}

const promiseHandler = new PromiseHandler();

/**
 * Returns a function that calls the native function registered under `name`
 * (WebBrowserComponent::Options::withNativeFunction) with all its arguments and
 * returns a promise of the native reply.
 */
function getNativeFunction(name) {
  if (!getInitialisationArray("__juce__functions").includes(name))
    console.warn(`Creating native function binding for '${name}', which is unknown to the backend`);

  return function () {
    const params = Array.prototype.slice.call(arguments);
    const [promiseId, result] = promiseHandler.createPromise();
    const send = (backend) => {
      // The completion must find the handler subscribed, even when this call
      // found the backend before the handler's own poll did.
      promiseHandler.trySubscribe();
      backend.emitEvent("__juce__invoke", { name: name, params: params, resultId: promiseId });
    };

    const backend = getBackend();

    if (backend !== null) send(backend);
    else whenBackendReady(send);

    return result;
  };
}

//==============================================================================
class ListenerList {
  constructor() {
    this.listeners = new Map();
    this.listenerId = 0;
  }

  addListener(fn) {
    const newListenerId = this.listenerId++;
    this.listeners.set(newListenerId, fn);
    return newListenerId;
  }

  removeListener(id) {
    if (this.listeners.has(id)) this.listeners.delete(id);
  }

  callListeners(payload) {
    for (const [, listener] of this.listeners) listener(payload);
  }
}

// Shared part of the three relay states: subscription, the initial-update
// request and the handling of incoming events.
class RelayState {
  constructor(kind, arrayName, prefix, name) {
    if (!getInitialisationArray(arrayName).includes(name))
      console.warn("Creating " + kind + " for '" + name + "', which is unknown to the backend");

    this.name = name;
    this.identifier = prefix + name;
    this.valueChangedEvent = new ListenerList();
    this.propertiesChangedEvent = new ListenerList();
  }

  connect() {
    const backend = getBackend();
    backend.addEventListener(this.identifier, (event) => this.handleEvent(event));
    backend.emitEvent(this.identifier, { eventType: requestInitialUpdateEventId });
  }

  /** Internal. */
  handleEvent(event) {
    if (event === undefined || event === null) return;

    if (event.eventType == valueChangedEventId) {
      this.storeValue(event.value);
      this.valueChangedEvent.callListeners();
    }

    if (event.eventType == propertiesChangedEventId) {
      // eslint-disable-next-line no-unused-vars
      const { eventType: _, ...rest } = event;
      this.properties = rest;
      this.propertiesChangedEvent.callListeners();
    }
  }

  emit(payload) {
    getBackend().emitEvent(this.identifier, payload);
  }
}

/**
 * Mirror of a WebSliderRelay of the same name.
 */
class SliderState extends RelayState {
  constructor(name) {
    super("SliderState", "__juce__sliders", "__juce__slider", name);
    this.scaledValue = 0;
    this.properties = {
      start: 0,
      end: 1,
      skew: 1,
      name: "",
      label: "",
      numSteps: 100,
      interval: 0,
      parameterIndex: -1,
    };
    this.connect();
  }

  storeValue(value) {
    this.scaledValue = value;
  }

  /** Sets the parameter from a normalised value in [0, 1]. */
  setNormalisedValue(newValue) {
    this.scaledValue = this.snapToLegalValue(this.normalisedToScaledValue(newValue));
    const payload = { eventType: valueChangedEventId, value: this.scaledValue };
    whenBackendReady((backend) => backend.emitEvent(this.identifier, payload));
  }

  /** Call first thing when the user starts interacting with the slider. */
  sliderDragStarted() {
    whenBackendReady((backend) =>
      backend.emitEvent(this.identifier, { eventType: sliderDragStartedEventId })
    );
  }

  /** Call when the user has finished interacting with the slider. */
  sliderDragEnded() {
    whenBackendReady((backend) =>
      backend.emitEvent(this.identifier, { eventType: sliderDragEndedEventId })
    );
  }

  /** The value in the parameter's own range (NormalisableRange::convertFrom0to1). */
  getScaledValue() {
    return this.scaledValue;
  }

  getNormalisedValue() {
    return Math.pow(
      (this.scaledValue - this.properties.start) / (this.properties.end - this.properties.start),
      this.properties.skew
    );
  }

  /** Internal. */
  normalisedToScaledValue(normalisedValue) {
    const { start, end, skew } = this.properties;
    return roundTo8Decimals(Math.pow(normalisedValue, 1 / skew) * (end - start) + start);
  }

  /** Internal. */
  snapToLegalValue(value) {
    const { start, end, interval } = this.properties;

    if (interval == 0) return roundTo8Decimals(value);

    const steps = Math.round((value - start) / interval + 1e-12);
    const snapped = roundTo8Decimals(start + steps * interval);
    return Math.max(start, Math.min(end, snapped));
  }
}

/**
 * Mirror of a WebToggleButtonRelay of the same name.
 */
class ToggleState extends RelayState {
  constructor(name) {
    super("ToggleState", "__juce__toggles", "__juce__toggle", name);
    this.value = false;
    this.properties = { name: "", parameterIndex: -1 };
    this.connect();
  }

  storeValue(value) {
    this.value = value;
  }

  getValue() {
    return this.value;
  }

  setValue(newValue) {
    this.value = newValue;
    this.emit({ eventType: valueChangedEventId, value: this.value });
  }
}

/**
 * Mirror of a WebComboBoxRelay of the same name. The value is the normalised
 * choice index.
 */
class ComboBoxState extends RelayState {
  constructor(name) {
    super("ComboBoxState", "__juce__comboBoxes", "__juce__comboBox", name);
    this.value = 0.0;
    this.properties = { name: "", parameterIndex: -1, choices: [] };
    this.connect();
  }

  storeValue(value) {
    this.value = value;
  }

  choiceCount() {
    const choices = this.properties.choices;
    return Array.isArray(choices) ? choices.length : 0;
  }

  getChoiceIndex() {
    return Math.round(this.value * (this.choiceCount() - 1));
  }

  setChoiceIndex(index) {
    const numItems = this.choiceCount();
    this.value = numItems > 1 ? index / (numItems - 1) : 0.0;
    this.emit({ eventType: valueChangedEventId, value: this.value });
  }
}

//==============================================================================
function makeStateRegistry(StateClass, arrayName) {
  const states = new Map();

  if (getBackend() !== null)
    for (const name of getInitialisationArray(arrayName)) states.set(name, new StateClass(name));

  // States exist only once the backend does; the native side injects it before
  // the page runs, so null here means there is no native side at all.
  return (name) => {
    if (!states.has(name)) {
      if (getBackend() === null) return null;
      states.set(name, new StateClass(name));
    }

    return states.get(name);
  };
}

const getSliderState = makeStateRegistry(SliderState, "__juce__sliders");
const getToggleState = makeStateRegistry(ToggleState, "__juce__toggles");
const getComboBoxState = makeStateRegistry(ComboBoxState, "__juce__comboBoxes");

//==============================================================================
function getPlatform() {
  const platforms = getInitialisationArray("__juce__platform");
  return platforms.length > 0 ? platforms[0] : "";
}

/**
 * Prefixes `path` so that a request to the result reaches the native
 * resource provider.
 */
function getBackendResourceAddress(path) {
  const platform = getPlatform();

  if (platform == "windows" || platform == "android") return "https://juce.backend/" + path;

  if (platform == "macos" || platform == "ios" || platform == "linux")
    return "juce://juce.backend/" + path;

  console.warn("getBackendResourceAddress() called, but no JUCE native backend is detected.");
  return path;
}

/**
 * Reports the parameter index annotated on the element under the mouse, for
 * AudioProcessorEditor::getControlParameterIndex().
 */
class ControlParameterIndexUpdater {
  constructor(controlParameterIndexAnnotation) {
    this.controlParameterIndexAnnotation = controlParameterIndexAnnotation;
    this.lastElement = null;
    this.lastControlParameterIndex = null;
  }

  handleMouseMove(event) {
    const currentElement = document.elementFromPoint(event.clientX, event.clientY);

    if (currentElement === this.lastElement) return;
    this.lastElement = currentElement;

    let controlParameterIndex = -1;

    if (currentElement !== null) controlParameterIndex = this.#getControlParameterIndex(currentElement);

    if (controlParameterIndex === this.lastControlParameterIndex) return;
    this.lastControlParameterIndex = controlParameterIndex;

    const backend = getBackend();

    if (backend !== null) backend.emitEvent("__juce__controlParameterIndexChanged", controlParameterIndex);
  }

  #getControlParameterIndex(element) {
    const isValidNonRootElement = (e) => e !== null && e !== document.documentElement;

    while (isValidNonRootElement(element)) {
      if (element.hasAttribute(this.controlParameterIndexAnnotation))
        return element.getAttribute(this.controlParameterIndexAnnotation);

      element = element.parentElement;
    }

    return -1;
  }
}

export {
  getNativeFunction,
  getSliderState,
  getToggleState,
  getComboBoxState,
  getBackendResourceAddress,
  ControlParameterIndexUpdater,
};
