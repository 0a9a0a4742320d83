// "Customer and job history": the earlier records the writer reviewed for this report, and for
// an editable draft the choice of them among the linked history.
import { useState } from 'react';
import { failure_message } from '../../../ui';
import { MAX_SELECTED_SOURCES, sources_payload, summary_lines, toggle_source } from './history_sources';
import { history_sources_of, report_of, result_of } from './report_reply';
import type { HistorySource, PhotoReport, VisionCall } from './report_types';
import { shown_date } from './shown_time';

export const SAVE_EDITS_FIRST = 'Save report edits before reviewing source records.';

export interface HistoryReviewProps {
  report: PhotoReport;
  editable: boolean;
  /** The editor is busy, holds unsaved edits or waits on a recovered draft. */
  blocked: boolean;
  request: VisionCall;
  /** The report the service answered after the sources were saved. */
  on_saved: (report: PhotoReport) => void | Promise<void>;
}

export function HistoryReview({ report, editable, blocked, request, on_saved }: HistoryReviewProps) {
  const saved = history_sources_of(report.source_records);
  const [candidates, set_candidates] = useState<HistorySource[] | null>(null);
  const [selected, set_selected] = useState<string[]>(() => saved.map((source) => source.source_key));
  const [working, set_working] = useState<'' | 'loading' | 'saving'>('');
  const [error, set_error] = useState('');
  const disabled = blocked || working !== '';

  const load = async () => {
    set_working('loading');
    set_error('');
    try {
      const reply = await request('workflow', { action: 'history', report_id: report.id, revision: null });
      set_candidates(history_sources_of(result_of(reply)));
      set_selected(saved.map((source) => source.source_key));
    } catch (failure) {
      set_error(failure_message(failure, 'History could not load.'));
    } finally {
      set_working('');
    }
  };

  const save = async () => {
    set_working('saving');
    set_error('');
    try {
      const sources = sources_payload(selected, candidates ?? []);
      const reply = await request('workflow', {
        action: 'sources',
        report_id: report.id,
        revision: report.revision,
        payload: { sources },
      });
      await on_saved(report_of(result_of(reply)));
    } catch (failure) {
      set_error(failure_message(failure, 'Source review could not save.'));
    } finally {
      set_working('');
    }
  };

  return (
    <section className="report-history" aria-label="Customer and job history">
      <h3>Customer and job history</h3>
      <p className="muted">
        Review earlier work for this customer and linked job. Past observations do not prove the condition during this
        visit.
      </p>
      {saved.length > 0 && (
        <>
          <h4>Sources reviewed for this report</h4>
          <ul className="report-sources">
            {saved.map((source) => (
              <li key={source.source_key}>
                <strong>{source.label}</strong>
                <div className="muted">
                  {source.module_id} · {shown_date(source.updated_at)}
                </div>
                {summary_lines(source.summary).map((line) => (
                  <div key={line.name}>
                    {line.name}: {line.value}
                  </div>
                ))}
                <small className="muted">
                  Source: {source.source_key} · version {source.version}
                </small>
              </li>
            ))}
          </ul>
        </>
      )}
      {editable && (
        <>
          {blocked && <p className="muted">{SAVE_EDITS_FIRST}</p>}
          <button type="button" className="button-ghost" disabled={disabled} onClick={() => void load()}>
            {working === 'loading'
              ? 'Loading history…'
              : candidates
                ? 'Refresh relevant history'
                : 'Review relevant history'}
          </button>
          {candidates && (
            <fieldset className="report-history-choice" disabled={disabled}>
              <legend>Select the records you actually reviewed</legend>
              {candidates.length === 0 && <p className="muted">No relevant linked history is available.</p>}
              {candidates.map((candidate) => {
                const checked = selected.includes(candidate.source_key);
                return (
                  <label key={candidate.source_key} className="report-check">
                    <input
                      type="checkbox"
                      checked={checked}
                      disabled={!checked && selected.length >= MAX_SELECTED_SOURCES}
                      onChange={() => set_selected(toggle_source(selected, candidate.source_key))}
                    />
                    {candidate.label} · {candidate.module_id} · {shown_date(candidate.updated_at)}
                  </label>
                );
              })}
              {candidates.length > 0 && (
                <button type="button" className="button-ghost" onClick={() => void save()}>
                  Save reviewed source references
                </button>
              )}
            </fieldset>
          )}
        </>
      )}
      {error && (
        <p className="alert" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}
