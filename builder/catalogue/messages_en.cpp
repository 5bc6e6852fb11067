// English built-in messages, in British spelling like the rest of Quillfern.
//
// Each entry is message g/i (group, index). "{product}" stands for the product
// name and is put in by the builder; it appears only in texts the setup shows
// as they are. "%s" and "%d" stand only where the setup fills something in.
// Texts that name a button use its caption from group 8, without the "&".
// Message boxes get their Yes/No/OK buttons from Windows in the system's own
// language, so the texts never name those.
#include "builder/catalogue/catalogue.h"

namespace qf::builder {

const BuiltinLanguage& EnglishCatalogue() {
  static const BuiltinLanguage language{
      "en",
      "English",
      // English and its regional forms; 0x0409 first, the language most
      // setups fall back to.
      {0x0409, 0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09, 0x3009, 0x3409,
       0x4009, 0x4409, 0x4809},
      1252,
      {
          // Group 0: welcome page.
          {
              // 0/0 banner title (shown in bold)
              "Welcome to {product} Setup",
              // 0/1 banner subtitle
              "Setup will guide you through the installation.",
              // 0/2 control 1000, the page's main text
              "Setup will install {product} on your computer.",
              // 0/3 control 1001
              "Before you continue, please close all other programs.",
              // 0/4 control 1002
              "Click Next to continue, or Close to exit Setup.",
              // 0/5 control 1003: deliberately empty
              "",
          },
          // Group 1: information page.
          {
              // 1/0 banner title
              "Information",
              // 1/1 banner subtitle
              "Please read this information before you install {product}.",
              // 1/2 control 1000, above the text box
              "Please read the following important information before you continue.",
              // 1/3 control 1001 and, when not empty, the caption of Next:
              // deliberately empty, so Next keeps its caption 8/1 (the
              // default layout has no control 1001 here)
              "",
              // 1/4 control 1002, the scrolling text box: the information
              // text, from the vendor's file
              "",
              // 1/5 control 1003, below the text box
              "When you are ready to continue with Setup, click Next.",
          },
          // Group 2: licence page.
          {
              // 2/0 banner title
              "Licence Agreement",
              // 2/1 banner subtitle
              "Please read the licence terms before you install {product}.",
              // 2/2 control 1000, above the text box
              "Please read the following licence agreement carefully. You must accept its terms to continue "
              "with the installation.",
              // 2/3 control 1001, the scrolling text box: the licence text,
              // from the vendor's file
              "",
              // 2/4 radio button 1002: accept (enables Next)
              "I &accept the agreement",
              // 2/5 radio button 1003: decline (chosen when the page opens)
              "I &do not accept the agreement",
          },
          // Group 3: install folder page; 3/3 to 3/8 also serve the
          // folder-and-components page (type 14).
          {
              // 3/0 banner title
              "Install Folder",
              // 3/1 banner subtitle
              "Choose where Setup should install {product}.",
              // 3/2 control 1000, above the folder field 1004 and its
              // browse button 1005, whose caption is "..."
              "Setup will install {product} in the following folder. To install in a different folder, "
              "type its path or click \"...\" to browse.",
              // 3/3 control 1001; it shows 7/4 while Next checks the folder,
              // then this text again (on page type 14 too)
              "Click Next to continue.",
              // 3/4 control 1002, where a component's description appears
              // when the page shows components: deliberately empty
              "",
              // 3/5 control 1003, where a component's sizes appear (14/5):
              // deliberately empty
              "",
              // 3/6 label of the space needed: control 1017 on page type 3;
              // on type 14 the start of the one-line space text in 1017
              "Space required:",
              // 3/7 label of the space available: control 1018 on page
              // type 3; on type 14 the second half of the line in 1017
              "Space available:",
              // 3/8 one megabyte figure (controls 1016 and 1019, or inside
              // the line of type 14); %d = megabytes, rounded up
              "%d MB",
          },
          // Group 4: ready page.
          {
              // 4/0 banner title
              "Ready to Install",
              // 4/1 banner subtitle
              "Setup is ready to begin the installation.",
              // 4/2 control 1000
              "Setup will now install {product} on your computer.",
              // 4/3 control 1001; %s = the install folder without its
              // trailing backslash
              "Install folder: <b>%s</b>",
              // 4/4 control 1002; the ready page's Next shows 8/3
              "Click Install to start the installation, or Back to review or change your choices.",
              // 4/5 control 1003: deliberately empty
              "",
          },
          // Group 5: progress page.
          {
              // 5/0 banner title
              "Installing",
              // 5/1 banner subtitle, and again when the files are being
              // installed after a download
              "Please wait while Setup installs {product} on your computer.",
              // 5/2 control 1000, the label before the current file name
              // (1008); when empty, no file names are shown at all
              "Current file:",
              // 5/3 control 1001 while the files are being installed
              "Setup is copying files. This may take a few minutes.",
              // 5/4 banner subtitle while external data files are being
              // downloaded (also the text of control 1002, which progress
              // layouts leave out)
              "Please wait while Setup downloads the files it needs.",
              // 5/5 control 1001 while files are being downloaded (also the
              // text of control 1003, which progress layouts leave out)
              "Setup is downloading files. How long this takes depends on the speed of your connection.",
              // 5/6 control 1001 while the installation is being finished
              // (uninstaller, shortcuts, registry entries)
              "Setup is finishing the installation...",
          },
          // Group 6: finish page and the restart prompt.
          {
              // 6/0 banner title, after success and after a failure alike
              "Setup Finished",
              // 6/1 banner subtitle: deliberately empty; the page text says
              // whether the installation succeeded
              "",
              // 6/2 control 1000 after a successful installation
              "Setup has installed {product} on your computer.",
              // 6/3 control 1001, next to the run button 1014: deliberately
              // empty (what the button opens is the vendor's to describe);
              // while it is empty and only the check box is offered, the
              // check box moves up and 6/4 takes this control's place
              "",
              // 6/4 control 1002 (or 1001, see 6/3); the Cancel button of
              // the finish page shows 8/2
              "Click Close to exit Setup.",
              // 6/5 control 1000 after a failure; %s = the reason: the text
              // 7/n of the result code, or a file name and the system's
              // description of the error
              "Setup could not complete the installation. %s",
              // 6/6 caption of the run button 1014, which opens the
              // documents of the last run-list phase (shown when the
              // language asks for it)
              "&Open Readme",
              // 6/7 caption of the check box 1015: start the programs of the
              // last run-list phase when Setup closes (shown when the
              // language asks for it and no restart is needed)
              "&Launch {product}",
              // 6/8 text of the restart prompt (a plain static control: no
              // markup, no "&"); its buttons are 8/6 and 8/2
              "To finish installing {product}, your computer must be restarted. Save your work in any open "
              "programs, then click Restart Now. Click Close if you want to restart later.",
              // 6/9 any text here makes every installation ask for a
              // restart: deliberately empty
              "",
              // 6/10 control 1001 after files in use were moved aside and
              // replaced
              "Setup replaced some files that were in use. Restart any programs that were running so that "
              "they use the new files. The old copies are removed the next time Windows starts.",
          },
          // Group 7: general texts. Index n is also the failure text of
          // result code n on the finish page (through 6/5).
          {
              // 7/0 caption of the main window, of every message box and of
              // the restart prompt; part of page captions
              "{product} Setup",
              // 7/1 instruction in the folder-browse dialog
              "Choose the folder for the installation:",
              // 7/2 not used: deliberately empty
              "",
              // 7/3 not used: deliberately empty
              "",
              // 7/4 control 1001 of the folder page while the folder and the
              // disk space are checked
              "Checking the install folder and the free disk space...",
              // 7/5 the chosen folder cannot be used (folder page message
              // box); result code 5
              "The folder you chose cannot be used for the installation. Please choose a different folder.",
              // 7/6 question before a missing install folder is created; any
              // answer but Yes stops
              "The install folder does not exist. Do you want Setup to create it?",
              // 7/7 question on the ready page when files to replace are
              // read-only; No stays on the page
              "Some of the files that Setup will replace are read-only. Do you want to replace them anyway?",
              // 7/8 not used: deliberately empty
              "",
              // 7/9 not used: deliberately empty
              "",
              // 7/10 a file that must not be in use is in use (folder page
              // message box); result code 10; %s = its path
              "The file %s is being used by another program. Please close that program and try again.",
              // 7/11 question when the disk space is not enough (folder
              // page); result code 11 when the check stops the installation
              "There is not enough free space on the disk for the installation. Do you want to continue "
              "anyway?",
              // 7/12 result code 12: out of memory
              "There is not enough memory to continue. Please close other programs and try again.",
              // 7/13 question when Cancel is pressed while files are being
              // installed, and when the disk prompt 7/28 is cancelled
              "Setup has not finished installing {product}. If you stop now, the installation will be "
              "incomplete. Do you want to stop the installation?",
              // 7/14 question when Setup is cancelled or closed on any other
              // page
              "Setup is not complete. If you exit now, {product} will not be installed. Do you want to exit "
              "Setup?",
              // 7/15 notice after a confirmed cancel; result code 15 (shown
              // on the finish page as it is)
              "Setup was cancelled. You can run Setup again at any time to install {product}.",
              // 7/16 result code 16: the setup file, a downloaded data file
              // or its download cannot be opened; %s = its path or address
              "The file %s could not be opened or downloaded.",
              // 7/17 result code 17: a temporary file or the download folder
              // cannot be created; %s = its path
              "Setup could not create %s. Please check that the disk is not full or write-protected, and "
              "that you have permission to write to that folder.",
              // 7/18 result code 18: a file is damaged or cannot be read, or
              // a data volume is missing; %s = the file concerned
              "Setup could not read %s. The file may be damaged, or a part of Setup may be missing.",
              // 7/19 result code 19: a file cannot be written; %s = its path
              "Setup could not write to %s. The disk may be full or write-protected.",
              // 7/20 result code 20: the disk is full; %s = the file being
              // written
              "There is not enough space on the disk to write %s.",
              // 7/21 result code 21: a file's data is damaged and was not
              // accepted (see 7/32); %s = its path
              "The file %s is damaged and was not installed.",
              // 7/22 result code 22: a file cannot be put in place or
              // registered; %s = its path
              "Setup could not replace the file %s. It may be in use, or you may not have permission to "
              "change it.",
              // 7/23 not shown by the setup: deliberately empty
              "",
              // 7/24 not used: deliberately empty
              "",
              // 7/25 not shown by the setup: deliberately empty
              "",
              // 7/26 not used: deliberately empty
              "",
              // 7/27 result code 27: a further copy of a file cannot be
              // scheduled for replacement at restart; %s = its path
              "Setup could not arrange for %s to be replaced when Windows restarts.",
              // 7/28 message box with OK and Cancel when a data volume is
              // not found (setup started from removable media); %d = the
              // volume's number
              "Please insert the disk that contains part %d of the setup files, then click OK.",
              // 7/29 question when the existing file is newer than the one
              // to install (No is the default); %s = its path
              "The file %s on your computer is newer than the one Setup would install. Do you want to "
              "replace it anyway? Keeping the newer file is recommended.",
              // 7/30 question when the existing file is in another language;
              // %s = its path
              "The file %s on your computer is in a different language from the one Setup would install. "
              "Do you want to replace it?",
              // 7/31 message box when the setup file is damaged or cut
              // short; result code 31 (the finish page puts the file name
              // and an error number around it)
              "The setup files are damaged or incomplete. Please get a new copy of Setup and try again.",
              // 7/32 question when a file's data is damaged; anything but
              // Yes stops with result code 21; %s = its path
              "The data of the file %s is damaged. Do you want to install it anyway? Otherwise Setup stops "
              "the installation.",
              // 7/33 question before running a program of a run list; %s =
              // its file name
              "Do you want to run %s now?",
              // 7/34 question before opening a document of a run list; %s =
              // its file name
              "Do you want to open %s now?",
              // 7/35 a file the setup requires is missing (folder page
              // message box); result code 35
              "A file that this installation requires is not present on your computer. Please install the "
              "required software first, then run Setup again.",
          },
          // Group 8: button captions.
          {
              // 8/0 Back
              "< &Back",
              // 8/1 Next
              "&Next >",
              // 8/2 Cancel on every page but the progress page; it also
              // closes the finish page and is button 2 (restart later) of
              // the restart prompt, so it reads "Close" rather than "Cancel"
              "Close",
              // 8/3 Next on the ready page
              "&Install",
              // 8/4 not used: deliberately empty
              "",
              // 8/5 Cancel on the progress page
              "Cancel",
              // 8/6 button 1 of the restart prompt
              "&Restart Now",
          },
          // Group 9: not used.
          {},
          // Group 10: language page (the radio buttons carry the language
          // names).
          {
              // 10/0 banner title
              "Setup Language",
              // 10/1 banner subtitle
              "Choose the language for the installation.",
              // 10/2 control 1000, above the language buttons
              "Please select the language you want to use during the installation:",
              // 10/3 control 1001: deliberately empty
              "",
              // 10/4 control 1002: deliberately empty
              "",
              // 10/5 control 1003: deliberately empty
              "",
          },
          // Group 11: page type without a page of its own; nothing to say.
          {},
          // Group 12: user information page.
          {
              // 12/0 banner title
              "User Information",
              // 12/1 banner subtitle
              "Please enter your details.",
              // 12/2 control 1000, the introduction
              "Enter your name and, if you wish, the name of your company or organisation.",
              // 12/3 control 1001, the label of the name field 1028
              "Name:",
              // 12/4 control 1002, the label of the company field 1029
              "Company:",
              // 12/5 control 1003; Next stays disabled while the name is
              // empty
              "You need to enter a name to continue; the company is optional.",
          },
          // Group 13: notice page.
          {
              // 13/0 banner title
              "Important Notice",
              // 13/1 banner subtitle
              "Please read this notice before you install {product}.",
              // 13/2 control 1000, above the text box
              "Please read the following notice before you continue.",
              // 13/3 control 1001, the scrolling text box: the notice text,
              // from the vendor's file
              "",
              // 13/4 control 1002, below the text box
              "When you are ready to continue, click Next.",
              // 13/5 control 1003: deliberately empty
              "",
          },
          // Group 14: folder-and-components page (after Next checks the
          // folder, controls 1001 to 1003 show 3/3 to 3/5).
          {
              // 14/0 banner title
              "Choose Components",
              // 14/1 banner subtitle
              "Choose which parts of {product} to install, and where.",
              // 14/2 control 1000, above the component tree 1138 and the
              // folder field 1004 with its browse button "..."
              "Tick the components you want to install and clear those you do not want. To install in a "
              "different folder, type its path or click \"...\" to browse.",
              // 14/3 control 1001
              "Click Next to continue.",
              // 14/4 control 1002, until a component's description replaces
              // it
              "Click a component's name to see its description.",
              // 14/5 control 1003: the sizes of the selected component, on
              // both folder page types; %d = megabytes of its ticked part,
              // %d = megabytes of the whole component. Page type 14 also
              // sets it into 1003 unformatted, as its standard text, until
              // a component is selected.
              "%d MB of %d MB selected",
          },
      },
      // The texts of qfuninst.exe, the uninstaller, in its order.
      {
          // uninstaller text 0: title of its windows
          "{product} Uninstall",
          // uninstaller text 1: question before anything is removed
          "Do you want to remove {product} and all of its components from your computer?",
          // uninstaller text 2: shown while it removes
          "Removing {product}. Please wait...",
          // uninstaller text 3: everything was removed
          "{product} was removed from your computer.",
          // uninstaller text 4: removed, some items go at the next restart
          "{product} was removed from your computer. Some items are in use and will be removed when you restart Windows.",
          // uninstaller text 5: its log cannot be read
          "The uninstall information of {product} is damaged or missing, so nothing was removed.",
          // uninstaller text 6: a file that must not be in use is; %s = the file
          "%s is in use. Close the program that uses it, then start the uninstall again. Nothing was removed.",
      },
      // The texts of the extras chunk, by their ids (format/extras.h).
      {
          // ExtraFailureTitle: banner title of the finish page after a failure
          {1, "Setup Failed"},
          // ExtraCancelledTitle: banner title of the finish page after a cancel
          {2, "Setup Cancelled"},
          // ExtraFolderNotFull: a folder that is not a full path
          {3, "The install folder must be a full path that begins with a drive, such as C:\\Program Files\\{product}, or with \\\\server\\share."},
          // ExtraFolderReservedCharacter
          {4, "A folder name cannot contain any of these characters: < > : \" | ? * and cannot end with a dot or a blank."},
          // ExtraFolderReservedName: a device name in the folder
          {5, "The install folder contains a name that Windows keeps for devices (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9). Choose another name."},
          // ExtraFolderTooLong: no room below it for the files
          {6, "The install folder is too long: the files of this product would not fit below it. Choose a shorter folder."},
          // ExtraFolderNoDrive; %s = the folder
          {7, "The drive of %s does not exist. Choose a folder on another drive."},
          // ExtraFolderNotWritable; %s = the folder that cannot be written to
          {8, "Setup cannot write to %s. Choose another folder, or start Setup as a user who may write there."},
          // ExtraFolderDriveRoot, a Yes/No question; %s = the root
          {9, "Do you want to install directly into %s, the root of the drive? Files of other programs stand there too."},
          // ExtraUndoing: the progress page while a cancelled or failed installation is undone
          {10, "Undoing changes..."},
          // ExtraBadCommandLine; %s = the option as given
          {20, "The command line option %s is not known, or its value is wrong. Start Setup with /? to see the options it takes."},
          // ExtraCommandHelp: the options, shown for /? and /HELP
          {21, "{product} Setup takes these options:\n\n/S, /SILENT or /VERYSILENT: install without a window\n/SUPPRESSMSGBOXES: with a silent option, show no message at all\n/D=folder: the install folder (last on the line, without quotes)\n/DIR=\"folder\": the install folder\n/COMPONENTS=\"id,id\": install only these components\n/LANG=id: the language (such as en or 0x0409)\n/NORESTART: never restart the computer by itself\n/LOG or /LOG=\"file\": write an install log\n/?, /HELP: show this list"},
          // ExtraLogNotWritten; %s = the log file
          {22, "Setup cannot write its log to %s. The installation goes on without it."},
          // ExtraOpenLog: the finish page's link to the log after a failure
          {23, "Show the install log"},
      },
  };
  return language;
}

}  // namespace qf::builder
