// Running the setup from a temporary copy of itself: when it was started from
// removable media (so that the disc or stick can be changed while it runs),
// and after a restart of the machine (the copy registered to run once at the
// next log-on finishes the run lists).
#pragma once

// continuation false: copies the executable without its file data into a
// private temporary folder and starts the copy with "/S\"<packagePath>\"
// /DEL"; true when the copy runs. continuation true: registers the copy to run
// once at the next log-on with " /B<language + 1> /DEL" (and " /N" without
// launchAfterSetup). False when nothing was done; the caller then goes on.
bool RelaunchFromCopy(bool continuation);
