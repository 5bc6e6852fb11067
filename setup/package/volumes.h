// The file data area and its continuation volumes: the handle the install
// reads the file data through, its opening at the first data byte, the
// positioning at a record's data, the opening of the next volume file
// (".D01", ".D02", ...) when the data of one file is used up, and the prompt
// for the disk that holds a missing volume. The position state (volumeSize, volumeRemaining, volumeBase,
// volumeIndex) lives in setupPackage (loader.h).
#pragma once
#include <windows.h>

#include <cstdint>

// The data-area handle: the package file, or the continuation volume being
// read; null while the file data is not open. ReadSourceBytes follows the
// volumes only for this handle.
extern HANDLE dataAreaFile;

// Opens workBuffers.packagePath (copied into PackageFilePath) for reading at
// the first file-data byte (dataStart), with the position state at the start
// of the package file's own data. False when the file cannot be opened or
// positioned; dataAreaFile is then null.
bool OpenDataArea();

// Closes dataAreaFile (whichever volume it is) and makes it null.
void CloseDataArea();

// Closes the current data file and opens the next volume: PackageFilePath gets
// the extension ".D%2.2d" of the next volumeIndex, volumeBase moves past the
// volume just read, and volumeSize and volumeRemaining become the new file's
// dataSize. Answers the new handle (also in dataAreaFile), or the invalid
// handle when the volume cannot be opened or its size not read (dataAreaFile
// is then null).
HANDLE OpenNextDataVolume();

// Positions the file data at position of the logical data stream (opening
// the continuation volume that holds it). Answers 0, 18 (unreadable; error
// file PackageFilePath, resultCode 18) or 15 (/DEL, and the user cancelled
// at the prompt for the disk).
int SeekFileData(uint64_t position);

// A missing data volume is asked for only with /DEL (a copy started from
// removable media, the volume may be on another disk) and never in a silent
// install, which has nobody to change the disk: there it fails the read as
// it does without /DEL.
bool MayAskForDataVolume();

// Asks for the disk that holds data volume `volume` (message 7/28, OK or
// Cancel). True: look for the volume again. False: the user has confirmed
// the cancel (message 7/13), and volumeCancelled is set; the install acts on
// it. OpenNextDataVolume calls it with /DEL when a volume cannot be opened.
bool AskForDataVolume(uint32_t volume);
