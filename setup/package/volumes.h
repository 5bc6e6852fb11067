// The file data area and its continuation volumes: the handle the install
// reads the file data through, its opening at the first data byte, and the
// opening of the next volume file (".D01", ".D02", ...) when the data of one
// file is used up. The position state (volumeSize, volumeRemaining, volumeBase,
// volumeIndex) lives in setupPackage (loader.h).
#pragma once
#include <windows.h>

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
