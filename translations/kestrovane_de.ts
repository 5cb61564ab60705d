<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>CAgentWork</name>
    <message>
        <source>%1 cannot be written.</source>
        <translation>%1 kann nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>An agent works for a shared store server, not for the database file of its program directory: give --store postgresql://HOST/DATABASE or [Store] URL in %1.</source>
        <translation>Ein Agent arbeitet für einen gemeinsamen Speicher-Server, nicht für die Datenbankdatei seines Programmverzeichnisses: --store postgresql://HOST/DATENBANK angeben oder [Store] URL in %1.</translation>
    </message>
    <message>
        <source>The agent cannot register in the store.</source>
        <translation>Der Agent kann sich nicht im Speicher anmelden.</translation>
    </message>
    <message>
        <source>The device is no longer stored.</source>
        <translation>Das Gerät ist nicht mehr gespeichert.</translation>
    </message>
</context>
<context>
    <name>CAgents</name>
    <message>
        <source>The agents cannot be read.</source>
        <translation>Die Agenten können nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The push could not be handed to agent %1.</source>
        <translation>Das Senden konnte nicht an Agent %1 übergeben werden.</translation>
    </message>
    <message>
        <source>Agent %1 gave no result in %2 s.</source>
        <translation>Agent %1 hat in %2 s kein Ergebnis geliefert.</translation>
    </message>
    <message>
        <source>Agent %1 stopped answering.</source>
        <translation>Agent %1 antwortet nicht mehr.</translation>
    </message>
    <message>
        <source>The database file has no agents; only a store server does.</source>
        <translation>Die Datenbankdatei hat keine Agenten; nur ein Speicher-Server hat sie.</translation>
    </message>
    <message>
        <source>No device has changes pending.</source>
        <translation>Kein Gerät hat ausstehende Änderungen.</translation>
    </message>
    <message>
        <source>A push failed; still pending: %1.</source>
        <translation>Ein Senden ist fehlgeschlagen; noch ausstehend: %1.</translation>
    </message>
    <message>
        <source>Still pending after %1 s: %2.</source>
        <translation>Nach %1 s noch ausstehend: %2.</translation>
    </message>
</context>
<context>
    <name>CCardService</name>
    <message>
        <source>the store failed; none of the %1 cards was stored</source>
        <translation>der Speicher hat versagt; keine der %1 Karten wurde gespeichert</translation>
    </message>
    <message>
        <source>%1 of %2 cards could not be stored; the others were</source>
        <translation>%1 von %2 Karten konnten nicht gespeichert werden; die übrigen wurden gespeichert</translation>
    </message>
    <message>
        <source>the XML card list could not be made</source>
        <translation>die XML-Kartenliste konnte nicht erstellt werden</translation>
    </message>
    <message>
        <source>Adding Rfcard failed.</source>
        <translation>Hinzufügen der RF-Karte fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Adding Rfcard succeeded.</source>
        <translation>RF-Karte hinzugefügt.</translation>
    </message>
    <message>
        <source>Modifying Rfcard failed.</source>
        <translation>Ändern der RF-Karte fehlgeschlagen.</translation>
    </message>
    <message>
        <source>card %1 is no longer stored</source>
        <translation>Karte %1 ist nicht mehr gespeichert</translation>
    </message>
    <message>
        <source>the device already holds a card %1</source>
        <translation>das Gerät hat bereits eine Karte %1</translation>
    </message>
    <message>
        <source>Rfcard %1 was changed on another workstation since it was shown; reload and try again.</source>
        <translation>RF-Karte %1 wurde seit der Anzeige an einem anderen Arbeitsplatz geändert; bitte neu laden und erneut versuchen.</translation>
    </message>
    <message>
        <source>Modifying Rfcard succeeded.</source>
        <translation>RF-Karte geändert.</translation>
    </message>
    <message>
        <source>Deleting rfcard failed.</source>
        <translation>Löschen der RF-Karte fehlgeschlagen.</translation>
    </message>
    <message>
        <source>%1 of %2 cards could not be removed</source>
        <translation>%1 von %2 Karten konnten nicht entfernt werden</translation>
    </message>
    <message>
        <source>Deleting rfcard succeeded.</source>
        <translation>RF-Karte gelöscht.</translation>
    </message>
    <message>
        <source>Importing failed.</source>
        <translation>Import fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Importing succeeded.</source>
        <translation>Import erfolgreich.</translation>
    </message>
    <message>
        <source>Copying failed.</source>
        <translation>Kopieren fehlgeschlagen.</translation>
    </message>
    <message>
        <source>a device&apos;s cards cannot be copied onto itself</source>
        <translation>die Karten eines Geräts können nicht auf dasselbe Gerät kopiert werden</translation>
    </message>
    <message>
        <source>Copying succeeded.</source>
        <translation>Kopieren erfolgreich.</translation>
    </message>
    <message>
        <source>Rfcard list is empty.</source>
        <translation>Die RF-Kartenliste ist leer.</translation>
    </message>
    <message>
        <source>no file named</source>
        <translation>kein Dateiname angegeben</translation>
    </message>
    <message>
        <source>Exporting succeeded.</source>
        <translation>Export erfolgreich.</translation>
    </message>
    <message>
        <source>Exporting failed.</source>
        <translation>Export fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>CCardSiteOperations</name>
    <message>
        <source>Find On All Devices...</source>
        <translation>Auf allen Geräten suchen...</translation>
    </message>
    <message>
        <source>History...</source>
        <translation>Verlauf...</translation>
    </message>
    <message>
        <source>People and Groups...</source>
        <translation>Personen und Gruppen...</translation>
    </message>
</context>
<context>
    <name>CChooseDevicesDlg</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
</context>
<context>
    <name>CCompareDlg</name>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thur</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>no day</source>
        <translation>kein Tag</translation>
    </message>
    <message>
        <source>door %1; %2; %3-%4</source>
        <translation>Tür %1; %2; %3-%4</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Door Number</source>
        <translation>Türnummer</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>Time Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>Time End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Web Relay</source>
        <translation>Web-Relais</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Frequenz</translation>
    </message>
    <message>
        <source>Compare With Device: %1</source>
        <translation>Mit Gerät vergleichen: %1</translation>
    </message>
    <message>
        <source>Update To Device</source>
        <translation>Zum Gerät senden</translation>
    </message>
    <message>
        <source>Update From Device</source>
        <translation>Vom Gerät laden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Difference</source>
        <translation>Unterschied</translation>
    </message>
    <message>
        <source>On the device</source>
        <translation>Auf dem Gerät</translation>
    </message>
    <message>
        <source>Stored here</source>
        <translation>Hier gespeichert</translation>
    </message>
    <message>
        <source>The device holds the same cards as stored here.</source>
        <translation>Das Gerät hat dieselben Karten wie hier gespeichert.</translation>
    </message>
    <message>
        <source>%1 card only on the device, %2 only stored here, %3 with different fields.</source>
        <translation>%1 Karte nur auf dem Gerät, %2 nur hier gespeichert, %3 mit abweichenden Feldern.</translation>
    </message>
    <message>
        <source>%1 cards only on the device, %2 only stored here, %3 with different fields.</source>
        <translation>%1 Karten nur auf dem Gerät, %2 nur hier gespeichert, %3 mit abweichenden Feldern.</translation>
    </message>
    <message>
        <source>Only on the device</source>
        <translation>Nur auf dem Gerät</translation>
    </message>
    <message>
        <source>Only stored here</source>
        <translation>Nur hier gespeichert</translation>
    </message>
    <message>
        <source>Differences</source>
        <translation>Unterschiede</translation>
    </message>
</context>
<context>
    <name>CConfirmDlg</name>
    <message>
        <source> Confirmation</source>
        <translation> Bestätigung</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>JA</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NEIN</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Kestrovane System</source>
        <translation>Kestrovane-System</translation>
    </message>
    <message>
        <source>Confirmation</source>
        <translation>Bestätigung</translation>
    </message>
</context>
<context>
    <name>CCopyRfcardDlg</name>
    <message>
        <source>Copy Rfcard From Device</source>
        <translation>RF-Karten von Gerät kopieren</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation>Gerätename:</translation>
    </message>
    <message>
        <source>Copying failed.You must input Device Name.</source>
        <translation>Kopieren fehlgeschlagen. Bitte geben Sie einen Gerätenamen ein.</translation>
    </message>
    <message>
        <source>Copying failed.</source>
        <translation>Kopieren fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>CCredentials</name>
    <message>
        <source>Saving failed.</source>
        <translation>Speichern fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Saving succeed</source>
        <translation>Gespeichert</translation>
    </message>
</context>
<context>
    <name>CDeviceAddDlg</name>
    <message>
        <source>*Device Name:</source>
        <translation>*Gerätename:</translation>
    </message>
    <message>
        <source>*IP:</source>
        <translation>*IP:</translation>
    </message>
    <message>
        <source>MAC:</source>
        <translation>MAC:</translation>
    </message>
    <message>
        <source>Firmware:</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>Add Device</source>
        <translation>Gerät hinzufügen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>NO.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>Please select a device first.</source>
        <translation>Bitte wählen Sie zuerst ein Gerät aus.</translation>
    </message>
    <message>
        <source>Devices that answered</source>
        <translation>Geräte, die geantwortet haben</translation>
    </message>
    <message>
        <source>Reached over HTTPS</source>
        <translation>Über HTTPS erreichbar</translation>
    </message>
