import { useCallback, useMemo, useState } from 'react';
import { search_record_choices, type ChoiceSearch, type RecordChoice } from '../../data/record_choices';
import { ChoicePicker } from '../../ui/ChoicePicker';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { shown_money, type WorkspaceCurrency } from '../../money/currency_display';
import { format_money_exact } from '../../money/money_format';
import { EmptyList, InputField, RecordDialog, SelectField, TextAreaField, use_record_draft } from '../../ui';
import {
  available_text,
  blank_parts_line,
  form_can_save,
  form_lines_of,
  inventory_option_label,
  job_option_label,
  job_placeholder,
  line_with_item,
  save_waits_text,
  with_job,
} from './work_order_form';
import {
  WORK_ORDER_PRIORITIES,
  WORK_ORDER_STATUSES,
  form_data_with_lines,
  line_cost_text,
  lines_locked,
  parts_totals,
  stored_parts_lines,
  type PartsFormLine,
} from './work_order_rules';

export const WORK_ORDER_SAVE_FAILED = 'The work order could not be saved.';

export interface WorkOrderFormProps {
  /** The business whose stock the parts are chosen from. */
  workspaceId: string;
  /** The work order edited; null for a new one. */
  record: ModuleRecord | null;
  initial: RecordData;
  jobs: readonly ModuleRecord[];
  items: readonly ModuleRecord[];
  /** Saves the data; a failure is shown in the form, which keeps its input. */
  onSave: (data: RecordData) => Promise<void>;
  /** Why the form opened again (its save's follow-up failed); shown until the next save. */
  initialError?: string;
  onClose: () => void;
  /** The business's currency, for the parts figures. */
  currency: WorkspaceCurrency;
}

type TextInput = { key: string; label: string; placeholder?: string; required?: boolean; tutorial?: string };

// The parts line's item is found by its stock number or name as typed.
const INVENTORY_ITEMS: ChoiceSearch = {
  module_id: 'inventory',
  fields: ['sku', 'item'],
  label: inventory_option_label,
};

const ITEM_TEXTS = {
  placeholder: 'Choose item…',
  listLabel: 'Inventory items',
  none: 'Choose item…',
  empty: 'No inventory items yet.',
  noMatch: 'No item matches what is typed.',
  more: 'More items match: type more of the name.',
};

const TEXT_FIELDS: readonly TextInput[] = [
  { key: 'customer', label: 'Customer / site', required: true },
  { key: 'address', label: 'Site address' },
  { key: 'technician', label: 'Technician / crew', tutorial: 'assign-work-orders' },
];

