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
</context>
</TS>
