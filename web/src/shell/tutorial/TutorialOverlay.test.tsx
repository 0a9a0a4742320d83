import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import { Modal } from '../../ui/Modal';
import { TutorialOverlay } from './TutorialOverlay';
import { read_tutorial_state, write_tutorial_state, default_tutorial_state } from './tutorial_state';

const MODULES: ModuleDefinition[] = [
  { id: 'contacts', label: 'Customers', description: '', columns: [] },
  { id: 'inventory', label: 'Parts & Materials', description: '', columns: [] },
];
const GLOBAL_PAGES = ['dashboard'];
const scope = { accountId: 'device:dev_1', businessId: 'ws_1' };
// dashboard: page, five team controls, switch, help, way on (1-9); contacts: page, new, save,
// search, edit, delete, way on (10-16); inventory: page, new, save, search, adjust, edit, delete (17-23).
const STEP_COUNT = 23;

// A stand-in for the shell: a sidebar, a page area with its heading and a few marked controls,
// and a record form that opens as a dialog.
function Shell({ start = 'dashboard' }: { start?: string }) {
  const [page, set_page] = useState(start);
  const [form, set_form] = useState(false);
  return (
    <>
      <nav>
        {['dashboard', 'contacts', 'inventory'].map((id) => (
          <button key={id} type="button" data-tutorial-id={`nav-${id}`} onClick={() => set_page(id)}>
            {`Go ${id}`}
          </button>
        ))}
      </nav>
      <button type="button" data-tutorial-id="open-help">
        Help
      </button>
      <fieldset data-tutorial-page={page} key={page}>
        <h1>{`Heading of ${page}`}</h1>
        {page === 'contacts' ? (
          <>
            <button type="button" data-tutorial-id="new-contacts" onClick={() => set_form(true)}>
              + New record
            </button>
            <input data-tutorial-id="search-contacts" aria-label="Search customers" />
          </>
        ) : null}
        {form ? (
          <Modal title="New Customers" onClose={() => set_form(false)}>
            <input aria-label="Customer Name" />
            <button type="button" data-tutorial-id="save-contacts">
              Save record
            </button>
          </Modal>
        ) : null}
      </fieldset>
      <p data-testid="page">{page}</p>
      <TutorialOverlay
        currentPage={page}
        modules={MODULES}
        globalPages={GLOBAL_PAGES}
        navigate={set_page}
        scope={scope}
      />
    </>
  );
}

let preference_changes = 0;
const count_change = () => {
  preference_changes += 1;
};

beforeEach(() => {
  localStorage.clear();
  preference_changes = 0;
  window.addEventListener('ostrabel:tutorial-preference-changed', count_change);
  // jsdom lays nothing out: give every element a box.
  vi.spyOn(Element.prototype, 'getClientRects').mockImplementation(
    () => [new DOMRect(100, 100, 80, 30)] as unknown as DOMRectList,
  );
  vi.spyOn(Element.prototype, 'getBoundingClientRect').mockImplementation(() => new DOMRect(100, 100, 80, 30));
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  window.removeEventListener('ostrabel:tutorial-preference-changed', count_change);
});

function send(name: string) {
  act(() => {
    window.dispatchEvent(new Event(`ostrabel:tutorial-${name}`));
  });
}

function card(): HTMLElement {
  const found = document.querySelector<HTMLElement>('.tutorial-card');
  if (!found) throw new Error('no tutorial card');
  return found;
}

async function shows_step(number: number, title: string) {
  await waitFor(() => expect(screen.getByText(`TUTORIAL MODE · ${number} OF ${STEP_COUNT}`)).toBeInTheDocument());
  expect(within(card()).getByRole('heading', { name: title })).toBeInTheDocument();
}

