// The home page of a desktop business: what needs attention is in view, and no button is shown
// that nothing on the desktop answers.
import { describe, expect, it } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import { modules_for_industry } from '../data/catalogue';
import { runtime_profile_texts } from '../shell/runtime_profile';
import { desktop_business_each_test } from '../test/desktop_business';
import { WorkspacesHome } from './WorkspacesHome';

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

function open_home() {
  render(
    <WorkspacesHome
      workspaces={[biz.workspace]}
      active={biz.workspace}
      profile={runtime_profile_texts()}
      memberMode={false}
      moduleIds={modules_for_industry('Plumber').map((module) => module.id)}
      onAdd={() => {}}
      onOpen={() => {}}
      onNavigate={() => {}}
    />,
  );
}

describe('home page on the desktop', () => {
  it('shows the Corrective Action Center outside the closed personalisation fold', async () => {
    open_home();
    const center = await screen.findByRole('region', { name: 'Corrective Action Center' });
    expect(center.closest('details')).toBeNull();
    expect(screen.getByText('Turn problems into owner-approved fixes.')).toBeVisible();
    expect(screen.getByText('Personalize your business setup (optional)').closest('details')?.open).toBe(false);
  });

  it('offers no "Invite your team" button, and calls storage what it is', async () => {
    open_home();
    await waitFor(() => expect(screen.getByText('Connect existing tools (optional)')).toBeInTheDocument());
    expect(screen.queryByRole('button', { name: 'Invite your team' })).toBeNull();
    expect(screen.queryByText(/Invite your team or connect/)).toBeNull();
    expect(screen.getByText('On this computer')).toBeInTheDocument();
    expect(screen.queryByText('Local SQLite')).toBeNull();
  });
});
