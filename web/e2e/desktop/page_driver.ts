// Finding, clicking and typing into the page of a running desktop program through WebDriver,
// for the tests that walk the program's own forms.
import { waitFor, type Desktop } from './harness';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
// Keys of the driver's key codes: Control pressed, "a" (select all), Control released; Delete.
const SELECT_ALL = '\uE009a\uE009';
const DELETE = '\uE017';

/** The input or select that follows the label with this text. */
export const field = (label: string) =>
  `//label[normalize-space()="${label}"]/following-sibling::*[self::input or self::select][1]`;
/** The text area that follows the label with this text. */
export const text_area = (label: string) => `//label[normalize-space()="${label}"]/following-sibling::textarea[1]`;
/** The button with this text. */
export const button = (name: string) => `//button[normalize-space()="${name}"]`;

export interface PageDriver {
  find(xpath: string): Promise<string>;
  click(xpath: string): Promise<void>;
  /** Empties the field as a user does (selects its text, deletes it), then types the text into it. */
  type(xpath: string, text: string): Promise<void>;
  shows(text: string): Promise<void>;
  /** Waits for an element whose whole text is `text` ("1 record" is not found in "11 records"). */
  shows_exactly(text: string): Promise<void>;
  gone(text: string): Promise<void>;
  no_dialog(): Promise<void>;
  /** Opens the fold whose summary reads `summary` until it shows `text`: a page that draws its
   * folds anew while it loads closes them again, so the fold is opened again when it is closed. */
  open_fold(summary: string, text: string): Promise<void>;
  /** Opens the first business from the form of a program without one; answers its id. */
  open_first_business(name: string, industry: string): Promise<string>;
}

/** `app` is asked for the program on each call, so the driver can be made before the program starts. */
// How long an element or a text may take to appear before the test gives up: only a stop for
// a page that will never show it, long enough for a busy machine.
const PAGE_WAIT_MS = 60_000;

export function page_driver(app: () => Desktop): PageDriver {
  async function find(xpath: string): Promise<string> {
    return waitFor(`element ${xpath}`, PAGE_WAIT_MS, async () => {
      const found = await app()
        .webdriver<Record<string, string>>('POST', '/element', { using: 'xpath', value: xpath })
        .catch(() => undefined);
      return found?.[ELEMENT];
    });
  }
  async function page_says(what: string, script: string, args: unknown[] = []) {
    try {
      await waitFor(what, PAGE_WAIT_MS, async () => (await app().execute<boolean>(script, args)) || undefined);
    } catch (error) {
      throw new Error(`${(error as Error).message}\nThe page showed:\n${await page_text()}`);
    }
  }
  // What the page reads, for a failed wait's message (the window may be gone by then).
  async function page_text(): Promise<string> {
    try {
      const text = await app().execute<string>('return document.body.innerText');
      return text.length > 4000 ? `${text.slice(0, 4000)}…` : text;
    } catch {
      return '(the page could not be read)';
    }
  }
  // An element the page is still laying out or drawing anew (on a busy machine) cannot take the
  // click or the keys yet: it is found again and `act` tried again until it does; any other
  // refusal ends the test. A disabled control (a form's buttons and fields while it saves) is
  // waited for, as a user waits: the driver would "click" it without a word and the press would
  // be lost.
  async function on_element(what: string, xpath: string, act: (id: string) => Promise<unknown>) {
    let refused: unknown;
    try {
      await waitFor(`${what} ${xpath}`, PAGE_WAIT_MS, async () => {
        try {
          const id = await find(xpath);
          if (!(await app().webdriver<boolean>('GET', `/element/${id}/enabled`))) return undefined;
          await act(id);
        } catch (error) {
          if (/not interactable|stale element|click intercepted/i.test(String((error as Error)?.message)))
            return undefined;
          refused = error;
        }
        return true;
      });
    } catch (error) {
      throw new Error(`${(error as Error).message}\nThe page showed:\n${await page_text()}`);
    }
    if (refused) throw refused;
  }
  // The control is first scrolled to the middle of its scrolled boxes: the driver scrolls it only
  // until it shows at an edge, where a row action of a wide table's scrolled box may still lie
  // under the box's edge or a sticky column when the window draws without compositing.
  const click = (xpath: string) =>
    on_element('a click on', xpath, async (id) => {
      await app().execute("arguments[0].scrollIntoView({ block: 'center', inline: 'center' })", [{ [ELEMENT]: id }]);
      await app().webdriver('POST', `/element/${id}/click`, {});
    });
  // The field is emptied as a user empties it, by selecting its text and deleting it: the
  // driver's own clear command sets the value from a script, which a page holding the field's
  // value in its state never hears of, so that the page's next drawing puts the old text back
  // in front of the typed one. Keys sent to a field drawn anew before they arrived are sent again
  // to the new field (each sending empties it first).
  const type = (xpath: string, text: string) =>
    on_element('typing into', xpath, (id) =>
      app().webdriver('POST', `/element/${id}/value`, { text: `${SELECT_ALL}${DELETE}${text}` }),
    );
  const shows = (text: string) =>
    page_says(`text ${text}`, 'return document.body.innerText.includes(arguments[0])', [text]);
  return {
    find,
    click,
    type,
    shows,
    shows_exactly: (text) =>
      page_says(
        `an element reading ${text}`,
        'return [...document.querySelectorAll("body *")].some((e) => e.children.length === 0 && e.textContent.trim() === arguments[0])',
        [text],
      ),
    gone: (text) => page_says(`no text ${text}`, 'return !document.body.innerText.includes(arguments[0])', [text]),
    no_dialog: () => page_says('the form to close', 'return document.querySelector("[role=dialog]") === null'),
    open_fold: (summary, text) =>
      page_says(
        `the fold ${summary} showing ${text}`,
        `const fold = [...document.querySelectorAll('details > summary')].find((s) => s.textContent.trim() === arguments[0]);
         if (!fold) return false;
         if (!fold.parentElement.open) fold.click();
         return document.body.innerText.includes(arguments[1]);`,
        [summary, text],
      ),
    async open_first_business(name, industry) {
      await shows('Let’s open your workspace.');
      await type('//input[@placeholder="Example: Northside Electric"]', name);
      await click(`${field('Business type')}//option[@value="${industry}"]`);
      await click(button('Open my workspace'));
      await shows('RUN YOUR BUSINESS');
      // The address names the new business once the page has gone to its workspace.
      return waitFor('the new business in the address', PAGE_WAIT_MS, async () => {
        const hash = await app().execute<string>('return window.location.hash');
        return /workspace=([^&]+)/.exec(hash)?.[1];
      });
    },
  };
}
