// The component kit every screen uses. It sits below every feature and imports none of them.
export { Modal } from './Modal';
export { PageHeader, type PageHeaderProps } from './PageHeader';
export {
  Field,
  InputField,
  SelectField,
  TextAreaField,
  type InputFieldProps,
  type SelectFieldProps,
  type TextAreaFieldProps,
} from './Field';
export { failure_message } from './failure_message';
export { plural } from './plural';
export { StatCards, type StatCard } from './StatCards';
export { SearchField, type SearchFieldProps } from './SearchField';
export { DialogActions } from './DialogActions';
export { use_print_layer, type PrintLayer } from './use_print_layer';
export {
  list_placeholder,
  EmptyList,
  type EmptyListProps,
  type ListLoad,
  type ListPlaceholderTexts,
} from './ListPlaceholder';
export { StatusNotice, type ActionNotice } from './StatusNotice';
export { ListPage, type ListPageProps, type ListTable } from './ListPage';
export {
  VirtualTable,
  visible_row_window,
  pins_row_actions,
  RECORD_ROW_HEIGHT,
  type TableColumn,
  type VirtualTableProps,
} from './VirtualTable';
export { RowActions, RowActionButton, actions_column, type RowAction } from './RowActions';
export { RecordDialog, type RecordDialogProps } from './RecordDialog';
export { use_list_load, type ListState, type LoadedList } from './use_list_load';
export { use_list_search, type ListSearch } from './use_list_search';
export { SAVING_SHOWN_AFTER_MS, use_record_draft, type RecordDraft } from './use_record_draft';
