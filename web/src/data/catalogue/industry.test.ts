import { describe, expect, it } from 'vitest';
import {
  business_type_catalogue,
  custom_business_type,
  industry_family,
  industry_pack,
  industry_profiles,
  industry_terminology,
  normalize_pipeline_stage,
  pipeline_stage_labels,
  pipeline_stage_profile,
  uses_inventory_modules,
} from '.';

describe('business_type_catalogue', () => {
  it('holds 19 groups and 178 types with unique labels', () => {
    expect(business_type_catalogue).toHaveLength(19);
    const labels = business_type_catalogue.flatMap((g) => g.options.map((o) => o.label));
    expect(labels).toHaveLength(178);
    expect(new Set(labels).size).toBe(178);
    expect(business_type_catalogue.map((g) => g.options.length)).toEqual([
      25, 8, 10, 16, 13, 7, 13, 12, 8, 10, 10, 6, 7, 5, 7, 5, 6, 4, 6,
    ]);
    expect(business_type_catalogue[0].options[0]).toEqual({ label: 'General Contractor', pack: 'Home Services' });
    expect(business_type_catalogue[18].options.at(-1)).toEqual({
      label: 'Other / Custom Business Type',
      pack: 'General Business',
    });
    expect(custom_business_type).toBe('__custom__');
  });

  it('lists the 22 families in order', () => {
    expect(industry_profiles.map((p) => p.family)).toEqual([
      'field-service',
      'construction',
      'cleaning',
      'auto-service',
      'real-estate',
      'professional-services',
      'creative-agency',
      'technology-services',
      'transportation',
      'health-wellness',
      'personal-care',
      'food-service',
      'hospitality',
      'retail-commerce',
      'finance-insurance',
      'education',
      'pet-services',
      'manufacturing-industrial',
      'agriculture-outdoor',
      'entertainment',
      'security-services',
      'general',
    ]);
    expect(industry_profiles.filter((p) => p.additionalModules.length > 0)).toHaveLength(14);
  });
});

describe('industry_pack and industry_family', () => {
  it.each([
    // text, pack, family
    ['Plumber', 'Home Services', 'field-service'],
    ['Roofing', 'Home Services', 'construction'],
    ['Towing', 'Home Services', 'transportation'],
    ['Car Rental', 'General Business', 'transportation'],
    ['Tire Shop', 'Home Services', 'auto-service'],
    ['Printing / Sign Shop', 'General Business', 'manufacturing-industrial'],
    ['Computer Repair', 'Home Services', 'field-service'],
    ['Telecommunications', 'General Business', 'technology-services'],
    ['Vacation Rental', 'Real Estate', 'hospitality'],
    ['Catering', 'Home Services', 'food-service'],
    ['Mortgage Broker', 'Real Estate', 'finance-insurance'],
    ['Private Investigation', 'Consulting', 'professional-services'],
    ['Freelancer / Self-Employed', 'Consulting', 'professional-services'],
    ['Snow Removal', 'Home Services', 'field-service'],
    ['Printing / Manufacturing', 'General Business', 'manufacturing-industrial'],
    ['Home Services', 'Home Services', 'field-service'],
    ['General Business', 'General Business', 'general'],
    // Typed texts: never a pack of their own; the family from the words they hold.
    ['Oil Change Shop', 'General Business', 'retail-commerce'],
    ['Dog Spa', 'General Business', 'general'],
    ['Mobile Tire Repair', 'General Business', 'auto-service'],
    ['Maid Service', 'General Business', 'cleaning'],
    ['Roof Contractor', 'General Business', 'construction'],
    ['Food Store', 'General Business', 'food-service'],
    ['Machine Shop Supplies', 'General Business', 'retail-commerce'],
    ['Metal Fabrication', 'General Business', 'manufacturing-industrial'],
    ['Legal Aid Agency', 'General Business', 'professional-services'],
    ['Realtor Group', 'General Business', 'real-estate'],
    // "auto" inside another word still counts.
    ['Autograph Dealer', 'General Business', 'auto-service'],
    // Exact labels only: other spelling or blanks fall back to the word rules.
    ['plumber', 'General Business', 'general'],
    [' Plumber ', 'General Business', 'general'],
    ['Real Estate ', 'General Business', 'real-estate'],
    ['', 'General Business', 'general'],
  ])('%j is %s / %s', (industry, pack, family) => {
    expect(industry_pack(industry)).toBe(pack);
    expect(industry_family(industry)).toBe(family);
  });
});

