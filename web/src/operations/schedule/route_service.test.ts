// The route service against a fake fetch, and the order it answers written to the desktop database.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { add_record, stored_records } from '../../test/workflow_fixtures';
import { parse_record_data } from '../../data/catalogue';
import { update_module_record } from '../../data/store';
import type { Appointment } from './appointments';
import {
  ROUTE_NEEDS_SIGN_IN,
  ROUTE_NOT_CONFIGURED,
  ROUTE_ORDER_NOT_SAVED,
  ROUTE_TOO_FEW_STOPS,
  optimize_route,
  optimized_notice,
  save_route_order,
  write_route_order,
} from './route_service';
import { desktop_business_each_test } from '../../test/desktop_business';

const config = { url: 'https://backend.test/functions/v1/route-planning-api', key: 'pk_test' };
const stops: Appointment[] = [
  { id: 'a', data: { address: ' 1 Main St ' } },
  { id: 'b', data: { address: '2 Oak Ave' } },
];

function answer(status: number, body: string) {
  const fetch = vi.fn(async (_url: string, _init: RequestInit) => new Response(body, { status }));
  vi.stubGlobal('fetch', fetch);
  return fetch;
}
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('asking for the best order', () => {
  it('posts the trimmed stops with the key and the bearer token', async () => {
    const fetch = answer(200, '{"orderedStopIds":["b","a"],"distanceMeters":16093,"durationMinutes":42}');
    const route = await optimize_route('ws_1', stops, 'token-1', config);
    const [url, init] = fetch.mock.calls[0];
    expect(url).toBe(`${config.url}/v1/routes/optimize`);
    expect(init.method).toBe('POST');
    expect(init.headers).toEqual({
      apikey: 'pk_test',
      Authorization: 'Bearer token-1',
      'Content-Type': 'application/json',
    });
    expect(JSON.parse(init.body as string)).toEqual({
      workspaceId: 'ws_1',
      stops: [
        { id: 'a', address: '1 Main St' },
        { id: 'b', address: '2 Oak Ave' },
      ],
    });
    expect(optimized_notice(2, route)).toBe('Google optimized 2 stops · 10 mi · 42 min.');
  });

  it.each<[string, () => Promise<unknown>, string]>([
    ['no service', () => optimize_route('ws', stops, 't', { url: '', key: 'k' }), ROUTE_NOT_CONFIGURED],
    ['one stop', () => optimize_route('ws', stops.slice(0, 1), 't', config), ROUTE_TOO_FEW_STOPS],
    ['no session', () => optimize_route('ws', stops, null, config), ROUTE_NEEDS_SIGN_IN],
  ])('%s sends nothing', async (_name, call, message) => {
    const fetch = answer(200, '{}');
    await expect(call()).rejects.toThrow(message);
    expect(fetch).not.toHaveBeenCalled();
  });

  it.each([
    [500, 'oops', 'Google route optimization failed (500).'],
    [500, '{}', 'Google route optimization failed (500).'],
    [403, '{"message":"Route quota used up."}', 'Route quota used up.'],
  ])('a %d answer %j fails with %j', async (status, body, message) => {
    answer(status, body);
    await expect(optimize_route('ws', stops, 't', config)).rejects.toThrow(message);
  });
});

describe('writing the order', () => {
  const biz = desktop_business_each_test();

  async function stored_stops(count: number): Promise<Appointment[]> {
    const out: Appointment[] = [];
    for (let index = 0; index < count; index += 1) {
      const record = await add_record(biz.workspace_id, 'calendar', { event: `S${index}`, address: `${index} Elm` });
      out.push({ id: record.id, data: parse_record_data(record.data_json) });
    }
    return out;
  }
  const orders = () =>
    Object.fromEntries(stored_records(biz.db, 'calendar').map((row) => [row.data.event, row.data.route_order ?? '']));

  it('numbers the stops in the answered order', async () => {
    const [a, b, c] = await stored_stops(3);
    await save_route_order([a, b, c], [c.id, a.id, b.id]);
    expect(orders()).toEqual({ S0: '2', S1: '3', S2: '1' });
  });

  it.each([
    ['a repeated id', (ids: string[]) => [ids[0], ids[0], ids[1]]],
    ['a missing id', (ids: string[]) => ids.slice(0, 2)],
    ['an unknown id', (ids: string[]) => [ids[0], ids[1], 'rec_other']],
    ['no list', () => 'b,a'],
  ])('%s writes nothing', async (_name, answer_ids) => {
    const list = await stored_stops(3);
    await expect(save_route_order(list, answer_ids(list.map((item) => item.id)))).rejects.toThrow(
      ROUTE_ORDER_NOT_SAVED,
    );
    expect(orders()).toEqual({ S0: '', S1: '', S2: '' });
  });

  it('a stop changed elsewhere stops the writing there, keeping what was written', async () => {
    const [a, b] = await stored_stops(2);
    await update_module_record(b.id, { ...b.data, notes: 'moved' }, JSON.stringify(b.data));
    await expect(write_route_order([a, b])).rejects.toThrow();
    expect(orders()).toEqual({ S0: '1', S1: '' });
  });
});
