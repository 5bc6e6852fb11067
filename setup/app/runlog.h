// The install log's own lines at start-up and at the end: the run's
// version, command line, language and choices; its outcome and exit code.
// The steps write theirs (base/installlog.h).
#pragma once

// Starts the install log when the words ask for it (/LOG or /LOG=file): a
// relative file is taken against the folder the setup was started in, and
// without one the log goes to the temporary folder as "<product> Setup
// <yyyy-mm-dd hh-mm-ss>.log" (with " (2)" and so on when that exists). Its
// first lines: the runtime's version, the command line (a password's value
// hidden), the language. A log that cannot be made is named in a message,
// unless silent; the installation goes on.
void StartInstallLog(const char16_t* arguments);