describe('industry_terminology', () => {
  it('describes a blank industry as a general business', () => {
    const terms = industry_terminology('   ');
    expect(terms.family).toBe('general');
    expect(terms.industry).toBe('General Business');
    expect(terms.contactLabel).toBe('Contacts');
  });

  it('trims the text before finding its family', () => {
    const terms = industry_terminology('  Plumber ');
    expect(terms).toMatchObject({
      industry: 'Plumber',
      family: 'field-service',
      contactLabel: 'Customers',
      workLabel: 'Service Jobs',
      operating: {
        salesMotion: 'Service requests \u2192 estimates',
        deliveryModel: 'Jobs / work orders',
        billingTiming: 'After delivery',
        deliveryModule: 'work-orders',
      },
    });
    expect(terms.additionalModules).toEqual([]);
  });

  it('carries the family modules', () => {
    expect(industry_terminology('Hotel / Motel').additionalModules.map((m) => m.label)).toEqual(['Bookings & Events']);
    expect(industry_terminology('Hotel / Motel').contactSingular).toBe('Guest / Client');
  });
});

describe('uses_inventory_modules', () => {
  it.each([
    ['Plumber', true],
    ['Electrician', true],
    ['Oil Change Shop', true],
    ['General Business', true],
    ['Retail Store', true],
    ['Digital Marketing Agency', true],
    ['Pool & Spa Service', true],
    ['Window Cleaning', true],
    ['Computer Repair', true],
    ['Bar / Lounge', true],
    ['Hotel / Motel', false],
    ['Towing', false],
    ['Dog Spa', false],
    ['Consulting', false],
    ['', false],
    ['Spa', false],
    ['  HVAC  ', true],
  ])('%j: %s', (industry, expected) => {
    expect(uses_inventory_modules(industry)).toBe(expected);
  });
});

describe('pipeline_stage_profile', () => {
  it('follows the pack, and the general profile for typed texts', () => {
    expect(pipeline_stage_labels('Real Estate')).toEqual([
      'New Lead',
      'Consultation',
      'Touring / Showing',
      'Offer',
      'Under Contract',
      'Closed',
      'Lost',
    ]);
    expect(pipeline_stage_labels('Consulting')).toEqual([
      'Inquiry',
      'Discovery',
      'Qualified',
      'Proposal Sent',
      'Negotiation',
      'Won',
      'Lost',
    ]);
    expect(pipeline_stage_labels('Plumber')).toEqual([
      'New Request',
      'Contacted',
      'Site Visit',
      'Estimate Sent',
      'Won',
      'Lost',
    ]);
    expect(pipeline_stage_labels('Oil Change Shop')).toEqual([
      'New',
      'Contacted',
      'Qualified',
      'Proposal',
      'Won',
      'Lost',
    ]);
    expect(pipeline_stage_profile('Plumber').stages.map((s) => s.kind)).toEqual([
      'open',
      'open',
      'open',
      'open',
      'won',
      'lost',
    ]);
    expect(pipeline_stage_profile('Real Estate').itemLabel).toBe('transaction opportunity');
  });
});

describe('normalize_pipeline_stage', () => {
  it.each([
    // Real Estate
    ['Real Estate', 'closed', 'Closed'],
    ['Real Estate', 'offer', 'Offer'],
    ['Real Estate', 'won', 'Closed'],
    ['Real Estate', 'qualified', 'Touring / Showing'],
    ['Real Estate', 'new', 'New Lead'],
    ['Real Estate', '  under contract ', 'Under Contract'],
    ['Real Estate', 'discovery', 'Consultation'],
    ['Real Estate', 'approved / booked', 'Closed'],
    // Consulting
    ['Consulting', 'estimate sent', 'Proposal Sent'],
    ['Consulting', 'Discovery', 'Discovery'],
    ['Consulting', 'new request', 'Inquiry'],
    ['Consulting', 'NEGOTIATION', 'Negotiation'],
    ['Consulting', 'LOST', 'Lost'],
    // Home Services
    ['Plumber', 'new', 'New Request'],
    ['Plumber', 'consultation', 'Contacted'],
    ['Plumber', 'qualified', 'Site Visit'],
    ['Plumber', 'proposal', 'Estimate Sent'],
    ['Plumber', 'approved', 'Won'],
    ['Plumber', 'closed', 'Won'],
    // General Business
    ['Dog Spa', '', 'New'],
    ['Dog Spa', '   ', 'New'],
    ['Dog Spa', 'Offer', 'Proposal'],
    ['Dog Spa', 'Closed', 'Won'],
    ['Dog Spa', ' On Hold ', 'On Hold'],
    ['Dog Spa', 'negotiation', 'negotiation'],
  ])('%s: %j gives %j', (industry, stage, expected) => {
    expect(normalize_pipeline_stage(industry, stage)).toBe(expected);
  });

  it('answers the first stage for a missing text', () => {
    expect(normalize_pipeline_stage('Consulting', undefined as unknown as string)).toBe('Inquiry');
  });
});
