import { useEffect, useRef, useState } from 'react';
import { parse_record_data, record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { display_locale } from '../../money/locale';
import { Field, failure_message } from '../../ui';
import { PhotoReportsDialog } from '../photo_reports/PhotoReportsDialog';
import type { OpenServiceOrder } from './open_service';
import { ServiceSaveError, save_service_step } from './service_save';
import { shown_stage_fields, STAGE_FORMS, type StageField } from './stage_fields';
import {
  CLOSED_STAGE_INDEX,
  WORK_ORDER_STAGES,
  advance_work_order_stage,
  first_viewed_stage_index,
  missing_fields_message,
  missing_stage_fields,
  panel_data_after_save,
  panel_data_on_stored,
  panel_has_changes,
  service_panel_data,
  stage_can_be_marked,
  stage_saves_only,
  work_order_progress,
  work_order_stage_index,
} from './stages';
import './technician.css';

export interface TechnicianBarProps {
  order: OpenServiceOrder;
  expanded: boolean;
  onExpandChange: (expanded: boolean) => void;
  /** The work order as stored after a save (or after a failed one, so the next compares against it). */
  onSaved: (record: ModuleRecord) => void;
  /** Whether the panel holds input not saved yet. */
  onUnsavedChange: (unsaved: boolean) => void;
}

const SAVE_NOTES_FAILED = 'The work order could not be saved.';
const STEP_FAILED = 'This step could not be completed. Your notes remain on screen.';
const PHOTOS_FAILED = 'Save these notes before opening photos.';

type SaveKind = 'notes' | 'photos' | 'step';

function stamped_time(data: Readonly<RecordData>, field: string): string {
  const text = record_text(data, field).trim();
  if (!text) return '';
  const moment = new Date(text);
  return Number.isNaN(moment.getTime()) ? text : moment.toLocaleString(display_locale());
}

/** The active work order above every page, with the technician's workflow panel. */
export function TechnicianBar({ order, expanded, onExpandChange, onSaved, onUnsavedChange }: TechnicianBarProps) {
  const stored = parse_record_data(order.record.data_json);
  const [data, set_data] = useState<RecordData>(() => service_panel_data(stored));
  const [loaded, set_loaded] = useState<RecordData>(() => service_panel_data(stored));
  const [viewed, set_viewed] = useState(() => first_viewed_stage_index(stored));
  const [saving, set_saving] = useState(false);
  const [error, set_error] = useState('');
  const [photos, set_photos] = useState(false);
  // The data as typed, read when a save answers (newer input than the save sent is kept), and
  // the data last loaded, against which typed input is told apart.
  const latest = useRef(data);
  latest.current = data;
  const loaded_now = useRef(loaded);
  loaded_now.current = loaded;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const unsaved = panel_has_changes(data, loaded);
  useEffect(() => onUnsavedChange(unsaved), [unsaved, onUnsavedChange]);

  const current = work_order_stage_index(data);
  const stage = WORK_ORDER_STAGES[viewed] ?? WORK_ORDER_STAGES[0];
  const can_mark = stage_can_be_marked(data, viewed);
  const saves_only = stage_saves_only(data, viewed);
  const progress = work_order_progress(data);
  const has_job = record_text(data, 'job_id').trim() !== '';

  const run_save = async (kind: SaveKind) => {
    if (saving) return;
    const typed = data;
    let sending = typed;
    let stage_id: string | null = null;
    if (kind === 'step') {
      stage_id = stage.id;
      if (!saves_only) {
        const missing = missing_stage_fields(stage.id, typed);
        if (missing.length > 0) {
          set_error(missing_fields_message(missing));
          return;
        }
        sending = advance_work_order_stage(typed, stage.id, new Date());
      }
    }
    set_saving(true);
    set_error('');
    try {
      const saved = await save_service_step(order, sending, stage_id);
      if (!mounted.current) return;
      const saved_data = parse_record_data(saved.data_json);
      set_loaded(saved_data);
      set_data(panel_data_after_save(saved_data, typed, latest.current));
      onSaved(saved);
      if (kind === 'step') set_viewed(Math.min(viewed + 1, CLOSED_STAGE_INDEX));
      if (kind === 'photos') set_photos(true);
    } catch (failure) {
      const reloaded = failure instanceof ServiceSaveError ? failure.reloaded : null;
      if (reloaded) onSaved(reloaded);
      if (!mounted.current) return;
      if (reloaded) {
        // The write went through before the step failed: what is stored now is the baseline, so
        // that the next save neither refuses nor writes the earlier status, stage or times back.
        const stored_now = parse_record_data(reloaded.data_json);
        set_data(panel_data_on_stored(stored_now, loaded_now.current, latest.current));
        set_loaded(service_panel_data(stored_now));
      }
      const fallback = kind === 'notes' ? SAVE_NOTES_FAILED : kind === 'photos' ? PHOTOS_FAILED : STEP_FAILED;
      set_error(failure_message(failure, fallback));
    } finally {
      if (mounted.current) set_saving(false);
    }
  };

  const set = (key: string) => (value: string) => set_data((previous) => ({ ...previous, [key]: value }));

  const field_control = (field: StageField, id: string) => {
    const value = record_text(data, field.key);
    if (field.kind === 'select') {
      return (
        <select id={id} value={value} onChange={(event) => set(field.key)(event.target.value)}>
          {field.options?.map(([option, text]) => (
            <option key={option} value={option}>
              {text}
            </option>
          ))}
        </select>
      );
    }
    if (field.kind === 'textarea') {
      return (
        <textarea
          id={id}
          rows={2}
          value={value}
          placeholder={field.placeholder}
          onChange={(event) => set(field.key)(event.target.value)}
        />
      );
    }
    const type = field.kind === 'datetime' ? 'datetime-local' : field.kind === 'hours' ? 'number' : 'text';
    return (
      <input
        id={id}
        type={type}
        min={field.kind === 'hours' ? '0' : undefined}
        step={field.kind === 'hours' ? '0.25' : undefined}
        value={value}
        placeholder={field.placeholder}
        onChange={(event) => set(field.key)(event.target.value)}
      />
    );
  };

  const stamped = stamped_time(data, stage.time_field);
  const step_state = stamped
    ? stamped
    : can_mark
      ? 'Next required step'
      : 'Finish earlier stages before marking this step';
  const step_label = saves_only
    ? 'Save this step'
    : stage.id === 'closed'
      ? 'Close & send to billing'
      : `Mark ${stage.label}`;
  const number = record_text(stored, 'number') || 'Work order';

  return (
    <section
      className="technician-bar"
      aria-label="Active technician job"
      data-cloud-refresh-protected={saving || unsaved ? 'true' : undefined}
    >
      <div className="technician-bar-head">
        <div>
          <p className="eyebrow">ACTIVE TECHNICIAN JOB</p>
          <strong>{`${number} · ${record_text(stored, 'status') || 'Scheduled'}`}</strong>
        </div>
        <button type="button" className="button-ghost" onClick={() => onExpandChange(!expanded)}>
          {expanded ? 'Keep working in other tabs' : 'Resume job'}
        </button>
      </div>
      {expanded ? (
        <section className="technician-panel" aria-label="Technician workflow">
          <div className="technician-panel-head">
            <div>
              <p className="eyebrow">TECHNICIAN WORKFLOW</p>
              <h2>{record_text(data, 'number') || 'Work order'}</h2>
              <p className="muted">
                {`${record_text(data, 'customer') || record_text(data, 'job') || 'Customer not selected'} · ${
                  record_text(data, 'equipment_asset') || 'Equipment not entered'
                } · ${record_text(data, 'technician') || 'Technician not assigned'}`}
              </p>
            </div>
            <button
              type="button"
              className="button-ghost"
              aria-label="Collapse technician workflow"
              onClick={() => onExpandChange(false)}
            >
              Collapse
            </button>
          </div>
          <div className="technician-progress">
            <strong>{`${progress}%`}</strong> <span>documented</span>
            <progress max={100} value={progress} aria-label="Documented" />
          </div>
          <ol className="technician-timeline" aria-label="Service progress">
            {WORK_ORDER_STAGES.map((entry, index) => {
              const done = index < current || (index === current && record_text(data, entry.time_field) !== '');
              return (
                <li key={entry.id}>
                  <button
                    type="button"
                    className={index === viewed ? 'button-primary' : 'button-ghost'}
                    aria-current={index === viewed ? 'step' : undefined}
                    onClick={() => {
                      set_viewed(index);
                      set_error('');
                    }}
                  >
                    <span className="technician-mark">{done ? '✓' : String(index + 1)}</span> {entry.label}
                  </button>
                </li>
              );
            })}
          </ol>
          <div className="technician-step">
            <p className="eyebrow">{`STEP ${viewed + 1} OF ${WORK_ORDER_STAGES.length}`}</p>
            <h3>{stage.label}</h3>
            <p className="muted">{step_state}</p>
            <div className="technician-fields">
              {shown_stage_fields(stage.id, data).map((field) => (
                <Field key={field.key} label={field.label}>
                  {(id) => field_control(field, id)}
                </Field>
              ))}
            </div>
            {STAGE_FORMS[stage.id].photos ? (
              <div className="technician-photos">
                <strong>Before, during &amp; after photos</strong>
                <p className="muted">
                  {has_job
                    ? 'Open the linked photo report for this job.'
                    : 'Link this work order to a job to add photos.'}
                </p>
                <button
                  type="button"
                  className="button-ghost"
                  disabled={saving || !has_job}
                  onClick={() => void run_save('photos')}
                >
                  Open photos
                </button>
              </div>
            ) : null}
            {STAGE_FORMS[stage.id].note ? <p className="muted">{`✓ ${STAGE_FORMS[stage.id].note}`}</p> : null}
            {error ? (
              <p className="alert" role="alert">
                {error}
              </p>
            ) : null}
          </div>
          <div className="form-actions technician-footer">
            <button type="button" className="button-ghost" disabled={saving} onClick={() => void run_save('notes')}>
              Save notes
            </button>
            <button type="button" className="button-ghost" onClick={() => onExpandChange(false)}>
              Collapse
            </button>
            <button
              type="button"
              className="button-primary"
              disabled={saving || !can_mark}
              onClick={() => void run_save('step')}
            >
              {saving ? 'Saving…' : step_label}
            </button>
          </div>
        </section>
      ) : null}
      {photos ? (
        <PhotoReportsDialog
          workspaceId={order.record.workspace_id}
          jobId={record_text(data, 'job_id')}
          workOrderId={order.record.id}
          onClose={() => set_photos(false)}
        />
      ) : null}
    </section>
  );
}
