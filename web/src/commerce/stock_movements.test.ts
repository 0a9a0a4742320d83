import { describe, expect, it } from 'vitest';
import { apply_movement, signed_quantity } from './stock_movements';

// Figures in thousandths: 5000 is 5 units.
describe('apply_movement', () => {
  it.each([
    // type, quantity, on hand, reserved, reference -> on hand, reserved
    ['Receive', 2000, 5000, 4000, '', 7000, 4000],
    ['Return', 500, 0, 0, '', 500, 0],
    ['Correction +', 1, 5000, 0, '', 5001, 0],
    ['Use', 3000, 5000, 4000, '', 2000, 2000],
    ['Sale', 5000, 5000, 0, '', 0, 0],
    ['Damage', 1000, 5000, 1000, '', 4000, 1000],
    ['Correction -', 2500, 5000, 4000, '', 2500, 2500],
    ['Reserve', 1000, 5000, 4000, '', 5000, 5000],
    ['Release', 4000, 5000, 4000, '', 5000, 0],
    // The opening movement of an item saved with its count in place changes nothing...
    ['Correction +', 10000, 10000, 0, 'Opening stock', 10000, 0],
    // ...and adds like any correction when the count differs.
    ['Correction +', 10000, 4000, 0, 'Opening stock', 14000, 0],
    ['Receive', 10000, 10000, 0, 'Opening stock', 20000, 0],
  ])('%s of %i from %i/%i (%s)', (type, quantity, onHand, reserved, reference, nextOnHand, nextReserved) => {
    expect(apply_movement(type, quantity, { on_hand: onHand, reserved }, reference)).toEqual({
      on_hand: nextOnHand,
      reserved: nextReserved,
    });
  });

  it.each([
    ['Use', 5001, 5000, 0, 'Only 5 units are currently on hand.'],
    ['Correction -', 1000, 250, 0, 'Only 0.25 units are currently on hand.'],
    ['Sale', 1, 0, 0, 'Only 0 units are currently on hand.'],
    ['Reserve', 2000, 5000, 4000, 'There is not enough available stock to reserve that quantity.'],
    ['Release', 5000, 5000, 4000, 'Only 4 units are currently reserved.'],
    ['Count', 1000, 5000, 0, '"Count" is not a stock movement type.'],
  ])('refuses %s of %i from %i/%i', (type, quantity, onHand, reserved, message) => {
    expect(() => apply_movement(type, quantity, { on_hand: onHand, reserved })).toThrow(message);
  });
});

describe('signed_quantity', () => {
  it.each([
    ['Receive', 3],
    ['Return', 3],
    ['Correction +', 3],
    ['Reserve', 3],
    ['Use', -3],
    ['Sale', -3],
    ['Damage', -3],
    ['Correction -', -3],
    ['Release', -3],
  ])('%s records %i', (type, expected) => {
    expect(signed_quantity(type, 3)).toBe(expected);
  });
});
