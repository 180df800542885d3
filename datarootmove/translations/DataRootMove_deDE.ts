<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>BrowseDataRootDialog</name>
    <message>
        <source>Move application data root</source>
        <translation>Anwendungsdatenordner verschieben</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Verschieben</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Important note! Make sure to launch the BrivelDataRootMove tool under the same user account as the Brivel Server</source>
        <translation>Wichtiger Hinweis! Starten Sie BrivelDataRootMove unter demselben Benutzerkonto wie den Brivel Server</translation>
    </message>
    <message>
        <source>Current application data root folder</source>
        <translation>Aktueller Anwendungsdatenordner</translation>
    </message>
    <message>
        <source>New application data root folder</source>
        <translation>Neuer Anwendungsdatenordner</translation>
    </message>
    <message>
        <source>Choose a new application data root folder</source>
        <translation>Neuen Anwendungsdatenordner wählen</translation>
    </message>
    <message>
        <source>Folder '%1' is not an absolute path. Please, choose another folder</source>
        <translation>Der Ordner '%1' ist kein absoluter Pfad. Bitte wählen Sie einen anderen Ordner</translation>
    </message>
    <message>
        <source>Folder '%1' does not exist</source>
        <translation>Der Ordner '%1' existiert nicht</translation>
    </message>
    <message>
        <source>Folder '%1' is the current application data root or lies inside it. Please, choose another folder</source>
        <translation>Der Ordner '%1' ist der aktuelle Anwendungsdatenordner oder liegt darin. Bitte wählen Sie einen anderen Ordner</translation>
    </message>
    <message>
        <source>Folder '%1' contains the current application data root. Please, choose another folder</source>
        <translation>Der Ordner '%1' enthält den aktuellen Anwendungsdatenordner. Bitte wählen Sie einen anderen Ordner</translation>
    </message>
    <message>
        <source>Folder '%1' contains subfolders. Please, choose another folder</source>
        <translation>Der Ordner '%1' enthält Unterordner. Bitte wählen Sie einen anderen Ordner</translation>
    </message>
    <message>
        <source>Folder '%1' can be changed by every user of this computer. Please, choose another folder</source>
        <translation>Der Ordner '%1' kann von jedem Benutzer dieses Computers geändert werden. Bitte wählen Sie einen anderen Ordner</translation>
    </message>
    <message>
        <source>Folder '%1' lies in '%2', which every user of this computer can change. Please, choose another folder</source>
        <translation>Der Ordner '%1' liegt in '%2', den jeder Benutzer dieses Computers ändern kann. Bitte wählen Sie einen anderen Ordner</translation>
    </message>
    <message>
        <source>Cannot move the application data root because the following Brivel processes are running:
%1

Please, quit Brivel or terminate these processes manually.</source>
        <translation>Der Anwendungsdatenordner kann nicht verschoben werden, weil folgende Brivel-Prozesse laufen:
%1

