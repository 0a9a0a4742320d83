// The static pages of the public web site, served as files beside the page (the build writes
// them, web/site/): their addresses and the names the landing page links them by.

export interface SitePage {
  path: string;
  name: string;
}

export const INDUSTRY_PAGES: readonly SitePage[] = [
  { path: '/industries/field-service/', name: 'Field service' },
  { path: '/industries/cleaning-landscaping/', name: 'Cleaning & landscaping' },
  { path: '/industries/auto-repair/', name: 'Auto repair' },
  { path: '/industries/retail/', name: 'Retail' },
  { path: '/industries/manufacturing/', name: 'Manufacturing' },
  { path: '/industries/contractors/', name: 'Contractors' },
  { path: '/industries/professional-services/', name: 'Professional services' },
];

export const GUIDE_PAGES: readonly SitePage[] = [
  { path: '/resources/connected-customer-history/', name: 'Connected customer history' },
  { path: '/resources/quote-to-invoice/', name: 'From quote to invoice' },
  { path: '/resources/scheduling-a-small-crew/', name: 'Scheduling a small crew' },
  { path: '/resources/inventory-for-service-businesses/', name: 'Inventory for service businesses' },
  { path: '/resources/getting-paid-faster/', name: 'Getting paid faster' },
  { path: '/resources/moving-from-spreadsheets/', name: 'Moving from spreadsheets' },
  { path: '/resources/workflow-automation-basics/', name: 'Workflow automation basics' },
  { path: '/resources/offline-first-operations/', name: 'Working offline' },
  { path: '/resources/protecting-business-data/', name: 'Protecting business data' },
];

export const MARKETING_PAGES: readonly SitePage[] = [
  { path: '/about/', name: 'About' },
  { path: '/what-is-ostrabel/', name: 'What is Ostrabel?' },
  { path: '/features/', name: 'Features' },
  { path: '/industries/', name: 'Business types' },
  ...INDUSTRY_PAGES,
  { path: '/integrations/', name: 'Integrations' },
  { path: '/tutorial/', name: 'Tutorial' },
  { path: '/small-business-payment-system/', name: 'Payments' },
  { path: '/business-automation-software/', name: 'Automation' },
  { path: '/all-in-one-business-management-software/', name: 'All-in-one management' },
  { path: '/future-of-small-business-operations/', name: 'The future of operations' },
  { path: '/run-business-with-lean-team/', name: 'Run with a lean team' },
  { path: '/software-without-large-it-team/', name: 'No IT team needed' },
  { path: '/resources/', name: 'Resources' },
  ...GUIDE_PAGES,
];

/** The pages the landing page's footer names. */
export const FOOTER_PAGES: readonly SitePage[] = MARKETING_PAGES.filter(
  (page) =>
    (!page.path.startsWith('/industries/') && !page.path.startsWith('/resources/')) ||
    page.path === '/industries/' ||
    page.path === '/resources/',
);