</context>
<context>
    <name>CDeviceCheck</name>
    <message>
        <source>reachable, credentials accepted</source>
        <translation>erreichbar, Zugangsdaten angenommen</translation>
    </message>
    <message>
        <source>reachable, credentials refused</source>
        <translation>erreichbar, Zugangsdaten abgelehnt</translation>
    </message>
    <message>
        <source>reachable, answered HTTP %1</source>
        <translation>erreichbar, antwortete mit HTTP %1</translation>
    </message>
    <message>
        <source>reachable, but its key is not the pinned one (devices trust)</source>
        <translation>erreichbar, aber sein Schlüssel ist nicht der hinterlegte (devices trust)</translation>
    </message>
    <message>
        <source>unreachable</source>
        <translation>nicht erreichbar</translation>
    </message>
    <message>
        <source>%1 devices: %2 accepted the credentials, %3 did not</source>
        <translation>%1 Geräte: %2 haben die Zugangsdaten angenommen, %3 nicht</translation>
    </message>
</context>
<context>
    <name>CDeviceHttpsService</name>
    <message>
        <source>Saving failed.</source>
        <translation>Speichern fehlgeschlagen.</translation>
    </message>
    <message>
        <source>HTTPS on for</source>
        <translation>HTTPS eingeschaltet für</translation>
    </message>
    <message>
        <source>HTTPS off for</source>
        <translation>HTTPS ausgeschaltet für</translation>
    </message>
    <message>
        <source>The store could not be read.</source>
        <translation>Der Speicher konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>%1 is not reached over HTTPS (devices modify --https).</source>
        <translation>%1 wird nicht über HTTPS erreicht (devices modify --https).</translation>
    </message>
    <message>
        <source>The HTTPS key of %1 could not be read.</source>
        <translation>Der HTTPS-Schlüssel von %1 konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Trusted the HTTPS key %1 of %2.</source>
        <translation>Dem HTTPS-Schlüssel %1 von %2 wird vertraut.</translation>
    </message>
    <message>
        <source>Trusted the HTTPS key %1 of %2 in place of %3.</source>
        <translation>Dem HTTPS-Schlüssel %1 von %2 wird anstelle von %3 vertraut.</translation>
    </message>
</context>
<context>
    <name>CDeviceModifyDlg</name>
    <message>
        <source>Device Name:</source>
        <translation>Gerätename:</translation>
    </message>
    <message>
        <source>IP:</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>MAC:</source>
        <translation>MAC:</translation>
    </message>
    <message>
        <source>Firmware:</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>Modify Device</source>
        <translation>Gerät ändern</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Reached over HTTPS</source>
        <translation>Über HTTPS erreichbar</translation>
    </message>
</context>
<context>
    <name>CDeviceOperations</name>
    <message>
        <source>The HTTPS key of %1 has changed.
Pinned: %2
Shown now: %3
Nothing was transferred. Trust the new key?</source>
        <translation>Der HTTPS-Schlüssel von %1 hat sich geändert.
Hinterlegt: %2
Jetzt gezeigt: %3
Es wurde nichts übertragen. Dem neuen Schlüssel vertrauen?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this device?</source>
        <translation>Möchten Sie dieses Gerät wirklich löschen?</translation>
    </message>
    <message>
        <source>Please select a rfcard first.</source>
        <translation>Bitte wählen Sie zuerst eine RF-Karte aus.</translation>
    </message>
    <message>
        <source>Picture Files(*.xml);;CSV Files(*.csv)</source>
        <translation>Kartenlisten(*.xml);;CSV-Dateien(*.csv)</translation>
    </message>
    <message>
        <source>导入xml文件</source>
        <translation>XML-Datei wählen</translation>
    </message>
    <message>
        <source>xml Files(*.xml);;CSV Files(*.csv);;All Files(*)</source>
        <translation>XML-Dateien(*.xml);;CSV-Dateien(*.csv);;Alle Dateien(*)</translation>
    </message>
    <message>
        <source>This file already exists, are you sure you want to cover it?</source>
        <translation>Diese Datei gibt es bereits. Möchten Sie sie wirklich überschreiben?</translation>
    </message>
</context>
<context>
    <name>CDeviceScan</name>
    <message>
        <source>The device link cannot be started.</source>
        <translation>Die Geräteverbindung kann nicht gestartet werden.</translation>
    </message>
    <message>
        <source>another process holds the device link&apos;s port %1 (is the Kestrovane window running? Scan from its Add dialog, or close it first)</source>
        <translation>ein anderer Prozess belegt den Port %1 der Geräteverbindung (läuft das Kestrovane-Fenster? Suchen Sie über seinen Dialog zum Hinzufügen oder schließen Sie es zuerst)</translation>
    </message>
    <message>
        <source>the device link&apos;s port %1 cannot be opened: %2</source>
        <translation>der Port %1 der Geräteverbindung kann nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>the device link&apos;s port %1 cannot be opened</source>
        <translation>der Port %1 der Geräteverbindung kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>the invitation cannot be sent (port %1 or the group %2)</source>
        <translation>die Einladung kann nicht gesendet werden (Port %1 oder die Gruppe %2)</translation>
    </message>
    <message>
        <source>The invitation could not be sent.</source>
        <translation>Die Einladung konnte nicht gesendet werden.</translation>
    </message>
    <message>
        <source>the invitation could not be sent: no network interface of this computer is up with an IPv4 address</source>
        <translation>die Einladung konnte nicht gesendet werden: keine Netzwerkschnittstelle dieses Computers ist mit einer IPv4-Adresse aktiv</translation>
    </message>
    <message>
        <source>the invitation could not be sent: no interface that is up matches --interface %1</source>
        <translation>die Einladung konnte nicht gesendet werden: keine aktive Schnittstelle passt zu --interface %1</translation>
    </message>
</context>
<context>
    <name>CDeviceSelector</name>
    <message>
        <source>unknown device &quot;%1&quot;</source>
        <translation>unbekanntes Gerät „%1“</translation>
    </message>
    <message>
        <source>; did you mean: %1</source>
        <translation>; meinten Sie: %1</translation>
    </message>
    <message>
        <source>&quot;%1&quot; names %2 devices: %3; name one by its ID or MAC</source>
        <translation>„%1“ bezeichnet %2 Geräte: %3; nennen Sie eines über seine ID oder MAC</translation>
    </message>
    <message>
        <source>name devices or give --all or --online, not both</source>
        <translation>nennen Sie Geräte oder geben Sie --all oder --online an, nicht beides</translation>
    </message>
    <message>
        <source>no device is stored</source>
        <translation>kein Gerät ist gespeichert</translation>
    </message>
    <message>
        <source>no device reads on-line</source>
        <translation>kein Gerät ist online</translation>
    </message>
    <message>
        <source>name at least one device, or give --all or --online</source>
        <translation>nennen Sie mindestens ein Gerät oder geben Sie --all oder --online an</translation>
    </message>
</context>
<context>
    <name>CDeviceService</name>
    <message>
        <source>Modifying Device failed.</source>
        <translation>Ändern des Geräts fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Adding Device failed, the device exist.</source>
        <translation>Hinzufügen des Geräts fehlgeschlagen, das Gerät ist bereits vorhanden.</translation>
    </message>
    <message>
        <source>Adding Device failed.</source>
        <translation>Hinzufügen des Geräts fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Adding Device succeeded.</source>
        <translation>Gerät hinzugefügt.</translation>
    </message>
    <message>
        <source>MAC %1 belongs to another device</source>
        <translation>MAC %1 gehört zu einem anderen Gerät</translation>
    </message>
    <message>
        <source>Device %1 was changed on another workstation since it was shown; reload and try again.</source>
        <translation>Gerät %1 wurde seit der Anzeige an einem anderen Arbeitsplatz geändert; bitte neu laden und erneut versuchen.</translation>
    </message>
    <message>
        <source>Modifying Device succeeded.</source>
        <translation>Gerät geändert.</translation>
    </message>
    <message>
        <source>Deleting device failed.</source>
        <translation>Löschen des Geräts fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Deleting device succeeded.</source>
        <translation>Gerät gelöscht.</translation>
    </message>
