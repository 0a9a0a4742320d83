// The business types offered when a business is created: 19 groups, 178 types. Each
// group names its usual pack and family; a type that differs says so.
import { freeze_deep } from './frozen';
import type { BusinessType, BusinessTypeGroup, IndustryFamily, IndustryPack } from './types';

/** The picker's marker value for a business type typed by the user. */
export const custom_business_type = '__custom__';

const GB: IndustryPack = 'General Business';
const HS: IndustryPack = 'Home Services';
const CO: IndustryPack = 'Consulting';
const RE: IndustryPack = 'Real Estate';

interface GroupRow {
  label: string;
  pack: IndustryPack;
  family: IndustryFamily;
  /** A type's label, or its label with a pack other than the group's. */
  types: (string | [string, IndustryPack])[];
  /** Types whose family is not the group's. */
  other_families?: Record<string, IndustryFamily>;
}

const GROUPS: GroupRow[] = [
  {
    label: 'Construction & Home Services',
    pack: HS,
    family: 'field-service',
    types: [
      'General Contractor',
      'Home Services',
      'Electrician',
      'Plumber',
      'HVAC',
      'Roofing',
      'Painting',
      'Flooring',
      'Carpentry',
      'Masonry',
      'Concrete',
      'Landscaping',
      'Lawn Care',
      'Tree Service',
      'Pool & Spa Service',
      'Pest Control',
      'Handyman',
      'Appliance Repair',
      'Garage Door Service',
      'Glass & Window Service',
      'Fencing',
      'Solar Installation',
      'Remodeling',
      'Restoration & Water Damage',
      'Locksmith',
    ],
    other_families: Object.fromEntries(
      [
        'General Contractor',
        'Roofing',
        'Flooring',
        'Carpentry',
        'Masonry',
        'Concrete',
        'Fencing',
        'Solar Installation',
        'Remodeling',
        'Restoration & Water Damage',
      ].map((t) => [t, 'construction']),
    ),
  },
  {
    label: 'Cleaning & Facility Services',
    pack: HS,
    family: 'cleaning',
    types: [
      'Residential Cleaning',
      'Commercial Cleaning',
      'Carpet Cleaning',
      'Pressure Washing',
      'Window Cleaning',
      'Janitorial Services',
      'Property Maintenance',
      'Waste Removal & Junk Hauling',
    ],
  },
  {
    label: 'Real Estate & Property',
    pack: RE,
    family: 'real-estate',
    types: [
      'Real Estate',
      'Real Estate Agent / Broker',
      'Real Estate Team',
      'Property Management',
      'Real Estate Investor',
      'Home Builder / Developer',
      'Commercial Real Estate',
      'Home Inspection',
      'Appraisal Services',
      'Title / Escrow Services',
    ],
  },
  {
    label: 'Professional & Business Services',
    pack: CO,
    family: 'professional-services',
    types: [
      'Consulting',
      'Business Consulting',
      'Management Consulting',
      'Financial Consulting',
      'IT Consulting',
      'HR Consulting',
      'Legal Services / Law Firm',
      'Accounting / CPA Firm',
      'Bookkeeping',
      'Tax Preparation',
      'Payroll Services',
      'Recruiting / Staffing',
      'Virtual Assistant Services',
      'Business Coaching',
      'Translation / Interpretation',
      'Notary Services',
    ],
  },
  {
    label: 'Marketing, Creative & Media',
    pack: CO,
    family: 'creative-agency',
    types: [
      'Digital Marketing Agency',
      'Advertising Agency',
      'Web Design / Development',
      'Graphic Design',
      'Branding Agency',
      'SEO Agency',
      'Social Media Management',
      'Public Relations',
      'Photography',
      'Videography / Production',
      'Content Creation',
      'Copywriting',
      ['Printing / Sign Shop', GB],
    ],
    other_families: { 'Printing / Sign Shop': 'manufacturing-industrial' },
  },
  {
    label: 'Technology',
    pack: CO,
    family: 'technology-services',
    types: [
      'Software Company / SaaS',
      'IT Services / Managed Services',
      'Cybersecurity',
      ['Computer Repair', HS],
      ['Electronics Repair', HS],
      ['Telecommunications', GB],
      'Data / Analytics Services',
    ],
    other_families: { 'Computer Repair': 'field-service', 'Electronics Repair': 'field-service' },
  },
  {
    label: 'Automotive & Transportation',
    pack: HS,
    family: 'transportation',
    types: [
      'Auto Repair Shop',
      'Auto Detailing',
      'Body Shop / Collision Repair',
      'Tire Shop',
      'Towing',
      'Mobile Mechanic',
      ['Car Dealership', GB],
      ['Car Rental', GB],
      ['Trucking Company', GB],
      ['Courier / Delivery Service', GB],
      'Moving Company',
      ['Logistics / Freight', GB],
      ['Limousine / Chauffeur Service', GB],
    ],
    other_families: Object.fromEntries(
      ['Auto Repair Shop', 'Auto Detailing', 'Body Shop / Collision Repair', 'Tire Shop', 'Mobile Mechanic'].map(
        (t) => [t, 'auto-service'],
      ),
    ),
  },
  {
    label: 'Health, Wellness & Fitness',
    pack: GB,
    family: 'health-wellness',
    types: [
      'Medical Practice / Clinic',
      'Dental Practice',
      'Chiropractic Practice',
      'Physical Therapy',
      'Mental Health / Counseling',
      ['Home Health Care', HS],
      'Senior Care / Assisted Living',
      ['Personal Training', CO],
      'Gym / Fitness Studio',
      'Yoga / Pilates Studio',
      'Massage Therapy',
      ['Nutrition / Wellness Coaching', CO],
    ],
  },
  {
    label: 'Beauty & Personal Care',
    pack: GB,
    family: 'personal-care',
    types: [
      'Hair Salon',
      'Barbershop',
      'Nail Salon',
      'Spa',
      'Esthetician / Skin Care',
      'Tattoo / Piercing Studio',
      ['Makeup Artist', CO],
      ['Mobile Beauty Services', HS],
    ],
  },
  {
    label: 'Food, Beverage & Hospitality',
    pack: GB,
    family: 'food-service',
    types: [
      'Restaurant',
      'Cafe / Coffee Shop',
      'Bakery',
      'Food Truck',
      ['Catering', HS],
      'Bar / Lounge',
      'Hotel / Motel',
      ['Vacation Rental', RE],
      'Event Venue',
      ['Event Planning', CO],
    ],
    other_families: Object.fromEntries(
      ['Hotel / Motel', 'Vacation Rental', 'Event Venue', 'Event Planning'].map((t) => [t, 'hospitality']),
    ),
  },
  {
    label: 'Retail & E-commerce',
    pack: GB,
    family: 'retail-commerce',
    types: [
      'Retail Store',
      'E-commerce Store',
      'Clothing / Apparel',
      'Jewelry Store',
      'Furniture Store',
      'Electronics Store',
      'Grocery / Market',
      'Convenience Store',
      'Specialty Retail',
      'Wholesale / Distribution',
    ],
  },
  {
    label: 'Finance & Insurance',
    pack: CO,
    family: 'finance-insurance',
    types: [
      'Financial Advisor',
      'Insurance Agency',
      ['Mortgage Broker', RE],
      'Loan / Lending Services',
      'Credit Repair',
      'Investment Firm',
    ],
  },
  {
    label: 'Education & Childcare',
    pack: GB,
    family: 'education',
    types: [
      'Daycare / Childcare',
      'Preschool',
      ['Tutoring', CO],
      ['Training / Education Company', CO],
      ['Music Lessons', CO],
      'Driving School',
      'Trade School',
    ],
  },
  {
    label: 'Pet & Animal Services',
    pack: GB,
    family: 'pet-services',
    types: [
      'Veterinary Clinic',
      'Pet Grooming',
      ['Pet Sitting / Dog Walking', HS],
      ['Dog Training', CO],
      'Pet Boarding / Daycare',
    ],
  },
  {
    label: 'Manufacturing, Industrial & Trades',
    pack: GB,
    family: 'manufacturing-industrial',
    types: [
      'Manufacturing',
      'Machine Shop',
      ['Fabrication / Welding', HS],
      ['Industrial Maintenance', HS],
      'Warehouse / Fulfillment',
      'Packaging',
      'Printing / Manufacturing',
    ],
    other_families: { 'Fabrication / Welding': 'field-service', 'Industrial Maintenance': 'field-service' },
  },
  {
    label: 'Agriculture & Outdoor',
    pack: GB,
    family: 'agriculture-outdoor',
    types: [
      'Farm / Agriculture',
      'Ranch',
      'Nursery / Garden Center',
      ['Agricultural Services', HS],
      ['Snow Removal', HS],
    ],
    other_families: { 'Agricultural Services': 'field-service', 'Snow Removal': 'field-service' },
  },
  {
    label: 'Entertainment & Recreation',
    pack: GB,
    family: 'entertainment',
    types: [
      'Entertainment Company',
      ['DJ / Music Entertainment', CO],
      ['Event Entertainment', CO],
      'Sports / Recreation Business',
      'Gaming / Esports',
      'Arts / Studio',
    ],
  },
  {
    label: 'Security & Safety',
    pack: HS,
    family: 'security-services',
    types: [
      'Security Company',
      'Alarm / Camera Installation',
      'Fire Protection Services',
      ['Private Investigation', CO],
    ],
    other_families: { 'Private Investigation': 'professional-services' },
  },
  {
    label: 'Organizations & Other',
    pack: GB,
    family: 'general',
    types: [
      'Nonprofit / Charity',
      'Membership Organization',
      'Religious Organization',
      'General Business',
      ['Freelancer / Self-Employed', CO],
      'Other / Custom Business Type',
    ],
    other_families: { 'Freelancer / Self-Employed': 'professional-services' },
  },
];

/** The business-type picker's groups, in order. */
export const business_type_catalogue: readonly BusinessTypeGroup[] = freeze_deep(
  GROUPS.map((group) => ({
    label: group.label,
    options: group.types.map((entry): BusinessType =>
      typeof entry === 'string' ? { label: entry, pack: group.pack } : { label: entry[0], pack: entry[1] },
    ),
  })),
);

interface CatalogueEntry {
  pack: IndustryPack;
  family: IndustryFamily;
}

const BY_LABEL: ReadonlyMap<string, CatalogueEntry> = new Map(
  GROUPS.flatMap((group) =>
    group.types.map((entry) => {
      const [label, pack] = typeof entry === 'string' ? [entry, group.pack] : entry;
      return [label, { pack, family: group.other_families?.[label] ?? group.family }] as const;
    }),
  ),
);

/** The catalogue's pack and family of a type whose label equals the text exactly; undefined otherwise. */
export function catalogue_entry(industry: string): CatalogueEntry | undefined {
  return BY_LABEL.get(industry);
}
