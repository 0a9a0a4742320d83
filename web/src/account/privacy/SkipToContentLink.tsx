import type { MouseEvent } from 'react';

// The first element of every page: a keyboard user's way past the navigation. It focuses the
// first `main` element instead of following the link, so the hash route stays as it is.
export function SkipToContentLink() {
  const skip = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    const main = document.querySelector('main');
    if (!main) return;
    if (!main.hasAttribute('tabindex')) main.setAttribute('tabindex', '-1');
    main.focus();
  };
  return (
    <a className="skip-link" href="#main-content" onClick={skip}>
      Skip to main content
    </a>
  );
}
