import { Field } from '../../ui/Field';
import { main_goals, team_sizes } from './business_dna';

export interface TeamAndGoalFieldsProps {
  teamSize: string;
  goalId: string;
  disabled?: boolean;
  onTeamSize: (value: string) => void;
  onGoal: (value: string) => void;
}

/** "Team size" and "Main goal" of the business forms. */
export function TeamAndGoalFields({ teamSize, goalId, disabled, onTeamSize, onGoal }: TeamAndGoalFieldsProps) {
  const goal = main_goals.find((entry) => entry.id === goalId);
  return (
    <>
      <Field label="Team size">
        {(id) => (
          <select id={id} value={teamSize} disabled={disabled} onChange={(event) => onTeamSize(event.target.value)}>
            {team_sizes.map((size) => (
              <option key={size} value={size}>
                {size}
              </option>
            ))}
          </select>
        )}
      </Field>
      <Field label="Main goal">
        {(id) => (
          <>
            <select id={id} value={goalId} disabled={disabled} onChange={(event) => onGoal(event.target.value)}>
              {main_goals.map((entry) => (
                <option key={entry.id} value={entry.id}>
                  {entry.label}
                </option>
              ))}
            </select>
            {goal ? <p className="muted field-note">{goal.detail}</p> : null}
          </>
        )}
      </Field>
    </>
  );
}
