// The finishing step of an installation: pending files committed or
// discarded, the package data closed, the extension library told, and (on
// success) the uninstall log, shortcuts, entries and the first run list;
// then, unless the package has a fixed page, the wizard moves on to its
// finish page (runWaitHooks.goToPage, empty in a silent run). And closing
// the package at the end of the run.
#pragma once

// Called once after the last file step, in wizard and silent runs alike.
void FinishInstallation();

// The end of the package, on every way out of the run: the extension library
// is told and released (with its file), then the package's memory is freed.
void ClosePackage();

// The install log's line of a failed or cancelled run, written once: a
// cancel, or the result code with its message, the file it names and the
// system's own text of a system error. Nothing after success or without a log.
void LogInstallOutcome();