Bitte beenden Sie Brivel oder beenden Sie diese Prozesse von Hand.</translation>
    </message>
    <message>
        <source>Brivel processes checking error: '%1'</source>
        <translation>Fehler bei der Prüfung der Brivel-Prozesse: '%1'</translation>
    </message>
    <message>
        <source>Brivel processes checking error: Unknown error</source>
        <translation>Fehler bei der Prüfung der Brivel-Prozesse: Unbekannter Fehler</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Application data root error</source>
        <translation>Fehler beim Anwendungsdatenordner</translation>
    </message>
    <message>
        <source>Another instance of BrivelDataRootMove is running</source>
        <translation>BrivelDataRootMove läuft bereits</translation>
    </message>
    <message>
        <source>Brivel processes checking error: '%1'</source>
        <translation>Fehler bei der Prüfung der Brivel-Prozesse: '%1'</translation>
    </message>
    <message>
        <source>Settings folder '%1' does not exist</source>
        <translation>Der Einstellungsordner '%1' existiert nicht</translation>
    </message>
    <message>
        <source>The application data root '%1' cannot be moved</source>
        <translation>Der Anwendungsdatenordner '%1' kann nicht verschoben werden</translation>
    </message>
    <message>
        <source>The application data root '%1' cannot be moved: '%2' is missing</source>
        <translation>Der Anwendungsdatenordner '%1' kann nicht verschoben werden: '%2' fehlt</translation>
    </message>
    <message>
        <source>The application data root '%1' cannot be moved: the name of its folder '%2' is not UTF-8 text. Please, rename that folder</source>
        <translation>Der Anwendungsdatenordner '%1' kann nicht verschoben werden: Der Name seines Ordners '%2' ist kein UTF-8-Text. Bitte benennen Sie diesen Ordner um</translation>
    </message>
    <message>
        <source>Failed to clear data root in BrivelDataService</source>
        <translation>Der Datenordner konnte in BrivelDataService nicht geleert werden</translation>
    </message>
    <message>
        <source>Failed to copy data root</source>
        <translation>Der Datenordner konnte nicht kopiert werden</translation>
    </message>
    <message>
        <source>Failed to update job tickets</source>
        <translation>Die Job-Tickets konnten nicht aktualisiert werden</translation>
    </message>
    <message>
        <source>Failed to update flows</source>
        <translation>Die Flows konnten nicht aktualisiert werden</translation>
    </message>
    <message>
        <source>Cannot read settings file '%1'</source>
        <translation>Die Einstellungsdatei '%1' kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>Cannot parse settings file '%1'</source>
        <translation>Die Einstellungsdatei '%1' kann nicht gelesen werden, sie ist kein gültiges XML</translation>
    </message>
    <message>
        <source>Failed to update the application data root in settings file '%1'</source>
        <translation>Der Anwendungsdatenordner konnte in der Einstellungsdatei '%1' nicht eingetragen werden</translation>
    </message>
    <message>
        <source>Failed to save settings file '%1'</source>
        <translation>Die Einstellungsdatei '%1' konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>the new application data root holds %1, which no XML document can hold</source>
        <translation>der neue Anwendungsdatenordner enthält %1, das kein XML-Dokument enthalten kann</translation>
    </message>
    <message>
        <source>its encoding %1 cannot hold %2 of the new application data root</source>
        <translation>seine Kodierung %1 kann %2 aus dem neuen Anwendungsdatenordner nicht darstellen</translation>
    </message>
    <message>
        <source>it can only be rewritten as a whole, which would lose its document type</source>
        <translation>es kann nur als Ganzes neu geschrieben werden, wobei seine Dokumenttypdeklaration verloren ginge</translation>
    </message>
    <message>
        <source>it can only be rewritten as a whole, and its elements lie too deep for that</source>
        <translation>es kann nur als Ganzes neu geschrieben werden, und dafür sind seine Elemente zu tief verschachtelt</translation>
    </message>
    <message>
        <source>it would not read back as intended once rewritten</source>
        <translation>es würde nach dem Umschreiben nicht wie beabsichtigt gelesen</translation>
    </message>
    <message>
        <source>once rewritten, a value in it could still be read as a path in the old application data root</source>
        <translation>nach dem Umschreiben könnte ein Wert darin weiterhin als Pfad im alten Anwendungsdatenordner gelesen werden</translation>
    </message>
    <message>
        <source>once rewritten, a path in it spelled with '//', '/./' or '/../' could still be read as a path in the old application data root, and the move does not rewrite such a path</source>
        <translation>nach dem Umschreiben könnte ein Pfad darin, mit '//', '/./' oder '/../' geschrieben, weiterhin als Pfad im alten Anwendungsdatenordner gelesen werden, und solche Pfade schreibt das Verschieben nicht um</translation>
    </message>
    <message>
        <source>a path in the old application data root is split across elements in it, which the move cannot rewrite</source>
        <translation>ein Pfad im alten Anwendungsdatenordner ist darin auf mehrere Elemente verteilt, was das Verschieben nicht umschreiben kann</translation>
    </message>
    <message>
        <source>a stylesheet instruction in it names the old application data root, which the move does not rewrite</source>
        <translation>eine Stylesheet-Anweisung darin nennt den alten Anwendungsdatenordner, was das Verschieben nicht umschreibt</translation>
    </message>
    <message>
        <source>the text of an entity declared in it can be read as a path in the old application data root, which the move cannot rewrite</source>
        <translation>der Text einer darin deklarierten Entität kann als Pfad im alten Anwendungsdatenordner gelesen werden, was das Verschieben nicht umschreiben kann</translation>
    </message>
    <message>
        <source>its document type declares entities or attribute defaults after a reference to a part kept elsewhere, so whether a value in it still names the old application data root cannot be told</source>
        <translation>sein Dokumenttyp deklariert Entitäten oder Attributvorgaben nach einem Verweis auf einen anderswo gehaltenen Teil, daher lässt sich nicht sagen, ob ein Wert darin noch den alten Anwendungsdatenordner nennt</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>es kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>it cannot be read: %1</source>
        <translation>es kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>its copy cannot be read</source>
        <translation>seine Kopie kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>its copy cannot be read: %1</source>
        <translation>seine Kopie kann nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>it cannot be written</source>
        <translation>es kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>it cannot be written: %1</source>
        <translation>es kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>its copy cannot be written</source>
        <translation>seine Kopie kann nicht geschrieben werden</translation>
    </message>
    <message>
        <source>its copy cannot be written: %1</source>
        <translation>seine Kopie kann nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>%1 documents cannot be rewritten: %2</source>
        <translation>%1 Dokumente können nicht umgeschrieben werden: %2</translation>
    </message>
    <message>
        <source>Nothing was copied</source>
        <translation>Es wurde nichts kopiert</translation>
    </message>
    <message>
        <source>The job tickets and flows of '%1' cannot all take the new application data root '%2': %3. Nothing was copied</source>
        <translation>Nicht alle Job-Tickets und Flows von '%1' können den neuen Anwendungsdatenordner '%2' aufnehmen: %3. Es wurde nichts kopiert</translation>
    </message>
    <message>
        <source>Moving data root</source>
        <translation>Datenordner wird verschoben</translation>
    </message>
    <message>
        <source>Step 1 of 4. Copying data root</source>
        <translation>Schritt 1 von 4. Datenordner wird kopiert</translation>
    </message>
    <message>
        <source>Step 2 of 4. Updating job tickets</source>
        <translation>Schritt 2 von 4. Job-Tickets werden aktualisiert</translation>
    </message>
    <message>
        <source>Step 3 of 4. Updating flows</source>
        <translation>Schritt 3 von 4. Flows werden aktualisiert</translation>
    </message>
    <message>
        <source>Step 4 of 4. Removing old data root</source>
        <translation>Schritt 4 von 4. Alter Datenordner wird entfernt</translation>
    </message>
    <message>
        <source>Application data root</source>
        <translation>Anwendungsdatenordner</translation>
    </message>
    <message>
        <source>The application data root was moved successfully. Changes will take effect on the next startup of Brivel</source>
        <translation>Der Anwendungsdatenordner wurde verschoben. Die Änderungen werden beim nächsten Start von Brivel wirksam</translation>
    </message>
    <message>
        <source>The application data root was moved successfully. Changes will take effect on the next startup of Brivel. Note that BrivelDataRootMove could not remove the old application data root '%1'. Probably some files are still in use. Please, remove the old data root manually when all the files are released</source>
        <translation>Der Anwendungsdatenordner wurde verschoben. Die Änderungen werden beim nächsten Start von Brivel wirksam. BrivelDataRootMove konnte den alten Anwendungsdatenordner '%1' nicht entfernen. Wahrscheinlich werden noch Dateien verwendet. Bitte entfernen Sie den alten Datenordner von Hand, sobald alle Dateien freigegeben sind</translation>
    </message>
    <message>
        <source>Failed to copy data root: %1</source>
        <translation>Der Datenordner konnte nicht kopiert werden: %1</translation>
    </message>
    <message>
        <source>'%1' already exists</source>
        <translation>'%1' existiert bereits</translation>
    </message>
    <message>
        <source>cannot give the copy the name '%1': %2</source>
        <translation>die Kopie kann nicht '%1' genannt werden: %2</translation>
    </message>
    <message>
        <source>'%1' is missing</source>
        <translation>'%1' fehlt</translation>
    </message>
    <message>
        <source>Failed to copy data root: the new application data root '%1' already holds %2, which the copy would replace. Nothing was copied</source>
        <translation>Der Datenordner konnte nicht kopiert werden: der neue Anwendungsdatenordner '%1' enthält bereits %2, was die Kopie ersetzen würde. Es wurde nichts kopiert</translation>
    </message>
    <message>
        <source>%1 and %2 more</source>
        <translation>%1 und %2 weitere</translation>
    </message>
    <message>
        <source>What the move had put into '%1' was removed; the application data root '%2' was not changed.</source>
        <translation>Was das Verschieben in '%1' angelegt hatte, wurde entfernt; der Anwendungsdatenordner '%2' wurde nicht verändert.</translation>
    </message>
    <message>
        <source>What the move had put into '%1' could not all be removed: %2. The application data root '%3' was not changed; the next start of BrivelDataRootMove offers to remove the rest.</source>
        <translation>Was das Verschieben in '%1' angelegt hatte, konnte nicht ganz entfernt werden: %2. Der Anwendungsdatenordner '%3' wurde nicht verändert; beim nächsten Start bietet BrivelDataRootMove an, den Rest zu entfernen.</translation>
    </message>
    <message>
        <source>What the move had put into '%1' was removed.</source>
        <translation>Was das Verschieben in '%1' angelegt hatte, wurde entfernt.</translation>
    </message>
    <message>
        <source>Nothing else of the application data root '%1' was changed.</source>
        <translation>Sonst wurde am Anwendungsdatenordner '%1' nichts verändert.</translation>
    </message>
    <message>
        <source>What the move had put into '%1' could not all be removed: %2.</source>
        <translation>Was das Verschieben in '%1' angelegt hatte, konnte nicht ganz entfernt werden: %2.</translation>
    </message>
    <message>
        <source>Nothing else of the application data root '%1' was changed; the next start of BrivelDataRootMove offers to remove the rest.</source>
        <translation>Sonst wurde am Anwendungsdatenordner '%1' nichts verändert; beim nächsten Start bietet BrivelDataRootMove an, den Rest zu entfernen.</translation>
    </message>
    <message>
        <source>BrivelDataRootMove had lent their owner access to %1 to copy, read or remove them; their own modes were given back.</source>
        <translation>BrivelDataRootMove hatte dem Eigentümer Zugriff auf %1 geliehen, um sie zu kopieren, zu lesen oder zu entfernen; die eigenen Zugriffsrechte wurden wiederhergestellt.</translation>
    </message>
    <message>
        <source>BrivelDataRootMove had lent their owner access to %1 to copy, read or remove them and could not give their own modes back; check them.</source>
        <translation>BrivelDataRootMove hatte dem Eigentümer Zugriff auf %1 geliehen, um sie zu kopieren, zu lesen oder zu entfernen, und konnte die eigenen Zugriffsrechte nicht wiederherstellen; bitte prüfen Sie sie.</translation>
    </message>
    <message>
        <source>%1 documents could not be read and were left as they were; they still name the old application data root.</source>
        <translation>%1 Dokumente konnten nicht gelesen werden und blieben unverändert; sie nennen weiterhin den alten Anwendungsdatenordner.</translation>
    </message>
    <message>
        <source>%1 symbolic links still point into the old application data root.</source>
        <translation>%1 symbolische Links zeigen weiterhin in den alten Anwendungsdatenordner.</translation>
    </message>
    <message>
        <source>Each one is listed in the log.</source>
        <translation>Jeder Fall steht im Protokoll.</translation>
    </message>
    <message>
        <source>The old application data root '%1' still holds %2 items that were not moved: %3. Move them to the new application data root or keep them before you delete the old one</source>
        <translation>Der alte Anwendungsdatenordner '%1' enthält noch %2 Objekte, die nicht verschoben wurden: %3. Verschieben Sie sie in den neuen Anwendungsdatenordner oder bewahren Sie sie auf, bevor Sie den alten löschen</translation>
    </message>
    <message>
        <source>These parts of the moved items changed after the move had checked them and were kept, as their copies in the new application data root differ: %1. They now lie in %2; check them before you delete %2</source>
        <translation>Diese Teile der verschobenen Objekte wurden geändert, nachdem das Verschieben sie geprüft hatte, und wurden behalten, da ihre Kopien im neuen Anwendungsdatenordner abweichen: %1. Sie liegen jetzt in %2; prüfen Sie sie, bevor Sie %2 löschen</translation>
    </message>
    <message>
        <source>These parts of the moved items could not be checked against their copies and were kept: %1. They now lie in %2; check them before you delete %2</source>
        <translation>Diese Teile der verschobenen Objekte konnten nicht mit ihren Kopien verglichen werden und wurden behalten: %1. Sie liegen jetzt in %2; prüfen Sie sie, bevor Sie %2 löschen</translation>
    </message>
    <message>
        <source>BrivelDataRootMove kept part of the old application data root '%1'</source>
        <translation>BrivelDataRootMove hat einen Teil des alten Anwendungsdatenordners '%1' behalten</translation>
    </message>
    <message>
        <source>These items of it were moved and may be deleted, their copies are in the new application data root: %1. The next start of BrivelDataRootMove offers to remove them</source>
        <translation>Diese Objekte darin wurden verschoben und dürfen gelöscht werden, ihre Kopien liegen im neuen Anwendungsdatenordner: %1. Beim nächsten Start bietet BrivelDataRootMove an, sie zu entfernen</translation>
    </message>
    <message>
        <source>The settings name the new application data root '%1', but BrivelDataRootMove removed nothing from the old application data root '%2': %3 are not as the move left them. Check them before Brivel starts; the next start of BrivelDataRootMove offers to finish the move again</source>
        <translation>Die Einstellungen nennen den neuen Anwendungsdatenordner '%1', aber BrivelDataRootMove hat nichts aus dem alten Anwendungsdatenordner '%2' entfernt: %3 sind nicht so, wie das Verschieben sie hinterlassen hat. Prüfen Sie sie, bevor Brivel startet; beim nächsten Start bietet BrivelDataRootMove an, das Verschieben erneut abzuschließen</translation>
    </message>
    <message>
        <source>The copies of %1 in the new application data root '%2' changed during the move</source>
        <translation>Die Kopien von %1 im neuen Anwendungsdatenordner '%2' wurden während des Verschiebens verändert</translation>
    </message>
    <message>
        <source>The originals of %1 in the old application data root '%2' changed during the move</source>
        <translation>Die Originale von %1 im alten Anwendungsdatenordner '%2' wurden während des Verschiebens verändert</translation>
    </message>
    <message>
        <source>copying the data root</source>
        <translation>der Datenordner kopiert wurde</translation>
    </message>
    <message>
        <source>updating job tickets</source>
        <translation>die Job-Tickets aktualisiert wurden</translation>
    </message>
    <message>
        <source>updating flows</source>
        <translation>die Flows aktualisiert wurden</translation>
    </message>
    <message>
        <source>switching the settings to the new application data root</source>
        <translation>die Einstellungen auf den neuen Anwendungsdatenordner umgestellt wurden</translation>
    </message>
    <message>
        <source>removing the old data root</source>
        <translation>der alte Datenordner entfernt wurde</translation>
    </message>
    <message>
        <source>Cannot keep the record of the move in '%1'</source>
        <translation>Der Vermerk über das Verschieben kann in '%1' nicht gespeichert werden</translation>
    </message>
    <message>
        <source>Failed to write the new application data root '%1' to disk</source>
        <translation>Der neue Anwendungsdatenordner '%1' konnte nicht auf den Datenträger geschrieben werden</translation>
    </message>
    <message>
        <source>The last move of the application data root from '%1' to '%2' stopped while %3.</source>
        <translation>Das letzte Verschieben des Anwendungsdatenordners von '%1' nach '%2' brach ab, während %3.</translation>
    </message>
    <message>
        <source>The settings already name the new application data root. Finish the move by removing what is left of the moved folders in '%1'?</source>
        <translation>Die Einstellungen nennen bereits den neuen Anwendungsdatenordner. Soll das Verschieben abgeschlossen werden, indem der Rest der verschobenen Ordner in '%1' entfernt wird?</translation>
    </message>
    <message>
        <source>The settings still name the old application data root. Undo the move by removing what it put into '%1'?</source>
        <translation>Die Einstellungen nennen noch den alten Anwendungsdatenordner. Soll das Verschieben rückgängig gemacht werden, indem entfernt wird, was es in '%1' angelegt hat?</translation>
    </message>
    <message>
        <source>The settings name no settings folder.</source>
        <translation>Die Einstellungen nennen keinen Einstellungsordner.</translation>
    </message>
    <message>
        <source>The settings name the new application data root ('%1'), but the move had not switched them yet.</source>
        <translation>Die Einstellungen nennen den neuen Anwendungsdatenordner ('%1'), aber das Verschieben hatte sie noch nicht umgestellt.</translation>
    </message>
    <message>
        <source>The settings still name the old application data root ('%1'), but the move had already switched them to the new one.</source>
        <translation>Die Einstellungen nennen noch den alten Anwendungsdatenordner ('%1'), aber das Verschieben hatte sie bereits auf den neuen umgestellt.</translation>
    </message>
    <message>
        <source>The settings name '%1', which lies in neither folder.</source>
        <translation>Die Einstellungen nennen '%1', das in keinem der beiden Ordner liegt.</translation>
    </message>
    <message>
        <source>BrivelDataRootMove removes nothing; check both folders. The record of that move is discarded.</source>
        <translation>BrivelDataRootMove entfernt nichts; prüfen Sie beide Ordner. Der Vermerk über dieses Verschieben wird verworfen.</translation>
    </message>
    <message>
        <source>The last move was undone.</source>
        <translation>Das letzte Verschieben wurde rückgängig gemacht.</translation>
    </message>
    <message>
        <source>Finish</source>
        <translation>Abschließen</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig machen</translation>
    </message>
    <message>
        <source>The record of an earlier move '%1' cannot be read. Check the folders it names before you remove it</source>
        <translation>Der Vermerk '%1' über ein früheres Verschieben kann nicht gelesen werden. Prüfen Sie die darin genannten Ordner, bevor Sie ihn entfernen</translation>
    </message>
</context>
</TS>
