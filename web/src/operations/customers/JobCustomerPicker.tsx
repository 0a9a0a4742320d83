// The job editor's "Linked customer": a text field that finds the customer by what is typed and
// lists only the matches it shows, however many customers the business has.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { ChoicePicker } from '../../ui/ChoicePicker';
import { record_text } from '../../data/catalogue/record_data';
import type { ModuleRecord, RecordData } from '../../data/types';
import { customer_prompt } from './customer_editor';
import { find_job_customers, linked_job_customer } from './job_customer';

export interface JobCustomerPickerProps {
  /** The id of the text field, for its label. */
  id: string;
  workspaceId: string;
  /** The job's values as edited. */
  job: RecordData;
  disabled: boolean;
  /** Called with the customer chosen, or null when the link is taken away. */
  onChoose: (customer: ModuleRecord | null) => void;
}

export function JobCustomerPicker({ id, workspaceId, job, disabled, onChoose }: JobCustomerPickerProps) {
  const customer_id = record_text(job, 'customer_id');
  const stored_name = record_text(job, 'customer');
  // What the field shows for the linked customer, read by its id.
  const [linked, set_linked] = useState<{ id: string; label: string } | null>(null);
  const known = linked !== null && linked.id === customer_id;

  useEffect(() => {
    if (customer_id === '' || known) return undefined;
    let live = true;
    linked_job_customer(workspaceId, customer_id).then(
      (found) => live && found && set_linked(found),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [workspaceId, customer_id, known]);

  const search = useCallback((query: string) => find_job_customers(workspaceId, query), [workspaceId]);
  const placeholder = customer_prompt(job);
  const texts = useMemo(
    () => ({
      placeholder,
      listLabel: 'Customers',
      none: 'No linked customer',
      empty: 'Create a customer in Customers before creating its job.',
      noMatch: 'No customer matches what is typed.',
      more: 'More customers match: type more of the name.',
    }),
    [placeholder],
  );
  return (
    <ChoicePicker
      id={id}
      search={search}
      value={customer_id}
      valueLabel={known ? linked.label : stored_name}
      disabled={disabled}
      texts={texts}
      onChoose={(choice) => {
        if (choice) set_linked(choice);
        onChoose(choice?.record ?? null);
      }}
    />
  );
}