</context>
<context>
    <name>CFindCardDlg</name>
    <message>
        <source>Find On All Devices</source>
        <translation>Auf allen Geräten suchen</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Remove From All Devices...</source>
        <translation>Von allen Geräten entfernen...</translation>
    </message>
    <message>
        <source>Add To Devices...</source>
        <translation>Zu Geräten hinzufügen...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Code or name:</source>
        <translation>Code oder Name:</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Doors</source>
        <translation>Türen</translation>
    </message>
    <message>
        <source>Until</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Type a card code or a part of a name.</source>
        <translation>Geben Sie einen Kartencode oder einen Teil eines Namens ein.</translation>
    </message>
    <message>
        <source>%1 cards on %2 devices.</source>
        <translation>%1 Karten auf %2 Geräten.</translation>
    </message>
    <message>
        <source>Remove the card %1 from %2 devices?</source>
        <translation>Die Karte %1 von %2 Geräten entfernen?</translation>
    </message>
    <message>
        <source>Removed from %1 devices; sending their lists.</source>
        <translation>Von %1 Geräten entfernt; ihre Listen werden gesendet.</translation>
    </message>
    <message>
        <source>Add To Devices</source>
        <translation>Zu Geräten hinzufügen</translation>
    </message>
    <message>
        <source>Transfers are running; wait for the end.</source>
        <translation>Übertragungen laufen; bitte warten Sie das Ende ab.</translation>
    </message>
    <message>
        <source>Cards found</source>
        <translation>Gefundene Karten</translation>
    </message>
</context>
<context>
    <name>CFramelessDlg</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>CHistory</name>
    <message>
        <source>The history cannot be read.</source>
        <translation>Der Verlauf kann nicht gelesen werden.</translation>
    </message>
</context>
<context>
    <name>CHistoryDlg</name>
    <message>
        <source>History of %1</source>
        <translation>Verlauf von %1</translation>
    </message>
    <message>
        <source>History of card %1</source>
        <translation>Verlauf der Karte %1</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Newest</source>
        <translation>Neueste</translation>
    </message>
    <message>
        <source>Newer</source>
        <translation>Neuere</translation>
    </message>
    <message>
        <source>Older</source>
        <translation>Ältere</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Code:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>User:</source>
        <translation>Benutzer:</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Rechner</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Vorgang</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>ID %1</source>
        <translation>ID %1</translation>
    </message>
    <message>
        <source>No change recorded.</source>
        <translation>Keine Änderung aufgezeichnet.</translation>
    </message>
    <message>
        <source>Page %1, newest first.</source>
        <translation>Seite %1, neueste zuerst.</translation>
    </message>
    <message>
        <source>Changes</source>
        <translation>Änderungen</translation>
    </message>
</context>
<context>
    <name>CHistoryHeads</name>
    <message>
        <source>the head kept in %1</source>
        <translation>der in %1 aufbewahrte Kopf</translation>
    </message>
</context>
<context>
    <name>CHistoryText</name>
    <message>
        <source>added </source>
        <translation>hinzugefügt </translation>
    </message>
    <message>
        <source>removed </source>
        <translation>entfernt </translation>
    </message>
</context>
<context>
    <name>CHttpAuthSettingDlg</name>
    <message>
        <source>Http Auth Setting</source>
        <translation>HTTP-Anmeldung</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Http Auth Setting: %1</source>
        <translation>HTTP-Anmeldung: %1</translation>
    </message>
    <message>
        <source>Use Default</source>
        <translation>Standard verwenden</translation>
    </message>
    <message>
        <source>Auth Mode:</source>
        <translation>Verfahren:</translation>
    </message>
    <message>
        <source>User Name:</source>
        <translation>Benutzername:</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Passwort:</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Keines</translation>
    </message>
    <message>
        <source>Basic</source>
        <translation>Basic</translation>
    </message>
    <message>
        <source>Digest</source>
        <translation>Digest</translation>
    </message>
</context>
<context>
    <name>CKestrovaneDlg</name>
    <message>
        <source>Device List</source>
        <translation>Geräteliste</translation>
    </message>
    <message>
        <source>RfcardInfo List</source>
        <translation>RF-Kartenliste</translation>
    </message>
    <message>
        <source>Device Name:</source>
        <translation>Gerätename:</translation>
    </message>
    <message>
        <source>IP:</source>
        <translation>IP:</translation>
    </message>
    <message>
        <source>MAC:</source>
        <translation>MAC:</translation>
    </message>
    <message>
        <source>Firmware:</source>
        <translation>Firmware:</translation>
    </message>
    <message>
        <source>Version:1.0.0.10</source>
        <translation>Version:1.0.0.10</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Mod</source>
        <translation>Änd.</translation>
    </message>
    <message>
        <source>Del</source>
        <translation>Entf.</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>Einstellung</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Exportieren</translation>
    </message>
    <message>
        <source>Update From Device</source>
        <translation>Vom Gerät laden</translation>
    </message>
    <message>
        <source>Update To Device</source>
        <translation>Zum Gerät senden</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>NO.</source>
        <translation>Nr.</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Door Number</source>
        <translation>Türnummer</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thur</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>Time Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>Time End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Web Relay</source>
        <translation>Web-Relais</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Frequenz</translation>
    </message>
    <message>
        <source>Page:%1/%2</source>
        <translation>Seite:%1/%2</translation>
    </message>
    <message>
        <source>%1 visitor cards past their end were removed from %2 devices.</source>
        <translation>%1 abgelaufene Besucherkarten wurden von %2 Geräten entfernt.</translation>
    </message>
    <message>
        <source>Please select a device first.</source>
        <translation>Bitte wählen Sie zuerst ein Gerät aus.</translation>
    </message>
    <message>
        <source>Please Select a rfcard first.</source>
        <translation>Bitte wählen Sie zuerst eine RF-Karte aus.</translation>
    </message>
    <message>
        <source>Are you sure you want to delete this rfcard?</source>
        <translation>Möchten Sie diese RF-Karte wirklich löschen?</translation>
    </message>
    <message>
        <source>Changes not yet sent to the device (Update To Device sends them)</source>
        <translation>Änderungen noch nicht zum Gerät gesendet („Zum Gerät senden“ sendet sie)</translation>
    </message>
    <message>
        <source>Given by %1</source>
        <translation>Vergeben an %1</translation>
    </message>
    <message>
        <source>Unknown: agent %1 is down; it heard the device last at %2.</source>
        <translation>Unbekannt: Agent %1 ist ausgefallen; er hat das Gerät zuletzt um %2 gehört.</translation>
    </message>
    <message>
        <source>On-line, heard by agent %1 at %2.</source>
        <translation>Online, gehört von Agent %1 um %2.</translation>
    </message>
    <message>
        <source>Silent since %2; agent %1 heard it last.</source>
        <translation>Still seit %2; Agent %1 hat es zuletzt gehört.</translation>
    </message>
    <message>
        <source>Add Device</source>
        <translation>Gerät hinzufügen</translation>
    </message>
    <message>
        <source>Modify Device</source>
        <translation>Gerät ändern</translation>
    </message>
    <message>
        <source>Delete Device</source>
        <translation>Gerät entfernen</translation>
    </message>
    <message>
        <source>First Page</source>
        <translation>Erste Seite</translation>
    </message>
    <message>
        <source>Previous Page</source>
        <translation>Vorige Seite</translation>
    </message>
    <message>
        <source>Next Page</source>
        <translation>Nächste Seite</translation>
    </message>
    <message>
        <source>Last Page</source>
        <translation>Letzte Seite</translation>
    </message>
    <message>
        <source>Go to Page</source>
        <translation>Zur Seite gehen</translation>
    </message>
    <message>
        <source>Page to go to</source>
        <translation>Seitennummer</translation>
    </message>
</context>
<context>
    <name>CLinkService</name>
    <message>
        <source>Device link off ([Network] Link=off): no invitation is sent and port %1 is not opened on this computer.</source>
        <translation>Geräteverbindung aus ([Network] Link=off): es wird keine Einladung gesendet und Port %1 wird auf diesem Computer nicht geöffnet.</translation>
    </message>
