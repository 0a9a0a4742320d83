import { describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import { ProcurementPlanner } from './ProcurementPlanner';
import type { PlanRow } from './procurement_plan';

const valve: PlanRow = {
  inventoryId: 'inv-1',
  sku: 'VAL-1',
  item: 'Valve',
  supplier: 'Acme',
  available: 0,
  onOrder: 0,
  demand: 1,
  reorderPoint: 0,
  immediateShortage: 1,
  suggestedQty: 1,
  unitCost: 4,
  workOrders: ['WO-1'],
};

describe('procurement planner counts', () => {
  it.each([
    [[valve], ['1 immediate shortage', '1 item to procure', '1 affected work order', '1 suggested unit']],
    [
      [
        valve,
        { ...valve, inventoryId: 'inv-2', sku: 'PIP-2', suggestedQty: 3, immediateShortage: 3, workOrders: ['WO-2'] },
      ],
      ['2 immediate shortages', '2 items to procure', '2 affected work orders', '4 suggested units'],
    ],
  ])('names one thing in the singular and more in the plural', (rows, texts) => {
    render(<ProcurementPlanner rows={rows} money={(amount) => `$${amount}`} onBuild={() => undefined} />);
    for (const text of texts) expect(screen.getByText(text)).toBeInTheDocument();
  });
});
