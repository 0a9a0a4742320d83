// The 22 industry families: their vocabulary, operating model and the modules some of
// them add to a business.
import { freeze_deep, module_definition as m } from './frozen';
import type { IndustryFamily, IndustryProfile, ModuleList } from './types';

type Row = [IndustryFamily, string, string, string, string, string, string, string, string, string];

// family, contactLabel, contactSingular, pipelineLabel, leadLabel, workLabel,
// salesMotion, deliveryModel, billingTiming, deliveryModule
const VOCABULARY: Row[] = [
  ['field-service', 'Customers', 'Customer', 'Service Sales Pipeline', 'Service Leads', 'Service Jobs',
    'Service requests \u2192 estimates', 'Jobs / work orders', 'After delivery', 'work-orders'],
  ['construction', 'Clients & Customers', 'Client', 'Bid & Project Pipeline', 'Project Leads', 'Project Jobs',
    'Bids / estimates', 'Projects / field work', 'Progress / completion', 'work-orders'],
  ['cleaning', 'Customers', 'Customer', 'Cleaning Sales Pipeline', 'Cleaning Leads', 'Cleaning Jobs',
    'Requests \u2192 quotes / recurring plans', 'Scheduled service visits', 'After service / recurring', 'work-orders'],
  ['auto-service', 'Customers', 'Customer', 'Repair Sales Pipeline', 'Service Requests', 'Repair Jobs',
    'Service intake \u2192 estimate approval', 'Repair orders / parts', 'After repair', 'work-orders'],
  ['real-estate', 'Clients', 'Client', 'Transaction Pipeline', 'Real Estate Leads', 'Transactions',
    'Buyer / seller opportunities \u2192 contract', 'Transactions / closings', 'At closing / varies', 'transactions'],
  ['professional-services', 'Clients', 'Client', 'Client Pipeline', 'Client Leads', 'Client Engagements',
    'Discovery \u2192 proposal', 'Client engagements / milestones', 'Retainer / milestone', 'projects'],
  ['creative-agency', 'Clients', 'Client', 'Agency Pipeline', 'Prospective Clients', 'Campaigns & Projects',
    'Discovery \u2192 scope / proposal', 'Campaigns / deliverables', 'Retainer / project', 'projects'],
  ['technology-services', 'Clients', 'Client', 'Solutions Pipeline', 'Client Opportunities', 'Client Projects',
    'Discovery \u2192 solution proposal', 'Projects / service delivery', 'Recurring / milestone', 'projects'],
  ['transportation', 'Customers & Accounts', 'Customer', 'Customer Pipeline', 'Customer Leads', 'Dispatch Jobs',
    'Requests / accounts \u2192 booked work', 'Dispatch / fulfillment', 'After delivery / recurring', 'operations'],
  ['health-wellness', 'Clients', 'Client', 'Client Growth Pipeline', 'Prospective Clients', 'Appointments & Sessions',
    'Inquiry \u2192 consultation / booking', 'Appointments / sessions', 'At service / recurring', 'operations'],
  ['personal-care', 'Clients', 'Client', 'Client Pipeline', 'New Client Leads', 'Appointments',
    'Inquiry \u2192 booking', 'Appointments / services', 'At service', 'operations'],
  ['food-service', 'Customers & Accounts', 'Customer', 'Sales & Catering Pipeline', 'Catering / Account Leads',
    'Orders & Service', 'Orders / catering inquiries', 'Food service / fulfillment', 'At sale / event', 'operations'],
  ['hospitality', 'Guests & Clients', 'Guest / Client', 'Booking Pipeline', 'Booking Leads', 'Bookings & Events',
    'Inquiry \u2192 reservation / event booking', 'Bookings / guest service', 'Deposit / stay / event', 'operations'],
  ['retail-commerce', 'Customers', 'Customer', 'Sales Pipeline', 'Customer / Account Leads', 'Orders & Fulfillment',
    'Sales / account opportunities', 'Orders / fulfillment', 'At sale / terms', 'operations'],
  ['finance-insurance', 'Clients', 'Client', 'Client Pipeline', 'Prospective Clients', 'Client Cases',
    'Inquiry \u2192 consultation / application', 'Client cases / reviews', 'Fee / commission / recurring', 'operations'],
  ['education', 'Students & Families', 'Student / Family', 'Enrollment Pipeline', 'Enrollment Leads',
    'Enrollments & Sessions', 'Inquiry \u2192 enrollment', 'Classes / sessions', 'Upfront / recurring', 'operations'],
  ['pet-services', 'Pet Owners', 'Pet Owner', 'Client Pipeline', 'New Client Leads', 'Pet Services',
    'Inquiry \u2192 booking', 'Appointments / pet services', 'At service / recurring', 'operations'],
  ['manufacturing-industrial', 'Customers & Accounts', 'Customer', 'Orders & Quotes Pipeline', 'Sales Opportunities',
    'Production Orders', 'RFQ / quote \u2192 order', 'Production / work orders', 'Deposit / shipment / terms', 'operations'],
  ['agriculture-outdoor', 'Customers & Accounts', 'Customer', 'Customer Pipeline', 'Customer Leads', 'Field Work',
    'Requests / contracts', 'Field work / service cycles', 'After work / seasonal', 'operations'],
  ['entertainment', 'Clients', 'Client', 'Booking Pipeline', 'Booking Leads', 'Bookings & Events',
    'Inquiry \u2192 booking', 'Events / productions', 'Deposit / event', 'operations'],
  ['security-services', 'Customers & Sites', 'Customer', 'Service Contract Pipeline', 'Service Leads', 'Service Jobs',
    'Inquiry \u2192 site assessment / quote', 'Jobs / service assignments', 'After service / recurring', 'work-orders'],
  ['general', 'Contacts', 'Contact', 'Sales Pipeline', 'Leads', 'Operations',
    'Mixed sales process', 'General operations', 'Flexible / varies', 'operations'],
];

