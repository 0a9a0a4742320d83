// Safety of record forms and hand-offs between record screens.
//
//   draft_storage_key(workspaceId, moduleId, recordId = "new")   the draft key, "" when drafts are unavailable
//   read_draft / write_draft / remove_draft                       one draft in localStorage
//   use_draft_recovery(key, state, setState, enabled = true)      draft protection of an open form
//   DraftRecoveryNotice                                           its status notice
//   with_recovery_token(data), create_record_once(ws, module, data)   create a record at most once
//   set_open_record_handoff / take_open_record_handoff            open a record on another screen
//   customer_action, set_customer_action, take_customer_action, customer_action_prefill
//                                                                 start a record for a customer elsewhere
export {
  CACHE_OWNER_KEY,
  DESKTOP_DRAFT_OWNER,
  DRAFT_KEY_PREFIX,
  DRAFT_MAX_AGE_MS,
  DRAFT_MAX_CHARS,
  NEW_RECORD_DRAFT,
  draft_storage_key,
  read_draft,
  remove_draft,
  write_draft,
} from './drafts';
export { DRAFT_REMOVE_FAILED_MESSAGE, DRAFT_SAVE_FAILED_MESSAGE, use_draft_recovery } from './use_draft_recovery';
export type { DraftRecovery } from './use_draft_recovery';
export { DraftRecoveryNotice } from './DraftRecoveryNotice';
export {
  ALREADY_SAVED_DIFFERENT_MESSAGE,
  create_record_once,
  is_recovery_token,
  with_recovery_token,
} from './create_once';
export {
  OPEN_RECORD_KEY,
  OPEN_RECORD_MAX_AGE_MS,
  set_open_record_handoff,
  take_open_record_handoff,
} from './open_record';
export {
  CUSTOMER_ACTION_KEY,
  customer_action,
  customer_action_prefill,
  set_customer_action,
  take_customer_action,
} from './customer_actions';
export type { CustomerAction } from './customer_actions';
