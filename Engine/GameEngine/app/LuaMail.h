#pragma once
// The mail family of script functions: sessions, e-mails to contacts, mailboxes and
// contacts. This system has no mail service, so every function reads and checks its
// arguments and answers "nothing there" or "did not work" (false, 0, "", nil or an
// empty table), and scripts written for platforms with mail run unchanged. Main thread
// only.

// Adds the family's functions (for the program's family table).
void AddMailScriptFunctions();
