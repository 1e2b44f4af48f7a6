// Patch and bank management in the menu window: confirm texts, native calls,
// the unsaved-bank mark, and slot texts from bank files shown only as text.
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

async function menuPage(backend = {}, options = {}) {
  const page = await openEditor(browser, origin, { backend, ...options });
  page.dialogs = [];
  page.answer = true;
  page.onDialog = (d) => {
    page.dialogs.push(d.message());
    return page.answer ? d.accept() : d.dismiss();
  };
  await page.click("#menu_button");
  return page;
}
const calls = (p, name) => p.evaluate((n) => window.__fake.callsOf(n), name);
const saveBankText = (p) => p.textContent("#save_bank_button");
const settle = (p) => p.evaluate(() => new Promise((r) => setTimeout(r, 50)));
const header = (p) => p.textContent("#header_notification");
const DISCARD_QUESTION =
  "Create a new empty bank? All 64 single and 64 multi slots will be emptied; changes not saved to a bank file will be lost. Proceed?";
const REPLACE_QUESTION =
  "Load a bank file? All 64 single and 64 multi slots will be replaced; changes not saved to a bank file will be lost. Proceed?";

test("a slot text with markup is shown literally and runs nothing", async () => {
  const hostile = '<img src=x onerror="window.__pwned=1"><b>bold</b>';
  const p = await menuPage({
    bank: { single: [{ name: hostile, description: "<script>window.__pwned=2</script>", author: "<i>me</i>" }], multi: [{ name: hostile }] },
  });
  const shown = await p.evaluate(() => ({
    single: document.getElementById("single_patch_slot").options[0].text,
    multi: document.getElementById("multi_patch_slot").options[0].text,
    name: document.getElementById("single_patch_name").value,
    description: document.getElementById("single_patch_description").value,
    author: document.getElementById("single_patch_author").value,
    elements: document.querySelectorAll("#menu_window img, #menu_window b, #menu_window i, #menu_window script").length,
  }));
  assert.deepEqual(shown, {
    single: hostile, multi: hostile, name: hostile, description: "<script>window.__pwned=2</script>", author: "<i>me</i>", elements: 0,
  });
  await p.click("#load_single_patch_button");
  await p.waitForFunction(() => document.getElementById("header_notification").classList.contains("visible"));
  assert.equal(await p.textContent("#header_notification"), `${hostile} loaded to osc 1`);
  assert.equal(await p.$eval("#header_notification", (n) => n.children.length), 0);
  await settle(p);
  assert.equal(await p.evaluate(() => window.__pwned), undefined);
  await p.context().close();
});

test("storing a single patch asks first, sends its metadata and marks the bank unsaved", async () => {
  const p = await menuPage();
  assert.equal(await p.$eval("#save_single_patch_button", (b) => b.disabled), true);
  await p.selectOption("#single_patch_slot", "4");
  await p.selectOption("#single_patch_osc", "2");
  await p.click("#single_patch_edit_button");
  assert.equal(await p.textContent("#single_patch_edit_button"), "cancel");
  await p.fill("#single_patch_name", "   ");
  await p.selectOption("#single_patch_type", "bass");
  await p.fill("#single_patch_author", "  someone ");

  p.answer = false;
  await p.click("#save_single_patch_button");
  assert.deepEqual(p.dialogs, ["Save single patch 'single patch 5' to slot 5? This will replace the existing patch slot."]);
  assert.deepEqual(await calls(p, "saveSinglePatchSlot"), []);

  p.answer = true;
  await p.click("#save_single_patch_button");
  await settle(p);
  assert.deepEqual(await calls(p, "saveSinglePatchSlot"), [[2, 4, { name: "single patch 5", type: "bass", description: "", author: "someone" }]]);
  assert.equal(await p.$eval("#single_patch_slot", (s) => [s.value, s.options[4].text].join()), "4,single patch 5");
  assert.equal(await p.textContent("#single_patch_edit_button"), "edit");
  assert.equal(await saveBankText(p), "save bank *");
  assert.equal(await p.$eval("#save_bank_button", (b) => b.classList.contains("needs-save")), true);
  assert.deepEqual(await calls(p, "saveBankFile"), [], "no known bank file, so no save");
  await p.context().close();
});

