// The component kit every screen uses. It sits below every feature and imports none of them.
export { Modal } from './Modal';
export { PageHeader } from './PageHeader';
export { Field } from './Field';
export { failure_message } from './failure_message';
export { StatCards, type StatCard } from './StatCards';
export { SearchField } from './SearchField';
export { DialogActions } from './DialogActions';
export { use_print_layer, type PrintLayer } from './use_print_layer';
export { list_placeholder, EmptyList, type ListLoad, type ListPlaceholderTexts } from './ListPlaceholder';
export { StatusNotice, type ActionNotice } from './StatusNotice';
