// Asks a signed-in web user to accept the current service terms before the application opens;
// passes through on the desktop and when nobody is signed in.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { is_cloud_enabled } from '../hosted';
import { current_session } from '../session';
import { LegalConfirmationCheckbox } from './LegalConfirmationCheckbox';
import { legal_document_set_version } from './legal_documents';
import { accept_service_terms, check_service_terms } from './terms_check';
import './legal.css';

type GateState = { phase: 'checking' } | { phase: 'open' } | { phase: 'review'; user_id: string; message: string };

export function ServiceTermsGate({ children }: { children: ReactNode }) {
  const [state, setState] = useState<GateState>(() => (is_cloud_enabled() ? { phase: 'checking' } : { phase: 'open' }));
  const [ticked, setTicked] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');

  const check = useCallback(async () => {
    setState({ phase: 'checking' });
    setError('');
    let user_id = '';
    try {
      user_id = (await current_session())?.user.id ?? '';
    } catch {
      user_id = '';
    }
    if (!user_id) {
      setState({ phase: 'open' });
      return;
    }
    const outcome = await check_service_terms(user_id);
    if (outcome.accepted) setState({ phase: 'open' });
    else {
      setState({ phase: 'review', user_id, message: outcome.message });
      setError(outcome.message);
    }
  }, []);

  useEffect(() => {
    if (!is_cloud_enabled()) return;
    void check();
  }, [check]);

  if (state.phase === 'open') return <>{children}</>;

  const agree = async () => {
    if (state.phase !== 'review' || !ticked || saving) return;
    setSaving(true);
    setError('');
    try {
      await accept_service_terms(state.user_id);
      setState({ phase: 'open' });
    } catch (failure) {
      setError((failure instanceof Error && failure.message) || 'Acceptance was not saved.');
    } finally {
      setSaving(false);
    }
  };

  return (
    <main id="main-content" className="terms-review">
      <section className="card terms-review-card" aria-labelledby="terms-review-heading">
        <p className="eyebrow">SERVICE TERMS</p>
        <h1 id="terms-review-heading">
          {state.phase === 'checking' ? 'Checking your saved terms…' : 'Review the service terms'}
        </h1>
        <p>
          Ostrabel is provided by Ostrabel Software. Please review version {legal_document_set_version} of the service
          terms before you continue. Privacy support stays available whatever you decide.
        </p>
        <LegalConfirmationCheckbox checked={ticked} onChange={setTicked} />
        {error ? (
          <p className="alert" role="alert">
            {error}
          </p>
        ) : null}
        <div className="button-row">
          <button
            type="button"
            className="button-primary"
            disabled={!ticked || saving || state.phase !== 'review'}
            onClick={() => void agree()}
          >
            {saving ? 'Saving…' : 'Agree and continue'}
          </button>
          <button
            type="button"
            className="button-ghost"
            disabled={saving || state.phase === 'checking'}
            onClick={() => void check()}
          >
            Check saved acceptance
          </button>
        </div>
        <a href="/?view=support">Support, retrieval or deletion request</a>
      </section>
    </main>
  );
}