</context>
<context>
    <name>CPeople</name>
    <message>
        <source>The store failed; nothing was changed.</source>
        <translation>Der Speicher ist ausgefallen; nichts wurde geändert.</translation>
    </message>
    <message>
        <source>a name is needed</source>
        <translation>ein Name wird gebraucht</translation>
    </message>
    <message>
        <source>the code %1 belongs to %2</source>
        <translation>der Code %1 gehört %2</translation>
    </message>
    <message>
        <source>The people and groups could not be read.</source>
        <translation>Die Personen und Gruppen konnten nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Adding person failed.</source>
        <translation>Hinzufügen der Person fehlgeschlagen.</translation>
    </message>
    <message>
        <source>there is a person &quot;%1&quot; already</source>
        <translation>es gibt schon eine Person „%1“</translation>
    </message>
    <message>
        <source>Adding person succeeded.</source>
        <translation>Person hinzugefügt.</translation>
    </message>
    <message>
        <source>Modifying person failed.</source>
        <translation>Ändern der Person fehlgeschlagen.</translation>
    </message>
    <message>
        <source>there is no person &quot;%1&quot;</source>
        <translation>es gibt keine Person „%1“</translation>
    </message>
    <message>
        <source>Modifying person succeeded.</source>
        <translation>Person geändert.</translation>
    </message>
    <message>
        <source>Adding card failed.</source>
        <translation>Hinzufügen der Karte fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Adding card succeeded.</source>
        <translation>Karte hinzugefügt.</translation>
    </message>
    <message>
        <source>Deleting card failed.</source>
        <translation>Löschen der Karte fehlgeschlagen.</translation>
    </message>
    <message>
        <source>%1 has no card %2</source>
        <translation>%1 hat keine Karte %2</translation>
    </message>
    <message>
        <source>Deleting card succeeded.</source>
        <translation>Karte gelöscht.</translation>
    </message>
    <message>
        <source>Deleting person failed.</source>
        <translation>Löschen der Person fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Deleting person succeeded.</source>
        <translation>Person gelöscht.</translation>
    </message>
    <message>
        <source>a card of %1 could not be removed</source>
        <translation>eine Karte von %1 konnte nicht entfernt werden</translation>
    </message>
    <message>
        <source>Adding group failed.</source>
        <translation>Hinzufügen der Gruppe fehlgeschlagen.</translation>
    </message>
    <message>
        <source>there is a group &quot;%1&quot; already</source>
        <translation>es gibt schon eine Gruppe „%1“</translation>
    </message>
    <message>
        <source>Adding group succeeded.</source>
        <translation>Gruppe hinzugefügt.</translation>
    </message>
    <message>
        <source>Modifying group failed.</source>
        <translation>Ändern der Gruppe fehlgeschlagen.</translation>
    </message>
    <message>
        <source>there is no group &quot;%1&quot;</source>
        <translation>es gibt keine Gruppe „%1“</translation>
    </message>
    <message>
        <source>Modifying group succeeded.</source>
        <translation>Gruppe geändert.</translation>
    </message>
    <message>
        <source>Deleting group failed.</source>
        <translation>Löschen der Gruppe fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Deleting group succeeded.</source>
        <translation>Gruppe gelöscht.</translation>
    </message>
    <message>
        <source>the group &quot;%1&quot; does not open %2</source>
        <translation>die Gruppe „%1“ öffnet %2 nicht</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no member of &quot;%2&quot;</source>
        <translation>„%1“ ist kein Mitglied von „%2“</translation>
    </message>
    <message>
        <source>Applying the plan failed.</source>
        <translation>Anwenden des Plans fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The plan was applied.</source>
        <translation>Der Plan wurde angewendet.</translation>
    </message>
    <message>
        <source>the store failed; nothing was changed</source>
        <translation>der Speicher ist ausgefallen; nichts wurde geändert</translation>
    </message>
    <message>
        <source>person &quot;%1&quot;: %2</source>
        <translation>Person „%1“: %2</translation>
    </message>
    <message>
        <source>person &quot;%1&quot; takes %2</source>
        <translation>Person „%1“ übernimmt %2</translation>
    </message>
    <message>
        <source>%1 doors %2</source>
        <translation>%1 Türen %2</translation>
    </message>
    <message>
        <source>group &quot;%1&quot;: %2 %3-%4 on devices %5</source>
        <translation>Gruppe „%1“: %2 %3-%4 auf den Geräten %5</translation>
    </message>
    <message>
        <source>Every card with a name has its person already.</source>
        <translation>Jede Karte mit einem Namen hat schon ihre Person.</translation>
    </message>
    <message>
        <source>People adopted.</source>
        <translation>Personen übernommen.</translation>
    </message>
    <message>
        <source>Adopting people failed.</source>
        <translation>Übernehmen der Personen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Nothing was stored (dry run).</source>
        <translation>Nichts wurde gespeichert (Probelauf).</translation>
    </message>
    <message>
        <source>Synchronising people failed.</source>
        <translation>Abgleichen der Personen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>%1 cannot be read</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1: the first line must be Name,Codes,Groups,Until</source>
        <translation>%1: die erste Zeile muss Name,Codes,Groups,Until lauten</translation>
    </message>
    <message>
        <source>%1 line %2</source>
        <translation>%1 Zeile %2</translation>
    </message>
    <message>
        <source>%1: 4 fields expected</source>
        <translation>%1: 4 Felder erwartet</translation>
    </message>
    <message>
        <source>--max-removals takes a number or a percentage</source>
        <translation>--max-removals nimmt eine Zahl oder einen Prozentsatz</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is named twice in %2</source>
        <translation>„%1“ steht zweimal in %2</translation>
    </message>
    <message>
        <source>the code %1 is given to %2 and %3</source>
        <translation>der Code %1 ist %2 und %3 gegeben</translation>
    </message>
    <message>
        <source>it would remove %1 of %2 people, more than the limit (%3); give --max-removals to allow it</source>
        <translation>es würde %1 von %2 Personen entfernen, mehr als die Grenze (%3); --max-removals erlaubt es</translation>
    </message>
    <message>
        <source>- %1</source>
        <translation>- %1</translation>
    </message>
    <message>
        <source>codes %1</source>
        <translation>Codes %1</translation>
    </message>
    <message>
        <source>until %1</source>
        <translation>bis %1</translation>
    </message>
    <message>
        <source>joins</source>
        <translation>tritt bei</translation>
    </message>
    <message>
        <source>leaves</source>
        <translation>verlässt</translation>
    </message>
    <message>
        <source>+ %1: codes %2, groups %3</source>
        <translation>+ %1: Codes %2, Gruppen %3</translation>
    </message>
    <message>
        <source>~ %1: %2</source>
        <translation>~ %1: %2</translation>
    </message>
    <message>
        <source>People synchronised.</source>
        <translation>Personen abgeglichen.</translation>
    </message>
    <message>
        <source>--days: &quot;%1&quot; is no weekday (Mon Tue Wed Thur Fri Sat Sun)</source>
        <translation>--days: „%1“ ist kein Wochentag (Mon Tue Wed Thur Fri Sat Sun)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no time of day HH:MM</source>
        <translation>„%1“ ist keine Uhrzeit HH:MM</translation>
    </message>
    <message>
        <source>--doors takes digits of the doors 1, 2 and 3</source>
        <translation>--doors nimmt die Ziffern der Türen 1, 2 und 3</translation>
    </message>
</context>
<context>
    <name>CPeopleDlg</name>
    <message>
        <source>People and Groups</source>
        <translation>Personen und Gruppen</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Lesen</translation>
    </message>
    <message>
        <source>Add Person</source>
        <translation>Person hinzufügen</translation>
    </message>
    <message>
        <source>Add Card</source>
        <translation>Karte hinzufügen</translation>
    </message>
    <message>
        <source>Remove Person...</source>
        <translation>Person entfernen...</translation>
    </message>
    <message>
        <source>Save Group</source>
        <translation>Gruppe speichern</translation>
    </message>
    <message>
        <source>Join Group</source>
        <translation>Gruppe beitreten</translation>
    </message>
    <message>
        <source>Leave Group</source>
        <translation>Gruppe verlassen</translation>
    </message>
    <message>
        <source>Set Devices</source>
        <translation>Geräte speichern</translation>
    </message>
    <message>
        <source>Plan</source>
        <translation>Planen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Anwenden</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>People</source>
        <translation>Personen</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Codes</source>
        <translation>Codes</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Code:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Days:</source>
        <translation>Tage:</translation>
    </message>
    <message>
        <source>all, none or a list such as Mon,Tue,Fri</source>
        <translation>all, none oder eine Liste wie Mon,Tue,Fri</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Zeit:</translation>
    </message>
    <message>
        <source>Devices of the group</source>
        <translation>Geräte der Gruppe</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>Doors</source>
        <translation>Türen</translation>
    </message>
    <message>
        <source>Doors:</source>
        <translation>Türen:</translation>
    </message>
    <message>
        <source>The doors a newly checked device opens, digits of 1 to 3</source>
        <translation>Die Türen, die ein neu angekreuztes Gerät öffnet, Ziffern von 1 bis 3</translation>
    </message>
    <message>
        <source>Plan: each device&apos;s list as the people and groups make it</source>
        <translation>Plan: die Liste jedes Geräts, wie die Personen und Gruppen sie ergeben</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Neu</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Conflicts</source>
        <translation>Konflikte</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Remove %1 and each of their cards from every device?</source>
        <translation>%1 und jede ihrer Karten von allen Geräten entfernen?</translation>
    </message>
    <message>
        <source>The group&apos;s devices are stored.</source>
        <translation>Die Geräte der Gruppe sind gespeichert.</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; and &quot;%3&quot;</source>
        <translation>%1: „%2“ und „%3“</translation>
    </message>
    <message>
        <source>No change.</source>
        <translation>Keine Änderung.</translation>
    </message>
    <message>
        <source>%1 cards to change on %2 devices.</source>
        <translation>%1 Karten zu ändern auf %2 Geräten.</translation>
    </message>
    <message>
        <source>%1 Sending the lists of %2 devices.</source>
        <translation>%1 Die Listen von %2 Geräten werden gesendet.</translation>
    </message>
    <message>
        <source>Transfers are running; wait for the end.</source>
        <translation>Übertragungen laufen; bitte warten Sie das Ende ab.</translation>
    </message>
    <message>
        <source>Save Person</source>
        <translation>Person speichern</translation>
    </message>
    <message>
        <source>Remove Group...</source>
        <translation>Gruppe löschen...</translation>
    </message>
    <message>
        <source>Until:</source>
        <translation>Gültig bis:</translation>
    </message>
    <message>
        <source>The last day of a visitor&apos;s access, YYYY-MM-DD; empty for no end</source>
        <translation>Der letzte Tag des Zutritts eines Besuchers, JJJJ-MM-TT; leer für kein Ende</translation>
    </message>
    <message>
        <source>Note:</source>
        <translation>Notiz:</translation>
    </message>
    <message>
        <source>Remove the group %1? Its members keep their other groups; Apply takes its cards off its devices.</source>
        <translation>Die Gruppe %1 löschen? Ihre Mitglieder behalten ihre anderen Gruppen; „Anwenden“ nimmt ihre Karten von ihren Geräten.</translation>
    </message>
