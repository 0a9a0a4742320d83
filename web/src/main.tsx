import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/main.css';
import { PageRoot } from './app/PageRoot';

// The page renders once, into `root`, replacing the static content the server sent.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageRoot />
  </StrictMode>,
);
