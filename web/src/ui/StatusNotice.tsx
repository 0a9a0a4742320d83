/** How an action went, in one sentence to show. */
export interface ActionNotice {
  kind: 'success' | 'error';
  text: string;
}

/** The line that tells how an action went: an alert when it failed, a status line when it succeeded. */
export function StatusNotice({ notice }: { notice: ActionNotice | null }) {
  if (!notice) return null;
  const failed = notice.kind === 'error';
  return (
    <p className={failed ? 'alert' : 'status-text success'} role={failed ? 'alert' : 'status'}>
      {notice.text}
    </p>
  );
}
