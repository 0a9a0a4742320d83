// A stand-in for the desktop host's bridge object, for `openWebPage(path, { initScript })`:
// with it the page takes the desktop runtime (unless it is served on the public web site's
// origin). Every command rejects the way the host rejects an unknown name; `handlers` maps
// command names to the JSON value they answer.
export function standInBridgeScript(handlers: Record<string, unknown> = {}): string {
  return `(() => {
    const answers = ${JSON.stringify(handlers)};
    window.__OSTRABEL_HOST__ = {
      invoke: (cmd) => Object.prototype.hasOwnProperty.call(answers, cmd)
        ? Promise.resolve(answers[cmd])
        : Promise.reject('Command ' + cmd + ' not found'),
      listen: () => 1,
      unlisten: () => {},
    };
  })();`;
}
