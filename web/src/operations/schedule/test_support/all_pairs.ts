// Every pair compared with every other: the plain reading of the overlap rule, kept to check
// the grouped search against it and to measure what the grouping saves.
import type { Appointment, CrewOverlap } from '../appointments';
import { appointment_time_range, crew_key, crew_text, field, is_excluded_status } from '../appointments';

export function crew_overlaps_by_all_pairs(appointments: readonly Appointment[]): CrewOverlap[] {
  // Each appointment is read once; only the pairing differs from the grouped search.
  const slots = appointments.map(({ id, data }) => ({
    id,
    date: field(data, 'date'),
    key: crew_key(data),
    crew: crew_text(data),
    user: field(data, 'assigned_user_id'),
    range: is_excluded_status(data) ? null : appointment_time_range(data),
  }));
  const out: CrewOverlap[] = [];
  for (let i = 0; i < slots.length; i += 1) {
    const a = slots[i];
    if (a.date === '' || a.key === '' || !a.range) continue;
    for (let j = i + 1; j < slots.length; j += 1) {
      const b = slots[j];
      if (b.date !== a.date || !b.range) continue;
      const same = a.user !== '' && b.user !== '' ? a.user === b.user : a.key === b.key;
      if (same && a.range.start < b.range.end && b.range.start < a.range.end) {
        out.push({ first_id: a.id, second_id: b.id, date: a.date, crew: a.crew });
      }
    }
  }
  return out;
}

/** A schedule of `count` appointments over 60 days and 12 crews, some overlapping. */
export function busy_schedule(count: number): Appointment[] {
  const out: Appointment[] = [];
  for (let index = 0; index < count; index += 1) {
    const day = 1 + (index % 60);
    const start = 7 * 60 + ((index * 37) % (11 * 60));
    out.push({
      id: `rec_${index}`,
      data: {
        event: `Visit ${index}`,
        date: `2026-${day <= 31 ? '03' : '04'}-${String(day <= 31 ? day : day - 31).padStart(2, '0')}`,
        start_time: `${Math.floor(start / 60)}:${String(start % 60).padStart(2, '0')}`,
        end_time: '',
        crew: `Crew ${index % 12}`,
        assigned_user_id: index % 5 === 0 ? `user_${index % 12}` : '',
        status: index % 17 === 0 ? 'Cancelled' : 'Scheduled',
        address: `${index} Main St`,
        reminder_minutes: '30',
      },
    });
  }
  return out;
}
