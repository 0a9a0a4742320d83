// Window events of Tutorial Mode: four that control it, and one it sends after every change.

export const TUTORIAL_START_EVENT = 'ostrabel:tutorial-start';
export const TUTORIAL_RESUME_EVENT = 'ostrabel:tutorial-resume';
export const TUTORIAL_RESTART_EVENT = 'ostrabel:tutorial-restart';
export const TUTORIAL_OFF_EVENT = 'ostrabel:tutorial-off';
/** Sent after every change of the stored state. */
export const TUTORIAL_PREFERENCE_CHANGED_EVENT = 'ostrabel:tutorial-preference-changed';
