// Every pair compared with every other: the plain reading of the overlap rule, kept to check
// the grouped search against it and to measure what the grouping saves.
import type { Appointment, CrewOverlap } from '../appointments';
import { appointment_time_range, crew_key, crew_text, field, is_excluded_status } from '../appointments';

export function crew_overlaps_by_all_pairs(appointments: readonly Appointment[]): CrewOverlap[] {
  const out: CrewOverlap[] = [];
  for (let i = 0; i < appointments.length; i += 1) {
    const a = appointments[i].data;
    const a_range = appointment_time_range(a);
    if (field(a, 'date') === '' || crew_key(a) === '' || !a_range || is_excluded_status(a)) continue;
    for (let j = i + 1; j < appointments.length; j += 1) {
      const b = appointments[j].data;
      const b_range = appointment_time_range(b);
      if (field(b, 'date') !== field(a, 'date') || !b_range || is_excluded_status(b)) continue;
      const [ua, ub] = [field(a, 'assigned_user_id'), field(b, 'assigned_user_id')];
      const same = ua !== '' && ub !== '' ? ua === ub : crew_key(a) === crew_key(b);
      if (same && a_range.start < b_range.end && b_range.start < a_range.end) {
        out.push({
          first_id: appointments[i].id,
          second_id: appointments[j].id,
          date: field(a, 'date'),
          crew: crew_text(a),
        });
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
