// Dialogs of the shell's page tests: one stacked over another, and one of the whole window
// opened over a nested dialog of the page.
import { useState } from 'react';
import { Modal } from '../Modal';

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