</context>
<context>
    <name>CReportModel</name>
    <message>
        <source>Selected</source>
        <translation>Ausgewählt</translation>
    </message>
</context>
<context>
    <name>CRfcardAddDlg</name>
    <message>
        <source>Allowed</source>
        <translation>Erlaubt</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Frequenz</translation>
    </message>
    <message>
        <source>Forbidden</source>
        <translation>Gesperrt</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Door Number:</source>
        <translation>Türnummer:</translation>
    </message>
    <message>
        <source>Web Relay:</source>
        <translation>Web-Relais:</translation>
    </message>
    <message>
        <source>Tags:</source>
        <translation>Art:</translation>
    </message>
    <message>
        <source>Frequency:</source>
        <translation>Frequenz:</translation>
    </message>
    <message>
        <source>Code:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>Start Time:</source>
        <translation>Beginn:</translation>
    </message>
    <message>
        <source>End Time:</source>
        <translation>Ende:</translation>
    </message>
    <message>
        <source>Until:</source>
        <translation>Gültig bis:</translation>
    </message>
    <message>
        <source>Door1</source>
        <translation>Tür1</translation>
    </message>
    <message>
        <source>Door2</source>
        <translation>Tür2</translation>
    </message>
    <message>
        <source>Door3</source>
        <translation>Tür3</translation>
    </message>
    <message>
        <source>Mon</source>
        <translation>Mo</translation>
    </message>
    <message>
        <source>Tue</source>
        <translation>Di</translation>
    </message>
    <message>
        <source>Wed</source>
        <translation>Mi</translation>
    </message>
    <message>
        <source>Thur</source>
        <translation>Do</translation>
    </message>
    <message>
        <source>Fri</source>
        <translation>Fr</translation>
    </message>
    <message>
        <source>Sat</source>
        <translation>Sa</translation>
    </message>
    <message>
        <source>Sun</source>
        <translation>So</translation>
    </message>
    <message>
        <source>Add Rfcard</source>
        <translation>RF-Karte hinzufügen</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Lesen</translation>
    </message>
    <message>
        <source>Modify Rfcard</source>
        <translation>RF-Karte ändern</translation>
    </message>
    <message>
        <source>Modify</source>
        <translation>Ändern</translation>
    </message>
    <message>
        <source>Add To %1 Devices</source>
        <translation>Zu %1 Geräten hinzufügen</translation>
    </message>
</context>
<context>
    <name>CSiteAgent</name>
    <message>
        <source>The signals cannot be caught: %1</source>
        <translation>Die Signale können nicht abgefangen werden: %1</translation>
    </message>
</context>
<context>
    <name>CSiteCards</name>
    <message>
        <source>the store failed; nothing was changed</source>
        <translation>der Speicher hat versagt; nichts wurde geändert</translation>
    </message>
    <message>
        <source>Deleting card failed.</source>
        <translation>Löschen der Karte fehlgeschlagen.</translation>
    </message>
    <message>
        <source>%1 of %2 cards could not be removed</source>
        <translation>%1 von %2 Karten konnten nicht entfernt werden</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no end date: YYYY-MM-DD or YYYY-MM-DDTHH:MM</source>
        <translation>„%1“ ist kein Enddatum: YYYY-MM-DD oder YYYY-MM-DDTHH:MM</translation>
    </message>
    <message>
        <source>no device chosen</source>
        <translation>kein Gerät gewählt</translation>
    </message>
    <message>
        <source>Adding Rfcard failed.</source>
        <translation>Hinzufügen der RF-Karte fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Adding Rfcard succeeded.</source>
        <translation>RF-Karte hinzugefügt.</translation>
    </message>
    <message>
        <source>the end date could not be stored</source>
        <translation>das Enddatum konnte nicht gespeichert werden</translation>
    </message>
    <message>
        <source>none of the devices holds a card %1</source>
        <translation>keines der Geräte hat eine Karte %1</translation>
    </message>
    <message>
        <source>no device holds a card %1</source>
        <translation>kein Gerät hat eine Karte %1</translation>
    </message>
    <message>
        <source>Deleting card succeeded.</source>
        <translation>Karte gelöscht.</translation>
    </message>
    <message>
        <source>%1 expired cards removed.</source>
        <translation>%1 abgelaufene Karten entfernt.</translation>
    </message>
</context>
<context>
    <name>CSiteOperations</name>
    <message>
        <source>Compare With Device...</source>
        <translation>Mit Gerät vergleichen...</translation>
    </message>
    <message>
        <source>Update Devices...</source>
        <translation>Geräte aktualisieren...</translation>
    </message>
    <message>
        <source>Device Credentials...</source>
        <translation>Zugangsdaten des Geräts...</translation>
    </message>
    <message>
        <source>History...</source>
        <translation>Verlauf...</translation>
    </message>
    <message>
        <source>People and Groups...</source>
        <translation>Personen und Gruppen...</translation>
    </message>
</context>
<context>
    <name>CStoreNotices</name>
    <message>
        <source>The store server&apos;s notices cannot be had: %1</source>
        <translation>Die Benachrichtigungen des Speicher-Servers sind nicht erhältlich: %1</translation>
    </message>
</context>
<context>
    <name>CUpdateDevicesDlg</name>
    <message>
        <source>Update Devices</source>
        <translation>Geräte aktualisieren</translation>
    </message>
    <message>
        <source>To the devices</source>
        <translation>Zu den Geräten</translation>
    </message>
    <message>
        <source>From the devices</source>
        <translation>Von den Geräten</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Starten</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Check Pending</source>
        <translation>Ausstehende wählen</translation>
    </message>
    <message>
        <source>Direction:</source>
        <translation>Richtung:</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Device Name</source>
        <translation>Gerätename</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Credentials</source>
        <translation>Zugangsdaten</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>%1 devices have changes to send.</source>
        <translation>%1 Geräte haben Änderungen zu senden.</translation>
    </message>
    <message>
        <source>No device has changes to send.</source>
        <translation>Kein Gerät hat Änderungen zu senden.</translation>
    </message>
    <message>
        <source>Check the devices to update first.</source>
        <translation>Wählen Sie zuerst die zu aktualisierenden Geräte aus.</translation>
    </message>
    <message>
        <source>Stopping: the running transfers end, no new one starts.</source>
        <translation>Anhalten: laufende Übertragungen enden, keine neue beginnt.</translation>
    </message>
    <message>
        <source>Transfers are running; Stop them or wait for the end.</source>
        <translation>Übertragungen laufen; halten Sie sie an oder warten Sie das Ende ab.</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>running</source>
        <translation>läuft</translation>
    </message>
    <message>
        <source>done</source>
        <translation>fertig</translation>
    </message>
    <message>
        <source>not started</source>
        <translation>nicht begonnen</translation>
    </message>
    <message>
        <source>own</source>
        <translation>eigene</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
</context>
<context>
    <name>CWaitDlg</name>
    <message>
        <source>Operation Process</source>
        <translation>Vorgang läuft</translation>
    </message>
    <message>
        <source>Operation is been processing, please wait...</source>
        <translation>Der Vorgang wird ausgeführt, bitte warten...</translation>
    </message>
    <message>
        <source>Processed </source>
        <translation>Seit </translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Sekunden</translation>
    </message>
</context>
<context>
    <name>CWorkplace</name>
    <message>
        <source>no database %1</source>
        <translation>keine Datenbank %1</translation>
    </message>
    <message>
        <source>store copy: %1</source>
        <translation>Kopie des Speichers: %1</translation>
    </message>
    <message>
        <source>Copied.</source>
        <translation>Kopiert.</translation>
    </message>
</context>
<context>
    <name>CardFile</name>
    <message>
        <source>no such file</source>
        <translation>keine solche Datei</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine gewöhnliche Datei</translation>
    </message>
    <message>
        <source>not a readable XML card list</source>
        <translation>keine lesbare XML-Kartenliste</translation>
    </message>
    <message>
        <source>cannot be written</source>
        <translation>kann nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>CardTransfer</name>
    <message>
        <source>not a readable XML card list</source>
        <translation>keine lesbare XML-Kartenliste</translation>
    </message>
