import { useId, type ReactNode } from 'react';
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
