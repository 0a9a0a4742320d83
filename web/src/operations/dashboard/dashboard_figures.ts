// The dashboard's figures of one read, worked out once for it (kept with the read, so the
// panels of a page and a second visit while the read still serves share them) and a slice at
// a time, so the page draws and answers input while they are worked out.
import { finish_in_turns, type Steps } from '../../data/work_in_turns';
import { pulse_tally_steps, type PulseTally } from './business_pulse';
import { corrective_steps, type CorrectiveActions } from './corrective_actions';
import type { DashboardRead } from './dashboard_loads';
import { activity_steps, type WeeklyActivity } from './weekly_activity';

/** What Business Pulse shows of a read before its currency is known, and the moment it was read at. */
export interface PulseFigures {
  tally: PulseTally;
  activity: WeeklyActivity;
  at: Date;
}

interface ReadFigures {
  pulse: Promise<PulseFigures> | null;
  /** By currency: the actions' texts name amounts. */
  corrective: Map<string, Promise<CorrectiveActions>>;
}

const worked = new WeakMap<DashboardRead, ReadFigures>();

function figures_of(read: DashboardRead): ReadFigures {
  let figures = worked.get(read);
  if (!figures) {
    figures = { pulse: null, corrective: new Map() };
    worked.set(read, figures);
  }
  return figures;
}

function* pulse_steps({ input, at }: DashboardRead): Steps<PulseFigures> {
  const tally = yield* pulse_tally_steps(input, at);
  const activity = yield* activity_steps(input, at);
  return { tally, activity, at };
}

/** Business Pulse's figures of a read. */
export function pulse_figures_of(read: DashboardRead): Promise<PulseFigures> {
  const figures = figures_of(read);
  figures.pulse ??= finish_in_turns(pulse_steps(read));
  return figures.pulse;
}

/** The Corrective Action Center's actions of a read, their amounts in `currency`. */
export function corrective_figures_of(read: DashboardRead, currency: string): Promise<CorrectiveActions> {
  const { corrective } = figures_of(read);
  let actions = corrective.get(currency);
  if (!actions) {
    actions = finish_in_turns(corrective_steps(read.input, currency, read.at));
    corrective.set(currency, actions);
  }
  return actions;
}
