import type { Workspace } from '../../data/types';
import { BusinessWebsitePanel } from '../integrations/BusinessWebsitePanel';
import { ConnectionChoices } from '../integrations/ConnectionChoices';
import { save_journey_at } from '../onboarding/journey';

export interface BusinessStartChoicesProps {
  business: Workspace;
  onOpen: (workspace: Workspace) => void;
  onNavigate: (page: string) => void;
}

/** The active business's start choices and its collapsed web site section. */
export function BusinessStartChoices({ business, onOpen, onNavigate }: BusinessStartChoicesProps) {
  return (
    <>
      <ConnectionChoices
        business={business}
        useOnly={() => onOpen(business)}
        importData={() => onNavigate('switch-center')}
        beforeConnect={async () => void (await save_journey_at(business.id, 'connections'))}
      />
      <details className="panel">
        <summary>Business website and advanced lead-form setup (optional)</summary>
        <BusinessWebsitePanel business={business} />
      </details>
    </>
  );
}
