// Start-up probe: tells on the console whether the native bridge is present.
if (typeof window.__JUCE__ !== "undefined" || typeof window.Juce !== "undefined") console.log("JUCE native bridge detected");
else console.warn("JUCE native bridge not detected");
