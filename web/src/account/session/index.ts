// Hosted sign-in and sessions.
export * from './session';
export * from './store';
export * from './link';
export * from './auth_request';
export * from './operations';
export * from './shared_window_lock';
export * from './keeper';
export * from './keeper_rules';
export * from './guest_preview';
