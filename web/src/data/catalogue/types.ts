// Shapes of the module catalogue: modules with their columns, business types and the
// vocabulary of industry families and pipelines. Catalogue answers are shared between
// callers (they are memoised), so they are read-only.

export interface ModuleColumn {
  /** A key of the record data. */
  readonly key: string;
  readonly label: string;
  /** Width in pixels. */
  readonly width: number;
}

export interface ModuleDefinition {
  /** The module id, also the `module_id` of its records. */
  readonly id: string;
  readonly label: string;
  readonly description: string;
  /** Empty for modules with screens of their own (`products`, `vision`). */
  readonly columns: readonly ModuleColumn[];
}

export type ModuleList = readonly ModuleDefinition[];

export type IndustryPack = 'General Business' | 'Home Services' | 'Consulting' | 'Real Estate';

export interface BusinessType {
  /** The industry text stored for a business of this type. */
  readonly label: string;
  readonly pack: IndustryPack;
}

export interface BusinessTypeGroup {
  readonly label: string;
  readonly options: readonly BusinessType[];
}

export type IndustryFamily =
  | 'field-service'
  | 'construction'
  | 'cleaning'
  | 'auto-service'
  | 'real-estate'
  | 'professional-services'
  | 'creative-agency'
  | 'technology-services'
  | 'transportation'
  | 'health-wellness'
  | 'personal-care'
  | 'food-service'
  | 'hospitality'
  | 'retail-commerce'
  | 'finance-insurance'
  | 'education'
  | 'pet-services'
  | 'manufacturing-industrial'
  | 'agriculture-outdoor'
  | 'entertainment'
  | 'security-services'
  | 'general';

export interface OperatingModel {
  readonly salesMotion: string;
  readonly deliveryModel: string;
  readonly billingTiming: string;
  /** A module id. */
  readonly deliveryModule: string;
}

/** The vocabulary of an industry family. */
export interface IndustryProfile {
  readonly family: IndustryFamily;
  readonly contactLabel: string;
  readonly contactSingular: string;
  readonly pipelineLabel: string;
  readonly leadLabel: string;
  readonly workLabel: string;
  readonly operating: OperatingModel;
  readonly additionalModules: ModuleList;
}

export interface IndustryTerminology extends IndustryProfile {
  /** The trimmed industry text ("General Business" when blank). */
  readonly industry: string;
}

export type PipelineStageKind = 'open' | 'won' | 'lost';

export interface PipelineStage {
  readonly label: string;
  readonly kind: PipelineStageKind;
}

export interface PipelineProfile {
  readonly pipelineLabel: string;
  readonly pipelineDescription: string;
  readonly leadLabel: string;
  readonly leadDescription: string;
  readonly itemLabel: string;
  readonly stages: readonly PipelineStage[];
}
