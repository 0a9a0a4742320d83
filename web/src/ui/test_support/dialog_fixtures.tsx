// Dialogs of the shell's page tests: a page that opens one, one stacked over another, and one of
// the whole window opened over a nested dialog of the page.
import { useState } from 'react';
import { Modal } from '../Modal';

/** A page with a navigation and "+ New record", which opens "New Tasks" with its field focused. */
export function PageWithDialog() {
  const [open, set_open] = useState(false);
  return (
    <>
      <nav>
        <button type="button">Invoices</button>
      </nav>
      <button type="button" onClick={() => set_open(true)}>
        + New record
      </button>
      {open ? (
        <Modal title="New Tasks" onClose={() => set_open(false)}>
          <input aria-label="Task" autoFocus />
          <button type="button">Save</button>
        </Modal>
      ) : null}
    </>
  );
}

/** "Inner" open over "Outer"; Escape or a press outside closes "Inner" for good. */
export function StackedDialogs({ on_outer_close }: { on_outer_close: () => void }) {
  const [inner, set_inner] = useState(true);
  return (
    <Modal title="Outer" onClose={on_outer_close}>
      <button type="button">outer action</button>
      {inner ? (
        <Modal title="Inner" onClose={() => set_inner(false)}>
          <button type="button">inner action</button>
        </Modal>
      ) : null}
    </Modal>
  );
}

/** "Over all", a dialog of the whole window, opened after "Inner" nested in "Outer". */
export function DialogOverNestedOnes({ on_inner_close }: { on_inner_close: () => void }) {
  return (
    <>
      <Modal title="Outer" onClose={() => undefined}>
        <Modal title="Inner" onClose={on_inner_close} />
      </Modal>
      <Modal title="Over all" onClose={() => undefined} overOpenDialogs />
    </>
  );
}
