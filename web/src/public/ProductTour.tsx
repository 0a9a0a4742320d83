// The product tour: four steps of one connected day, as tabs with an illustrated screen.
import { useId, useState, type KeyboardEvent } from 'react';
import { Icon } from './Icon';
import { product_tour_steps } from './tour_content';

export function ProductTour() {
  const [selected, setSelected] = useState(0);
  const base = useId();
  const step = product_tour_steps[selected];
  const move = (event: KeyboardEvent) => {
    const delta = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
    if (delta === 0) return;
    event.preventDefault();
    const next = (selected + delta + product_tour_steps.length) % product_tour_steps.length;
    setSelected(next);
    document.getElementById(`${base}-tab-${next}`)?.focus();
  };
  return (
    <div className="product-tour">
      <div className="tour-tabs" role="tablist" aria-label="Product tour" onKeyDown={move}>
        {product_tour_steps.map((candidate, index) => (
          <button
            key={candidate.id}
            id={`${base}-tab-${index}`}
            type="button"
            role="tab"
            aria-selected={index === selected}
            aria-controls={`${base}-panel`}
            tabIndex={index === selected ? 0 : -1}
            className="tour-tab"
            onClick={() => setSelected(index)}
          >
            <span className="tour-tab-number">{candidate.number}</span>
            <Icon name={candidate.icon} />
            {candidate.label}
          </button>
        ))}
      </div>
      <div id={`${base}-panel`} className="tour-panel" role="tabpanel" aria-labelledby={`${base}-tab-${selected}`}>
        <div className="tour-copy">
          <h3>{step.title}</h3>
          <p>{step.description}</p>
          <p className="tour-connection">
            <Icon name="link" /> {step.connection}
          </p>
        </div>
        <figure className="mock-screen" aria-label={`Illustration: ${step.screen.heading}`}>
          <figcaption>{step.screen.heading}</figcaption>
          <table>
            <tbody>
              {step.screen.rows.map((row) => (
                <tr key={row.join('|')}>
                  {row.map((cell, index) => (
                    <td key={index}>{cell}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </figure>
      </div>
    </div>
  );
}
