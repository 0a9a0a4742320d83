// The window widths (at most, in px) at which the layout changes; the style sheets use the
// same numbers in their media queries.
export const BREAKPOINTS = {
  /** Card grids go from three to two columns. */
  cards_two_columns: 1100,
  /** The sidebar is hidden; the mobile header with the page selector is shown. */
  compact_shell: 980,
  /** Headers, toolbars and footers stack; every grid and form uses one column. */
  narrow: 680,
  /** Tutorial Mode centres its targets and prefers its card at the top. */
  tutorial_compact: 640,
} as const;

/** Whether the window is at most `width` px wide. */
export function window_at_most(width: number): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(`(max-width: ${width}px)`).matches
    : false;
}
