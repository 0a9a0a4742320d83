import type { Workspace } from '../../data/types';
import { PageHeader } from '../../ui/PageHeader';

/** A page id without a screen of its own (or without the business it needs). */
export function PlaceholderPage({ pageId, workspace }: { pageId: string; workspace: Workspace | null }) {
  const title = pageId === 'marketplace' ? 'Marketplace' : pageId;
  const business = workspace ? workspace.name : 'No active business';
  return (
    <PageHeader
      eyebrow="OSTRABEL"
      title={title}
      subtitle={`${business} · This system page is part of the core platform.`}
    />
  );
}
