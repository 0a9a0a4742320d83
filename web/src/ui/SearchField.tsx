import './ui.css';

export interface SearchFieldProps {
  value: string;
  onChange: (value: string) => void;
  placeholder: string;
  /** The field's accessible name. */
  label: string;
  tutorialId?: string;
  className?: string;
}

/** The search box above a list: a magnifier and a search input. */
export function SearchField({ value, onChange, placeholder, label, tutorialId, className }: SearchFieldProps) {
  return (
    <label className={className ? `records-filter ${className}` : 'records-filter'}>
      <span aria-hidden="true">⌕ </span>
      <input
        type="search"
        value={value}
        placeholder={placeholder}
        aria-label={label}
        data-tutorial-id={tutorialId}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}
