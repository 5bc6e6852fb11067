// Undoing a cancelled or failed installation: the journal of its changes
// (base/undo.h), newest first, without a question; and dropping it after a
// success, when the originals kept aside for it are deleted.
#pragma once

// Starts the journal of an installation that begins its changes now: on
// when the package asks for undo (package/messages.h PackageWantsUndo).
void StartInstallJournal();

// Undoes what the journal holds: the pending temporary files go first, then
// newest first, files this run created are deleted and replaced ones come
// back, files moved aside come back, folders it made go when empty,
// registry values get their old data (which withdraws the requests for the
// next restart and the RunOnce entries), keys it made go when empty, fonts
// it added go and fonts it removed come back, COM servers it registered are
// unregistered. The progress page says so meanwhile (extras text
// ExtraUndoing). Nothing when the journal does not record.
void UndoInstallation();

// The installation has gone through: the kept-aside originals are deleted
// and the journal is released.
void KeepInstallation();
