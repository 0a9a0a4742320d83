// The download center follows the address: `?download=1` opens it at load; opening it from a
// button sets that query and closing removes it, each replacing the history entry.

export function download_requested(search: string): boolean {
  return new URLSearchParams(search).get('download') === '1';
}

export function set_download_query(open: boolean): void {
  const url = new URL(window.location.href);
  if (open) url.searchParams.set('download', '1');
  else url.searchParams.delete('download');
  window.history.replaceState(window.history.state, '', url.pathname + url.search + url.hash);
}
