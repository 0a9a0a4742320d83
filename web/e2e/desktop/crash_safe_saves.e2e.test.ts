// A save and its workflow work survive a killed desktop program. The page of the running
// program is stopped at one step of saving a deal as "Won" (no call reaches the host after
// it, as if the process had died there), the process is killed with SIGKILL, and the program
// is started again on the same data folder: the rule's task then exists exactly once, no run
// is left "running", and no note of an unfinished save remains. The record and the note of
// its save are written in one transaction call, and so are the rule's run and its task, so a
// kill leaves both of each or neither. A payment recorded on an invoice is written with the note
// of its save the same way.
import { afterEach, describe, expect, it } from 'vitest';
import Database from 'better-sqlite3';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { install_bridge_gate } from './bridge_gate';
import { seed_business } from './database_file';
import { startDesktop, waitFor, type Desktop } from './harness';
import { button, field, page_driver } from './page_driver';

const WORKSPACE = 'ws_4b1c6a7e-0d52-4c43-9a55-1f0e2b7d9c11';
const DEAL = 'rec_0f5e7a2b-8c3d-4e1f-a6b9-2d4c8e0a1b3f';
const RULE = 'wf_9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d';
const NOTES = "setting_key LIKE 'lindenvale.save-intent.%'";

function open_database(data_dir: string): Database.Database {
  return new Database(join(data_dir, 'lindenvale.db'), { fileMustExist: true });
}

// A business with one deal in "Proposal" and the rule: when a deal becomes "Won", a task.
function seed(data_dir: string): void {
  const business = {
    id: WORKSPACE,
    name: 'Harbor Roofing',
    industry: 'General Business',
    at: '2026-01-05T09:00:00.000Z',
    records: [
      {
        id: DEAL,
        module: 'pipeline',
        data: { record: 'Roof replacement', contact: 'Ada Lovelace', stage: 'Proposal' },
      },
    ],
  };
  seed_business(data_dir, business, (db, at) => {
    db.prepare('INSERT INTO workflows VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)').run(
      RULE,
      WORKSPACE,
      'Kickoff',
      'pipeline',
      'stage',
      'Won',
      'create_task',
      JSON.stringify({ task: 'Schedule kickoff' }),
      1,
      at,
      at,
    );
    // The deals page opens on its table, where each deal has its Edit button.
    db.prepare('INSERT INTO workspace_settings VALUES (?, ?, ?)').run(WORKSPACE, 'module.pipeline.view', 'table');
  });
}

const INVOICE = 'rec_6d2e9b41-7a3c-4f58-b0e1-93c5d7a2f846';

// A business with one Sent invoice of 100, to record a payment on.
function seed_invoice(data_dir: string): void {
  seed_business(data_dir, {
    id: WORKSPACE,
    name: 'Harbor Roofing',
    industry: 'General Business',
    at: '2026-01-05T09:00:00.000Z',
    records: [
      {
        id: INVOICE,
        module: 'invoices',
        data: { number: 'INV-100', customer: 'Ada Lovelace', total: '100.00', status: 'Sent', due_date: '2026-02-01' },
      },
    ],
  });
}

function stored_invoice(data_dir: string): { status: string; entries: number; notes: number } {
  const db = open_database(data_dir);
  try {
    const invoice = JSON.parse(
      db.prepare('SELECT data_json FROM module_records WHERE id = ?').pluck().get(INVOICE) as string,
    ) as { status: string; payment_history?: string };
    return {
      status: invoice.status,
      entries: invoice.payment_history ? (JSON.parse(invoice.payment_history) as unknown[]).length : 0,
      notes: db.prepare(`SELECT count(*) FROM workspace_settings WHERE ${NOTES}`).pluck().get() as number,
    };
  } finally {
    db.close();
  }
}

interface Stored {
  stage: string;
  notes: number;
  runs: { status: string; attempts: number }[];
  tasks: string[];
}

function stored(data_dir: string): Stored {
  const db = open_database(data_dir);
  try {
    const deal = JSON.parse(
      db.prepare('SELECT data_json FROM module_records WHERE id = ?').pluck().get(DEAL) as string,
    ) as { stage: string };
    return {
      stage: deal.stage,
      notes: db.prepare(`SELECT count(*) FROM workspace_settings WHERE ${NOTES}`).pluck().get() as number,
      runs: db.prepare('SELECT status, attempts FROM workflow_runs').all() as { status: string; attempts: number }[],
      tasks: (
        db.prepare("SELECT data_json FROM module_records WHERE module_id = 'tasks'").pluck().all() as string[]
      ).map((text) => (JSON.parse(text) as { task: string }).task),
    };
  } finally {
    db.close();
  }
}

