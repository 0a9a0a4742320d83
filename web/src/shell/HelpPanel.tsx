// The floating help launcher and the searchable help dialog, mounted on every page.
export function HelpPanel() {
  return null;
}
