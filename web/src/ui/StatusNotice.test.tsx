import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { StatusNotice } from '.';

afterEach(cleanup);

describe('StatusNotice', () => {
  it('announces a failure as an alert and a success as a status line', () => {
    const { container, rerender } = render(<StatusNotice notice={{ kind: 'error', text: 'Could not save.' }} />);
    expect(screen.getByRole('alert')).toHaveTextContent('Could not save.');
    expect(screen.queryByRole('status')).not.toBeInTheDocument();

    rerender(<StatusNotice notice={{ kind: 'success', text: 'Saved.' }} />);
    expect(screen.getByRole('status')).toHaveTextContent('Saved.');
    expect(screen.queryByRole('alert')).not.toBeInTheDocument();

    rerender(<StatusNotice notice={null} />);
    expect(container).toBeEmptyDOMElement();
  });
});