</context>
<context>
    <name>CliTable</name>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Code</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Doors</source>
        <translation>Türen</translation>
    </message>
    <message>
        <source>Days</source>
        <translation>Tage</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Beginn</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Ende</translation>
    </message>
    <message>
        <source>Relay</source>
        <translation>Relais</translation>
    </message>
    <message>
        <source>Tags</source>
        <translation>Art</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Frequenz</translation>
    </message>
    <message>
        <source>IP</source>
        <translation>IP</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>MAC</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>Modell</translation>
    </message>
    <message>
        <source>Firmware</source>
        <translation>Firmware</translation>
    </message>
    <message>
        <source>State</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>Ausstehend</translation>
    </message>
    <message>
        <source>Kind</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Interface</source>
        <translation>Schnittstelle</translation>
    </message>
    <message>
        <source>Entry</source>
        <translation>Eintrag</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>User</source>
        <translation>Benutzer</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Rechner</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Programm</translation>
    </message>
    <message>
        <source>Operation</source>
        <translation>Vorgang</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Gerät</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>Device ID</source>
        <translation>Geräte-ID</translation>
    </message>
    <message>
        <source>Until</source>
        <translation>Bis</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>HTTP</source>
        <translation>HTTP</translation>
    </message>
    <message>
        <source>Cards</source>
        <translation>Karten</translation>
    </message>
    <message>
        <source>Codes</source>
        <translation>Codes</translation>
    </message>
    <message>
        <source>Groups</source>
        <translation>Gruppen</translation>
    </message>
    <message>
        <source>Note</source>
        <translation>Notiz</translation>
    </message>
    <message>
        <source>Devices</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>Members</source>
        <translation>Mitglieder</translation>
    </message>
    <message>
        <source>Agent</source>
        <translation>Agent</translation>
    </message>
    <message>
        <source>Heard</source>
        <translation>Gehört</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Interfaces</source>
        <translation>Schnittstellen</translation>
    </message>
    <message>
        <source>Subnets</source>
        <translation>Subnetze</translation>
    </message>
    <message>
        <source>Started</source>
        <translation>Gestartet</translation>
    </message>
    <message>
        <source>Heartbeat</source>
        <translation>Lebenszeichen</translation>
    </message>
    <message>
        <source>Requested by</source>
        <translation>Angefordert von</translation>
    </message>
</context>
<context>
    <name>Control</name>
    <message>
        <source>The log channel cannot be opened: no UDP port on 127.0.0.1 can be had.</source>
        <translation>Der Protokollkanal kann nicht geöffnet werden: Auf 127.0.0.1 ist kein UDP-Port frei.</translation>
    </message>
</context>
<context>
    <name>CoreTexts</name>
    <message>
        <source>You must input Device Name. </source>
        <translation>Bitte geben Sie einen Gerätenamen ein. </translation>
    </message>
    <message>
        <source>Device name must be no longer than 63 characters.</source>
        <translation>Der Gerätename darf höchstens 63 Zeichen lang sein.</translation>
    </message>
    <message>
        <source>You must input an IP</source>
        <translation>Bitte geben Sie eine IP-Adresse ein</translation>
    </message>
    <message>
        <source>Invalid MAC address.</source>
        <translation>Ungültige MAC-Adresse.</translation>
    </message>
    <message>
        <source>You must input Rfcard Name. </source>
        <translation>Bitte geben Sie einen Namen für die RF-Karte ein. </translation>
    </message>
    <message>
        <source>You must input a Frequency</source>
        <translation>Bitte geben Sie eine Frequenz ein</translation>
    </message>
    <message>
        <source>You must input a Code</source>
        <translation>Bitte geben Sie einen Code ein</translation>
    </message>
    <message>
        <source>Updating Succeeded.</source>
        <translation>Aktualisierung erfolgreich.</translation>
    </message>
    <message>
        <source>Error command.</source>
        <translation>Fehlerhafter Befehl.</translation>
    </message>
    <message>
        <source>Authentication failed.</source>
        <translation>Anmeldung fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Update failed，please try again.</source>
        <translation>Aktualisierung fehlgeschlagen，bitte versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>CsvCardList</name>
    <message>
        <source>line %1: %2</source>
        <translation>Zeile %1: %2</translation>
    </message>
    <message>
        <source>unknown column &quot;%1&quot;</source>
        <translation>unbekannte Spalte „%1“</translation>
    </message>
    <message>
        <source>column &quot;%1&quot; appears twice</source>
        <translation>die Spalte „%1“ steht zweimal da</translation>
    </message>
    <message>
        <source>no column %1</source>
        <translation>keine Spalte %1</translation>
    </message>
    <message>
        <source>Frequency &quot;%1&quot; is not a number</source>
        <translation>Frequency „%1“ ist keine Zahl</translation>
    </message>
    <message>
        <source>Tags must be 0, 1 or 2, not &quot;%1&quot;</source>
        <translation>Tags muss 0, 1 oder 2 sein, nicht „%1“</translation>
    </message>
    <message>
        <source>DoorNum &quot;%1&quot; holds other than the doors 1, 2 and 3</source>
        <translation>DoorNum „%1“ enthält anderes als die Türen 1, 2 und 3</translation>
    </message>
    <message>
        <source>not UTF-8 text</source>
        <translation>kein UTF-8-Text</translation>
    </message>
    <message>
        <source>a quote where none may stand</source>
        <translation>ein Anführungszeichen, wo keines stehen darf</translation>
    </message>
    <message>
        <source>a quoted field is not closed</source>
        <translation>ein Feld in Anführungszeichen ist nicht geschlossen</translation>
    </message>
    <message>
        <source>no header row</source>
        <translation>keine Kopfzeile</translation>
    </message>
    <message>
        <source>larger than %1 MiB</source>
        <translation>größer als %1 MiB</translation>
    </message>
    <message>
        <source>%1 fields where the header names %2</source>
        <translation>%1 Felder, wo die Kopfzeile %2 nennt</translation>
    </message>
    <message>
        <source>%1 &quot;%2&quot; is not a number</source>
        <translation>%1 „%2“ ist keine Zahl</translation>
    </message>
    <message>
        <source>%1 is longer than %2 characters</source>
        <translation>%1 ist länger als %2 Zeichen</translation>
    </message>
    <message>
        <source>%1 must be 0 or 1, not &quot;%2&quot;</source>
        <translation>%1 muss 0 oder 1 sein, nicht „%2“</translation>
    </message>
    <message>
        <source>out of memory</source>
        <translation>kein Arbeitsspeicher mehr</translation>
    </message>
</context>
<context>
    <name>DeviceLink</name>
    <message>
        <source>TCP port %1, where the door phones connect, cannot be opened (is Kestrovane already running?).</source>
        <translation>Der TCP-Port %1, an dem sich die Türsprechstellen verbinden, kann nicht geöffnet werden (läuft Kestrovane bereits?).</translation>
    </message>
    <message>
        <source>UDP port %1, where the invitations leave, cannot be opened (is Kestrovane already running?).</source>
        <translation>Der UDP-Port %1, von dem die Einladungen ausgehen, kann nicht geöffnet werden (läuft Kestrovane bereits?).</translation>
    </message>
</context>
<context>
    <name>DeviceLock</name>
    <message>
        <source>another workstation</source>
        <translation>einem anderen Arbeitsplatz</translation>
    </message>
</context>
<context>
    <name>DeviceSync</name>
    <message>
        <source>The HTTPS key of the device %1 (%2) has changed: it showed %3 where %4 is pinned. Nothing was transferred. If the device was given a new key, accept it with: kestrovane-cli devices trust %1</source>
        <translation>Der HTTPS-Schlüssel des Geräts %1 (%2) hat sich geändert: Es zeigte %3, hinterlegt ist %4. Es wurde nichts übertragen. Hat das Gerät einen neuen Schlüssel bekommen, übernehmen Sie ihn mit: kestrovane-cli devices trust %1</translation>
    </message>
    <message>
        <source>another key</source>
        <translation>einen anderen Schlüssel</translation>
    </message>
    <message>
        <source>being updated by %1</source>
        <translation>wird gerade von %1 aktualisiert</translation>
    </message>
</context>
<context>
    <name>FileSchema</name>
    <message>
        <source>The database was written by a later Kestrovane (its schema has step %1, which this one does not know).</source>
        <translation>Die Datenbank wurde von einem neueren Kestrovane geschrieben (ihr Schema hat den Schritt %1, den dieses nicht kennt).</translation>
    </message>
    <message>
        <source>the folded texts cannot be written</source>
        <translation>die gefalteten Texte können nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the history cannot be written</source>
        <translation>der Verlauf kann nicht geschrieben werden</translation>
    </message>
</context>
<context>
    <name>FleetSummary</name>
    <message>
        <source>stored</source>
        <translation>gespeichert</translation>
    </message>
    <message>
        <source>sent</source>
        <translation>gesendet</translation>
    </message>
    <message>
        <source>compared</source>
        <translation>verglichen</translation>
    </message>
    <message>
        <source>%1 devices: %2 done, %3 failed</source>
        <translation>%1 Geräte: %2 fertig, %3 fehlgeschlagen</translation>
    </message>
    <message>
        <source>, %1 not started</source>
        <translation>, %1 nicht begonnen</translation>
    </message>
    <message>
        <source>, %1 cards %2</source>
        <translation>, %1 Karten %2</translation>
    </message>
    <message>
        <source> (stopped)</source>
        <translation> (angehalten)</translation>
    </message>
