export { EmptyBusinessPanel } from './EmptyBusinessPanel';
export { PlaceholderPage } from './PlaceholderPage';
export { ScreenErrorBoundary } from './ScreenErrorBoundary';
export { count_label } from './count_label';
