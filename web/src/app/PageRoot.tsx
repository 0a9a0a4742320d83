// What the page shows, top to bottom: error reporting around everything, the skip link, the
// desktop update banner, then the content for this address (a legal document, a public web
// page, or the private application, loaded on demand), and the help panel and privacy footer
// in every case.
import { lazy, Suspense, type ComponentType } from 'react';
import { ErrorReportingRoot } from '../telemetry/ErrorReportingRoot';
import { SkipToContentLink } from '../account/privacy/SkipToContentLink';
import { DesktopUpdateBanner } from '../updates/DesktopUpdateBanner';
import { LegalDocumentPage } from '../account/legal/LegalDocumentPage';
import { legal_document_id_from_url } from '../account/legal/legal_route';
import { PublicLandingPage } from '../public/PublicLandingPage';
import { SupportPage } from '../public/SupportPage';
import { PrivacyFooter } from '../account/privacy/PrivacyFooter';
import { is_desktop_runtime } from '../host/runtime';
import { HelpPanel } from '../shell/help/HelpPanel';
import { StartingState } from './StartingState';
import { is_public_site_route, query_params } from '../shell/public_route';
import { use_address } from './use_address';

const PrivateAppRoot = lazy(() => import('./PrivateAppRoot'));

export interface PageContentProps {
  query: string;
  hash: string;
  /** The private application, loaded on demand; the loading state shows until it is there. */
  PrivateApp?: ComponentType;
}

export function PageContent({ query, hash, PrivateApp = PrivateAppRoot }: PageContentProps) {
  const legal_id = legal_document_id_from_url(query, hash);
  if (legal_id !== null) return <LegalDocumentPage id={legal_id} />;
  if (is_public_site_route(query, hash, is_desktop_runtime())) {
    return query_params(query).get('view') === 'support' ? <SupportPage /> : <PublicLandingPage />;
  }
  return (
    <Suspense fallback={<StartingState />}>
      <PrivateApp />
    </Suspense>
  );
}

export function PageRoot() {
  const { query, hash } = use_address();
  return (
    <ErrorReportingRoot>
      <SkipToContentLink />
      <DesktopUpdateBanner />
      <PageContent query={query} hash={hash} />
      <HelpPanel />
      <PrivacyFooter />
    </ErrorReportingRoot>
  );
}
