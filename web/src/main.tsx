import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';

function Root() {
  return <main><h1>Ostrabel</h1></main>;
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Root />
  </StrictMode>,
);
