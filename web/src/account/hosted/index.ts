// Hosted backend access: configuration, the request frame and its errors.
export * from './config';
export * from './errors';
export * from './request';
export * from './pages';
export * from './refresh';