test("after a bank load a stored multi patch saves the bank file at once", async () => {
  const p = await menuPage();
  await p.click("#load_bank_button");
  await settle(p);
  assert.equal((await calls(p, "getSingleBankMetadata")).length, 2);
  assert.deepEqual(p.dialogs, [REPLACE_QUESTION], "a bank this page never loaded may hold unsaved patches");
  p.dialogs = [];
  await p.click("#multi_patch_edit_button");
  await p.fill("#multi_patch_name", "Wide Pad");
  await p.click("#save_multi_patch_button");
  await settle(p);
  assert.deepEqual(p.dialogs, ["Save multi patch 'Wide Pad' to slot 1? This will replace the existing multi slot."]);
  assert.deepEqual(await calls(p, "saveMultiPatchSlot"), [[0, { name: "Wide Pad", type: "pad", description: "", author: "" }]]);
  assert.deepEqual(await calls(p, "saveBankFile"), [["/home/user/Korvelle/loaded.korbank"]]);
  assert.equal(await saveBankText(p), "save bank");

  // A failed store changes nothing and stays in edit mode.
  await p.click("#multi_patch_edit_button");
  await p.fill("#multi_patch_name", "Other");
  await p.evaluate(() => window.__fake.failNext.add("saveMultiPatchSlot"));
  await p.click("#save_multi_patch_button");
  await settle(p);
  assert.equal(await p.$eval("#multi_patch_slot", (s) => s.options[0].text), "Wide Pad");
  assert.equal(await p.textContent("#multi_patch_edit_button"), "cancel");
  // Changing the slot discards the edits and leaves edit mode.
  await p.selectOption("#multi_patch_slot", "1");
  await p.selectOption("#multi_patch_slot", "0");
  assert.equal(await p.inputValue("#multi_patch_name"), "Wide Pad");
  assert.equal(await p.textContent("#multi_patch_edit_button"), "edit");
  await p.context().close();
});

test("creating a bank opens the save dialog; cancelling leaves it unsaved until saved", async () => {
  const p = await menuPage();
  await p.evaluate(() => (window.__fake.saveDialogResult = { success: false, message: "Save canceled" }));
  await p.click("#create_bank_button");
  await settle(p);
  assert.deepEqual(await calls(p, "createNewBank"), [[]]);
  assert.deepEqual(await calls(p, "saveBankFile"), [[]]);
  assert.equal(await saveBankText(p), "save bank *");
  assert.equal(await p.$eval("#single_patch_slot", (s) => s.options[63].text), "-unused single slot-");

  await p.evaluate(() => (window.__fake.saveDialogResult = { success: true, message: "", filePath: "/tmp/new.korbank" }));
  p.answer = false;
  await p.click("#save_bank_button");
  assert.deepEqual(p.dialogs, [DISCARD_QUESTION, "Save full bank file? This will overwrite the existing bank file if it already exists. Proceed?"]);
  assert.equal((await calls(p, "saveBankFile")).length, 1);
  p.answer = true;
  await p.click("#save_bank_button");
  await settle(p);
  assert.deepEqual((await calls(p, "saveBankFile")).at(-1), []);
  assert.equal(await saveBankText(p), "save bank");
  await p.context().close();
});

