// Stands in for the install driver's download list while the driver is not
// part of the runtime yet; the plan tests watch the list through their own
// sink (SetDownloadListSinkForTests), so nothing reaches this.
#include "engine/plan.h"

void AddToDownloadList(const qf::format::FileRecord&) {}
