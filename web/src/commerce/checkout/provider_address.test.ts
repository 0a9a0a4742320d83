import { describe, expect, it } from 'vitest';
import { checked_provider_address } from './provider_address';

const REFUSED = 'This payment link is not on the configured payment provider, so Ostrabel did not open it.';
const hosts = ['checkout.pay.test', 'connect.pay.test'];

describe('payment provider addresses', () => {
  it.each([
    ['https://checkout.pay.test/c/pay/cs_1#x'],
    ['https://CONNECT.pay.test/oauth?state=1'],
    ['https://checkout.pay.test:8443/pay/cs_2'],
  ])('opens %s', (address) => {
    expect(checked_provider_address(address, hosts)).toBe(new URL(address).href);
  });

  it.each([
    ['http://checkout.pay.test/c'],
    ['https://evil.test/c'],
    ['https://checkout.pay.test.evil.test/c'],
    ['https://user:pw@checkout.pay.test/c'],
    ['javascript:alert(1)'],
    ['/relative'],
    [''],
    [42],
  ])('refuses %s', (address) => {
    expect(() => checked_provider_address(address, hosts)).toThrow(REFUSED);
  });

  it('holds a host named with a port to that port', () => {
    const pinned = ['localhost:9443'];
    expect(checked_provider_address('https://localhost:9443/pay/cs_1', pinned)).toBe('https://localhost:9443/pay/cs_1');
    expect(() => checked_provider_address('https://localhost:8443/pay/cs_1', pinned)).toThrow(REFUSED);
  });

  it('refuses everything when no provider host is configured', () => {
    expect(() => checked_provider_address('https://checkout.pay.test/c', [])).toThrow(REFUSED);
  });
});
