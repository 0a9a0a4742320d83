// The module catalogue and record model: everything a business's industry text decides.
//
//   modules_for_industry(industry, serviceTools = false) -> readonly ModuleDefinition[]
//       the business's modules with labels, descriptions and columns, in order; the ONLY
//       source of module lists and columns (memoised: the same frozen list per pair)
//   core_modules                         the twelve core modules (no business active)
//   industry_pack(industry)              "General Business" | "Home Services" | "Consulting" | "Real Estate"
//   industry_family(industry)            one of the 22 family ids
//   industry_terminology(industry)       the family's vocabulary (+ `industry`, the trimmed text)
//   industry_profiles                    the 22 family profiles, in order
//   uses_inventory_modules(industry)     whether inventory, vendors, purchasing and sales belong to it
//   pipeline_stage_profile(industry)     the pack's pipeline: labels, descriptions, stages with kinds
//   pipeline_stage_labels(industry)      its stage labels in order
//   normalize_pipeline_stage(industry, stage)  the stage label a free text stands for
//   business_type_catalogue, custom_business_type   the business-type picker's groups and custom marker
//   parse_record_data, record_text, flag_text, is_record_link_key, local_date_text,
//   RECOVERY_TOKEN_KEY                  reading and writing record data
//   SERVICE_TOOLS_SETTING, SHOP_TOOLS_CHANGED_EVENT, service_tools_enabled   the retail service-tools
//   switch (its hook and settings card: account/businesses)
export type {
  BusinessType,
  BusinessTypeGroup,
  IndustryFamily,
  IndustryPack,
  IndustryProfile,
  IndustryTerminology,
  ModuleColumn,
  ModuleDefinition,
  ModuleList,
  OperatingModel,
  PipelineProfile,
  PipelineStage,
  PipelineStageKind,
} from './types';
export { business_type_catalogue, custom_business_type } from './business_types';
export { core_modules } from './core_modules';
export { industry_profiles } from './families';
export { industry_family, industry_pack, industry_terminology, uses_inventory_modules } from './industry';
export { modules_for_industry } from './modules';
export { normalize_pipeline_stage, pipeline_stage_labels, pipeline_stage_profile } from './pipeline';
export {
  RECOVERY_TOKEN_KEY,
  flag_text,
  is_record_link_key,
  local_date_text,
  parse_record_data,
  record_text,
} from './record_data';
export {
  LOCATION_ACCESS_CHANGED_EVENT,
  SERVICE_TOOLS_REREAD_EVENTS,
  SERVICE_TOOLS_SETTING,
  SHOP_TOOLS_CHANGED_EVENT,
  service_tools_enabled,
} from './service_tools';
