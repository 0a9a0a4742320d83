// The signed-in application: navigation, pages and the daily-work toolbar.
export function AppShell() {
  return <main className="app-shell" />;
}

export default AppShell;
