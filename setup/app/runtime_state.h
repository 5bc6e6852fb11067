// The runtime's process-wide state, in one list: every record that lives for
// the whole process and that a test or a second run in the same process would
// see, each with the function that puts it back to the state it has before
// start-up. The records stay in the files that own them; this list is kept in
// the composition root because only this layer may reach every one.
//
//   layer     record (file)                                  reset
//   ui        linkSlots, linkSlotCount (wizard/richtext)     ClearLinks
//             wizardState, pageBrushes (wizard/navigation)   ResetWizardState
//             frameState (wizard/frame)                      ResetFrameStateForTests
//             progressState (wizard/progress)                ResetProgressStateForTests
//             treePictures, pictureModule (wizard/components) SetTreePictureModuleForTests(nullptr)
//             mainWindowState (backdrop/mainwindow)          ResetMainWindowStateForTests
//   install   driverState (driver)                           ResetDriverState
//   actions   requiredFileState (runlist)                    ResetRunListState
//             shellLinkFactory (shortcuts)                   SetShellLinkFactoryForTests(nullptr)
//             shortcutSectionWriter (uninstlog)              SetShortcutSectionWriterForTests(nullptr)
//   engine    extractState, the pending files, madeFolder,
//             madeFolderWasEmpty (extract)                   ResetExtractState
//             stepContext (stepio)                           ResetStepContext
//             planState, the destination pass (plan)         ResetPlanState
//             freeSpaceSource (plan)                         SetFreeSpaceSourceForTests({})
//             downloadListSink (plan)                        SetDownloadListSinkForTests(nullptr)
//             downloadList (downloadlist)                    ReleaseDownloadList
//             decodeAheadSettings, decodeAheadCounts, the
//             workers' state (ahead)                         ResetDecodeAheadForTests
//   services  extension (extension)                          ReleaseExtensionLibrary
//             downloadState, networkApi (download)           ResetDownloadStateForTests
//             runOnceState (runonce)                         ResetRunOnceState
//             uninstallLog (uninstrecord)                    ResetUninstallLogState
//   package   mainDecoder (stream)                           ResetStreamStateForTests
//             dataAreaFile (volumes)                         CloseDataArea
//             setupPackage (loader)                          ResetSetupPackageForTests
//   app       startupLibraries, and the work buffers they
//             go with (startup)                              ShutdownInstance
//             commandWords, commandWordsHold (commandwords)  ResetCommandWords
//   base      workBuffers (runcontrol)                       FreeWorkBuffers, by ShutdownInstance
//             runWaitHooks, PageResult (uihooks)             ResetUiHooks
//             installLog (installlog)                        ResetInstallLog
//             failWorkArea (variables)                       SetVariableWorkAreaFailureForTests(false)
//             runControl, startupOptions (runcontrol)        ResetRunControl
//             sysApi, wideApi, the shell and version
//             libraries (sysapi)                             ResetSysApiForTests
//
// Left out, being constant or not state of the runtime's libraries:
//   - the tables that are only read (SpecialFolderTable, PageProcedureTable,
//     MarkupTags, kDitherTable, kMainWindowClass, the PackageFault texts);
//   - screenDpi (wizard/scale): the screen's resolution, read once and the
//     same for every run of the process;
//   - packageLoadAttempted (app/winmain.cpp): belongs to WinMain, which runs
//     once per process and which no test links.
#pragma once

// Puts every record above back to its state before start-up, from the top
// layer down, as the tear-down does: what a higher layer holds goes before
// what it was built on (the links and windows before the package, the package
// before the system-call table). Work buffers are freed: a test that needs
// them allocates them afterwards, as start-up does (qftest::UseWorkBuffers in
// tests/support/runtime_state.h).
void ResetRuntimeForTests();