</context>
<context>
    <name>HistoryLog</name>
    <message>
        <source>removed without an entry</source>
        <translation>ohne Eintrag entfernt</translation>
    </message>
    <message>
        <source>%1 is %2, the history says %3</source>
        <translation>%1 ist %2, laut Verlauf %3</translation>
    </message>
    <message>
        <source>changed without an entry: </source>
        <translation>ohne Eintrag geändert: </translation>
    </message>
    <message>
        <source>the history cannot be read</source>
        <translation>der Verlauf kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>entry %1 is missing before it</source>
        <translation>Eintrag %1 fehlt davor</translation>
    </message>
    <message>
        <source>it does not follow entry %1 (an entry was removed or inserted)</source>
        <translation>er folgt nicht auf Eintrag %1 (ein Eintrag wurde entfernt oder eingefügt)</translation>
    </message>
    <message>
        <source>a row of no entry %1 was inserted</source>
        <translation>eine Zeile ohne Eintrag %1 wurde eingefügt</translation>
    </message>
    <message>
        <source>its rows were changed</source>
        <translation>seine Zeilen wurden geändert</translation>
    </message>
    <message>
        <source>it does not match its hash (it was changed)</source>
        <translation>er passt nicht zu seinem Hash (er wurde geändert)</translation>
    </message>
    <message>
        <source>a device mark of no entry was inserted</source>
        <translation>eine Gerätemarke ohne Eintrag wurde eingefügt</translation>
    </message>
    <message>
        <source>its device marks were changed</source>
        <translation>seine Gerätemarken wurden geändert</translation>
    </message>
    <message>
        <source>the history was cut short: it ends at entry %1, before entry %2 of %3</source>
        <translation>der Verlauf wurde gekürzt: Er endet bei Eintrag %1, vor Eintrag %2 von %3</translation>
    </message>
    <message>
        <source>the history was rewritten: entry %1 is not the one of %2 (its hash was %3, now %4)</source>
        <translation>der Verlauf wurde umgeschrieben: Eintrag %1 ist nicht der von %2 (sein Hash war %3, jetzt %4)</translation>
    </message>
    <message>
        <source>the stored devices and cards cannot be read</source>
        <translation>die gespeicherten Geräte und Karten können nicht gelesen werden</translation>
    </message>
    <message>
        <source>stored without an entry</source>
        <translation>ohne Eintrag gespeichert</translation>
    </message>
</context>
<context>
    <name>PgStore</name>
    <message>
        <source>The store server cannot be reached: out of memory.</source>
        <translation>Der Speicher-Server ist nicht erreichbar: kein Arbeitsspeicher mehr.</translation>
    </message>
    <message>
        <source>The store server cannot be reached: %1</source>
        <translation>Der Speicher-Server ist nicht erreichbar: %1</translation>
    </message>
    <message>
        <source>The store server refused a table of changes: %1</source>
        <translation>Der Speicher-Server hat eine Tabelle der Änderungen abgelehnt: %1</translation>
    </message>
    <message>
        <source>The store&apos;s tables cannot be made: %1</source>
        <translation>Die Tabellen des Speichers können nicht angelegt werden: %1</translation>
    </message>
    <message>
        <source>The store server refused a transaction: %1</source>
        <translation>Der Speicher-Server hat eine Transaktion abgelehnt: %1</translation>
    </message>
    <message>
        <source>The store database holds tables Devices or RfcardInfo that Kestrovane did not make; give it an empty database.</source>
        <translation>Die Datenbank des Speichers enthält Tabellen Devices oder RfcardInfo, die nicht Kestrovane angelegt hat; geben Sie ihm eine leere Datenbank.</translation>
    </message>
    <message>
        <source>The store database was made by a later Kestrovane (its schema has step %1, which this one does not know).</source>
        <translation>Die Datenbank des Speichers wurde von einem neueren Kestrovane angelegt (ihr Schema hat den Schritt %1, den dieses nicht kennt).</translation>
    </message>
    <message>
        <source>the store is not open</source>
        <translation>der Speicher ist nicht geöffnet</translation>
    </message>
    <message>
        <source>the connection to the store server was lost</source>
        <translation>die Verbindung zum Speicher-Server ist abgerissen</translation>
    </message>
</context>
<context>
    <name>ProgramLayout</name>
    <message>
        <source>Cannot use the program folder %1: %2.</source>
        <translation>Der Programmordner %1 kann nicht verwendet werden: %2.</translation>
    </message>
    <message>
        <source>the program&apos;s shared files are missing (%1)</source>
        <translation>die gemeinsamen Dateien des Programms fehlen (%1)</translation>
    </message>
    <message>
        <source>%1 cannot be made</source>
        <translation>%1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>it is not empty and holds no DB folder</source>
        <translation>er ist nicht leer und enthält keinen Ordner DB</translation>
    </message>
    <message>
        <source>cannot read %1</source>
        <translation>%1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>cannot make %1 private</source>
        <translation>%1 kann nicht privat gemacht werden</translation>
    </message>
    <message>
        <source>cannot create %1</source>
        <translation>%1 kann nicht angelegt werden</translation>
    </message>
    <message>
        <source>cannot copy %1</source>
        <translation>%1 kann nicht kopiert werden</translation>
    </message>
</context>
<context>
    <name>RfcardFields</name>
    <message>
        <source>Name is longer than %1 characters</source>
        <translation>Name ist länger als %1 Zeichen</translation>
    </message>
    <message>
        <source>Code is longer than %1 characters</source>
        <translation>Code ist länger als %1 Zeichen</translation>
    </message>
    <message>
        <source>%1 starts with a byte-order mark (U+FEFF), which no card list keeps</source>
        <translation>%1 beginnt mit einer Bytereihenfolge-Markierung (U+FEFF), die keine Kartenliste behält</translation>
    </message>
    <message>
        <source>%1 holds the control character U+%2, which no card list can carry</source>
        <translation>%1 enthält das Steuerzeichen U+%2, das keine Kartenliste tragen kann</translation>
    </message>
</context>
<context>
    <name>StoreBackend</name>
    <message>
        <source>The store %1 is neither &quot;sqlite&quot; nor a postgresql:// URL.</source>
        <translation>Der Speicher %1 ist weder „sqlite“ noch eine postgresql://-URL.</translation>
    </message>
    <message>
        <source>The database %1 is missing.</source>
        <translation>Die Datenbank %1 fehlt.</translation>
    </message>
</context>
<context>
    <name>StoreCopy</name>
    <message>
        <source>the target refused a row of %1</source>
        <translation>das Ziel hat eine Zeile von %1 abgelehnt</translation>
    </message>
    <message>
        <source>the target store cannot be read</source>
        <translation>der Zielspeicher kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the target store has a history of %1 entries, which is never removed; copy into a store without one</source>
        <translation>der Zielspeicher hat einen Verlauf von %1 Einträgen, der nie entfernt wird; kopieren Sie in einen Speicher ohne Verlauf</translation>
    </message>
    <message>
        <source>The store %1 is neither &quot;sqlite&quot; nor a postgresql:// URL.</source>
        <translation>Der Speicher %1 ist weder „sqlite“ noch eine postgresql://-URL.</translation>
    </message>
    <message>
        <source>the copy of %1 differs from its source</source>
        <translation>die Kopie von %1 weicht von ihrer Quelle ab</translation>
    </message>
    <message>
        <source>the source&apos;s %1 cannot be read</source>
        <translation>%1 der Quelle kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>%1 could not be copied whole</source>
        <translation>%1 konnte nicht vollständig kopiert werden</translation>
    </message>
    <message>
        <source>the source store cannot be read</source>
        <translation>der Quellspeicher kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the target store cannot be written</source>
        <translation>der Zielspeicher kann nicht beschrieben werden</translation>
    </message>
    <message>
        <source>the target store cannot be emptied</source>
        <translation>der Zielspeicher kann nicht geleert werden</translation>
    </message>
    <message>
        <source>the highest ID of %1 cannot be read</source>
        <translation>die höchste ID von %1 kann nicht gelesen werden</translation>
    </message>
    <message>
        <source>the highest ID of %1 cannot be kept</source>
        <translation>die höchste ID von %1 kann nicht beibehalten werden</translation>
    </message>
    <message>
        <source>the target&apos;s folded texts cannot be written</source>
        <translation>die gefalteten Texte des Ziels können nicht geschrieben werden</translation>
    </message>
    <message>
        <source>the target&apos;s %1 cannot be emptied</source>
        <translation>%1 des Ziels kann nicht geleert werden</translation>
    </message>
    <message>
        <source>the target store did not take the copy; nothing of it is stored</source>
        <translation>der Zielspeicher hat die Kopie nicht angenommen; nichts davon ist gespeichert</translation>
    </message>
</context>
<context>
    <name>WatchReport</name>
    <message>
        <source>The nightly watch of %1 found %2 of %3 devices differing from the store.
Report: Reports/%4</source>
        <translation>Die nächtliche Prüfung vom %1 fand %2 von %3 Geräten abweichend vom Speicher.
Bericht: Reports/%4</translation>
    </message>
