import {
  createElement,
  useId,
  type ChangeEvent,
  type InputHTMLAttributes,
  type ReactNode,
  type SelectHTMLAttributes,
  type TextareaHTMLAttributes,
} from 'react';
import './ui.css';

export interface FieldProps {
  label: ReactNode;
  className?: string;
  /** Renders the control; it gets the id the label points at. */
  children: (id: string) => ReactNode;
}

/** One labelled form field: the label above its control. */
export function Field({ label, className, children }: FieldProps) {
  const id = useId();
  return (
    <div className={className ? `field ${className}` : 'field'}>
      <label htmlFor={id}>{label}</label>
      {children(id)}
    </div>
  );
}

/** What a labelled control takes besides its own attributes. */
interface LabelledControl {
  label: ReactNode;
  /** The class of the field around the control (`field-wide` spans a form's columns). */
  className?: string;
  value: string | number;
  /** Hears the control's new text. */
  onChange: (value: string) => void;
  tutorialId?: string;
  /** The options of a choice. */
  children?: ReactNode;
}

type Attributes<Element> = Omit<Element, 'id' | 'value' | 'onChange' | 'className' | 'children'>;

type Control = 'input' | 'textarea' | 'select';

/** The labelled control of a tag: its text goes to `onChange`, its mark to `data-tutorial-id`. */
function labelled(tag: Control, { label, className, value, onChange, tutorialId, ...attributes }: LabelledControl) {
  // A required field's label carries a mark (drawn by the style sheet, so the label's text and
  // the control's name stay as written).
  const required = (attributes as { required?: boolean }).required === true;
  const classes = [className, required ? 'field-required' : ''].filter(Boolean).join(' ');
  return (
    <Field label={label} className={classes || undefined}>
      {(id) =>
        createElement(tag, {
          id,
          ...attributes,
          value,
          'data-tutorial-id': tutorialId,
          onChange: (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement>) =>
            onChange(event.target.value),
        })
      }
    </Field>
  );
}

export type InputFieldProps = LabelledControl & Attributes<InputHTMLAttributes<HTMLInputElement>>;

/** A labelled input (text, number, date…). */
export function InputField(props: InputFieldProps) {
  return labelled('input', props);
}

export type TextAreaFieldProps = LabelledControl & Attributes<TextareaHTMLAttributes<HTMLTextAreaElement>>;

/** A labelled text area. */
export function TextAreaField(props: TextAreaFieldProps) {
  return labelled('textarea', props);
}

export type SelectFieldProps = LabelledControl &
  Attributes<SelectHTMLAttributes<HTMLSelectElement>> & {
    /** The options. */
    children: ReactNode;
  };

/** A labelled choice among its options. */
export function SelectField(props: SelectFieldProps) {
  return labelled('select', props);
}
