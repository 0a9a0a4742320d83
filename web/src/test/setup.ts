import '@testing-library/jest-dom/vitest';
import { configure } from '@testing-library/react';

// Waiting for the page (findBy…, waitFor) waits for an answer, however slow a busy machine is;
// the limit only stops a test that would otherwise wait for ever.
configure({ asyncUtilTimeout: 30_000 });
