// A stand-in for the browser's Web Locks (exclusive locks by name, granted in request
// order), shared by every copy of the page's modules in one test: two copies stand for
// two tabs or windows.
type LockCallback = (lock: { name: string; mode: 'exclusive' }) => unknown;

export function install_web_locks(): () => void {
  const tails = new Map<string, Promise<unknown>>();
  const locks = {
    request(name: string, callback: LockCallback): Promise<unknown> {
      const previous = tails.get(name) ?? Promise.resolve();
      const run = previous.then(() => callback({ name, mode: 'exclusive' }));
      tails.set(
        name,
        run.catch(() => undefined),
      );
      return run;
    },
  };
  Object.defineProperty(navigator, 'locks', { value: locks, configurable: true });
  return () => {
    delete (navigator as unknown as { locks?: unknown }).locks;
  };
}
