// Running from a temporary copy. The copy itself is not built yet: until it
// is, RelaunchFromCopy does nothing and answers false, so start-up carries on
// from the original file (as it does when a copy cannot be made).
#include "actions/relaunch.h"

bool RelaunchFromCopy(bool) {
  return false;
}