</context>
<context>
    <name>kestrovane-cli</name>
    <message>
        <source>no card read: %1</source>
        <translation>keine Karte gelesen: %1</translation>
    </message>
    <message>
        <source>%1 holds no card %2</source>
        <translation>%1 hat keine Karte %2</translation>
    </message>
    <message>
        <source>Deleting card %1 failed.</source>
        <translation>Löschen der Karte %1 fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Removed %1 of %2 cards.</source>
        <translation>%1 von %2 Karten entfernt.</translation>
    </message>
    <message>
        <source>%1: %2; nothing imported</source>
        <translation>%1: %2; nichts importiert</translation>
    </message>
    <message>
        <source>Importing succeeded. %1 cards from %2 for %3.</source>
        <translation>Import erfolgreich. %1 Karten aus %2 für %3.</translation>
    </message>
    <message>
        <source>%1 %2 cards of %3 to %4.</source>
        <translation>%1 %2 Karten von %3 nach %4.</translation>
    </message>
    <message>
        <source>%1 %2 cards from %3 to %4.</source>
        <translation>%1 %2 Karten von %3 nach %4.</translation>
    </message>
    <message>
        <source>%1 may be read by others; left as it is (chmod 600 or 700 makes it private)</source>
        <translation>%1 ist für andere lesbar; so belassen (chmod 600 oder 700 macht es privat)</translation>
    </message>
    <message>
        <source>on-line</source>
        <translation>online</translation>
    </message>
    <message>
        <source>off-line</source>
        <translation>offline</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>Removed %1 and its %2 cards.</source>
        <translation>%1 und seine %2 Karten entfernt.</translation>
    </message>
    <message>
        <source>Invitation sent; waiting %1 s for answers.</source>
        <translation>Einladung gesendet; warte %1 s auf Antworten.</translation>
    </message>
    <message>
        <source>stored</source>
        <translation>gespeichert</translation>
    </message>
    <message>
        <source>new</source>
        <translation>neu</translation>
    </message>
    <message>
        <source>history entry %1 does not match: %2</source>
        <translation>Verlaufseintrag %1 stimmt nicht: %2</translation>
    </message>
    <message>
        <source>The history is whole: %1 entries.</source>
        <translation>Der Verlauf ist vollständig: %1 Einträge.</translation>
    </message>
    <message>
        <source>%1 has no MAC of 12 hexadecimal digits</source>
        <translation>%1 hat keine MAC aus 12 Hexadezimalziffern</translation>
    </message>
    <message>
        <source>--use-default needs --device</source>
        <translation>--use-default braucht --device</translation>
    </message>
    <message>
        <source>user and password take at most %1 characters</source>
        <translation>Benutzer und Passwort haben höchstens %1 Zeichen</translation>
    </message>
    <message>
        <source>[%1] mode %2, user &quot;%3&quot;, password %4
</source>
        <translation>[%1] Verfahren %2, Benutzer „%3“, Passwort %4
</translation>
    </message>
    <message>
        <source>not set</source>
        <translation>nicht gesetzt</translation>
    </message>
    <message>
        <source>set</source>
        <translation>gesetzt</translation>
    </message>
    <message>
        <source>%1 %2 cards on %3 devices.</source>
        <translation>%1 %2 Karten auf %3 Geräten.</translation>
    </message>
    <message>
        <source>Stopped:</source>
        <translation>Angehalten:</translation>
    </message>
    <message>
        <source>give --from DEVICE... or --all</source>
        <translation>geben Sie --from GERÄT... oder --all an</translation>
    </message>
    <message>
        <source>%1: source %2 rows sha256 %3, target %4 rows sha256 %5: %6
</source>
        <translation>%1: Quelle %2 Zeilen sha256 %3, Ziel %4 Zeilen sha256 %5: %6
</translation>
    </message>
    <message>
        <source>same</source>
        <translation>gleich</translation>
    </message>
    <message>
        <source>DIFFERENT</source>
        <translation>VERSCHIEDEN</translation>
    </message>
    <message>
        <source>%1: the same %2 cards
</source>
        <translation>%1: dieselben %2 Karten
</translation>
    </message>
    <message>
        <source>%1: %2 only on the device, %3 only stored, %4 differ
</source>
        <translation>%1: %2 nur auf dem Gerät, %3 nur gespeichert, %4 abweichend
</translation>
    </message>
    <message>
        <source>  + %1 only on the device
</source>
        <translation>  + %1 nur auf dem Gerät
</translation>
    </message>
    <message>
        <source>  - %1 only stored
</source>
        <translation>  - %1 nur gespeichert
</translation>
    </message>
    <message>
        <source>  ~ %1 differs in %2
</source>
        <translation>  ~ %1 weicht ab in %2
</translation>
    </message>
    <message>
        <source>--pending chooses the devices itself</source>
        <translation>--pending wählt die Geräte selbst</translation>
    </message>
    <message>
        <source>No device has changes to send.</source>
        <translation>Kein Gerät hat Änderungen zu senden.</translation>
    </message>
    <message>
        <source>the report could not be written to %1</source>
        <translation>der Bericht konnte nicht nach %1 geschrieben werden</translation>
    </message>
    <message>
        <source>%1; report %2
</source>
        <translation>%1; Bericht %2
</translation>
    </message>
    <message>
        <source>there is no person &quot;%1&quot;</source>
        <translation>es gibt keine Person „%1“</translation>
    </message>
    <message>
        <source>there is no group &quot;%1&quot;</source>
        <translation>es gibt keine Gruppe „%1“</translation>
    </message>
    <message>
        <source>%1: %2 to add, %3 to change, %4 to remove, %5 not managed
</source>
        <translation>%1: %2 hinzuzufügen, %3 zu ändern, %4 zu entfernen, %5 nicht verwaltet
</translation>
    </message>
    <message>
        <source>  ! conflict: %1 on %2: the groups &quot;%3&quot; and &quot;%4&quot; give windows one card cannot carry; the cards are left as they are
</source>
        <translation>  ! Konflikt: %1 auf %2: die Gruppen „%3“ und „%4“ geben Zeitfenster, die eine Karte nicht tragen kann; die Karten bleiben, wie sie sind
</translation>
    </message>
    <message>
        <source>No change.</source>
        <translation>Keine Änderung.</translation>
    </message>
    <message>
        <source>%1 cards to change on %2 devices, %3 conflicts.</source>
        <translation>%1 Karten zu ändern auf %2 Geräten, %3 Konflikte.</translation>
    </message>
    <message>
        <source>%1 The codes %2 were removed from %3 devices.</source>
        <translation>%1 Die Codes %2 wurden von %3 Geräten entfernt.</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(keine)</translation>
    </message>
    <message>
        <source>%1 could not be read back: %2</source>
        <translation>%1 konnte nicht zurückgelesen werden: %2</translation>
    </message>
    <message>
        <source>%1 still holds %2</source>
        <translation>%1 hält noch %2</translation>
    </message>
    <message>
        <source>Read back: none of the %1 devices holds a code of %2.</source>
        <translation>Zurückgelesen: keines der %1 Geräte hält einen Code von %2.</translation>
    </message>
    <message>
        <source>%1 %2 added, %3 changed, %4 removed.</source>
        <translation>%1 %2 hinzugefügt, %3 geändert, %4 entfernt.</translation>
    </message>
    <message>
        <source>device %1</source>
        <translation>Gerät %1</translation>
    </message>
    <message>
        <source>card %1</source>
        <translation>Karte %1</translation>
    </message>
    <message>
        <source>visitor end</source>
        <translation>Ende der Besucherkarte</translation>
    </message>
    <message>
        <source>HTTPS mark</source>
        <translation>HTTPS-Einstellung</translation>
    </message>
    <message>
        <source>card</source>
        <translation>Karte</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no head (an entry&apos;s number and its hash: N:HASH)</source>
        <translation>„%1“ ist kein Kopf (Nummer eines Eintrags und sein Hash: N:HASH)</translation>
    </message>
    <message>
        <source>... and %1 more</source>
        <translation>... und %1 weitere</translation>
    </message>
    <message>
        <source>%1 stored rows are not as the history&apos;s %2 entries say.</source>
        <translation>%1 gespeicherte Zeilen sind nicht so, wie es die %2 Einträge des Verlaufs sagen.</translation>
    </message>
    <message>
        <source>up</source>
        <translation>aktiv</translation>
    </message>
    <message>
        <source>down</source>
        <translation>ausgefallen</translation>
    </message>
    <message>
        <source>pending</source>
        <translation>ausstehend</translation>
    </message>
    <message>
        <source>waiting</source>
        <translation>wartet</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>%1: handed to agent %2, waiting for its result.</source>
        <translation>%1: an Agent %2 übergeben, warte auf sein Ergebnis.</translation>
    </message>
    <message>
        <source>--agent chooses the devices itself</source>
        <translation>--agent wählt die Geräte selbst</translation>
    </message>
    <message>
        <source>No device was heard by agent %1.</source>
        <translation>Agent %1 hat kein Gerät gehört.</translation>
    </message>
</context>
</TS>
