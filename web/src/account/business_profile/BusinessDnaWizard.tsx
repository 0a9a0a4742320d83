import { useState } from 'react';
import type { Workspace } from '../../data/types';
import { Modal, failure_message } from '../../ui';
import { industry_pack } from '../../data/catalogue';
import {
  profile_from_answers,
  wizard_answers,
  wizard_start_answers,
  type BusinessDna,
  type WizardAnswers,
  type WizardQuestion,
} from './business_profile';
import { DNA_NOT_SAVED_PREFIX, save_business_dna } from './profile_settings';

export interface BusinessDnaWizardProps {
  business: Workspace;
  initial: BusinessDna | null;
  close: () => void;
  saved: () => void;
}

interface WizardStep {
  eyebrow: string;
  heading: (name: string) => string;
  text: string;
  questions: [WizardQuestion, string][];
}

const STEPS: readonly WizardStep[] = [
  {
    eyebrow: 'HOW WORK MOVES',
    heading: (name) => `How does ${name} operate?`,
    text: 'This sets the shape of the sales-to-delivery system.',
    questions: [
      ['team_size', 'Team size'],
      ['sales_motion', 'How do customers usually buy?'],
      ['delivery_model', 'How is the work usually delivered?'],
    ],
  },
  {
    eyebrow: 'MONEY FLOW',
    heading: () => 'How does money move through the business?',
    text: 'Ostrabel uses this later to shape billing and cash-flow playbooks.',
    questions: [
      ['billing_timing', 'When do you normally bill?'],
      ['average_sale', 'Typical customer value'],
    ],
  },
  {
    eyebrow: 'OWNER PRIORITIES',
    heading: () => 'What should Ostrabel help improve first?',
    text: 'These answers determine the first operating focus shown on the dashboard.',
    questions: [
      ['primary_goal', 'Primary business goal'],
      ['biggest_constraint', 'Biggest constraint right now'],
    ],
  },
];

/** Seven questions in three steps; saving keeps the wizard open with its answers when it fails. */
export function BusinessDnaWizard({ business, initial, close, saved }: BusinessDnaWizardProps) {
  const [index, set_index] = useState(0);
  const [answers, set_answers] = useState<WizardAnswers>(() => wizard_start_answers(business.industry, initial));
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState('');
  const step = STEPS[index];
  const last = index === STEPS.length - 1;

  const save = () => {
    set_saving(true);
    set_error('');
    save_business_dna(business.id, profile_from_answers(answers, initial, new Date())).then(
      () => {
        set_saving(false);
        saved();
      },
      (reason: unknown) => {
        set_saving(false);
        set_error(`${DNA_NOT_SAVED_PREFIX}${failure_message(reason, 'Unknown error')}`);
      },
    );
  };

  return (
    <Modal title={step.heading(business.name)} eyebrow={step.eyebrow} onClose={close} locked={saving}>
      <div className="dna-wizard stack">
        <p className="muted">{`Step ${index + 1} of 3`}</p>
        <p className="muted">{step.text}</p>
        {step.questions.map(([question, label]) => (
          <fieldset key={question} className="dna-question">
            <legend>{label}</legend>
            <div className="button-row">
              {wizard_answers[question].map((answer) => (
                <button
                  key={answer}
                  type="button"
                  className={answers[question] === answer ? 'chip chip-selected' : 'chip'}
                  aria-pressed={answers[question] === answer}
                  onClick={() => set_answers((current) => ({ ...current, [question]: answer }))}
                >
                  {answer}
                </button>
              ))}
            </div>
          </fieldset>
        ))}
        {last ? (
          <p className="muted">{`Industry pack: ${industry_pack(business.industry)} · ${business.industry}`}</p>
        ) : null}
        {error ? <p role="alert">{error}</p> : null}
        <div className="button-row">
          <button
            type="button"
            className="button-ghost"
            disabled={saving}
            onClick={() => (index === 0 ? close() : set_index(index - 1))}
          >
            {index === 0 ? 'Cancel' : 'Back'}
          </button>
          {last ? (
            <button type="button" className="button-primary" disabled={saving} onClick={save}>
              {saving ? 'Saving…' : initial ? 'Update Business DNA' : 'Activate Business DNA'}
            </button>
          ) : (
            <button type="button" className="button-primary" onClick={() => set_index(index + 1)}>
              Continue
            </button>
          )}
        </div>
      </div>
    </Modal>
  );
}
