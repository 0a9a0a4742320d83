import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/main.css';
import { PageRoot } from './app/PageRoot';
import { prepare_dialog_host } from './ui/dialog_host';

// Where dialogs open in a window drawn without compositing, put on the page with it rather than
// at the first dialog, when putting it there would repaint the whole window once more.
prepare_dialog_host();

// The page renders once, into `root`, replacing the static content the server sent.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageRoot />
  </StrictMode>,
);
