// The desktop update banner at the top of every screen; renders nothing outside the desktop runtime.
export function DesktopUpdateBanner() {
  return null;
}
