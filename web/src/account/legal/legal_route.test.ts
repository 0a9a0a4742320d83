import { describe, expect, it } from 'vitest';
import { legal_document_id_from_url } from './legal_route';

describe('legal_document_id_from_url', () => {
  it.each([
    ['?legal=terms', '', 'terms'],
    ['?legal=cookies', '#section=x', 'cookies'],
    ['?legal=data-processing', '', 'data-processing'],
    ['?legal=Terms', '', null],
    ['?legal=-terms', '', null],
    ['?legal=terms2', '', null],
    ['?legal=', '', null],
    ['', '', null],
    ['?legal=terms&code=abc', '', null],
    ['?legal=terms', '#page=reports', null],
    ['?legal=terms', '#access_token=t', null],
    ['?legal=terms&view=signin', '', 'terms'],
  ])('query %j, fragment %j → %j', (query, fragment, expected) => {
    expect(legal_document_id_from_url(query, fragment)).toBe(expected);
  });
});