test("loading patches tells the header and closes the menu; windows exclude each other", async () => {
  const p = await menuPage();
  await p.click("#load_single_patch_button");
  await settle(p);
  assert.deepEqual(await calls(p, "loadSinglePatchSlot"), [[0, 0]]);
  assert.equal(await p.textContent("#header_notification"), "single patch 1 loaded to osc 1");
  assert.equal(await p.$eval("#menu_window", (w) => w.classList.contains("open")), false);

  await p.click("#menu_button");
  await p.selectOption("#multi_patch_slot", "2");
  await p.click("#load_multi_patch_button");
  await settle(p);
  assert.deepEqual(await calls(p, "loadMultiPatchSlot"), [[2]]);
  assert.equal(await p.textContent("#header_notification"), "multi patch 3 loaded");

  await p.click("#header_logo");
  await p.click("#menu_button");
  const open = await p.evaluate(() => ["menu_window", "icon_window"].map((id) => document.getElementById(id).getAttribute("aria-hidden")));
  assert.deepEqual(open, ["false", "true"]);
  await p.context().close();
});

test("creating or loading a bank asks first unless the bank is kept unchanged in its file; declining changes nothing", async () => {
  const storeSingle = async (p) => {
    await p.click("#single_patch_edit_button");
    await p.fill("#single_patch_name", "Kept");
    await p.click("#save_single_patch_button");
    await settle(p);
  };
  const cases = [
    { name: "a bank this page never saved or loaded", asks: true, before: async () => {} },
    { name: "a bank just loaded from its file", asks: false, before: async (p) => p.click("#load_bank_button") },
    { name: "a loaded bank whose store was saved to its file", asks: false, before: async (p) => {
      await p.click("#load_bank_button");
      await settle(p);
      await storeSingle(p);
    } },
    { name: "a loaded bank whose store failed to reach its file", asks: true, before: async (p) => {
      await p.click("#load_bank_button");
      await settle(p);
      await p.evaluate(() => window.__fake.failNext.add("saveBankFile"));
      await storeSingle(p);
    } },
    { name: "a new bank whose save dialog was cancelled", asks: true, before: async (p) => {
      await p.click("#load_bank_button");
      await settle(p);
      await p.evaluate(() => (window.__fake.saveDialogResult = { success: false, message: "Save canceled" }));
      await p.click("#create_bank_button");
    } },
  ];
  const actions = [
    { button: "#create_bank_button", question: DISCARD_QUESTION, native: "createNewBank" },
    { button: "#load_bank_button", question: REPLACE_QUESTION, native: "loadBankFile" },
  ];
  for (const action of actions) {
    for (const c of cases) {
      const name = `${action.button}: ${c.name}`;
      const p = await menuPage({ bank: { single: [{ name: "My Lead" }] } });
      await c.before(p);
      await settle(p);
      const actionCalls = (await calls(p, action.native)).length;
      const mark = await saveBankText(p);
      const firstSlot = () => p.$eval("#single_patch_slot", (s) => s.options[0].text);
      const shown = await firstSlot();
      p.dialogs = [];
      p.answer = false;
      await p.click(action.button);
      await settle(p);
      const asked = p.dialogs.includes(action.question);
      assert.equal(asked, c.asks, name);
      if (c.asks) {
        assert.equal((await calls(p, action.native)).length, actionCalls, `${name}: declined, yet the slots were replaced`);
        assert.equal(await saveBankText(p), mark, name);
        assert.equal(await firstSlot(), shown, name);
      } else {
        assert.equal((await calls(p, action.native)).length, actionCalls + 1, name);
      }
      await p.context().close();
    }
  }
});

