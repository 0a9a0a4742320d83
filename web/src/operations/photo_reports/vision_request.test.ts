import { afterEach, describe, expect, it, vi } from 'vitest';
import { list_reports, set_vision_transport, upload_photo, vision_request, vision_timeout_ms } from './vision_request';
import { report_of } from './report_model';

interface Sent {
  url: string;
  init: RequestInit;
}

function answer_with(status: number, body: string) {
  const sent: Sent[] = [];
  set_vision_transport({
    cloud_enabled: () => true,
    access_token: async () => 'token-1',
    fetch: async (url, init) => {
      sent.push({ url: url as string, init: init ?? {} });
      return new Response(body, { status });
    },
  });
  return sent;
}

afterEach(() => set_vision_transport(null));

describe('vision_request', () => {
  it('calls the operation for the business with the key, the token and JSON', async () => {
    const sent = answer_with(200, '{"reports":[],"canEdit":true}');
    await vision_request('biz 1', 'reports', { method: 'GET' }, { job: 'job-7', page: 2, customer: undefined });
    expect(sent[0].url).toMatch(/\/functions\/v1\/vision-api\/reports\?workspace=biz\+1&job=job-7&page=2$/);
    const headers = sent[0].init.headers as Record<string, string>;
    expect(headers.Authorization).toBe('Bearer token-1');
    expect(headers['Content-Type']).toBe('application/json');
    expect('apikey' in headers).toBe(true);
  });

  it('sends a photo as form data without a JSON content type', async () => {
    const sent = answer_with(200, '{"ok":true}');
    const report = report_of({ id: 'rep-1', revision: 3 })!;
    await upload_photo('biz-1', report, {
      blob: new Blob(['x']),
      name: 'visit-photo.jpg',
      stage: 'after',
      caption: 'Done',
    });
    const form = sent[0].init.body as FormData;
    expect(form).toBeInstanceOf(FormData);
    expect([form.get('report_id'), form.get('revision'), form.get('stage'), form.get('caption')]).toEqual([
      'rep-1',
      '3',
      'after',
      'Done',
    ]);
    expect((sent[0].init.headers as Record<string, string>)['Content-Type']).toBeUndefined();
  });

  it.each([
    [409, '{"message":"This report changed. Reload it."}', 'This report changed. Reload it.'],
    [401, '{}', 'Your sign-in expired. Sign in again.'],
    [401, 'not json', 'Your sign-in expired. Sign in again.'],
    [500, '<html>', 'Could not reach photo reports. Check your connection and retry.'],
    [200, '<html>', 'Could not reach photo reports. Check your connection and retry.'],
    [200, '[1,2]', 'Could not reach photo reports. Check your connection and retry.'],
  ])('a %i reply %j fails with the right sentence', async (status, body, message) => {
    answer_with(status, body);
    await expect(vision_request('biz-1', 'report', {}, { id: 'r' })).rejects.toThrow(message);
  });

  it('fails without a connection with the reach sentence', async () => {
    set_vision_transport({
      cloud_enabled: () => true,
      access_token: async () => 'token-1',
      fetch: () => Promise.reject(new TypeError('Failed to fetch')),
    });
    await expect(vision_request('biz-1', 'reports')).rejects.toThrow(
      'Could not reach photo reports. Check your connection and retry.',
    );
  });

  it.each([
    [false, 'token', 'Open Ostrabel on the website and sign in to use shared photo reports.'],
    [true, null, 'Sign in to your Ostrabel account to open photo reports.'],
  ])('with cloud %s and token %s sends nothing', async (cloud, token, message) => {
    const fetch = vi.fn();
    set_vision_transport({ cloud_enabled: () => cloud, access_token: async () => token, fetch });
    await expect(vision_request('biz-1', 'reports')).rejects.toThrow(message);
    expect(fetch).not.toHaveBeenCalled();
  });

  it('gives the AI draft 65 seconds and everything else 45', () => {
    expect([vision_timeout_ms('draft'), vision_timeout_ms('report'), vision_timeout_ms('photo')]).toEqual([
      65_000, 45_000, 45_000,
    ]);
  });

  it('lists a page of reports, dropping entries without an id', async () => {
    answer_with(200, '{"reports":[{"id":"a","status":"approved"},{"title":"no id"}],"canEdit":false}');
    const page = await list_reports('biz-1', { customer: 'c-1' }, 0);
    expect(page.reports.map((r) => [r.id, r.status])).toEqual([['a', 'approved']]);
    expect(page.canEdit).toBe(false);
  });
});
