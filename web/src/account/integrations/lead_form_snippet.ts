// The script a business pastes into its own web site: it posts the site's lead form to
// Ostrabel. The business id and form key are written as JSON literals with every "<" escaped,
// so that neither quotes nor a "</script>" inside them can end the literal or the script.

export interface LeadFormKey {
  endpoint: string;
  formKey: string;
}

/** A JSON literal that is safe inside an HTML script element. */
export function script_literal(value: string): string {
  return JSON.stringify(value).replace(/</g, '\\u003c');
}

export function lead_form_snippet(workspace_id: string, key: LeadFormKey): string {
  return [
    '<script>',
    'async function sendLeadToOstraBel(form) {',
    '  const data = new FormData(form);',
    "  const field = (name, other) => String(data.get(name) ?? (other ? data.get(other) ?? '' : ''));",
    `  const response = await fetch(${script_literal(key.endpoint)}, {`,
    "    method: 'POST', headers: { 'Content-Type': 'application/json' },",
    `    body: JSON.stringify({ workspaceId: ${script_literal(workspace_id)}, formKey: ${script_literal(key.formKey)}, name: field('name', 'contact_name'), company: field('company'), email: field('email'), phone: field('phone'), service: field('service'), message: field('message', 'details'), source: 'Website', honeypot: field('honeypot', '_gotcha') }),`,
    '  });',
    "  if (!response.ok) throw new Error('Lead could not be sent.');",
    '  return response.json();',
    '}',
    '</script>',
  ].join('\n');
}
