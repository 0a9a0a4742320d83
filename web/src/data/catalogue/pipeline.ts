// The sales pipeline of a business: one profile per pack, and the stage a free text
// (an imported or typed stage) stands for.
import { freeze_deep } from './frozen';
import { industry_pack } from './industry';
import type { IndustryPack, PipelineProfile, PipelineStage } from './types';

function stages(open: string[], won: string): PipelineStage[] {
  return [
    ...open.map((label): PipelineStage => ({ label, kind: 'open' })),
    { label: won, kind: 'won' },
    { label: 'Lost', kind: 'lost' },
  ];
}

const PROFILES: Readonly<Record<IndustryPack, PipelineProfile>> = freeze_deep({
  'General Business': {
    pipelineLabel: 'Sales Pipeline',
    pipelineDescription: 'Move revenue opportunities from first contact through proposal and close.',
    leadLabel: 'Leads',
    leadDescription: 'Track incoming prospects before they become active sales opportunities.',
    itemLabel: 'opportunity',
    stages: stages(['New', 'Contacted', 'Qualified', 'Proposal'], 'Won'),
  },
  'Home Services': {
    pipelineLabel: 'Service Sales Pipeline',
    pipelineDescription: 'Turn new service requests into site visits, estimates, approved work, and booked jobs.',
    leadLabel: 'Service Leads',
    leadDescription: 'Track new customer requests before they become estimates or scheduled jobs.',
    itemLabel: 'service opportunity',
    stages: stages(['New Request', 'Contacted', 'Site Visit', 'Estimate Sent'], 'Won'),
  },
  Consulting: {
    pipelineLabel: 'Client Pipeline',
    pipelineDescription: 'Move prospective clients from inquiry through discovery, proposal, negotiation, and close.',
    leadLabel: 'Client Leads',
    leadDescription: 'Track prospective clients and the next step required to win the engagement.',
    itemLabel: 'client opportunity',
    stages: stages(['Inquiry', 'Discovery', 'Qualified', 'Proposal Sent', 'Negotiation'], 'Won'),
  },
  'Real Estate': {
    pipelineLabel: 'Transaction Pipeline',
    pipelineDescription:
      'Move buyer and seller opportunities from first contact through touring, offer, contract, and close.',
    leadLabel: 'Real Estate Leads',
    leadDescription: 'Track prospective buyers and sellers before they become active transactions.',
    itemLabel: 'transaction opportunity',
    stages: stages(['New Lead', 'Consultation', 'Touring / Showing', 'Offer', 'Under Contract'], 'Closed'),
  },
});

/** The pipeline profile of the industry's pack. */
export function pipeline_stage_profile(industry: string): PipelineProfile {
  return PROFILES[industry_pack(industry)] ?? PROFILES['General Business'];
}

/** The stage labels of the industry's pipeline, in order. */
export function pipeline_stage_labels(industry: string): string[] {
  return pipeline_stage_profile(industry).stages.map((stage) => stage.label);
}

// Common words for a stage: a stage number (1-based) or the kind of a closing stage.
const STAGE_WORDS: ReadonlyMap<string, number | 'won' | 'lost'> = new Map<string, number | 'won' | 'lost'>([
  ['new', 1],
  ['new lead', 1],
  ['inquiry', 1],
  ['new request', 1],
  ['contacted', 2],
  ['consultation', 2],
  ['discovery', 2],
  ['qualified', 3],
  ['proposal', 4],
  ['proposal sent', 4],
  ['estimate sent', 4],
  ['offer', 4],
  ['won', 'won'],
  ['closed', 'won'],
  ['approved', 'won'],
  ['approved / booked', 'won'],
  ['lost', 'lost'],
]);

/** The stage label that a free stage text stands for in this industry's pipeline; unknown text comes back trimmed. */
export function normalize_pipeline_stage(industry: string, stage: string): string {
  const { stages: list } = pipeline_stage_profile(industry);
  const text = (typeof stage === 'string' ? stage : '').trim();
  if (text === '') return list[0].label;
  const lower = text.toLowerCase();
  const same = list.find((s) => s.label.trim().toLowerCase() === lower);
  if (same) return same.label;
  const word = STAGE_WORDS.get(lower);
  if (word === undefined) return text;
  if (typeof word === 'number') return list[Math.min(word, list.length) - 1].label;
  return list.find((s) => s.kind === word)?.label ?? text;
}
