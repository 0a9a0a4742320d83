// Window events of the help panel.

/** Opens the help dialog; sent by the shell's Help buttons and anywhere help is offered. */
export const OPEN_HELP_EVENT = 'lindenvale:open-help';