describe('TutorialOverlay', () => {
  it('shows nothing until started, then frames the page heading and moves with Next and Back', async () => {
    const user = userEvent.setup();
    render(<Shell />);
    expect(screen.queryByText(/TUTORIAL MODE/)).not.toBeInTheDocument();
    send('start');
    await shows_step(1, 'Home');
    expect(card()).toHaveFocus();
    expect(within(card()).getByRole('button', { name: 'Back' })).toBeDisabled();
    await waitFor(() => expect(document.querySelector('.tutorial-frame')).not.toBeNull());
    expect(document.querySelector('.tutorial-frame')).toHaveStyle({ top: '95px', left: '95px', width: '90px' });
    expect(document.querySelector('.tutorial-arrow')).toHaveTextContent('⬇');
    expect(preference_changes).toBe(1);

    await user.click(within(card()).getByRole('button', { name: 'Next' }));
    await shows_step(8, 'Get help');
    expect(read_tutorial_state(scope)).toMatchObject({ enabled: true, stepId: 'dashboard:help' });
    expect(read_tutorial_state(scope).completed).toEqual(['dashboard:page']);
    await user.click(within(card()).getByRole('button', { name: 'Back' }));
    await shows_step(1, 'Home');
  });

  it('passes over controls that are not on the page, counting them skipped, and never offers a fourth button', async () => {
    const user = userEvent.setup();
    render(<Shell />);
    send('start');
    await shows_step(1, 'Home');
    // The five people-and-access controls and the business switcher are not on this page.
    await user.click(within(card()).getByRole('button', { name: 'Next' }));
    await shows_step(8, 'Get help');
    expect(read_tutorial_state(scope)).toMatchObject({
      completed: ['dashboard:page'],
      skipped: [
        'dashboard:control-0',
        'dashboard:control-1',
        'dashboard:control-2',
        'dashboard:control-3',
        'dashboard:control-4',
        'dashboard:switch',
      ],
    });
    expect(within(card()).queryByText(/currently unavailable/)).not.toBeInTheDocument();
    expect(
      within(card())
        .getAllByRole('button')
        .map((button) => button.textContent),
    ).toEqual(['×', 'Back', 'Skip this step', 'Next', 'Turn tutorial off']);
    // Back passes over them too.
    await user.click(within(card()).getByRole('button', { name: 'Back' }));
    await shows_step(1, 'Home');
  });

  it('marks a resumed step whose control is missing unavailable, and Next goes on to one that is there', async () => {
    const user = userEvent.setup();
    write_tutorial_state(scope, { ...default_tutorial_state(), stepId: 'dashboard:control-1' });
    render(<Shell />);
    send('resume');
    await shows_step(3, 'Choose an employee role');
    await waitFor(() =>
      expect(within(card()).getByText(/This control is currently unavailable\./)).toBeInTheDocument(),
    );
    await user.click(within(card()).getByRole('button', { name: 'Next' }));
    await shows_step(8, 'Get help');
    expect(read_tutorial_state(scope).skipped).toEqual([
      'dashboard:control-1',
      'dashboard:control-2',
      'dashboard:control-3',
      'dashboard:control-4',
      'dashboard:switch',
    ]);
    await waitFor(() => expect(within(card()).queryByText(/currently unavailable/)).not.toBeInTheDocument());
  });

  it('opens the next page for the user, and follows the user to a page opened by hand', async () => {
    const user = userEvent.setup();
    render(<Shell />);
    send('start');
    await shows_step(1, 'Home');
    // Home, then Get help: the controls between are not on this stand-in page.
    for (let i = 0; i < 2; i += 1) await user.click(within(card()).getByRole('button', { name: 'Next' }));
    await shows_step(9, 'Open Customers');
    await user.click(within(card()).getByRole('button', { name: 'Next' }));
    await shows_step(10, 'Customers');
    expect(screen.getByTestId('page')).toHaveTextContent('contacts');

    await user.click(screen.getByRole('button', { name: 'Go inventory' }));
    await shows_step(17, 'Parts & Materials');
    expect(read_tutorial_state(scope).stepId).toBe('inventory:page');
  });

  it('explains a risky control without operating it', async () => {
    write_tutorial_state(scope, { ...default_tutorial_state(), enabled: true, stepId: 'contacts:delete' });
    render(<Shell start="contacts" />);
    await shows_step(15, 'Delete customers');
    expect(
      within(card()).getByText(
        'Explanation only. Select Next to continue the tutorial. You do not need to click this control; using it separately follows the normal review and confirmation steps.',
      ),
    ).toBeInTheDocument();
  });

  it('resumes where it stood, opening its page, and starts at the current page for a step that is gone', async () => {
    write_tutorial_state(scope, { ...default_tutorial_state(), enabled: true, stepId: 'inventory:new' });
    const { unmount } = render(<Shell />);
    await shows_step(18, 'Add in Parts & Materials');
    expect(screen.getByTestId('page')).toHaveTextContent('inventory');
    unmount();

    write_tutorial_state(scope, { ...default_tutorial_state(), enabled: true, stepId: 'vision:page' });
    render(<Shell start="contacts" />);
    await shows_step(10, 'Customers');
    expect(read_tutorial_state(scope).stepId).toBe('contacts:page');
  });

  it('closes on Escape to be resumed, and stays off once turned off', async () => {
    const user = userEvent.setup();
    const { unmount } = render(<Shell />);
    screen.getByRole('button', { name: 'Help' }).focus();
    send('start');
    await shows_step(1, 'Home');
    await user.keyboard('{Escape}');
    expect(screen.queryByText(/TUTORIAL MODE/)).not.toBeInTheDocument();
    expect(read_tutorial_state(scope)).toMatchObject({ enabled: false, suppressed: false });
    expect(screen.getByRole('button', { name: 'Help' })).toHaveFocus();

    send('resume');
    await shows_step(1, 'Home');
    await user.click(within(card()).getByRole('button', { name: 'Turn tutorial off' }));
    expect(screen.queryByText(/TUTORIAL MODE/)).not.toBeInTheDocument();
    expect(read_tutorial_state(scope)).toMatchObject({ enabled: false, suppressed: true });
    unmount();
    render(<Shell />);
    expect(screen.queryByText(/TUTORIAL MODE/)).not.toBeInTheDocument();
    send('off');
    expect(read_tutorial_state(scope)).toMatchObject({ enabled: false, suppressed: true });
  });

  it('counts a step whose control went behind a dialog skipped, though no frame has measured it since', async () => {
    // The frames that measure the page never come: Next reads the page as it stands.
    vi.spyOn(window, 'requestAnimationFrame').mockImplementation(() => 1);
    vi.spyOn(window, 'cancelAnimationFrame').mockImplementation(() => undefined);
    const user = userEvent.setup();
    write_tutorial_state(scope, { ...default_tutorial_state(), enabled: true, stepId: 'contacts:new' });
    render(<Shell start="contacts" />);
    await shows_step(11, 'Add in Customers');
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    await user.click(within(card()).getByRole('button', { name: 'Next' }));
    await shows_step(12, 'Save a customer');
    expect(read_tutorial_state(scope)).toMatchObject({ completed: [], skipped: ['contacts:new'] });
  });

  it('stays usable beside a record form, and moves on to another page only once the form is closed', async () => {
    const user = userEvent.setup();
    write_tutorial_state(scope, { ...default_tutorial_state(), enabled: true, stepId: 'contacts:new' });
    render(<Shell start="contacts" />);
    await shows_step(11, 'Add in Customers');
    await user.click(screen.getByRole('button', { name: '+ New record' }));
    const form = screen.getByRole('dialog', { name: 'New Customers' });
    expect(document.querySelector('.tutorial-layer')?.closest('[inert]')).toBeNull();

    // The form's own control is a step of the tour; the page behind the form is not usable now.
    await user.click(within(card()).getByRole('button', { name: 'Next' }));
    await shows_step(12, 'Save a customer');
    await waitFor(() => expect(within(card()).queryByText(/currently unavailable/)).not.toBeInTheDocument());
    // The rest of this page is behind the form: Next goes on to the next page, which opens once
    // the form is closed.
    await user.click(within(card()).getByRole('button', { name: 'Next' }));
    await shows_step(17, 'Parts & Materials');
    // The button that opened the form is behind it now, so it counts as skipped too.
    expect(read_tutorial_state(scope).skipped).toEqual([
      'contacts:new',
      'contacts:search',
      'contacts:edit',
      'contacts:delete',
      'contacts:open-inventory',
    ]);
    expect(screen.getByTestId('page')).toHaveTextContent('contacts');
    expect(screen.getByLabelText('Customer Name')).toBeInTheDocument();
    // Escape in the card is the tour's; the form stays open.
    fireEvent.keyDown(card(), { key: 'Escape' });
    expect(screen.getByRole('dialog', { name: 'New Customers' })).toBe(form);
    send('resume');
    await shows_step(17, 'Parts & Materials');
    expect(screen.getByTestId('page')).toHaveTextContent('contacts');
    await user.click(within(form).getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.getByTestId('page')).toHaveTextContent('inventory'));
    await shows_step(17, 'Parts & Materials');
  });
});
