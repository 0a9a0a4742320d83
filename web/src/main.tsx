import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/main.css';
import { PageRoot } from './app/PageRoot';
import { prepare_dialog_host } from './ui/dialog_host';
import { renew_emptied_fields } from './ui/emptied_fields';

// Where dialogs open in a window drawn without compositing, put on the page with it rather than
// at the first dialog, when putting it there would repaint the whole window once more.
prepare_dialog_host();

// A text field emptied through editing is made like one never typed in, where the next character
// typed would otherwise repaint the whole window (see emptied_fields.ts).
renew_emptied_fields(document);

// The page renders once, into `root`, replacing the static content the server sent.
createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <PageRoot />
  </StrictMode>,
);
