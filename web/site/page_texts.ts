// The words of the public site's static pages, by address: each page's title, description,
// heading, and a few paragraphs. The pages themselves are written by web/vite/static_site.ts.

export interface PageText {
  title: string;
  description: string;
  heading: string;
  paragraphs: readonly string[];
}

const industry = (kind: string, flow: string, detail: string): PageText => ({
  title: `Ostrabel for ${kind.toLowerCase()}`,
  description: `How ${kind.toLowerCase()} businesses run ${flow} in one connected Ostrabel workspace.`,
  heading: `Ostrabel for ${kind.toLowerCase()}`,
  paragraphs: [
    `Ostrabel keeps ${flow} in one place, so nobody copies a record from one tool to the next.`,
    detail,
    'Every record stays on your computer first and works offline; the cloud keeps your team in step when you choose it.',
  ],
});

const guide = (title: string, description: string, ...paragraphs: string[]): PageText => ({
  title,
  description,
  heading: title,
  paragraphs,
});

export const PAGE_TEXTS: Record<string, PageText> = {
  '/about/': guide(
    'About Ostrabel',
    'Ostrabel is an offline-first operations platform for small businesses.',
    'Ostrabel is built for owners and small teams who run customers, work, stock and money themselves.',
    'It is one desktop program that keeps working without a connection, with a web workspace for teams that share.',
  ),
  '/what-is-ostrabel/': guide(
    'What is Ostrabel?',
    'One connected system for customers, scheduling, work orders, inventory, invoices and payments.',
    'Ostrabel holds customers and the sales pipeline, scheduling and dispatch, work orders, tasks, inventory, purchasing, quotes, invoices, expenses and payments.',
    'Workflow rules act on those records for you, and protected backups keep them safe.',
  ),
  '/features/': guide(
    'Ostrabel features',
    'Customers, scheduling, work orders, inventory, quotes, invoices, payments, workflows and backups.',
    'Plan visits on the schedule, hand crews the whole job, keep stock counts right and send invoices that stay tied to the work.',
    'Rules follow up, remind and hand work on without anyone watching a spreadsheet.',
  ),
  '/industries/': guide(
    'Business types Ostrabel serves',
    'Field service, cleaning and landscaping, auto repair, retail, manufacturing, contractors and professional services.',
    'Every business type starts from its own operating flow and uses the same connected records.',
  ),
  '/industries/field-service/': industry(
    'Field service',
    'visits, crews, job notes and invoices',
    'Dispatch the right person, keep photos and notes on the job, and invoice as soon as the work is done.',
  ),
  '/industries/cleaning-landscaping/': industry(
    'Cleaning & landscaping',
    'recurring visits, routes and supplies',
    'Repeat visits plan themselves, and supplies used on each visit come off the stock count.',
  ),
  '/industries/auto-repair/': industry(
    'Auto repair',
    'repair orders, parts and customer vehicles',
    'Parts ordered for a repair arrive against it, and the invoice lists exactly what was fitted.',
  ),
  '/industries/retail/': industry(
    'Retail',
    'receiving, products, sales and returns',
    'Stock received is counted once and sold from the same list the shelf is filled from.',
  ),
  '/industries/manufacturing/': industry(
    'Manufacturing',
    'production orders, materials and purchasing',
    'Materials reserved for an order are bought in time and used where they were meant to go.',
  ),
  '/industries/contractors/': industry(
    'Contractors',
    'projects, tasks, documents and billing',
    'Quotes become projects, and progress billing follows the work without retyping.',
  ),
  '/industries/professional-services/': industry(
    'Professional services',
    'clients, engagements and invoices',
    'Leads become clients, engagements carry their tasks, and invoices follow the agreed terms.',
  ),
  '/integrations/': guide(
    'Ostrabel integrations',
    'Which outside services Ostrabel connects with, and their status.',
    'Ostrabel works on its own first. Connections to payment, mapping and accounting services are added where a business configures them, and each shows its status in the application.',
  ),
  '/tutorial/': guide(
    'Ostrabel tutorial',
    'A guided picture of the Ostrabel workspace whose controls explain themselves.',
    'Turn tutorial mode on and tap a red control to learn what that part of Ostrabel does.',
  ),
  '/small-business-payment-system/': guide(
    'A payment system for small businesses',
    'Invoices, payments and expenses that stay connected to the work they pay for.',
    'Every payment lands on its invoice, and every invoice knows the job, the customer and the parts behind it.',
  ),
  '/business-automation-software/': guide(
    'Business automation for small teams',
    'Workflow rules that follow up, remind and hand work on by themselves.',
    'Rules run over your records: a finished job can raise its invoice, a late invoice can remind the customer, low stock can start a purchase order.',
  ),
  '/all-in-one-business-management-software/': guide(
    'All-in-one business management',
    'One program for customers, work, stock and money instead of a stack of separate tools.',
    'One connected system means one customer record, one price list and one history that everyone works from.',
  ),
  '/future-of-small-business-operations/': guide(
    'The future of small business operations',
    'A smaller team can do more when its records are connected and its routine work runs itself.',
    'A smaller team can do more.',
    'Connected records and workflow rules take the copying and chasing out of the day.',
  ),
  '/run-business-with-lean-team/': guide(
    'Run a business with a lean team',
    'How a small team covers sales, scheduling, stock and billing without extra staff.',
    'When each step hands the next one its context, a lean team spends its time on customers instead of paperwork.',
  ),
  '/software-without-large-it-team/': guide(
    'Business software without an IT team',
    'Ostrabel installs per user, works offline and backs itself up.',
    'No server to run: the desktop program keeps its data on your computer, with protected backups and an optional cloud workspace.',
  ),
  '/resources/': guide(
    'Ostrabel resources',
    'Guides for running customers, work, stock and money in one connected system.',
    'Short guides on the everyday work of a small business, and how Ostrabel helps with each.',
  ),
  '/resources/connected-customer-history/': guide(
    'Connected customer history',
    'Why the next person should start with context.',
    'The next person starts with context: every call, quote, visit and invoice sits on the customer record.',
  ),
  '/resources/quote-to-invoice/': guide(
    'From quote to invoice',
    'Turning an accepted quote into work and then into an invoice without retyping.',
    'An accepted quote becomes the work order, and the finished work becomes the invoice with the same lines.',
  ),
  '/resources/scheduling-a-small-crew/': guide(
    'Scheduling a small crew',
    'Planning visits so each person knows where to be and what to bring.',
    'Give every visit a plan: who goes, when, and with which parts.',
  ),
  '/resources/inventory-for-service-businesses/': guide(
    'Inventory for service businesses',
    'Keeping van and shelf stock right when parts leave on jobs.',
    'Parts used on a job come off the count where they were kept, so the next order is the right one.',
  ),
  '/resources/getting-paid-faster/': guide(
    'Getting paid faster',
    'Invoices sent when the work is done, with reminders that send themselves.',
    'Send the invoice from the finished job, and let a rule remind the customer when it is due.',
  ),
  '/resources/moving-from-spreadsheets/': guide(
    'Moving from spreadsheets',
    'Bringing customers, products and open invoices into Ostrabel from CSV files and workbooks.',
    'Import your sheets once: Ostrabel checks each row and tells you exactly which ones need a second look.',
  ),
  '/resources/workflow-automation-basics/': guide(
    'Workflow automation basics',
    'What a workflow rule is, and a few rules every small business can start with.',
    'A rule watches for an event, checks its conditions and takes its actions, once per record.',
  ),
  '/resources/offline-first-operations/': guide(
    'Working offline',
    'Why Ostrabel keeps working without a connection.',
    'Your records live on your computer first, so a dropped connection never stops the day.',
  ),
  '/resources/protecting-business-data/': guide(
    'Protecting business data',
    'Backups, recovery points and what to do when a file is damaged.',
    'Ostrabel keeps protected backups and can restore one when a database file is damaged.',
  ),
};