const ADDITIONAL_MODULES: Partial<Record<IndustryFamily, ModuleList>> = {
  'auto-service': [
    m('vehicles', 'Vehicles', 'Customer vehicles, identification, mileage, and service status.', [
      ['customer', 'Customer', 190], ['year', 'Year', 90], ['make', 'Make', 130], ['model', 'Model', 150],
      ['vin', 'VIN', 210], ['mileage', 'Mileage', 110], ['plate', 'Plate', 110], ['status', 'Status', 120]]),
  ],
  transportation: [
    m('operations', 'Dispatch Jobs', 'Scheduled transportation, delivery, rental, or logistics work.', [
      ['number', 'Job / Load #', 130], ['customer', 'Customer', 190], ['pickup', 'Pickup / Origin', 200],
      ['dropoff', 'Drop-off / Destination', 220], ['scheduled', 'Scheduled', 160], ['driver', 'Driver / Operator', 160],
      ['vehicle', 'Vehicle', 150], ['status', 'Status', 120], ['amount', 'Amount', 110]]),
    m('fleet', 'Fleet', 'Vehicles and equipment used to deliver customer work.', [
      ['unit', 'Unit #', 110], ['vehicle', 'Vehicle / Equipment', 220], ['plate', 'Plate', 110],
      ['driver', 'Assigned Driver', 160], ['mileage', 'Mileage / Hours', 130], ['service_due', 'Service Due', 140],
      ['status', 'Status', 120]]),
  ],
  'health-wellness': [
    m('operations', 'Appointments & Sessions', 'Administrative scheduling and service tracking without storing clinical records.', [
      ['client', 'Client', 190], ['service', 'Service / Session', 210], ['scheduled', 'Scheduled', 160],
      ['provider', 'Provider / Coach', 160], ['status', 'Status', 120], ['amount', 'Amount', 110],
      ['notes', 'Administrative Notes', 260]]),
  ],
  'personal-care': [
    m('operations', 'Appointments', 'Client appointments, services, providers, and completion status.', [
      ['client', 'Client', 190], ['service', 'Service', 190], ['scheduled', 'Appointment', 160],
      ['provider', 'Provider', 150], ['status', 'Status', 120], ['amount', 'Amount', 110], ['notes', 'Notes', 240]]),
  ],
  'food-service': [
    m('operations', 'Orders & Service', 'Catering, large orders, events, and operational fulfillment that need active tracking.', [
      ['number', 'Order / Event #', 130], ['customer', 'Customer', 190], ['service', 'Order / Event', 220],
      ['scheduled', 'Ready / Event Time', 160], ['station', 'Station / Owner', 150], ['status', 'Status', 120],
      ['amount', 'Amount', 110], ['notes', 'Notes', 240]]),
  ],
  hospitality: [
    m('operations', 'Bookings & Events', 'Reservations, events, stays, and service commitments requiring active coordination.', [
      ['number', 'Booking #', 120], ['customer', 'Guest / Client', 190], ['service', 'Stay / Event', 220],
      ['scheduled', 'Date / Check-in', 160], ['location', 'Room / Venue', 150], ['owner', 'Owner', 140],
      ['status', 'Status', 120], ['amount', 'Amount', 110]]),
  ],
  'retail-commerce': [
    m('operations', 'Orders & Fulfillment', 'Customer orders that need picking, shipping, delivery, or fulfillment tracking.', [
      ['number', 'Order #', 120], ['customer', 'Customer', 190], ['channel', 'Channel', 130], ['order', 'Order', 220],
      ['due_date', 'Ship / Due Date', 140], ['owner', 'Owner', 140], ['status', 'Status', 120],
      ['amount', 'Amount', 110]]),
  ],
  'finance-insurance': [
    m('operations', 'Client Cases', 'Administrative client work, applications, renewals, reviews, and service commitments.', [
      ['client', 'Client', 190], ['service', 'Service / Case', 220], ['opened', 'Opened', 130],
      ['due_date', 'Due / Renewal', 140], ['owner', 'Owner', 140], ['status', 'Status', 120],
      ['notes', 'Administrative Notes', 260]]),
  ],
  education: [
    m('operations', 'Enrollments & Sessions', 'Enrollments, programs, lessons, sessions, and instructors.', [
      ['student', 'Student / Client', 190], ['program', 'Program / Lesson', 210], ['scheduled', 'Schedule', 160],
      ['instructor', 'Instructor', 150], ['status', 'Status', 120], ['amount', 'Amount', 110], ['notes', 'Notes', 240]]),
  ],
  'pet-services': [
    m('pets', 'Pets', 'Pets linked to owners for administrative service scheduling.', [
      ['owner', 'Owner', 190], ['name', 'Pet Name', 150], ['type', 'Type', 120], ['breed', 'Breed', 150],
      ['age', 'Age', 90], ['notes', 'Service Notes', 250], ['status', 'Status', 110]]),
    m('operations', 'Pet Services', 'Grooming, boarding, walking, training, or other scheduled pet services.', [
      ['owner', 'Owner', 180], ['pet', 'Pet', 140], ['service', 'Service', 190], ['scheduled', 'Scheduled', 160],
      ['staff', 'Staff', 140], ['status', 'Status', 120], ['amount', 'Amount', 110]]),
  ],
  'manufacturing-industrial': [
    m('operations', 'Production Orders', 'Customer production orders, quantities, due dates, work centers, and status.', [
      ['number', 'Production Order #', 150], ['customer', 'Customer', 180], ['product', 'Product / Build', 210],
      ['quantity', 'Qty', 90], ['due_date', 'Due Date', 140], ['work_center', 'Work Center', 150],
      ['owner', 'Owner', 140], ['status', 'Status', 120]]),
    m('quality-checks', 'Quality Checks', 'Administrative quality checkpoints tied to production orders.', [
      ['production_order', 'Production Order', 170], ['item', 'Item / Build', 190], ['check', 'Check', 200],
      ['inspector', 'Inspector', 150], ['date', 'Date', 130], ['result', 'Result', 120], ['notes', 'Notes', 260]]),
  ],
  'agriculture-outdoor': [
    m('operations', 'Field Work', 'Field, ranch, nursery, seasonal, or outdoor work requiring scheduling and ownership.', [
      ['number', 'Work #', 110], ['customer', 'Customer / Account', 190], ['site', 'Field / Site', 190],
      ['work', 'Work / Activity', 210], ['scheduled', 'Scheduled', 150], ['crew', 'Crew', 140],
      ['equipment', 'Equipment', 150], ['status', 'Status', 120]]),
  ],
  entertainment: [
    m('operations', 'Bookings & Events', 'Booked events, performances, productions, dates, venues, and owners.', [
      ['number', 'Booking #', 120], ['client', 'Client', 180], ['event', 'Event / Production', 220],
      ['date', 'Date', 140], ['venue', 'Venue', 180], ['owner', 'Owner / Talent', 150], ['status', 'Status', 120],
      ['amount', 'Amount', 110]]),
  ],
  general: [
    m('operations', 'Operations', 'Operational work that needs an owner, due date, status, and connection to a customer or account.', [
      ['number', 'Work #', 110], ['customer', 'Customer / Account', 190], ['work', 'Work', 230],
      ['due_date', 'Due Date', 140], ['owner', 'Owner', 140], ['status', 'Status', 120], ['amount', 'Amount', 110],
      ['notes', 'Notes', 250]]),
  ],
};

/** The profiles of the 22 families, in order. */
export const industry_profiles: readonly IndustryProfile[] = freeze_deep(VOCABULARY.map(
  ([family, contactLabel, contactSingular, pipelineLabel, leadLabel, workLabel,
    salesMotion, deliveryModel, billingTiming, deliveryModule]): IndustryProfile => ({
    family, contactLabel, contactSingular, pipelineLabel, leadLabel, workLabel,
    operating: { salesMotion, deliveryModel, billingTiming, deliveryModule },
    additionalModules: ADDITIONAL_MODULES[family] ?? [],
  })));

const BY_FAMILY: ReadonlyMap<IndustryFamily, IndustryProfile> = new Map(industry_profiles.map((p) => [p.family, p]));

export function industry_profile(family: IndustryFamily): IndustryProfile {
  return BY_FAMILY.get(family) ?? BY_FAMILY.get('general')!;
}