/** The dialog that creates or edits a work order and its parts from inventory. */
export function WorkOrderForm({
  workspaceId,
  record,
  initial,
  jobs,
  items,
  onSave,
  initialError = '',
  onClose,
  currency,
}: WorkOrderFormProps) {
  const money = (amount: number | string) => shown_money(Number(amount), currency, format_money_exact);
  const work_order = use_record_draft<RecordData>(initial, WORK_ORDER_SAVE_FAILED, initialError);
  const { draft: form, set_draft: set_form } = work_order;
  const [lines, set_lines] = useState<PartsFormLine[]>(() => form_lines_of(initial));
  // Fixed when the form opens: stock already moved for these lines.
  const [locked] = useState(() => lines_locked(initial));
  const items_by_id = useMemo(() => new Map(items.map((item) => [item.id, item])), [items]);
  const jobs_by_id = useMemo(() => new Map(jobs.map((job) => [job.id, job])), [jobs]);
  // The items chosen in this form, as found: their stock is shown beside the line.
  const [chosen_items, set_chosen_items] = useState<ReadonlyMap<string, ModuleRecord>>(new Map());
  const item_of = (id: string) => chosen_items.get(id) ?? items_by_id.get(id);
  const search_items = useCallback(
    async (query: string) => {
      const found = await search_record_choices(workspaceId, INVENTORY_ITEMS, query);
      return { shown: found.shown.map((choice) => ({ ...choice, id: choice.record.id })), more: found.more };
    },
    [workspaceId],
  );
  const choose_item = (line_id: string, choice: RecordChoice | null) => {
    if (choice) set_chosen_items((current) => new Map(current).set(choice.record.id, choice.record));
    change_line(line_id, (current) => line_with_item(current, choice?.record ?? null));
  };

  const value = (key: string) => record_text(form, key);
  const set = work_order.field;
  const change_line = (id: string, change: (line: PartsFormLine) => PartsFormLine) =>
    set_lines((current) => current.map((line) => (line.id === id ? change(line) : line)));
  const totals = parts_totals(stored_parts_lines(lines));
  const can_save = form_can_save(form);
  const save_waits = save_waits_text(form);

  const text_input = (input: TextInput) => (
    <InputField
      key={input.key}
      label={input.label}
      value={value(input.key)}
      placeholder={input.placeholder}
      required={input.required}
      tutorialId={input.tutorial}
      onChange={set(input.key)}
    />
  );

  return (
    <RecordDialog
      eyebrow="WORK ORDER"
      title={record ? 'Edit work order' : 'New work order'}
      subtitle="Create the assignment here. The technician uses Open service to document dispatch through closeout."
      cardClassName="work-order-card"
      layout="grid"
      draft={work_order}
      onSubmit={() => {
        if (can_save) void work_order.save(() => onSave(locked ? form : form_data_with_lines(form, lines)));
      }}
      onClose={onClose}
      submitLabel="Save work order"
      busyLabel="Saving…"
      submitDisabled={!can_save}
      submitTutorialId="save-work-orders"
    >
      <InputField label="Work order #" value={value('number')} required onChange={set('number')} />
      <SelectField
        label="Job"
        value={jobs_by_id.has(value('job_id')) ? value('job_id') : ''}
        onChange={(id) => set_form((current) => with_job(current, jobs_by_id.get(id) ?? null))}
      >
        <option value="">{job_placeholder(form)}</option>
        {jobs.map((job) => (
          <option key={job.id} value={job.id}>
            {job_option_label(parse_record_data(job.data_json))}
          </option>
        ))}
      </SelectField>
      {TEXT_FIELDS.map(text_input)}
      <InputField
        label="Scheduled"
        type="datetime-local"
        required
        value={value('scheduled')}
        onChange={set('scheduled')}
      />
      <SelectField label="Priority" value={value('priority')} onChange={set('priority')}>
        {WORK_ORDER_PRIORITIES.map((priority) => (
          <option key={priority}>{priority}</option>
        ))}
      </SelectField>
      {text_input({
        key: 'equipment_asset',
        label: 'Equipment / asset',
        placeholder: 'Unit, vehicle, machine, system…',
      })}
      <SelectField label="Status" value={value('status')} tutorialId="status-work-orders" onChange={set('status')}>
        {WORK_ORDER_STATUSES.map((status) => (
          <option key={status}>{status}</option>
        ))}
      </SelectField>
      <TextAreaField
        label="Problem / complaint"
        className="field-wide"
        required
        rows={2}
        placeholder="What needs service?"
        value={value('problem_complaint')}
        onChange={set('problem_complaint')}
      />
      <TextAreaField
        label="Instructions / notes"
        className="field-wide"
        rows={2}
        placeholder="Access notes, service details..."
        value={value('notes')}
        onChange={set('notes')}
      />
      <section className="field-wide work-order-parts" aria-label="Parts & materials">
        <div className="work-order-parts-head">
          <div>
            <h3>Parts &amp; materials</h3>
            <p className="muted">
              {locked
                ? 'Inventory lines are locked because stock has already been reserved or consumed.'
                : 'Select inventory items and quantities required for this work order.'}
            </p>
          </div>
          {locked ? null : (
            <button
              type="button"
              className="button-ghost"
              data-tutorial-id="add-part-work-orders"
              onClick={() => set_lines((current) => [...current, blank_parts_line()])}
            >
              + Add part
            </button>
          )}
        </div>
        {lines.length === 0 ? (
          <EmptyList
            title="No inventory attached"
            text="This work order can still be used for labor-only service. Add parts when the job needs inventory."
          />
        ) : (
          lines.map((line, index) => (
            <div className="work-order-line" key={line.id} aria-label={`Part ${index + 1}`} role="group">
              <div className="field">
                <label htmlFor={`${line.id}-item`}>Inventory item</label>
                <ChoicePicker
                  id={`${line.id}-item`}
                  search={search_items}
                  value={line.inventory_id}
                  valueLabel={`${line.sku} · ${line.item || 'Unnamed item'}`}
                  onChoose={(choice) => choose_item(line.id, choice)}
                  texts={ITEM_TEXTS}
                  disabled={locked}
                />
              </div>
              <div className="field">
                <span className="field-label">Available</span>
                <span>{line.inventory_id ? available_text(item_of(line.inventory_id)) : '—'}</span>
              </div>
              {(
                [
                  ['quantity', 'Qty', '0.001'],
                  ['unit_cost', 'Unit cost', '0.01'],
                  ['unit_price', 'Sell price', '0.01'],
                ] as const
              ).map(([key, label, step]) => (
                <InputField
                  key={key}
                  label={label}
                  type="number"
                  min="0"
                  step={step}
                  readOnly={locked}
                  value={String(line[key])}
                  onChange={(text) => change_line(line.id, (current) => ({ ...current, [key]: Number(text) || 0 }))}
                />
              ))}
              <div className="field">
                <span className="field-label">Cost</span>
                <span>{money(line_cost_text(line))}</span>
              </div>
              {locked ? null : (
                <button
                  type="button"
                  className="button-ghost"
                  aria-label={`Remove part ${index + 1}`}
                  onClick={() => set_lines((current) => current.filter((other) => other.id !== line.id))}
                >
                  ×
                </button>
              )}
            </div>
          ))
        )}
        <dl className="work-order-totals">
          <div>
            <dt>Parts cost</dt>
            <dd>{money(totals.parts_cost)}</dd>
          </div>
          <div>
            <dt>Billable parts</dt>
            <dd>{money(totals.parts_price)}</dd>
          </div>
          <div>
            <dt>Parts gross margin</dt>
            <dd>{money(totals.margin)}</dd>
          </div>
        </dl>
      </section>
      {save_waits ? (
        <p className="muted field-wide" role="status">
          {save_waits}
        </p>
      ) : null}
    </RecordDialog>
  );
}
