// German built-in messages: formal address ("Sie"), button names in „…“.
//
// Each entry is message g/i (group, index). "{product}" stands for the product
// name and is put in by the builder; it appears only in texts the setup shows
// as they are. "%s" and "%d" stand only where the setup fills something in.
// Texts that name a button use its caption from group 8, without the "&".
// Message boxes get their Yes/No/OK buttons from Windows in the system's own
// language, so the texts never name those (OK reads the same everywhere).
#include "builder/catalogue/catalogue.h"

namespace qf::builder {

const BuiltinLanguage& GermanCatalogue() {
  static const BuiltinLanguage language{
      "de",
      "Deutsch",
      // German and its regional forms; 0x0407 first.
      {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407},
      1252,
      {
          // Group 0: welcome page.
          {
              // 0/0 banner title (shown in bold)
              "Willkommen beim Setup von {product}",
              // 0/1 banner subtitle
              "Das Setup führt Sie durch die Installation.",
              // 0/2 control 1000, the page's main text
              "Das Setup installiert {product} auf Ihrem Computer.",
              // 0/3 control 1001
              "Bitte schließen Sie alle anderen Programme, bevor Sie fortfahren.",
              // 0/4 control 1002
              "Klicken Sie auf „Weiter“, um fortzufahren, oder auf „Schließen“, um das Setup zu beenden.",
              // 0/5 control 1003: deliberately empty
              "",
          },
          // Group 1: information page.
          {
              // 1/0 banner title
              "Informationen",
              // 1/1 banner subtitle
              "Bitte lesen Sie diese Informationen, bevor Sie {product} installieren.",
              // 1/2 control 1000, above the text box
              "Bitte lesen Sie die folgenden wichtigen Informationen, bevor Sie fortfahren.",
              // 1/3 control 1001 and, when not empty, the caption of Next:
              // deliberately empty, so Next keeps its caption 8/1 (the
              // default layout has no control 1001 here)
              "",
              // 1/4 control 1002, the scrolling text box: the information
              // text, from the vendor's file
              "",
              // 1/5 control 1003, below the text box
              "Klicken Sie auf „Weiter“, sobald Sie mit dem Setup fortfahren möchten.",
          },
          // Group 2: licence page.
          {
              // 2/0 banner title
              "Lizenzvereinbarung",
              // 2/1 banner subtitle
              "Bitte lesen Sie die Lizenzbedingungen, bevor Sie {product} installieren.",
              // 2/2 control 1000, above the text box
              "Bitte lesen Sie die folgende Lizenzvereinbarung sorgfältig. Sie müssen ihre Bedingungen "
              "akzeptieren, um mit der Installation fortzufahren.",
              // 2/3 control 1001, the scrolling text box: the licence text,
              // from the vendor's file
              "",
              // 2/4 radio button 1002: accept (enables Next)
              "Ich &akzeptiere die Vereinbarung",
              // 2/5 radio button 1003: decline (chosen when the page opens)
              "Ich akzeptiere die Vereinbarung &nicht",
          },
          // Group 3: install folder page; 3/3 to 3/8 also serve the
          // folder-and-components page (type 14).
          {
              // 3/0 banner title
              "Zielordner",
              // 3/1 banner subtitle
              "Wählen Sie, wohin das Setup {product} installieren soll.",
              // 3/2 control 1000, above the folder field 1004 and its
              // browse button 1005, whose caption is "..."
              "Das Setup installiert {product} in den folgenden Ordner. Um einen anderen Ordner zu wählen, "
              "geben Sie seinen Pfad ein oder klicken Sie auf „...“.",
              // 3/3 control 1001; it shows 7/4 while Next checks the folder,
              // then this text again (on page type 14 too)
              "Klicken Sie auf „Weiter“, um fortzufahren.",
              // 3/4 control 1002, where a component's description appears
              // when the page shows components: deliberately empty
              "",
              // 3/5 control 1003, where a component's sizes appear (14/5):
              // deliberately empty
              "",
              // 3/6 label of the space needed: control 1017 on page type 3;
              // on type 14 the start of the one-line space text in 1017
              "Benötigter Speicherplatz:",
              // 3/7 label of the space available: control 1018 on page
              // type 3; on type 14 the second half of the line in 1017
              "Verfügbarer Speicherplatz:",
              // 3/8 one megabyte figure (controls 1016 and 1019, or inside
              // the line of type 14); %d = megabytes, rounded up
              "%d MB",
          },
          // Group 4: ready page.
          {
              // 4/0 banner title
              "Bereit zur Installation",
              // 4/1 banner subtitle
              "Das Setup ist bereit, mit der Installation zu beginnen.",
              // 4/2 control 1000
              "Das Setup wird {product} jetzt auf Ihrem Computer installieren.",
              // 4/3 control 1001; %s = the install folder without its
              // trailing backslash
              "Zielordner: <b>%s</b>",
              // 4/4 control 1002; the ready page's Next shows 8/3
              "Klicken Sie auf „Installieren“, um die Installation zu starten, oder auf „Zurück“, um Ihre "
              "Angaben zu prüfen oder zu ändern.",
              // 4/5 control 1003: deliberately empty
              "",
          },
          // Group 5: progress page.
          {
              // 5/0 banner title
              "Installation läuft",
              // 5/1 banner subtitle, and again when the files are being
              // installed after a download
              "Bitte warten Sie, während das Setup {product} auf Ihrem Computer installiert.",
              // 5/2 control 1000, the label before the current file name
              // (1008); when empty, no file names are shown at all
              "Aktuelle Datei:",
              // 5/3 control 1001 while the files are being installed
              "Das Setup kopiert Dateien. Dies kann einige Minuten dauern.",
              // 5/4 banner subtitle while external data files are being
              // downloaded (also the text of control 1002, which progress
              // layouts leave out)
              "Bitte warten Sie, während das Setup die benötigten Dateien herunterlädt.",
              // 5/5 control 1001 while files are being downloaded (also the
              // text of control 1003, which progress layouts leave out)
              "Das Setup lädt Dateien herunter. Wie lange das dauert, hängt von der Geschwindigkeit Ihrer "
              "Verbindung ab.",
              // 5/6 control 1001 while the installation is being finished
              // (uninstaller, shortcuts, registry entries)
              "Das Setup schließt die Installation ab...",
          },
          // Group 6: finish page and the restart prompt.
          {
              // 6/0 banner title, after success and after a failure alike
              "Setup beendet",
              // 6/1 banner subtitle: deliberately empty; the page text says
              // whether the installation succeeded
              "",
              // 6/2 control 1000 after a successful installation
              "Das Setup hat {product} auf Ihrem Computer installiert.",
              // 6/3 control 1001, next to the run button 1014: deliberately
              // empty (what the button opens is the vendor's to describe);
              // while it is empty and only the check box is offered, the
              // check box moves up and 6/4 takes this control's place
              "",
              // 6/4 control 1002 (or 1001, see 6/3); the Cancel button of
              // the finish page shows 8/2
              "Klicken Sie auf „Schließen“, um das Setup zu beenden.",
              // 6/5 control 1000 after a failure; %s = the reason: the text
              // 7/n of the result code, or a file name and the system's
              // description of the error
              "Das Setup konnte die Installation nicht abschließen. %s",
              // 6/6 caption of the run button 1014, which opens the
              // documents of the last run-list phase (shown when the
              // language asks for it)
              "&Liesmich öffnen",
              // 6/7 caption of the check box 1015: start the programs of the
              // last run-list phase when Setup closes (shown when the
              // language asks for it and no restart is needed)
              "{product} &starten",
              // 6/8 text of the restart prompt (a plain static control: no
              // markup, no "&"); its buttons are 8/6 and 8/2
              "Um die Installation von {product} abzuschließen, muss der Computer neu gestartet werden. "
              "Speichern Sie Ihre Arbeit und klicken Sie dann auf „Jetzt neu starten“. Klicken Sie auf "
              "„Schließen“, wenn Sie später neu starten möchten.",
              // 6/9 any text here makes every installation ask for a
              // restart: deliberately empty
              "",
              // 6/10 control 1001 after files in use were moved aside and
              // replaced
              "Das Setup hat einige Dateien ersetzt, die gerade verwendet wurden. Starten Sie laufende "
              "Programme neu, damit sie die neuen Dateien verwenden. Die alten Kopien werden beim nächsten "
              "Windows-Start entfernt.",
          },
          // Group 7: general texts. Index n is also the failure text of
          // result code n on the finish page (through 6/5).
          {
              // 7/0 caption of the main window, of every message box and of
              // the restart prompt; part of page captions
              "Setup von {product}",
              // 7/1 instruction in the folder-browse dialog
              "Wählen Sie den Ordner für die Installation:",
              // 7/2 not used: deliberately empty
              "",
              // 7/3 not used: deliberately empty
              "",
              // 7/4 control 1001 of the folder page while the folder and the
              // disk space are checked
              "Zielordner und freier Speicherplatz werden geprüft...",
              // 7/5 the chosen folder cannot be used (folder page message
              // box); result code 5
              "Der gewählte Ordner kann nicht für die Installation verwendet werden. Bitte wählen Sie "
              "einen anderen Ordner.",
              // 7/6 question before a missing install folder is created; any
              // answer but Yes stops
              "Der Zielordner ist nicht vorhanden. Soll das Setup ihn anlegen?",
              // 7/7 question on the ready page when files to replace are
              // read-only; No stays on the page
              "Einige Dateien, die das Setup ersetzen wird, sind schreibgeschützt. Möchten Sie sie "
              "trotzdem ersetzen?",
              // 7/8 not used: deliberately empty
              "",
              // 7/9 not used: deliberately empty
              "",
              // 7/10 a file that must not be in use is in use (folder page
              // message box); result code 10; %s = its path
              "Die Datei %s wird von einem anderen Programm verwendet. Bitte schließen Sie dieses Programm "
              "und versuchen Sie es erneut.",
              // 7/11 question when the disk space is not enough (folder
              // page); result code 11 when the check stops the installation
              "Auf dem Datenträger ist nicht genügend freier Speicherplatz für die Installation vorhanden. "
              "Möchten Sie trotzdem fortfahren?",
              // 7/12 result code 12: out of memory
              "Es ist nicht genügend Arbeitsspeicher vorhanden. Bitte schließen Sie andere Programme und "
              "versuchen Sie es erneut.",
              // 7/13 question when Cancel is pressed while files are being
              // installed, and when the disk prompt 7/28 is cancelled
              "Die Installation von {product} ist noch nicht abgeschlossen. Wenn Sie jetzt abbrechen, "
              "bleibt sie unvollständig. Möchten Sie die Installation abbrechen?",
              // 7/14 question when Setup is cancelled or closed on any other
              // page
              "Das Setup ist noch nicht abgeschlossen. Wenn Sie es jetzt beenden, wird {product} nicht "
              "installiert. Möchten Sie das Setup beenden?",
              // 7/15 notice after a confirmed cancel; result code 15 (shown
              // on the finish page as it is)
              "Das Setup wurde abgebrochen. Sie können das Setup jederzeit erneut ausführen, um {product} "
              "zu installieren.",
              // 7/16 result code 16: the setup file, a downloaded data file
              // or its download cannot be opened; %s = its path or address
              "Die Datei %s konnte nicht geöffnet oder heruntergeladen werden.",
              // 7/17 result code 17: a temporary file or the download folder
              // cannot be created; %s = its path
              "Das Setup konnte %s nicht anlegen. Bitte prüfen Sie, ob auf dem Datenträger genug Platz "
              "frei ist, ob er schreibgeschützt ist und ob Sie in diesem Ordner schreiben dürfen.",
              // 7/18 result code 18: a file is damaged or cannot be read, or
              // a data volume is missing; %s = the file concerned
              "Das Setup konnte %s nicht lesen. Die Datei ist möglicherweise beschädigt, oder ein Teil des "
              "Setups fehlt.",
              // 7/19 result code 19: a file cannot be written; %s = its path
              "Das Setup konnte nicht in %s schreiben. Der Datenträger ist möglicherweise voll oder "
              "schreibgeschützt.",
              // 7/20 result code 20: the disk is full; %s = the file being
              // written
              "Auf dem Datenträger ist nicht genügend Platz, um %s zu schreiben.",
              // 7/21 result code 21: a file's data is damaged and was not
              // accepted (see 7/32); %s = its path
              "Die Datei %s ist beschädigt und wurde nicht installiert.",
              // 7/22 result code 22: a file cannot be put in place or
              // registered; %s = its path
              "Das Setup konnte die Datei %s nicht ersetzen. Sie wird möglicherweise gerade verwendet, "
              "oder Sie haben keine Berechtigung, sie zu ändern.",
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
              "Das Setup konnte nicht veranlassen, dass %s beim nächsten Windows-Start ersetzt wird.",
              // 7/28 message box with OK and Cancel when a data volume is
              // not found (setup started from removable media); %d = the
              // volume's number
              "Bitte legen Sie den Datenträger mit Teil %d der Setup-Dateien ein und klicken Sie dann auf "
              "„OK“.",
              // 7/29 question when the existing file is newer than the one
              // to install (No is the default); %s = its path
              "Die Datei %s auf Ihrem Computer ist neuer als die, die das Setup installieren würde. "
              "Möchten Sie sie trotzdem ersetzen? Es wird empfohlen, die neuere Datei zu behalten.",
              // 7/30 question when the existing file is in another language;
              // %s = its path
              "Die Datei %s auf Ihrem Computer hat eine andere Sprache als die, die das Setup installieren "
              "würde. Möchten Sie sie ersetzen?",
              // 7/31 message box when the setup file is damaged or cut
              // short; result code 31 (the finish page puts the file name
              // and an error number around it)
              "Die Setup-Dateien sind beschädigt oder unvollständig. Bitte besorgen Sie sich eine neue "
              "Kopie des Setups und versuchen Sie es erneut.",
              // 7/32 question when a file's data is damaged; anything but
              // Yes stops with result code 21; %s = its path
              "Die Daten der Datei %s sind beschädigt. Möchten Sie die Datei trotzdem installieren? "
              "Andernfalls bricht das Setup die Installation ab.",
              // 7/33 question before running a program of a run list; %s =
              // its file name
              "Möchten Sie %s jetzt ausführen?",
              // 7/34 question before opening a document of a run list; %s =
              // its file name
              "Möchten Sie %s jetzt öffnen?",
              // 7/35 a file the setup requires is missing (folder page
              // message box); result code 35
              "Eine Datei, die diese Installation voraussetzt, ist auf Ihrem Computer nicht vorhanden. "
              "Bitte installieren Sie zuerst die erforderliche Software und führen Sie das Setup dann "
              "erneut aus.",
          },
          // Group 8: button captions.
          {
              // 8/0 Back
              "< &Zurück",
              // 8/1 Next
              "&Weiter >",
              // 8/2 Cancel on every page but the progress page; it also
              // closes the finish page and is button 2 (restart later) of
              // the restart prompt, so it reads "Close" rather than "Cancel"
              "Schließen",
              // 8/3 Next on the ready page
              "&Installieren",
              // 8/4 not used: deliberately empty
              "",
              // 8/5 Cancel on the progress page
              "Abbrechen",
              // 8/6 button 1 of the restart prompt
              "Jetzt &neu starten",
          },
          // Group 9: not used.
          {},
          // Group 10: language page (the radio buttons carry the language
          // names).
          {
              // 10/0 banner title
              "Setup-Sprache",
              // 10/1 banner subtitle
              "Wählen Sie die Sprache für die Installation.",
              // 10/2 control 1000, above the language buttons
              "Bitte wählen Sie die Sprache, die während der Installation verwendet werden soll:",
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
              "Benutzerinformationen",
              // 12/1 banner subtitle
              "Bitte geben Sie Ihre Daten ein.",
              // 12/2 control 1000, the introduction
              "Geben Sie Ihren Namen und, wenn Sie möchten, den Namen Ihrer Firma oder Organisation ein.",
              // 12/3 control 1001, the label of the name field 1028
              "Name:",
              // 12/4 control 1002, the label of the company field 1029
              "Firma:",
              // 12/5 control 1003; Next stays disabled while the name is
              // empty
              "Um fortzufahren, müssen Sie einen Namen eingeben; die Angabe der Firma ist freiwillig.",
          },
          // Group 13: notice page.
          {
              // 13/0 banner title
              "Wichtiger Hinweis",
              // 13/1 banner subtitle
              "Bitte lesen Sie diesen Hinweis, bevor Sie {product} installieren.",
              // 13/2 control 1000, above the text box
              "Bitte lesen Sie den folgenden Hinweis, bevor Sie fortfahren.",
              // 13/3 control 1001, the scrolling text box: the notice text,
              // from the vendor's file
              "",
              // 13/4 control 1002, below the text box
              "Klicken Sie auf „Weiter“, sobald Sie fortfahren möchten.",
              // 13/5 control 1003: deliberately empty
              "",
          },
          // Group 14: folder-and-components page (after Next checks the
          // folder, controls 1001 to 1003 show 3/3 to 3/5).
          {
              // 14/0 banner title
              "Komponenten auswählen",
              // 14/1 banner subtitle
              "Wählen Sie, welche Teile von {product} installiert werden sollen und wohin.",
              // 14/2 control 1000, above the component tree 1138 and the
              // folder field 1004 with its browse button "..."
              "Setzen Sie ein Häkchen bei den Komponenten, die Sie installieren möchten, und entfernen Sie "
              "es bei den übrigen. Um einen anderen Ordner zu wählen, geben Sie seinen Pfad ein oder "
              "klicken Sie auf „...“.",
              // 14/3 control 1001
              "Klicken Sie auf „Weiter“, um fortzufahren.",
              // 14/4 control 1002, until a component's description replaces
              // it
              "Klicken Sie auf den Namen einer Komponente, um ihre Beschreibung zu sehen.",
              // 14/5 control 1003: the sizes of the selected component, on
              // both folder page types; %d = megabytes of its ticked part,
              // %d = megabytes of the whole component. Page type 14 also
              // sets it into 1003 unformatted, as its standard text, until
              // a component is selected.
              "%d MB von %d MB ausgewählt",
          },
      },
      // The texts of qfuninst.exe, the uninstaller, in its order.
      {
          // uninstaller text 0: title of its windows
          "{product} deinstallieren",
          // uninstaller text 1: question before anything is removed
          "Möchten Sie {product} und alle zugehörigen Komponenten von Ihrem Computer entfernen?",
          // uninstaller text 2: shown while it removes
          "{product} wird entfernt. Bitte warten...",
          // uninstaller text 3: everything was removed
          "{product} wurde von Ihrem Computer entfernt.",
          // uninstaller text 4: removed, some items go at the next restart
          "{product} wurde von Ihrem Computer entfernt. Einige Elemente werden verwendet und beim nächsten Neustart von Windows entfernt.",
          // uninstaller text 5: its log cannot be read
          "Die Deinstallationsdaten von {product} sind beschädigt oder fehlen, daher wurde nichts entfernt.",
          // uninstaller text 6: a file that must not be in use is; %s = the file
          "%s wird verwendet. Schließen Sie das Programm, das die Datei verwendet, und starten Sie die Deinstallation erneut. Es wurde nichts entfernt.",
      },
      // The texts of the extras chunk, by their ids (format/extras.h).
      {
          // ExtraFailureTitle: banner title of the finish page after a failure
          {1, "Setup fehlgeschlagen"},
          // ExtraCancelledTitle: banner title of the finish page after a cancel
          {2, "Setup abgebrochen"},
          // ExtraFolderNotFull: a folder that is not a full path
          {3, "Der Installationsordner muss ein vollständiger Pfad sein, der mit einem Laufwerk beginnt, etwa C:\\Programme\\{product}, oder mit \\\\Server\\Freigabe."},
          // ExtraFolderReservedCharacter
          {4, "Ein Ordnername darf keines dieser Zeichen enthalten: < > : \" | ? * und nicht mit einem Punkt oder Leerzeichen enden."},
          // ExtraFolderReservedName: a device name in the folder
          {5, "Der Installationsordner enthält einen Namen, den Windows für Geräte reserviert (CON, PRN, AUX, NUL, COM1 bis COM9, LPT1 bis LPT9). Wählen Sie einen anderen Namen."},
          // ExtraFolderTooLong: no room below it for the files
          {6, "Der Installationsordner ist zu lang: Die Dateien dieses Produkts hätten darunter keinen Platz. Wählen Sie einen kürzeren Ordner."},
          // ExtraFolderNoDrive; %s = the folder
          {7, "Das Laufwerk von %s gibt es nicht. Wählen Sie einen Ordner auf einem anderen Laufwerk."},
          // ExtraFolderNotWritable; %s = the folder that cannot be written to
          {8, "Setup kann nicht in %s schreiben. Wählen Sie einen anderen Ordner, oder starten Sie Setup als Benutzer, der dort schreiben darf."},
          // ExtraFolderDriveRoot, a Yes/No question; %s = the root
          {9, "Möchten Sie direkt in %s installieren, das Stammverzeichnis des Laufwerks? Dort liegen auch Dateien anderer Programme."},
          // ExtraUndoing: the progress page while a cancelled or failed installation is undone
          {10, "Änderungen werden rückgängig gemacht..."},
          // ExtraBadCommandLine; %s = the option as given
          {20, "Die Befehlszeilenoption %s ist unbekannt, oder ihr Wert ist falsch. Starten Sie Setup mit /?, um die möglichen Optionen zu sehen."},
          // ExtraCommandHelp: the options, shown for /? and /HELP
          {21, "{product} Setup kennt diese Optionen:\n\n/S, /SILENT oder /VERYSILENT: ohne Fenster installieren\n/SUPPRESSMSGBOXES: mit einer stillen Option keine Meldung anzeigen\n/D=Ordner: der Installationsordner (als Letztes, ohne Anführungszeichen)\n/DIR=\"Ordner\": der Installationsordner\n/COMPONENTS=\"id,id\": nur diese Komponenten installieren\n/LANG=id: die Sprache (etwa de oder 0x0407)\n/NORESTART: den Computer nie von selbst neu starten\n/LOG oder /LOG=\"Datei\": ein Installationsprotokoll schreiben\n/?, /HELP: diese Liste anzeigen"},
          // ExtraLogNotWritten; %s = the log file
          {22, "Setup kann sein Protokoll nicht in %s schreiben. Die Installation wird ohne Protokoll fortgesetzt."},
          // ExtraOpenLog: the finish page's link to the log after a failure
          {23, "Installationsprotokoll anzeigen"},
      },
  };
  return language;
}

}  // namespace qf::builder