test("bank and patch outcomes show in the header: the native's message on failure, a short line on success", async () => {
  const p = await menuPage();
  const cases = [
    { name: "bank load refused", button: "#load_bank_button",
      arrange: () => (window.__fake.loadDialogResult = { success: false, message: "Invalid bank file" }), shows: "Invalid bank file" },
    { name: "bank load", button: "#load_bank_button",
      arrange: () => (window.__fake.loadDialogResult = { success: true, message: "", filePath: "/home/user/Korvelle/mine.korbank" }),
      shows: "bank loaded from mine.korbank" },
    { name: "bank save refused", button: "#save_bank_button",
      arrange: () => (window.__fake.saveDialogResult = { success: false, message: "Cannot write bank file" }), shows: "Cannot write bank file" },
    { name: "bank save", button: "#save_bank_button",
      arrange: () => (window.__fake.saveDialogResult = { success: true, message: "", filePath: "/tmp/x/saved.korbank" }),
      shows: "bank saved to saved.korbank" },
    { name: "patch load refused", button: "#load_single_patch_button",
      arrange: () => {
        window.__fake.failureMessage = "Single patch slot not loaded";
        window.__fake.failNext.add("loadSinglePatchSlot");
      }, shows: "Single patch slot not loaded" },
  ];
  for (const c of cases) {
    await p.evaluate(() => {
      const note = document.getElementById("header_notification");
      note.textContent = "";
      note.classList.remove("visible");
    });
    await p.evaluate(c.arrange);
    if (!(await p.$eval("#menu_window", (w) => w.classList.contains("open")))) await p.click("#menu_button");
    await p.click(c.button);
    await settle(p);
    assert.equal(await header(p), c.shows, c.name);
    assert.equal(await p.$eval("#header_notification", (n) => n.classList.contains("visible")), true, c.name);
  }

  // A store tells where the patch went, and a bank file that cannot take it says so.
  await p.click("#multi_patch_edit_button");
  await p.fill("#multi_patch_name", "Wide Pad");
  await p.click("#save_multi_patch_button");
  await settle(p);
  assert.equal(await header(p), "Wide Pad saved to slot 1");
  await p.click("#multi_patch_edit_button");
  await p.evaluate(() => {
    window.__fake.failureMessage = "Cannot write bank file";
    window.__fake.failNext.add("saveBankFile");
  });
  await p.click("#save_multi_patch_button");
  await settle(p);
  assert.equal(await header(p), "Cannot write bank file");
  assert.equal(await saveBankText(p), "save bank *");
  await p.context().close();
});

test("a bank error stays, in red, until dismissed or the next action; successes and cancels fade as before", async () => {
  const p = await menuPage({}, { clock: true });
  const colour = () => p.$eval("#header_notification", (n) => getComputedStyle(n).color);
  const note = () => p.$eval("#header_notification", (n) => {
    const dismiss = document.getElementById("header_notification_dismiss");
    return { text: n.textContent, visible: n.classList.contains("visible"), error: n.classList.contains("error"), dismissable: !!dismiss && !dismiss.hidden };
  });
  const openMenu = async () => {
    if (!(await p.$eval("#menu_window", (w) => w.classList.contains("open")))) await p.click("#menu_button");
  };
  const refusal = "Invalid bank file: /home/user/Korvelle/cut.korbank: no element found (line 12, column 40)";
  const failLoad = async () => {
    await p.evaluate((message) => (window.__fake.loadDialogResult = { success: false, message }), refusal);
    await openMenu();
    await p.click("#load_bank_button");
    await advanceClock(p, 200);
  };

  await failLoad();
  const shown = { text: refusal, visible: true, error: true, dismissable: true };
  assert.deepEqual(await note(), shown);
  const errorColour = await colour();
  await advanceClock(p, 10000);
  assert.deepEqual(await note(), shown, "an error must not fade away");
  await p.click("#header_notification_dismiss");
  assert.deepEqual(await note(), { text: refusal, visible: false, error: false, dismissable: false });

  // The next action ends the error; its success shows in the success colour and fades.
  await failLoad();
  await p.click("#load_single_patch_button");
  await advanceClock(p, 200);
  assert.deepEqual(await note(), { text: "single patch 1 loaded to osc 1", visible: true, error: false, dismissable: false });
  assert.notEqual(await colour(), errorColour, "errors and successes look alike");
  await advanceClock(p, 5200);
  assert.equal((await note()).visible, false);

  // A cancelled dialog is no error.
  await p.evaluate(() => (window.__fake.saveDialogResult = { success: false, message: "Save canceled" }));
  await openMenu();
  await p.click("#save_bank_button");
  await advanceClock(p, 200);
  assert.deepEqual(await note(), { text: "Save canceled", visible: true, error: false, dismissable: false });
  await p.context().close();
});
