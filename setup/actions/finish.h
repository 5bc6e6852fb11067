// The finishing step of an installation: pending files committed or
// discarded, the package data closed, the extension library told, and (on
// success) the uninstall log, shortcuts, entries and the first run list;
// then, unless the package has a fixed page, the wizard moves on to its
// finish page (runWaitHooks.goToPage, empty in a silent run).
#pragma once

// Called once after the last file step, in wizard and silent runs alike.
void FinishInstallation();
