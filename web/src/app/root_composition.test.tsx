// The order in which the page root and the private application nest their parts. Every part
// is replaced by a marker that shows its name around what it wraps, so the test reads the
// composition itself, whatever each part later does.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { PageRoot } from './PageRoot';
import { PrivateAppRoot } from './PrivateAppRoot';

vi.mock('../shell/chrome/ScreenErrorBoundary', async () => marker_module('ScreenErrorBoundary'));
vi.mock('./AppShell', async () => marker_module('AppShell'));
vi.mock('../account/company/DesktopEntryChooser', async () => marker_module('DesktopEntryChooser'));
vi.mock('../account/cloud/CloudWorkspaceGate', async () => marker_module('CloudWorkspaceGate'));
vi.mock('../account/legal/ServiceTermsGate', async () => marker_module('ServiceTermsGate'));
vi.mock('../account/businesses/FirstBusinessGate', async () => marker_module('FirstBusinessGate'));
vi.mock('../backup/ProtectedBackupsRoot', async () => marker_module('ProtectedBackupsRoot'));
vi.mock('../telemetry/ErrorReportingRoot', async () => marker_module('ErrorReportingRoot'));
vi.mock('../account/privacy/SkipToContentLink', async () => marker_module('SkipToContentLink'));
vi.mock('../updates/DesktopUpdateBanner', async () => marker_module('DesktopUpdateBanner'));
vi.mock('../shell/help/HelpPanel', async () => marker_module('HelpPanel'));
vi.mock('../account/privacy/PrivacyFooter', async () => marker_module('PrivacyFooter'));

// A module whose export of that name renders a marker element around its children.
async function marker_module(name: string) {
  const Marker = ({ children }: { children?: ReactNode }) => <div data-part={name}>{children}</div>;
  return { [name]: Marker, default: Marker };
}

// The parts as a nested outline: "Name" or "Name(child, child)".
function outline(element: Element): string {
  const children = [...element.children].map(outline).filter((text) => text !== '');
  const name = element.getAttribute('data-part');
  if (name === null) return children.join(', ');
  return children.length > 0 ? `${name}(${children.join(', ')})` : name;
}

afterEach(() => {
  cleanup();
  window.history.replaceState(null, '', '/');
});

describe('composition of the page', () => {
  it('wraps the shell in the fixed chain of gates, outermost first', () => {
    const { container } = render(<PrivateAppRoot />);
    expect(outline(container)).toBe(
      'DesktopEntryChooser(CloudWorkspaceGate(ServiceTermsGate(FirstBusinessGate(ProtectedBackupsRoot(ScreenErrorBoundary(AppShell))))))',
    );
  });

  it.each([
    ['a public page', '/'],
    ['a legal document', '/?legal=terms'],
    ['the private application', '/#page=reports'],
  ])(
    'puts the skip link, the update banner, the content, the help panel and the privacy footer in order for %s',
    async (_case, address) => {
      window.history.replaceState(null, '', address);
      const { container } = render(<PageRoot />);
      const root = container.querySelector('[data-part="ErrorReportingRoot"]');
      expect(root?.parentElement).toBe(container);
      // The content sits between the banner and the help panel as an element that is no part.
      await waitFor(() => {
        const order = [...root!.children].map((child) => child.getAttribute('data-part') ?? 'content');
        expect(order).toEqual(['SkipToContentLink', 'DesktopUpdateBanner', 'content', 'HelpPanel', 'PrivacyFooter']);
        if (address.includes('#page')) expect(root!.querySelector('.private-app')).not.toBeNull();
      });
    },
  );
});