describe('crash-safe saves on the desktop', () => {
  let app: Desktop | undefined;
  let data_dir = '';
  afterEach(async () => {
    await app?.close();
    app = undefined;
    if (data_dir) rmSync(data_dir, { recursive: true, force: true });
  });

  const { find, click, type } = page_driver(() => app as Desktop);

  // Starts the program on a new data folder that `seed` fills and opens a page (by its heading);
  // `open` opens the form, `save` fills and presses it. The page stops before the call matching
  // `held` reaches the host, or once the call matching `after` is answered, and the process is
  // killed there.
  async function kill_while_saving(how: {
    seed: (data_dir: string) => void;
    page: string;
    title: string;
    open: () => Promise<void>;
    save: () => Promise<void>;
    held?: RegExp;
    after?: RegExp;
  }): Promise<void> {
    data_dir = mkdtempSync(join(tmpdir(), 'ostrabel-crash-'));
    how.seed(data_dir);
    app = await startDesktop({ dataDir: data_dir });
    await app.execute(`window.location.hash = '#page=${how.page}&workspace=${WORKSPACE}'`);
    await find(`//h1[normalize-space()="${how.title}"]`);
    await how.open();
    const gate = await install_bridge_gate(app);
    if (how.held) await gate.hold(how.held);
    if (how.after) await gate.stall_after(how.after);
    await how.save();
    if (how.held) await gate.held();
    if (how.after) await gate.stalled();
    process.kill(app.pid, 'SIGKILL');
    await app.close();
    app = undefined;
  }

  it.each([
    // The step after which the page stops, and what is on disk when the process dies.
    {
      // The process dies while the save's write is on its way: the host never ran it.
      step: 'the save before its write reached the host',
      held: /UPDATE module_records SET data_json/,
      killed: { stage: 'Proposal', notes: 0, runs: 0, tasks: 0 },
    },
    {
      // The record and the note of its save are written together, in one transaction call.
      step: 'the record write with the note of its save',
      after: /"cmd":"sql\.transaction".*UPDATE module_records SET data_json.*INSERT INTO workspace_settings/,
      killed: { stage: 'Won', notes: 1, runs: 0, tasks: 0 },
    },
    {
      // The rule's run and its task are written together, in one transaction call.
      step: 'the run of the rule and its task',
      after: /"cmd":"sql\.transaction".*INSERT INTO workflow_runs/,
      killed: { stage: 'Won', notes: 1, runs: 1, tasks: 1 },
    },
  ])('a kill after $step is finished at the next start', async ({ held, after, killed }) => {
    await kill_while_saving({
      seed,
      page: 'pipeline',
      title: 'Sales Pipeline',
      open: () => click(`//tr[td[normalize-space()="Roof replacement"]]${button('Edit')}`),
      save: async () => {
        await click(`${field('Stage')}/option[@value="Won"]`);
        await click(button('Save opportunity'));
      },
      held,
      after,
    });

    const at_kill = stored(data_dir);
    expect({
      stage: at_kill.stage,
      notes: at_kill.notes,
      runs: at_kill.runs.length,
      tasks: at_kill.tasks.length,
    }).toEqual(killed);
    // Never a run without its task: both went in whole, finished.
    if (killed.runs > 0) expect(at_kill.runs[0].status).toBe('success');

    app = await startDesktop({ dataDir: data_dir });
    const done = await waitFor('the unfinished save to be finished', 60_000, async () => {
      const now = stored(data_dir);
      return now.notes === 0 && now.runs.every((run) => run.status !== 'running') ? now : undefined;
    });
    if (killed.stage === 'Proposal') {
      // The record was never written: there is nothing to follow up.
      expect(done).toEqual({ stage: 'Proposal', notes: 0, runs: [], tasks: [] });
    } else {
      expect(done.stage).toBe('Won');
      expect(done.tasks).toEqual(['Schedule kickoff']);
      // A rule that ran before the kill is not run again.
      expect(done.runs).toEqual([{ status: 'success', attempts: 1 }]);
    }
  });

  it.each([
    {
      // The process dies while the payment's write is on its way: the host never ran it.
      step: 'the payment before its write reached the host',
      held: /UPDATE module_records SET data_json/,
      killed: { status: 'Sent', entries: 0, notes: 0 },
    },
    {
      // The invoice and the note of its save are written together, in one transaction call.
      step: 'the invoice write with the note of its save',
      after: /"cmd":"sql\.transaction".*UPDATE module_records SET data_json.*INSERT INTO workspace_settings/,
      killed: { status: 'Paid', entries: 1, notes: 1 },
    },
  ])('a kill after $step leaves the payment whole or not at all', async ({ held, after, killed }) => {
    await kill_while_saving({
      seed: seed_invoice,
      page: 'invoices',
      title: 'Invoices',
      open: () => click(`//tr[td[normalize-space()="INV-100"]]${button('Record payment')}`),
      save: async () => {
        await type(field('Payment amount'), '100');
        // The dialog's own button: the row behind it has one with the same words.
        await click(`//*[@role="dialog"]${button('Record payment')}`);
      },
      held,
      after,
    });

    expect(stored_invoice(data_dir)).toEqual(killed);

    app = await startDesktop({ dataDir: data_dir });
    const done = await waitFor('the unfinished payment to be finished', 60_000, async () => {
      const now = stored_invoice(data_dir);
      return now.notes === 0 ? now : undefined;
    });
    // Never a second entry: the next start only finishes what was stored.
    expect(done).toEqual({ ...killed, notes: 0 });
  });
});
