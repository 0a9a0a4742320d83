import { useId, useState, type FormEvent } from 'react';
import type { Workspace } from '../../data/types';
import { Modal } from '../../ui/Modal';
import { BusinessNameField } from './BusinessNameField';
import { BusinessTypePicker } from './BusinessTypePicker';
import { TeamAndGoalFields } from './TeamAndGoalFields';
import { DEFAULT_GOAL_ID, DEFAULT_TEAM_SIZE } from './business_dna';
import { business_input_complete, create_business, CREATE_BUSINESS_FAILED } from './create_business';
import { use_business_draft } from './use_business_draft';
import { normalize_website_address } from './website_address';
import './businesses.css';
import { failure_message } from '../../ui/failure_message';

const SWITCH_FAILED = 'The business was created, but Ostrabel could not switch to it';

export interface NewBusinessDialogProps {
  /** The label of the module to open afterwards, if any. */
  destinationLabel?: string;
  onClose: () => void;
  /** Switches the shell to the new business; a failure is shown in the dialog. */
  onCreated: (workspace: Workspace) => Promise<void> | void;
}

/** The dialog that adds a business once one exists. */
export function NewBusinessDialog({ destinationLabel, onClose, onCreated }: NewBusinessDialogProps) {
  const { draft, update, clear, error: draft_error } = use_business_draft('additional');
  const [website, set_website] = useState('');
  const [team_size, set_team_size] = useState(DEFAULT_TEAM_SIZE);
  const [goal_id, set_goal_id] = useState(DEFAULT_GOAL_ID);
  const [phase, set_phase] = useState<'editing' | 'creating' | 'created'>('editing');
  const [error, set_error] = useState('');
  const website_id = useId();
  const locked = phase !== 'editing';

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const input = { name: draft.name, industry: draft.industry, team_size, goal_id };
    if (locked || !business_input_complete(input)) return;
    set_error('');
    let normalized: string;
    try {
      normalized = normalize_website_address(website);
    } catch (failure) {
      set_error(failure_message(failure));
      return;
    }
    set_phase('creating');
    let workspace: Workspace;
    try {
      workspace = await create_business({ ...input, website: normalized });
    } catch (failure) {
      set_error(failure_message(failure) || CREATE_BUSINESS_FAILED);
      set_phase('editing');
      return;
    }
    clear();
    set_phase('created');
    try {
      await onCreated(workspace);
    } catch (failure) {
      const message = failure_message(failure);
      set_error(message ? `${SWITCH_FAILED}: ${message}` : `${SWITCH_FAILED}. Reopen the app to continue.`);
    }
  };

  const label =
    phase === 'creating'
      ? 'Creating business…'
      : phase === 'created'
        ? 'Business created'
        : destinationLabel
          ? `Create & open ${destinationLabel}`
          : 'Open workspace';

  return (
    <Modal
      title="Add your business"
      subtitle="A name and business type are enough to start. Everything else is optional."
      closeLabel="Close business setup"
      locked={phase === 'creating'}
      onClose={onClose}
    >
      <form className="new-business-form stack" onSubmit={(event) => void submit(event)}>
        {draft_error ? (
          <p className="alert-warning alert" role="alert">
            {draft_error}
          </p>
        ) : null}
        {error ? (
          <p className="alert" role="alert">
            {error}
          </p>
        ) : null}
        <BusinessNameField value={draft.name} autoFocus disabled={locked} onChange={(name) => update({ name })} />
        <BusinessTypePicker value={draft.industry} disabled={locked} onChange={(industry) => update({ industry })} />
        <details className="optional-details">
          <summary>Website, team and goals (optional)</summary>
          <div className="field">
            <label htmlFor={website_id}>Business website</label>
            <input
              id={website_id}
              type="text"
              inputMode="url"
              placeholder="yourbusiness.com"
              value={website}
              disabled={locked}
              onChange={(event) => set_website(event.target.value)}
            />
            <p className="muted field-note">Saving this address does not change your website or import its data.</p>
          </div>
          <TeamAndGoalFields
            teamSize={team_size}
            goalId={goal_id}
            disabled={locked}
            onTeamSize={set_team_size}
            onGoal={set_goal_id}
          />
        </details>
        <div className="button-row form-actions">
          <button
            type="submit"
            className="button-primary"
            disabled={
              locked || !business_input_complete({ name: draft.name, industry: draft.industry, team_size, goal_id })
            }
          >
            {label}
          </button>
        </div>
      </form>
    </Modal>
  );
}
