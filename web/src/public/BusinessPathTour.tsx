// The business paths: how a shop, a service business or another kind of business would use
// Ostrabel, as illustrated windows of fictional records. Service businesses see the product tour.
import { useState } from 'react';
import { ProductTour } from './ProductTour';
import { visible_business_paths } from './tour_content';

export function BusinessPathTour({ limited = false }: { limited?: boolean }) {
  const paths = visible_business_paths(limited);
  const [path_id, setPathId] = useState(paths[0].id);
  const [view_index, setViewIndex] = useState(0);
  const path = paths.find((candidate) => candidate.id === path_id) ?? paths[0];
  const view = path.views[view_index] ?? path.views[0];

  return (
    <div className="business-path-tour">
      <div className="path-buttons" role="group" aria-label="Business types">
        {paths.map((candidate) => (
          <button
            key={candidate.id}
            type="button"
            className={candidate.id === path.id ? 'path-button selected' : 'path-button'}
            aria-pressed={candidate.id === path.id}
            onClick={() => {
              setPathId(candidate.id);
              setViewIndex(0);
            }}
          >
            {candidate.label}
          </button>
        ))}
      </div>
      {path.id === 'field' || !view ? (
        <ProductTour />
      ) : (
        <section className="path-window" aria-label={`${path.label} · Illustrative example`}>
          <header className="path-window-bar">
            <strong>{path.label}</strong>
            <span className="muted">Illustrative example</span>
          </header>
          <div className="path-views" role="group" aria-label={`${path.label} views`}>
            {path.views.map((candidate, index) => (
              <button
                key={candidate.label}
                type="button"
                className={index === view_index ? 'path-view selected' : 'path-view'}
                aria-pressed={index === view_index}
                onClick={() => setViewIndex(index)}
              >
                {candidate.label}
              </button>
            ))}
          </div>
          <p className="eyebrow">{view.subtitle}</p>
          <h3>{view.title}</h3>
          <table className="data-table">
            <caption>Fictional example records</caption>
            <thead>
              <tr>
                {view.columns.map((column) => (
                  <th key={column} scope="col">
                    {column}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {view.rows.map((row) => (
                <tr key={row.join('|')}>
                  {row.map((cell, index) => (
                    <td key={index}>{cell}</td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
          <p className="muted">{view.note}</p>
        </section>
      )}
      <p className="tour-disclosure muted">
        These screens are illustrations with fictional data: they save nothing and move no money. The modules you get
        vary by business type.
      </p>
    </div>
  );
}
