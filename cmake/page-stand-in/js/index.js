// Stand-in page script: loads the bridge and reports that the editor answers.
import * as Juce from "./juce/index.js";

const status = document.getElementById("status");
const getTempoSyncInfo = Juce.getNativeFunction("getTempoSyncInfo");

getTempoSyncInfo().then((info) => {
  status.textContent = "Bridge ready: " + JSON.stringify(info);
  window.korvelleBridgeReady = true;
});
