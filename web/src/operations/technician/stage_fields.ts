// What the technician fills in at each service stage: the fields with their labels, choices
// and placeholders, the stage's note, and whether the stage offers the job's photos.
import type { WorkOrderStageId } from './stages';

export type StageFieldKind = 'text' | 'textarea' | 'select' | 'datetime' | 'hours';

export interface StageField {
  key: string;
  label: string;
  kind: StageFieldKind;
  placeholder?: string;
  /** For a select: [stored value, shown text]; the first one has the empty value. */
  options?: readonly (readonly [string, string])[];
  /** Shown only when the data holds this key with this value. */
  shown_when?: readonly [string, string];
}

export interface StageForm {
  fields: readonly StageField[];
  note?: string;
  photos?: boolean;
}

const choices = (prompt: string, values: readonly string[]): (readonly [string, string])[] => [
  ['', prompt],
  ...values.map((value) => [value, value] as const),
];

const text = (key: string, label: string, placeholder?: string): StageField => ({
  key,
  label,
  kind: 'text',
  placeholder,
});
const long_text = (key: string, label: string, placeholder?: string): StageField => ({
  key,
  label,
  kind: 'textarea',
  placeholder,
});

const FINAL_EQUIPMENT_STATUS: StageField = {
  key: 'final_equipment_status',
  label: 'Final equipment status',
  kind: 'select',
  options: choices('Choose status', ['Operational', 'Non-operational', 'Follow-up Required']),
};

export const STAGE_FORMS: Readonly<Record<WorkOrderStageId, StageForm>> = {
  created: {
    fields: [
      text('number', 'Work-order number'),
      text('customer', 'Customer / site'),
      text('address', 'Site address'),
      { key: 'scheduled', label: 'Date', kind: 'datetime' },
      {
        key: 'priority',
        label: 'Priority',
        kind: 'select',
        options: choices('Choose priority', ['Low', 'Normal', 'High', 'Emergency']),
      },
      text('equipment_asset', 'Equipment / asset'),
      text('equipment_make_model', 'Make / model'),
      text('equipment_serial', 'Asset / serial number'),
      long_text('problem_complaint', 'Problem / complaint'),
    ],
  },
  dispatched: {
    fields: [
      text('technician', 'Technician / crew'),
      long_text('dispatch_notes', 'Dispatch instructions', 'Gate, access, customer contact, special tools…'),
    ],
    note: 'Dispatch time is recorded automatically when this step is marked.',
  },
  'en-route': {
    fields: [long_text('travel_notes', 'Travel notes', 'Optional route or delay note')],
    note: 'Travel start time is recorded automatically.',
  },
  arrived: {
    fields: [
      text('site_contact', 'Site / customer contact'),
      text('equipment_location', 'Equipment location', 'Roof, bay 2, mechanical room…'),
      text('check_in_requirements', 'Check-in requirements', 'Badge, escort, lockout, sign-in…'),
    ],
    note: 'Arrival time and travel duration are recorded automatically.',
  },
  inspected: {
    fields: [
      long_text('condition_on_arrival', 'Condition upon arrival'),
      long_text('customer_issue_description', "Customer's description"),
      text('initial_readings', 'Error codes / readings'),
      text('safety_concerns', 'Safety concerns', 'Enter none if no concern was observed'),
    ],
    photos: true,
  },
  diagnosed: {
    fields: [
      long_text('tests_performed', 'Tests performed'),
      text('diagnostic_measurements', 'Measurements'),
      long_text('diagnosis_findings', 'What was found'),
      text('root_cause', 'Root cause', 'Use “Undetermined” when it cannot be confirmed'),
    ],
  },
  repaired: {
    fields: [
      long_text('work_performed', 'Work performed', 'State exactly what was completed'),
      long_text('adjustments_replacements', 'Adjustments / replacements'),
      text('part_serial_details', 'Part / serial details', 'Record installed serial numbers when required'),
    ],
    note: 'Inventory quantities, part numbers and prices stay linked through the work-order parts list.',
  },
  tested: {
    fields: [
      text('equipment_tested', 'Equipment tested'),
      long_text('test_results', 'Test results'),
      text('final_measurements', 'Final readings / measurements'),
      {
        key: 'problem_resolution',
        label: 'Original problem',
        kind: 'select',
        options: choices('Choose result', ['Resolved', 'Partially resolved', 'Not resolved', 'Could not verify']),
      },
    ],
  },
  'customer-sign-off': {
    fields: [
      long_text('work_explanation', 'Explanation given to customer'),
      {
        key: 'customer_confirmation',
        label: 'Customer confirms status',
        kind: 'select',
        options: choices('Choose confirmation', [
          'Accepted',
          'Accepted with follow-up',
          'Customer unavailable',
          'Declined to approve',
        ]),
      },
      {
        key: 'customer_signature_required',
        label: 'Approval requirement',
        kind: 'select',
        options: [
          ['false', 'No signature required'],
          ['true', 'Customer approval required'],
        ],
      },
      {
        ...text('customer_approval_name', 'Customer approval name', 'Name of approving customer'),
        shown_when: ['customer_signature_required', 'true'],
      },
      long_text('customer_comments', 'Customer comments'),
    ],
  },
  completed: {
    fields: [
      { key: 'labor_hours', label: 'Labor hours', kind: 'hours' },
      { key: 'travel_hours', label: 'Travel hours', kind: 'hours' },
      FINAL_EQUIPMENT_STATUS,
      long_text('recommendations', 'Recommendations / follow-up'),
      long_text(
        'attachment_notes',
        'Attached document notes',
        'Manuals, readings, permits, or other documents attached outside the photo report',
      ),
    ],
    note: 'Completion time and labor duration are recorded automatically.',
    photos: true,
  },
  closed: {
    fields: [long_text('final_technician_notes', 'Final technician notes'), FINAL_EQUIPMENT_STATUS],
    note: 'Closing submits the completed work order for review and prepares a draft invoice. Billing still requires review before it is sent.',
  },
};

/** The fields of a stage shown for the data (the approval name only when approval is required). */
export function shown_stage_fields(stage: WorkOrderStageId, data: Readonly<Record<string, string>>): StageField[] {
  return STAGE_FORMS[stage].fields.filter(
    (field) => !field.shown_when || (data[field.shown_when[0]] ?? '') === field.shown_when[1],
  );
}
