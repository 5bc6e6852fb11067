// French built-in messages: "vous", button names as they stand, and the
// no-break space (\u00A0) that French puts before : ; ? ! and inside « ».
//
// Each entry is message g/i (group, index). "{product}" stands for the product
// name and is put in by the builder; it appears only in texts the setup shows
// as they are. "%s" and "%d" stand only where the setup fills something in.
// Texts that name a button use its caption from group 8, without the "&".
// Message boxes get their Yes/No/OK buttons from Windows in the system's own
// language, so the texts never name those (OK reads the same everywhere).
#include "builder/catalogue/catalogue.h"

namespace qf::builder {

const BuiltinLanguage& FrenchCatalogue() {
  static const BuiltinLanguage language{
      "fr",
      "Français",
      // French and its regional forms; 0x040C first.
      {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C, 0x1C0C, 0x200C, 0x240C, 0x280C, 0x2C0C, 0x300C, 0x340C,
       0x380C, 0x3C0C},
      1252,
      {
          // Group 0: welcome page.
          {
              // 0/0 banner title (shown in bold)
              "Bienvenue dans l'installation de {product}",
              // 0/1 banner subtitle
              "L'assistant va vous guider tout au long de l'installation.",
              // 0/2 control 1000, the page's main text
              "L'assistant va installer {product} sur votre ordinateur.",
              // 0/3 control 1001
              "Avant de continuer, veuillez fermer toutes les autres applications.",
              // 0/4 control 1002
              "Cliquez sur Suivant pour continuer, ou sur Fermer pour quitter l'installation.",
              // 0/5 control 1003: deliberately empty
              "",
          },
          // Group 1: information page.
          {
              // 1/0 banner title
              "Informations",
              // 1/1 banner subtitle
              "Veuillez lire ces informations avant d'installer {product}.",
              // 1/2 control 1000, above the text box
              "Veuillez lire les informations importantes suivantes avant de continuer.",
              // 1/3 control 1001 and, when not empty, the caption of Next:
              // deliberately empty, so Next keeps its caption 8/1 (the
              // default layout has no control 1001 here)
              "",
              // 1/4 control 1002, the scrolling text box: the information
              // text, from the vendor's file
              "",
              // 1/5 control 1003, below the text box
              "Pour poursuivre l'installation, cliquez sur Suivant.",
          },
          // Group 2: licence page.
          {
              // 2/0 banner title
              "Contrat de licence",
              // 2/1 banner subtitle
              "Veuillez lire les termes de la licence avant d'installer {product}.",
              // 2/2 control 1000, above the text box
              "Veuillez lire attentivement le contrat de licence suivant. Vous devez en accepter les "
              "termes pour poursuivre l'installation.",
              // 2/3 control 1001, the scrolling text box: the licence text,
              // from the vendor's file
              "",
              // 2/4 radio button 1002: accept (enables Next)
              "J'&accepte les termes du contrat",
              // 2/5 radio button 1003: decline (chosen when the page opens)
              "Je &n'accepte pas les termes du contrat",
          },
          // Group 3: install folder page; 3/3 to 3/8 also serve the
          // folder-and-components page (type 14).
          {
              // 3/0 banner title
              "Dossier d'installation",
              // 3/1 banner subtitle
              "Choisissez où installer {product}.",
              // 3/2 control 1000, above the folder field 1004 and its
              // browse button 1005, whose caption is "..."
              "L'assistant va installer {product} dans le dossier suivant. Pour choisir un autre dossier, "
              "saisissez son chemin ou cliquez sur «\u00A0...\u00A0».",
              // 3/3 control 1001; it shows 7/4 while Next checks the folder,
              // then this text again (on page type 14 too)
              "Cliquez sur Suivant pour continuer.",
              // 3/4 control 1002, where a component's description appears
              // when the page shows components: deliberately empty
              "",
              // 3/5 control 1003, where a component's sizes appear (14/5):
              // deliberately empty
              "",
              // 3/6 label of the space needed: control 1017 on page type 3;
              // on type 14 the start of the one-line space text in 1017
              "Espace requis\u00A0:",
              // 3/7 label of the space available: control 1018 on page
              // type 3; on type 14 the second half of the line in 1017
              "Espace disponible\u00A0:",
              // 3/8 one megabyte figure (controls 1016 and 1019, or inside
              // the line of type 14); %d = megabytes, rounded up
              "%d Mo",
          },
          // Group 4: ready page.
          {
              // 4/0 banner title
              "Prêt à installer",
              // 4/1 banner subtitle
              "L'assistant est prêt à commencer l'installation.",
              // 4/2 control 1000
              "L'assistant va maintenant installer {product} sur votre ordinateur.",
              // 4/3 control 1001; %s = the install folder without its
              // trailing backslash
              "Dossier d'installation\u00A0: <b>%s</b>",
              // 4/4 control 1002; the ready page's Next shows 8/3
              "Cliquez sur Installer pour commencer l'installation, ou sur Précédent pour vérifier ou "
              "modifier vos choix.",
              // 4/5 control 1003: deliberately empty
              "",
          },
          // Group 5: progress page.
          {
              // 5/0 banner title
              "Installation en cours",
              // 5/1 banner subtitle, and again when the files are being
              // installed after a download
              "Veuillez patienter pendant l'installation de {product} sur votre ordinateur.",
              // 5/2 control 1000, the label before the current file name
              // (1008); when empty, no file names are shown at all
              "Fichier en cours\u00A0:",
              // 5/3 control 1001 while the files are being installed
              "L'assistant copie les fichiers. Cela peut prendre quelques minutes.",
              // 5/4 banner subtitle while external data files are being
              // downloaded (also the text of control 1002, which progress
              // layouts leave out)
              "Veuillez patienter pendant le téléchargement des fichiers nécessaires.",
              // 5/5 control 1001 while files are being downloaded (also the
              // text of control 1003, which progress layouts leave out)
              "L'assistant télécharge des fichiers. La durée dépend de la vitesse de votre connexion.",
              // 5/6 control 1001 while the installation is being finished
              // (uninstaller, shortcuts, registry entries)
              "Finalisation de l'installation...",
          },
          // Group 6: finish page and the restart prompt.
          {
              // 6/0 banner title, after success and after a failure alike
              "Fin de l'installation",
              // 6/1 banner subtitle: deliberately empty; the page text says
              // whether the installation succeeded
              "",
              // 6/2 control 1000 after a successful installation
              "L'assistant a installé {product} sur votre ordinateur.",
              // 6/3 control 1001, next to the run button 1014: deliberately
              // empty (what the button opens is the vendor's to describe);
              // while it is empty and only the check box is offered, the
              // check box moves up and 6/4 takes this control's place
              "",
              // 6/4 control 1002 (or 1001, see 6/3); the Cancel button of
              // the finish page shows 8/2
              "Cliquez sur Fermer pour quitter l'installation.",
              // 6/5 control 1000 after a failure; %s = the reason: the text
              // 7/n of the result code, or a file name and the system's
              // description of the error
              "L'installation n'a pas pu être terminée. %s",
              // 6/6 caption of the run button 1014, which opens the
              // documents of the last run-list phase (shown when the
              // language asks for it)
              "Afficher le &Lisez-moi",
              // 6/7 caption of the check box 1015: start the programs of the
              // last run-list phase when Setup closes (shown when the
              // language asks for it and no restart is needed)
              "&Démarrer {product}",
              // 6/8 text of the restart prompt (a plain static control: no
              // markup, no "&"); its buttons are 8/6 and 8/2
              "Pour terminer l'installation de {product}, l'ordinateur doit être redémarré. Enregistrez "
              "votre travail dans les applications ouvertes, puis cliquez sur Redémarrer. Cliquez sur "
              "Fermer si vous préférez redémarrer plus tard.",
              // 6/9 any text here makes every installation ask for a
              // restart: deliberately empty
              "",
              // 6/10 control 1001 after files in use were moved aside and
              // replaced
              "L'assistant a remplacé des fichiers qui étaient en cours d'utilisation. Redémarrez les "
              "applications ouvertes pour qu'elles utilisent les nouveaux fichiers. Les anciennes copies "
              "seront supprimées au prochain démarrage de Windows.",
          },
          // Group 7: general texts. Index n is also the failure text of
          // result code n on the finish page (through 6/5).
          {
              // 7/0 caption of the main window, of every message box and of
              // the restart prompt; part of page captions
              "Installation de {product}",
              // 7/1 instruction in the folder-browse dialog
              "Choisissez le dossier d'installation\u00A0:",
              // 7/2 not used: deliberately empty
              "",
              // 7/3 not used: deliberately empty
              "",
              // 7/4 control 1001 of the folder page while the folder and the
              // disk space are checked
              "Vérification du dossier d'installation et de l'espace disque disponible...",
              // 7/5 the chosen folder cannot be used (folder page message
              // box); result code 5
              "Le dossier choisi ne peut pas être utilisé pour l'installation. Veuillez choisir un autre "
              "dossier.",
              // 7/6 question before a missing install folder is created; any
              // answer but Yes stops
              "Le dossier d'installation n'existe pas. Voulez-vous que l'assistant le crée\u00A0?",
              // 7/7 question on the ready page when files to replace are
              // read-only; No stays on the page
              "Certains fichiers que l'assistant doit remplacer sont en lecture seule. Voulez-vous quand "
              "même les remplacer\u00A0?",
              // 7/8 not used: deliberately empty
              "",
              // 7/9 not used: deliberately empty
              "",
              // 7/10 a file that must not be in use is in use (folder page
              // message box); result code 10; %s = its path
              "Le fichier %s est utilisé par une autre application. Veuillez fermer cette application et "
              "réessayer.",
              // 7/11 question when the disk space is not enough (folder
              // page); result code 11 when the check stops the installation
              "L'espace disque disponible est insuffisant pour l'installation. Voulez-vous quand même "
              "continuer\u00A0?",
              // 7/12 result code 12: out of memory
              "La mémoire disponible est insuffisante. Veuillez fermer d'autres applications et réessayer.",
              // 7/13 question when Cancel is pressed while files are being
              // installed, and when the disk prompt 7/28 is cancelled
              "L'installation de {product} n'est pas terminée. Si vous l'interrompez maintenant, elle "
              "restera incomplète. Voulez-vous interrompre l'installation\u00A0?",
              // 7/14 question when Setup is cancelled or closed on any other
              // page
              "L'installation n'est pas terminée. Si vous quittez maintenant, l'installation de {product} "
              "n'aura pas lieu. Voulez-vous quitter l'installation\u00A0?",
              // 7/15 notice after a confirmed cancel; result code 15 (shown
              // on the finish page as it is)
              "L'installation a été annulée. Vous pourrez installer {product} plus tard en relançant le "
              "programme d'installation.",
              // 7/16 result code 16: the setup file, a downloaded data file
              // or its download cannot be opened; %s = its path or address
              "Le fichier %s n'a pas pu être ouvert ou téléchargé.",
              // 7/17 result code 17: a temporary file or the download folder
              // cannot be created; %s = its path
              "Impossible de créer %s. Vérifiez que le disque n'est ni plein ni protégé en écriture, et "
              "que vous avez le droit d'écrire dans ce dossier.",
              // 7/18 result code 18: a file is damaged or cannot be read, or
              // a data volume is missing; %s = the file concerned
              "Impossible de lire %s. Le fichier est peut-être endommagé, ou une partie des fichiers "
              "d'installation est manquante.",
              // 7/19 result code 19: a file cannot be written; %s = its path
              "Impossible d'écrire dans %s. Le disque est peut-être plein ou protégé en écriture.",
              // 7/20 result code 20: the disk is full; %s = the file being
              // written
              "L'espace disque est insuffisant pour écrire %s.",
              // 7/21 result code 21: a file's data is damaged and was not
              // accepted (see 7/32); %s = its path
              "Le fichier %s est endommagé et n'a pas été installé.",
              // 7/22 result code 22: a file cannot be put in place or
              // registered; %s = its path
              "Impossible de remplacer le fichier %s. Il est peut-être en cours d'utilisation, ou vous "
              "n'avez pas le droit de le modifier.",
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
              "Impossible de prévoir le remplacement de %s au prochain démarrage de Windows.",
              // 7/28 message box with OK and Cancel when a data volume is
              // not found (setup started from removable media); %d = the
              // volume's number
              "Insérez le disque contenant la partie %d des fichiers d'installation, puis cliquez sur OK.",
              // 7/29 question when the existing file is newer than the one
              // to install (No is the default); %s = its path
              "Le fichier %s présent sur votre ordinateur est plus récent que celui que l'assistant "
              "installerait. Voulez-vous quand même le remplacer\u00A0? Il est recommandé de conserver le "
              "fichier le plus récent.",
              // 7/30 question when the existing file is in another language;
              // %s = its path
              "Le fichier %s présent sur votre ordinateur est dans une autre langue que celui que "
              "l'assistant installerait. Voulez-vous le remplacer\u00A0?",
              // 7/31 message box when the setup file is damaged or cut
              // short; result code 31 (the finish page puts the file name
              // and an error number around it)
              "Les fichiers d'installation sont endommagés ou incomplets. Veuillez vous procurer une "
              "nouvelle copie du programme d'installation et réessayer.",
              // 7/32 question when a file's data is damaged; anything but
              // Yes stops with result code 21; %s = its path
              "Les données du fichier %s sont endommagées. Voulez-vous quand même l'installer\u00A0? "
              "Sinon, l'installation sera interrompue.",
              // 7/33 question before running a program of a run list; %s =
              // its file name
              "Voulez-vous exécuter %s maintenant\u00A0?",
              // 7/34 question before opening a document of a run list; %s =
              // its file name
              "Voulez-vous ouvrir %s maintenant\u00A0?",
              // 7/35 a file the setup requires is missing (folder page
              // message box); result code 35
              "Un fichier nécessaire à cette installation est absent de votre ordinateur. Veuillez d'abord "
              "installer les logiciels requis, puis relancer l'installation.",
          },
          // Group 8: button captions.
          {
              // 8/0 Back
              "< &Précédent",
              // 8/1 Next
              "&Suivant >",
              // 8/2 Cancel on every page but the progress page; it also
              // closes the finish page and is button 2 (restart later) of
              // the restart prompt, so it reads "Close" rather than "Cancel"
              "Fermer",
              // 8/3 Next on the ready page
              "&Installer",
              // 8/4 not used: deliberately empty
              "",
              // 8/5 Cancel on the progress page
              "Annuler",
              // 8/6 button 1 of the restart prompt
              "&Redémarrer",
          },
          // Group 9: not used.
          {},
          // Group 10: language page (the radio buttons carry the language
          // names).
          {
              // 10/0 banner title
              "Langue d'installation",
              // 10/1 banner subtitle
              "Choisissez la langue de l'installation.",
              // 10/2 control 1000, above the language buttons
              "Veuillez sélectionner la langue à utiliser pendant l'installation\u00A0:",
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
              "Informations utilisateur",
              // 12/1 banner subtitle
              "Veuillez saisir vos informations.",
              // 12/2 control 1000, the introduction
              "Saisissez votre nom et, si vous le souhaitez, le nom de votre société ou organisation.",
              // 12/3 control 1001, the label of the name field 1028
              "Nom\u00A0:",
              // 12/4 control 1002, the label of the company field 1029
              "Société\u00A0:",
              // 12/5 control 1003; Next stays disabled while the name is
              // empty
              "Vous devez saisir un nom pour continuer\u00A0; la société est facultative.",
          },
          // Group 13: notice page.
          {
              // 13/0 banner title
              "Avis important",
              // 13/1 banner subtitle
              "Veuillez lire cet avis avant d'installer {product}.",
              // 13/2 control 1000, above the text box
              "Veuillez lire l'avis suivant avant de continuer.",
              // 13/3 control 1001, the scrolling text box: the notice text,
              // from the vendor's file
              "",
              // 13/4 control 1002, below the text box
              "Pour continuer, cliquez sur Suivant.",
              // 13/5 control 1003: deliberately empty
              "",
          },
          // Group 14: folder-and-components page (after Next checks the
          // folder, controls 1001 to 1003 show 3/3 to 3/5).
          {
              // 14/0 banner title
              "Choix des composants",
              // 14/1 banner subtitle
              "Choisissez les parties de {product} à installer, et leur emplacement.",
              // 14/2 control 1000, above the component tree 1138 and the
              // folder field 1004 with its browse button "..."
              "Cochez les composants que vous souhaitez installer et décochez les autres. Pour choisir un "
              "autre dossier, saisissez son chemin ou cliquez sur «\u00A0...\u00A0».",
              // 14/3 control 1001
              "Cliquez sur Suivant pour continuer.",
              // 14/4 control 1002, until a component's description replaces
              // it
              "Cliquez sur le nom d'un composant pour afficher sa description.",
              // 14/5 control 1003: the sizes of the selected component, on
              // both folder page types; %d = megabytes of its ticked part,
              // %d = megabytes of the whole component. Page type 14 also
              // sets it into 1003 unformatted, as its standard text, until
              // a component is selected.
              "%d Mo sélectionnés sur %d Mo",
          },
      },
      // The texts of qfuninst.exe, the uninstaller, in its order.
      {
          // uninstaller text 0: title of its windows
          "Désinstallation de {product}",
          // uninstaller text 1: question before anything is removed
          "Voulez-vous supprimer {product} et tous ses composants de votre ordinateur ?",
          // uninstaller text 2: shown while it removes
          "Suppression de {product} en cours. Veuillez patienter...",
          // uninstaller text 3: everything was removed
          "{product} a été supprimé de votre ordinateur.",
          // uninstaller text 4: removed, some items go at the next restart
          "{product} a été supprimé de votre ordinateur. Certains éléments sont en cours d’utilisation et seront supprimés au prochain redémarrage de Windows.",
          // uninstaller text 5: its log cannot be read
          "Les informations de désinstallation de {product} sont endommagées ou absentes : rien n’a été supprimé.",
          // uninstaller text 6: a file that must not be in use is; %s = the file
          "%s est en cours d’utilisation. Fermez le programme qui l’utilise, puis relancez la désinstallation. Rien n’a été supprimé.",
      },
      // The texts of the extras chunk, by their ids (format/extras.h).
      {
          // ExtraFailureTitle: banner title of the finish page after a failure
          {1, "Échec de l'installation"},
          // ExtraCancelledTitle: banner title of the finish page after a cancel
          {2, "Installation annulée"},
          // ExtraFolderNotFull: a folder that is not a full path
          {3, "Le dossier d'installation doit être un chemin complet commençant par un lecteur, comme C:\\Program Files\\{product}, ou par \\\\serveur\\partage."},
          // ExtraFolderReservedCharacter
          {4, "Un nom de dossier ne peut contenir aucun de ces caractères : < > : \" | ? * ni se terminer par un point ou une espace."},
          // ExtraFolderReservedName: a device name in the folder
          {5, "Le dossier d'installation contient un nom que Windows réserve aux périphériques (CON, PRN, AUX, NUL, COM1 à COM9, LPT1 à LPT9). Choisissez un autre nom."},
          // ExtraFolderTooLong: no room below it for the files
          {6, "Le dossier d'installation est trop long : les fichiers de ce produit n'y tiendraient pas. Choisissez un dossier plus court."},
          // ExtraFolderNoDrive; %s = the folder
          {7, "Le lecteur de %s n'existe pas. Choisissez un dossier sur un autre lecteur."},
          // ExtraFolderNotWritable; %s = the folder that cannot be written to
          {8, "Le programme d'installation ne peut pas écrire dans %s. Choisissez un autre dossier, ou lancez-le en tant qu'utilisateur autorisé à y écrire."},
          // ExtraFolderDriveRoot, a Yes/No question; %s = the root
          {9, "Voulez-vous installer directement dans %s, la racine du lecteur ? Des fichiers d'autres programmes s'y trouvent aussi."},
          // ExtraUndoing: the progress page while a cancelled or failed installation is undone
          {10, "Annulation des modifications..."},
          // ExtraBadCommandLine; %s = the option as given
          {20, "L'option de ligne de commande %s est inconnue, ou sa valeur est incorrecte. Lancez le programme d'installation avec /? pour voir les options qu'il accepte."},
          // ExtraCommandHelp: the options, shown for /? and /HELP
          {21, "Le programme d'installation de {product} accepte ces options :\n\n/S, /SILENT ou /VERYSILENT : installer sans fenêtre\n/SUPPRESSMSGBOXES : avec une option silencieuse, n'afficher aucun message\n/D=dossier : le dossier d'installation (en dernier, sans guillemets)\n/DIR=\"dossier\" : le dossier d'installation\n/COMPONENTS=\"id,id\" : installer seulement ces composants\n/LANG=id : la langue (par exemple fr ou 0x040C)\n/NORESTART : ne jamais redémarrer l'ordinateur de lui-même\n/LOG ou /LOG=\"fichier\" : écrire un journal d'installation\n/?, /HELP : afficher cette liste"},
          // ExtraLogNotWritten; %s = the log file
          {22, "Le programme d'installation ne peut pas écrire son journal dans %s. L'installation continue sans journal."},
          // ExtraOpenLog: the finish page's link to the log after a failure
          {23, "Afficher le journal d'installation"},
      },
  };
  return language;
}

}  // namespace qf::builder
