// The download list and its steps.
#include "engine/downloadlist.h"

#include "base/addressset.h"
#include "base/fileutil.h"
#include "base/memory.h"
#include "base/runcontrol.h"
#include "base/uihooks.h"
#include "package/messages.h"
#include "services/download.h"

using qf::format::FileRecord;

DownloadListState downloadList;

namespace {

// A percentage of done against total, truncated; 100 for an empty total.
unsigned Percent(uint64_t done, uint64_t total) {
  if (total == 0) return 100;
  return unsigned(double(done) * 100.0 / double(total));
}

}  // namespace

void ReleaseDownloadList() {
  FreeBytes(downloadList.records);
  FreeBytes(downloadList.listed);
  downloadList = DownloadListState{};
}

void AddToDownloadList(const FileRecord& record) {
  DownloadListState& d = downloadList;
  if (!d.records) {
    // Room for every record of the table and the end entry.
    uint32_t capacity = CurrentFileTable().Count() + 1;
    if (capacity < 2) capacity = 2;
    uint32_t slots = AddressSetSlots(capacity);
    if (!slots) return;
    d.records = static_cast<const uint8_t**>(AllocateBytes(capacity * sizeof(const uint8_t*)));
    d.listed = static_cast<const void**>(AllocateBytes(slots * sizeof(const void*)));
    // Without the list the record is not fetched in advance; its step asks
    // for the file when it needs it.
    if (!d.records || !d.listed) {
      ReleaseDownloadList();
      return;
    }
    for (uint32_t i = 0; i < slots; ++i) d.listed[i] = nullptr;
    d.listedMask = slots - 1;
    d.capacity = capacity;
    d.count = 0;
  }
  if (d.count + 1 >= d.capacity) return;
  // A record listed already (a base of several deltas) is fetched once; the
  // set answers that without a walk over the list.
  AddressSet listed{d.listed, d.listedMask};
  if (!AddToAddressSet(listed, record.p)) return;
  d.records[d.count++] = record.p;
  d.total += record.StoredSize();
  d.active = true;
}

void StartDownloads() {
  DownloadListState& d = downloadList;
  if (!d.active) return;
  d.records[d.count] = nullptr;
  d.cursor = 0;
  d.done = 0;
}

int DownloadNextFile() {
  DownloadListState& d = downloadList;
  const uint8_t* entry = d.active ? d.records[d.cursor] : nullptr;
  if (!entry) {
    d.active = false;
    return DownloadsDone;
  }
  ++d.cursor;
  FileRecord record{entry};
  if (GetMessageText(5, 2)[0]) {
    wchar_t name[kPathChars];
    qf::format::Utf16Text relative = record.RelativeName();
    size_t n = 0;
    for (; n < relative.length && n + 1 < size_t(kPathChars); ++n) name[n] = wchar_t(relative.At(n));
    name[n] = 0;
    SetProgressFile(name);
  }
  unsigned low = Percent(d.done, d.total);
  d.done += record.StoredSize();
  unsigned high = Percent(d.done, d.total);
  HANDLE file = OpenExternalDataFile(record, low, high);
  if (file == INVALID_HANDLE_VALUE) return DownloadFailed;
  CloseFile(file);
  return DownloadFetched;
}
