// The two screens of the workflow engine, for the page router.
export { WorkflowsPage, type WorkflowsPageProps } from './WorkflowsPage';
export { WorkflowRunsPage, type WorkflowRunsPageProps } from './WorkflowRunsPage';
