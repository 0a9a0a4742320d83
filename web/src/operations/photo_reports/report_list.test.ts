import { describe, expect, it, vi } from 'vitest';
import { filter_jobs, has_older_reports, job_label, merge_reports_page } from './report_list';
import { ReportCreation } from './report_creation';
import { report_of, type PhotoReport } from './report_model';

const reports = (...ids: string[]) => ids.map((id) => report_of({ id })!);

describe('reports list paging', () => {
  it('replaces the list with page 0 and appends only new reports of later pages', () => {
    expect(merge_reports_page(reports('a', 'b'), 0, reports('c')).map((r) => r.id)).toEqual(['c']);
    expect(merge_reports_page(reports('a', 'b'), 1, reports('b', 'c')).map((r) => r.id)).toEqual(['a', 'b', 'c']);
  });

  it.each([
    [0, false],
    [99, false],
    [100, true],
    [101, false],
  ])('a last page of %i reports offers older reports: %s', (size, offered) => {
    expect(has_older_reports(size)).toBe(offered);
  });
});

describe('job picker', () => {
  it.each([
    [{ number: 'J-7', customer: 'Ann Lee', service: 'Boiler service' }, 'J-7 · Ann Lee · Boiler service'],
    [{ number: 12, customer: '  ' }, '12'],
    [{}, 'job-id'],
  ])('labels %j as %j', (data, label) => {
    expect(job_label('job-id', data)).toBe(label);
  });

  it('filters by label ignoring case and always keeps the chosen job', () => {
    const jobs = [
      { id: '1', label: 'J-1 · Ann Lee · Boiler' },
      { id: '2', label: 'J-2 · Bob Ray · Roof' },
      { id: '3', label: 'J-3 · Cy Dee · boiler flush' },
    ];
    expect(filter_jobs(jobs, 'BOILER', '').map((j) => j.id)).toEqual(['1', '3']);
    expect(filter_jobs(jobs, 'boiler', '2').map((j) => j.id)).toEqual(['1', '2', '3']);
    expect(filter_jobs(jobs, '  ', '').map((j) => j.id)).toEqual(['1', '2', '3']);
  });
});

describe('report creation', () => {
  it('sends the same id again after a failure and a new one after success', async () => {
    const ids = ['id-1', 'id-2'];
    const create = vi
      .fn<(...args: [string, string, string, string]) => Promise<PhotoReport>>()
      .mockRejectedValueOnce(new Error('Could not reach photo reports. Check your connection and retry.'))
      .mockImplementation(async (_w, id) => report_of({ id })!);
    const creation = new ReportCreation(() => ids.shift()!, create);
    await expect(creation.open('biz-1', 'job-1', '')).rejects.toThrow('Could not reach photo reports.');
    expect((await creation.open('biz-1', 'job-1', 'wo-1')).id).toBe('id-1');
    expect(create.mock.calls.map((call) => call[1])).toEqual(['id-1', 'id-1']);
    expect(creation.id).toBe('id-2');
  });
});
