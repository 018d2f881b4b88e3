<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="pl_PL">
<context>
    <name>AcceptRezedeificationParametersDialog</name>
    <message>
        <location filename="../../rezede/AcceptRezedeificationParametersDialog.cpp" line="+342"/>
        <source>od</source>
        <translation>from</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>do</source>
        <translation>to</translation>
    </message>
    <message>
        <location line="-153"/>
        <location line="+158"/>
        <source>na karcie</source>
        <translation>on the card</translation>
    </message>
    <message>
        <location line="-166"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Potwierdzenie parametrów odnowienia</source>
        <translation>Confirmation of the renewal parameters</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odnawiasz certyfikat:</source>
        <translation>You are renewing the certificate:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Na certyfikat:</source>
        <translation>Into the certificate:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Okres ważności:</source>
        <translation>Validity period:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>od .. do ..</source>
        <translation>from .. to ..</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisany:</source>
        <translation>Stored:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Dane użytkownika:</source>
        <translation>User data:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Imię:</source>
        <translation>Given name:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwisko:</source>
        <translation>Surname:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pseudonim:</source>
        <translation>Pseudonym:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa powszechna:</source>
        <translation>Common name:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kraj:</source>
        <translation>Country:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Województwo:</source>
        <translation>Province:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lokalizacja:</source>
        <translation>Locality:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Organizacja:</source>
        <translation>Organisation:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jednostka organizacyjna:</source>
        <translation>Organisational unit:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dane kontaktowe</source>
        <translation>Contact data</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Twój mail:</source>
        <translation>Your e-mail:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu komórkowego:</source>
        <translation>Mobile phone number:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Popraw dane kontaktowe</source>
        <translation>Correct the contact data</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
    <message>
        <location line="+141"/>
        <source>w chmurze (tolvo)</source>
        <translation>in the cloud (tolvo)</translation>
    </message>
    <message>
        <location line="-157"/>
        <location line="+161"/>
        <location line="+4"/>
        <source>na dotychczasowym nośniku</source>
        <translation>on the current carrier</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>na nowej karcie</source>
        <translation>on a new card</translation>
    </message>
</context>
<context>
    <name>ActivateCardDialog</name>
    <message>
        <location filename="../activation/ActivationCode.cpp" line="+23"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (błędna liczba tokenów)</source>
        <translation>Invalid activation code file format (wrong number of tokens)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (pusty iv)</source>
        <translation>Invalid activation code file format (empty iv)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (pusty certyfikat)</source>
        <translation>Invalid activation code file format (empty certificate)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (błąd deszyfrowania)</source>
        <translation>Invalid activation code file format (decryption error)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (błędna długość PIN&apos;u)</source>
        <translation>Invalid activation code file format (wrong PIN length)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Konfiguracja: Brak klucza kodów aktywacyjnych (ustawienie GuiActivationCodeKey). Nie można odczytać kodu.</source>
        <translation>Configuration: The activation code key is missing (setting GuiActivationCodeKey). The code cannot be read.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (nie można odszyfrować PIN&apos;u)</source>
        <translation>Invalid activation code file format (the PIN cannot be decrypted)</translation>
    </message>
    <message>
        <location filename="../activation/ActivateCardDialog.cpp" line="+399"/>
        <location filename="../activation/ActivateCardDialogForm.h" line="+181"/>
        <source>Potwierdzenie PUK-a</source>
        <translation>PUK confirmation</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../activation/ActivateCardDialogForm.h" line="-1"/>
        <source>Kod PUK:</source>
        <translation>PUK code:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../activation/ActivateCardDialogForm.h" line="-5"/>
        <location line="+3"/>
        <source>Kod PIN:</source>
        <translation>PIN code:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../activation/ActivateCardDialogForm.h" line="-2"/>
        <location line="+3"/>
        <source>Potwierdzenie PIN-u:</source>
        <translation>PIN confirmation:</translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>from %1 to %n character</numerusform>
            <numerusform>from %1 to %n characters</numerusform>
        </translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+3"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>The settings could not be saved.
%1</translation>
    </message>
    <message>
        <location line="+431"/>
        <source>Kod PIN zawiera nieprawidłowe znaki.</source>
        <translation>The PIN code contains invalid characters.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Kod PIN2 zawiera nieprawidłowe znaki.</source>
        <translation>The PIN2 code contains invalid characters.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Kod PUK zawiera nieprawidłowe znaki.</source>
        <translation>The PUK code contains invalid characters.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie wszystkie wymagane pola zostały uzupełnione.</source>
        <translation>Not all required fields have been filled in.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Niepoprawnie powtórzony kod.</source>
        <translation>The code was repeated incorrectly.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nieprawidłowy kod aktywacyjny</source>
        <translation>Invalid activation code</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd!
</source>
        <translation>An error occurred!
</translation>
    </message>
    <message>
        <location line="+36"/>
        <location line="+132"/>
        <source>Nie znaleziono tokenu o określonej nazwie!
</source>
        <translation>No token with the given name was found!
</translation>
    </message>
    <message>
        <location line="-106"/>
        <location line="+165"/>
        <location line="+23"/>
        <source>Karta aktywowana.</source>
        <translation>The card has been activated.</translation>
    </message>
    <message>
        <location line="-188"/>
        <source>Karta została aktywowana ale nie udało się zainstalować certyfikatu.</source>
        <translation>The card has been activated but the certificate could not be installed.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Wystąpił błąd podczas instalacji certyfikatu na karcie.
Czy chcesz spróbować ponownie?</source>
        <translation>An error occurred while installing the certificate on the card.
Do you want to try again?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd</source>
        <translation>Error</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Błędny PIN do podpisu</source>
        <translation>Wrong signature PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+13"/>
        <location line="+94"/>
        <location line="+2"/>
        <location line="+3"/>
        <source>Wystąpił bład podczas logowania</source>
        <translation>An error occurred while logging in</translation>
    </message>
    <message>
        <location line="-100"/>
        <source>Błędny PIN do karty</source>
        <translation>Wrong card PIN</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Certyfikat został nagrany.</source>
        <translation>The certificate has been written.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nie udało się zainstalować certyfikatu.</source>
        <translation>The certificate could not be installed.</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Czy chcesz zainstalować certyfikat?</source>
        <translation>Do you want to install the certificate?</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Karta została zainicjalizowana ale nie udało się zainstalować certyfikatu.</source>
        <translation>The card has been initialised but the certificate could not be installed.</translation>
    </message>
    <message>
        <location filename="../activation/ActivateCardDialogForm.h" line="-8"/>
        <source>Aktywacja karty</source>
        <translation>Card activation</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Status pinu użytkownika:</source>
        <translation>User PIN status:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>nieznany</source>
        <translation>unknown</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token 1:</source>
        <translation>Token 1:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Token 2:</source>
        <translation>Token 2:</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Pokaż PIN</source>
        <translation>Show PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pokaż PUK</source>
        <translation>Show PUK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacje o karcie</source>
        <translation>Card information</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token:</source>
        <translation>Token:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik:</source>
        <translation>Reader:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty:</source>
        <translation>Card type:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat użytkownika:</source>
        <translation>User certificate:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>nie został wczytany</source>
        <translation>not loaded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odśwież</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Język</source>
        <translation>Language</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aktywuj</source>
        <translation>Activate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>ActivateKarvenPinDialog</name>
    <message>
        <location filename="../../rezede/ActivateKarvenPinDialog.cpp" line="+81"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Aktywacja nowej karty</source>
        <translation>New card activation</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nadaj nowe kody PIN i PUK do nowej karty</source>
        <translation>Set new PIN and PUK codes for the new card</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Kod PIN:</source>
        <translation>PIN code:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Potwierdzenie PIN-u:</source>
        <translation>PIN confirmation:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ograniczenia</source>
        <translation>limits</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Token1:</source>
        <translation>Token1:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Token2:</source>
        <translation>Token2:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Kod PUK:</source>
        <translation>PUK code:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Potwierdzenie PUK-a</source>
        <translation>PUK confirmation</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Przerwij recertyfikację</source>
        <translation>Stop the recertification</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
    <message numerus="yes">
        <location line="+63"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>from %1 to %n character</numerusform>
            <numerusform>from %1 to %n characters</numerusform>
        </translation>
    </message>
    <message>
        <location line="+130"/>
        <source>Czy chcesz anulować recertyfikację?</source>
        <translation>Do you want to cancel the recertification?</translation>
    </message>
</context>
<context>
    <name>ActivationCodeDialog</name>
    <message>
        <location filename="../cardservice/ActivationCodeDialog.ui" line="+98"/>
        <source>Sprawdzanie karty</source>
        <translation>Card check</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Zawartość karty można odczytać dopiero po podaniu kodu aktywacyjnego. Podaj kod aktywacyjny do karty otrzymany w wiadomości e-mail lub wskaż plik z otrzymanym kodem.</source>
        <translation>The card&apos;s content can only be read once the activation code is given. Enter the card&apos;s activation code received by e-mail or choose the file with the code you received.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Kod aktywacyjny:</source>
        <translation>Activation code:</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Ścieżka do pliku z kodem aktywacyjnym:</source>
        <translation>Path to the activation-code file:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Wskaż...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Aktywuj</source>
        <translation>Activate</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location filename="../cardservice/ActivationCodeDialog.cpp" line="+54"/>
        <source>Zawartość karty można odczytać dopiero po podaniu kodu aktywacyjnego.</source>
        <translation>The card&apos;s content can only be read once the activation code is given.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Import certyfikatu</source>
        <translation>Certificate import</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podaj kod aktywacyjny, z którego zostanie zaimportowany certyfikat.</source>
        <translation>Enter the activation code from which the certificate will be imported.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Importuj certyfikat</source>
        <translation>Import certificate</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Błąd otwarcia pliku z kodem aktywacyjnym</source>
        <translation>Error opening the activation-code file</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowa zawartość pliku z kodem aktywacyjnym</source>
        <translation>Invalid content of the activation-code file</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym</source>
        <translation>Invalid format of the activation-code file</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Kod aktywacyjny (*.cac)</source>
        <translation>Activation code (*.cac)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Wybierz plik z kodem aktywacyjnym</source>
        <translation>Choose the activation-code file</translation>
    </message>
</context>
<context>
    <name>AtomicFileWriter</name>
    <message>
        <location filename="../mainwindow/AtomicFileWriter.h" line="+101"/>
        <source>Brak miejsca na dysku.</source>
        <translation>No space left on the disk.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczono limit miejsca na dysku.</source>
        <translation>The disk quota has been exceeded.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>System plików jest tylko do odczytu.</source>
        <translation>The file system is read-only.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak praw do zapisu.</source>
        <translation>No permission to write.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Folder docelowy nie istnieje.</source>
        <translation>The target folder does not exist.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazana ścieżka jest folderem.</source>
        <translation>The path given is a folder.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wejścia/wyjścia.</source>
        <translation>Input/output error.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik jest zajęty przez inny program. Spróbuj ponownie.</source>
        <translation>The file is in use by another program. Try again.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd systemu: %1</source>
        <translation>System error: %1</translation>
    </message>
</context>
<context>
    <name>BasicTypeWizardPage</name>
    <message>
        <location filename="../actions/BasicTypeWizardPage.cpp" line="+90"/>
        <source>GroupBox</source>
        <translation>GroupBox</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Katalogi wyjściowe</source>
        <translation>Output folders</translation>
    </message>
</context>
<context>
    <name>CardActivatedDialog</name>
    <message>
        <location filename="../../rezede/CardActivatedDialog.cpp" line="+94"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Twoja nowa karta została aktywowana już wcześniej, w tym posiada nadane już kody PIN, PUK. Jeśli to Ty nadałeś kody PIN, PUK (przy wcześniejszym uruchomieniu programu), wprowadź poniżej kod PIN do karty i wciśnij „Dalej&quot;</source>
        <translation>Your new card has already been activated, so its PIN and PUK codes are already set. If you set the PIN and PUK codes yourself (when you ran the program earlier), enter the card PIN below and press &quot;Next&quot;</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Jeśli jednak to nie Ty nadałeś kody PIN, PUK do tej karty, NIE może być ona użyta do odnowienia certyfikatu (bo inna osoba miała możliwość wykonania podpisu tą kartą). W takim przypadku zakończ program i skontaktuj się z infolinią Dalvon.</source>
        <translation>If, however, you did not set the PIN and PUK codes of this card, it must NOT be used to renew the certificate (because another person could have signed with this card). In that case, close the program and contact the Dalvon helpline.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Podaj kod PIN do nowej karty:</source>
        <translation>Enter the PIN of the new card:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podaj kod PIN do podpisu na nowej karcie</source>
        <translation>Enter the signature PIN of the new card</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opcje zaawansowane</source>
        <translation>Advanced options</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończ program</source>
        <translation>Quit the program</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
</context>
<context>
    <name>CardDiagnosticMainWindow</name>
    <message>
        <location filename="../cards/CardDiagnosticMainWindow.cpp" line="+107"/>
        <source>Brak karty</source>
        <translation>No card</translation>
    </message>
    <message>
        <location line="+141"/>
        <location line="+33"/>
        <source>Brak czytnika</source>
        <translation>No reader</translation>
    </message>
    <message>
        <location line="+249"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Certificate files (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Zapisz plik</source>
        <translation>Save file</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>The file %1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>An error occurred while opening the file:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
No permission to write</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Wystapił błąd podczas zapisywania pliku:
</source>
        <translation>An error occurred while writing the file:
</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Certyfikat został poprawnie zapisany do pliku:
</source>
        <translation>The certificate was saved to the file:
</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>widok pcsc</source>
        <translation>PC/SC view</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>widok pkcs#11</source>
        <translation>PKCS#11 view</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Wystąpił błąd!</source>
        <translation>An error occurred!</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Autoryzacja zakończona niepowodzeniem.</source>
        <translation>Authorisation failed.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Twój PIN administratora to:</source>
        <translation>Your administrator PIN is:</translation>
    </message>
    <message>
        <location filename="../cards/CardDiagnosticMainWindowForm.cpp" line="+79"/>
        <source>Widok</source>
        <translation>View</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Wykryta karta</source>
        <translation>Detected card</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Model</source>
        <translation>Model</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nr seryjny:</source>
        <translation>Serial no.:</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Certyfikat</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Certyfikat jest zarejestrowany w systemie.</source>
        <translation>The certificate is registered in the system.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Token</source>
        <translation>Token</translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+35"/>
        <source>Nazwa:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <location line="-34"/>
        <source>Numer seryjny:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+34"/>
        <source>Producent:</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <location line="-33"/>
        <source>Model:</source>
        <translation>Model:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Minimalna długość PIN-u:</source>
        <translation>Minimum PIN length:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Maksymalna długość PIN-u:</source>
        <translation>Maximum PIN length:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Całkowita pamięć na obiekty prywatne:</source>
        <translation>Total memory for private objects:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wolna pamięć na obiekty prywatne:</source>
        <translation>Free memory for private objects:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Całkowita pamięć na obiekty publiczne:</source>
        <translation>Total memory for public objects:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wolna pamięć na obiekty publiczne:</source>
        <translation>Free memory for public objects:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Czytnik</source>
        <translation>Reader</translation>
    </message>
</context>
<context>
    <name>CardDiagnosticToolBar</name>
    <message>
        <location filename="../cards/CardDiagnosticToolBar.cpp" line="+25"/>
        <source>Odśwież widok</source>
        <translation>Refresh view</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zarejestruj certyfikat w systemie</source>
        <translation>Register the certificate in the system</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz certyfikat na dysku</source>
        <translation>Save the certificate to disk</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobierz PIN Administratora</source>
        <translation>Download the administrator PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włącz logowanie</source>
        <translation>Turn logging on</translation>
    </message>
</context>
<context>
    <name>CardServiceManager</name>
    <message>
        <location filename="../cardservice/CardServiceManager.cpp" line="+663"/>
        <source>Błąd podczas inicjowania bibliotek PKCS#11!</source>
        <translation>Error while initialising the PKCS#11 libraries!</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+14"/>
        <location line="+8"/>
        <source>Nie udało się przeszukać dostępnych certyfikatów!</source>
        <translation>The available certificates could not be searched!</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nie można zmienić PIN&apos;u jeżeli nie ma na karcie żadnego certyfikatu.</source>
        <translation>The PIN cannot be changed when there is no certificate on the card.</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>W celu autoryzacji zostaniesz teraz poproszony o podanie PIN&apos;u do podpisu.</source>
        <translation>For authorisation you will now be asked for your signing PIN.</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+81"/>
        <source>Anulowano operację.</source>
        <translation>The operation was cancelled.</translation>
    </message>
    <message>
        <location line="-42"/>
        <source>Nie udało się pobrać z serwera PUK&apos;u do karty.</source>
        <translation>The card&apos;s PUK could not be fetched from the server.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Autoryzacja zakończona niepowodzeniem.</source>
        <translation>Authorisation failed.</translation>
    </message>
</context>
<context>
    <name>CertDialog</name>
    <message>
        <location filename="../viewers/CertDialog.ui" line="+69"/>
        <location filename="../viewers/CertDialog.cpp" line="+87"/>
        <source>Szczegóły certyfikatu</source>
        <translation>Certificate details</translation>
    </message>
    <message>
        <location filename="../viewers/CertDialog.cpp" line="-34"/>
        <source>Eksportuj</source>
        <translation>Export</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Certificate files (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zapisz plik</source>
        <translation>Save file</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>The file %1 already exists.
Do you want to replace it?</translation>
    </message>
</context>
<context>
    <name>CertExtensionsQTreeWidgetItem</name>
    <message>
        <location filename="../viewers/CertExtensionsQTreeWidgetItem.cpp" line="+55"/>
        <source>Błąd odczytu rozszerzenia QcType</source>
        <translation>Error reading the QcType extension</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+791"/>
        <source>Podpis elektroniczny</source>
        <translation>Electronic signature</translation>
    </message>
    <message>
        <location line="-789"/>
        <source>Pieczęć elektroniczna</source>
        <translation>Electronic seal</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Uwierzytelnianie witryn</source>
        <translation>Website authentication</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Lokalizacja polityki kwalifikowanych usług zaufania. Język: %1, URL: %2
</source>
        <translation>Location of the qualified trust service policy. Language: %1, URL: %2
</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Waluta nieznana</source>
        <translation>Unknown currency</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nieznana waluta (kod waluty: %1)</source>
        <translation>Unknown currency (currency code: %1)</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+26"/>
        <location line="+28"/>
        <source>brak informacji!</source>
        <translation>no information!</translation>
    </message>
    <message>
        <location line="-51"/>
        <location line="+27"/>
        <location line="+28"/>
        <source>błąd odczytu wartości!</source>
        <translation>error reading the value!</translation>
    </message>
    <message>
        <location line="-34"/>
        <source>Wskazanie w czyim imieniu działa podmiot składając podpis: </source>
        <translation>On whose behalf the subject acts when signing: </translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Podmiot składając podpis działa w imieniu własnym</source>
        <translation>The subject signs on its own behalf</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podmiot składając podpis działa jako przedstawiciel innej osoby fizycznej, osoby prawnej, albo jednostki organizacyjnej nie posiadającej osobowości prawnej</source>
        <translation>The subject signs as a representative of another natural person, a legal person or an organisational unit without legal personality</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Podmiot składając podpis działa w charakterze członka organu albo organu osoby prawnej, albo jednostki organizacyjnej nie posiadającej osobowości prawnej</source>
        <translation>The subject signs as a member of a body or as a body of a legal person or of an organisational unit without legal personality</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Podmiot składając podpis działa jako organ władzy publicznej</source>
        <translation>The subject signs as a public authority</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nierozpoznane wskazanie w czyim imieniu działa podmiot składając podpis</source>
        <translation>Unrecognised indication of on whose behalf the subject signs</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Okres przechowywania: </source>
        <translation>Retention period: </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Certyfikat wystawiony dla osoby fizycznej</source>
        <translation>Certificate issued to a natural person</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nierozpoznany typ informacji semantycznych: %1</source>
        <translation>Unrecognised semantics information type: %1</translation>
    </message>
    <message>
        <location line="+167"/>
        <source>Atrybuty katalogu podmiotu (SubjectDirectoryAttributes)</source>
        <translation>Subject directory attributes (SubjectDirectoryAttributes)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Identyfikator klucza podmiotu (SubjectKeyIdentifier)</source>
        <translation>Subject key identifier (SubjectKeyIdentifier)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zastosowanie klucza (KeyUsage)</source>
        <translation>Key usage (KeyUsage)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Okres stosowania klucza prywatnego (PrivateKeyUsagePeriod)</source>
        <translation>Private key usage period (PrivateKeyUsagePeriod)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nazwa alternatywna podmiotu (SubjectAltName)</source>
        <translation>Subject alternative name (SubjectAltName)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nazwa alternatywna wystawcy (IssuerAltName)</source>
        <translation>Issuer alternative name (IssuerAltName)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podstawowe ograniczenia (BasicConstraints)</source>
        <translation>Basic constraints (BasicConstraints)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wystawca certyfikatu (CertificateIssuer)</source>
        <translation>Certificate issuer (CertificateIssuer)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ograniczenia nazw (NameConstraints)</source>
        <translation>Name constraints (NameConstraints)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Polityki certyfikatu (CertificatePolicies)</source>
        <translation>Certificate policies (CertificatePolicies)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator klucza wystawcy (AuthorityKeyIdentifier)</source>
        <translation>Authority key identifier (AuthorityKeyIdentifier)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ograniczenia polityk (PolicyConstraints)</source>
        <translation>Policy constraints (PolicyConstraints)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Rozszerzone zastosowania klucza (ExtendedKeyUsage)</source>
        <translation>Extended key usage (ExtendedKeyUsage)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>InhibitAnyPolicy (zabronione używanie identyfikatora ANY POLICY)</source>
        <translation>InhibitAnyPolicy (use of the ANY POLICY identifier prohibited)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Punkt dystrybucji list CRL (CrlDistibutionPoint)</source>
        <translation>CRL distribution point (CrlDistibutionPoint)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Punkt dystrybucji najnowszej listy CRL (Freshest CRL)</source>
        <translation>Distribution point of the freshest CRL (Freshest CRL)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Dostęp do informacji o wystawcy (AuthorityInfoAccess)</source>
        <translation>Authority information access (AuthorityInfoAccess)</translation>
    </message>
    <message>
        <location line="+64"/>
        <source>do podpisów,</source>
        <translation>for signatures,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>niezaprzeczalność,</source>
        <translation>non-repudiation,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania kluczy,</source>
        <translation>for key encipherment,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania danych,</source>
        <translation>for data encipherment,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do uzgadniania kluczy,</source>
        <translation>for key agreement,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania certyfikatów,</source>
        <translation>for signing certificates,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania CRL-i,</source>
        <translation>for signing CRLs,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do szyfrowania,</source>
        <translation>encipherment only,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do deszyfrowania,</source>
        <translation>decipherment only,</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>nierozpoznany typ zastosowania</source>
        <translation>unrecognised usage type</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Od</source>
        <translation>From</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Do</source>
        <translation>To</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Certyfikat użytkownika końcowego</source>
        <translation>End-entity certificate</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Certyfikat urzędu</source>
        <translation>Authority certificate</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Maksymalna długość ścieżki certyfikacji </source>
        <translation>Maximum certification path length </translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Kwalifikator typu CPS</source>
        <translation>CPS qualifier</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Kwalifikator typu UserNotice (powiadomienie użytkownika)</source>
        <translation>UserNotice qualifier (user notice)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Kwalifikator o identyfikatorze: </source>
        <translation>Qualifier with the identifier: </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Organizacja: </source>
        <translation>Organisation: </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Numery referencyjne: </source>
        <translation>Reference numbers: </translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+2"/>
        <source>Tekst powiadomienia:</source>
        <translation>Notice text:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Mapowanie polityki </source>
        <translation>Mapping of policy </translation>
    </message>
    <message>
        <location line="+0"/>
        <source> na politykę </source>
        <translation> to policy </translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Parametry certyfikatu wystawcy:</source>
        <translation>Issuer certificate parameters:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Numer seryjny: </source>
        <translation>Serial number: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa wystawcy</source>
        <translation>Issuer name</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Włączone wymuszanie obecności akceptowanych polityk na ścieżce począwszy od certyfikatu nr </source>
        <translation>Explicit acceptable policies required on the path starting from certificate no. </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Włączony zakaz mapowania polityk na ścieżce począwszy od certyfikatu nr </source>
        <translation>Policy mapping inhibited on the path starting from certificate no. </translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Włączony zakaz używania identyfikatora ANY POLICY począwszy od certyfikatu nr </source>
        <translation>Use of the ANY POLICY identifier inhibited starting from certificate no. </translation>
    </message>
    <message>
        <location line="+18"/>
        <source>nieużywane</source>
        <translation>unused</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>kompromitacja klucza</source>
        <translation>key compromise</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>kompromitacja klucza urzędu</source>
        <translation>authority key compromise</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>zmiana przynależności użytkownika</source>
        <translation>change of the user&apos;s affiliation</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>wymiana klucza</source>
        <translation>key superseded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>zakończenie działalności</source>
        <translation>cessation of operation</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>zawieszenie certyfikatu</source>
        <translation>certificate hold</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>cofnięcie przywileju zawartego w certyfikacie</source>
        <translation>withdrawal of a privilege held in the certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>kompromitacja urzędu certyfikacji atrybutów</source>
        <translation>attribute authority compromise</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Punkt dystrybucji CRL</source>
        <translation>CRL distribution point</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nazwa punktu dystrybucji (pełna nazwa)</source>
        <translation>Distribution point name (full name)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nazwa punktu dystrybucji (nazwa względna)</source>
        <translation>Distribution point name (relative name)</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Przyczyny unieważnień w dystrybuowanych listach CRL</source>
        <translation>Revocation reasons in the distributed CRLs</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Wystawca dystrybuowanych list CRL</source>
        <translation>Issuer of the distributed CRLs</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Metoda dostępu: OCSP</source>
        <translation>Access method: OCSP</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: wystawcy certyfikatów urzędu</source>
        <translation>Access method: CA issuers</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: repozytorium urzędu</source>
        <translation>Access method: CA repository</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: sygnatura czasowa</source>
        <translation>Access method: time-stamping</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: nieznana</source>
        <translation>Access method: unknown</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Microsoft Domain Controler GUID</source>
        <translation>Microsoft Domain Controler GUID</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Microsoft Principal Name</source>
        <translation>Microsoft Principal Name</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Inna nazwa</source>
        <translation>Other name</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Adres poczty elektronicznej (e-mail)</source>
        <translation>E-mail address</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nazwa domeny internetowej DNS</source>
        <translation>DNS domain name</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Adres X.400</source>
        <translation>X.400 address</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator wyróżniający</source>
        <translation>Distinguished name</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nazwa strony EDI</source>
        <translation>EDI party name</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator URI</source>
        <translation>URI</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Adres IP</source>
        <translation>IP address</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zarejestrowany identyfikator</source>
        <translation>Registered identifier</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nieznany typ</source>
        <translation>Unknown type</translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Certyfikat jest certyfikatem kwalifikowanym</source>
        <translation>The certificate is a qualified certificate</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Klucz publiczny znajduje się na QSCD</source>
        <translation>The public key is on a QSCD</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator semantyki: Natural</source>
        <translation>Semantics identifier: Natural</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Identyfikator semantyki: Legal</source>
        <translation>Semantics identifier: Legal</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Kwota limitu transakcji, którą można potwierdzić za pomocą certyfikatu: </source>
        <translation>Transaction value limit that can be confirmed with the certificate: </translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements):</source>
        <translation>Statements of the qualified certificate issuer (QcStatements):</translation>
    </message>
    <message>
        <location line="-489"/>
        <source>Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements)</source>
        <translation>Qualified certificate issuer statements (QcStatements)</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>krytyczne</source>
        <translation>critical</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>niekrytyczne</source>
        <translation>non-critical</translation>
    </message>
</context>
<context>
    <name>CertificateDetailsWidget</name>
    <message>
        <location filename="../viewers/CertificateDetailsWidget.cpp" line="+42"/>
        <source>Kraj</source>
        <translation>Country</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Miejscowość</source>
        <translation>Locality</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Województwo</source>
        <translation>State or province</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Organizacja</source>
        <translation>Organisation</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jednostka organizacyjna</source>
        <translation>Organisational unit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa powszechna</source>
        <translation>Common name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tytuł</source>
        <translation>Title</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres</source>
        <translation>Address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>E - mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwisko</source>
        <translation>Surname</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Imię</source>
        <translation>Given name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unikalny identyfikator</source>
        <translation>Unique identifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+212"/>
        <source>Numer seryjny</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <location line="-211"/>
        <source>Opis</source>
        <translation>Description</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu</source>
        <translation>Telephone number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu ISDN</source>
        <translation>ISDN number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa domeny</source>
        <translation>Domain component</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pseudonim</source>
        <translation>Pseudonym</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres ulicy</source>
        <translation>Street address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa niestrukturalna</source>
        <translation>Unstructured name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres niestrukturalny</source>
        <translation>Unstructured address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod pocztowy</source>
        <translation>Postal code</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kwalifikator DN</source>
        <translation>DN qualifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator użytkownika</source>
        <translation>User ID</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator organizacji</source>
        <translation>Organisation identifier</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>do podpisów, </source>
        <translation>digital signature, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>niezaprzeczalność, </source>
        <translation>non-repudiation, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania kluczy, </source>
        <translation>key encipherment, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania danych, </source>
        <translation>data encipherment, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do uzgadniania kluczy, </source>
        <translation>key agreement, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania certyfikatów, </source>
        <translation>certificate signing, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania CRL-i, </source>
        <translation>CRL signing, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do szyfrowania, </source>
        <translation>encipher only, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do deszyfrowania, </source>
        <translation>decipher only, </translation>
    </message>
    <message>
        <location line="+106"/>
        <source>Podmiot</source>
        <translation>Subject</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Wystawca</source>
        <translation>Issuer</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Okres ważności</source>
        <translation>Validity</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>nie określone</source>
        <translation>not specified</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Szczegóły</source>
        <translation>Details</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Przeznaczenie klucza</source>
        <translation>Key usage</translation>
    </message>
</context>
<context>
    <name>CertificateListWidget</name>
    <message>
        <location filename="../viewers/CertificateListWidget.cpp" line="+56"/>
        <source>Wystawiony dla: %1
Wystawiony przez: %2
Ważny od %3 do %4</source>
        <translation>Issued to: %1
Issued by: %2
Valid from %3 to %4</translation>
    </message>
</context>
<context>
    <name>CertificateTreeWidget</name>
    <message>
        <location filename="../viewers/CertificateTreeWidget.cpp" line="+56"/>
        <source>&lt;nieznany algorytm klucza&gt;</source>
        <translation>&lt;unknown key algorithm&gt;</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>bit</source>
        <translation>bit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>bity</source>
        <translation>bits</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>bitów</source>
        <translation>bits</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>krzywa standardowa: %1</source>
        <translation>standard curve: %1</translation>
    </message>
    <message>
        <location line="+171"/>
        <source>Certyfikat nr </source>
        <translation>Certificate no. </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>domyślny</source>
        <translation>default</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Wystawca:</source>
        <translation>Issuer:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podmiot:</source>
        <translation>Subject:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ważność:</source>
        <translation>Validity:</translation>
    </message>
    <message>
        <location line="-82"/>
        <location line="+83"/>
        <source>ważny od : </source>
        <translation>valid from: </translation>
    </message>
    <message>
        <location line="-82"/>
        <location line="+83"/>
        <source>ważny do : </source>
        <translation>valid to: </translation>
    </message>
    <message>
        <location line="-85"/>
        <source>Ważność</source>
        <translation>Validity</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Klucz publiczny:</source>
        <translation>Public key:</translation>
    </message>
    <message>
        <location line="-82"/>
        <source>Klucz publiczny</source>
        <translation>Public key</translation>
    </message>
    <message>
        <location line="+84"/>
        <source>Wersja certyfikatu:</source>
        <translation>Certificate version:</translation>
    </message>
    <message>
        <location line="-83"/>
        <source>Wersja certyfikatu</source>
        <translation>Certificate version</translation>
    </message>
    <message>
        <location line="+85"/>
        <source>Numer seryjny:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <location line="-84"/>
        <source>Numer seryjny</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <location line="-12"/>
        <source>Wystawca</source>
        <translation>Issuer</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podmiot</source>
        <translation>Subject</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Rozszerzenia</source>
        <translation>Extensions</translation>
    </message>
</context>
<context>
    <name>ChangePinDialog</name>
    <message>
        <location filename="../cards/ChangePinDialog.cpp" line="+189"/>
        <source>Token:</source>
        <translation>Token:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik:</source>
        <translation>Reader:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty:</source>
        <translation>Card type:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacje o karcie</source>
        <translation>Card information</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pozostała liczba prób: XX</source>
        <translation>Tries left: XX</translation>
    </message>
    <message>
        <location line="+146"/>
        <source>Nowy PIN</source>
        <translation>New PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Powtórzenie PIN-u</source>
        <translation>Repeat PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PIN-u</source>
        <translation>PIN length</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Zmiana PIN-u</source>
        <translation>Change PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aktualny PIN</source>
        <translation>Current PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zmień</source>
        <translation>Change</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Kod PUK</source>
        <translation>PUK code</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+36"/>
        <location line="+291"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Cannot read the token information.</translation>
    </message>
    <message>
        <location line="-287"/>
        <location line="+291"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>No reader found.</translation>
    </message>
    <message>
        <location line="-272"/>
        <location line="+127"/>
        <source>Nie znaleziono tokenu.</source>
        <translation>No token found.</translation>
    </message>
    <message>
        <location line="-95"/>
        <location line="+41"/>
        <source>PIN użytkownika nie jest zainicjalizowany.</source>
        <translation>The user PIN is not initialised.</translation>
    </message>
    <message>
        <location line="-40"/>
        <source>Status PIN&apos;u użytkownika jest nieznany.</source>
        <translation>The state of the user PIN is unknown.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN użytkownika nie jest zablokowany.</source>
        <translation>The user PIN is not blocked.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+316"/>
        <source>Pozostała liczba prób: </source>
        <translation>Tries left: </translation>
    </message>
    <message>
        <location line="-307"/>
        <source>PIN użytkownika jest zablokowany.</source>
        <translation>The user PIN is blocked.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Liczba pozostałych prób : </source>
        <translation>Tries left : </translation>
    </message>
    <message numerus="yes">
        <location line="+338"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>from %1 to %n character</numerusform>
            <numerusform>from %1 to %n characters</numerusform>
        </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>(wymóg profilu karty)</source>
        <translation>(the card profile&apos;s requirement)</translation>
    </message>
    <message>
        <location line="-295"/>
        <source>PIN do podpisu</source>
        <translation>Signature PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN do karty</source>
        <translation>Card PIN</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Kod PIN zawiera nieprawidłowe znaki.</source>
        <translation>The PIN contains invalid characters.</translation>
    </message>
    <message>
        <location line="+62"/>
        <location line="+15"/>
        <source>Nie udało się pobrać z serwera PUK&apos;u do karty.</source>
        <translation>The card&apos;s PUK could not be fetched from the server.</translation>
    </message>
    <message>
        <location line="+27"/>
        <location line="+107"/>
        <source>Wystąpił błąd!
</source>
        <translation>An error occurred!
</translation>
    </message>
    <message>
        <location line="-107"/>
        <source>Podany PIN jest taki sam jak poprzedni. Proszę wprowadzić inny PIN!</source>
        <translation>The PIN given is the same as the previous one. Please enter another PIN!</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>
Pozostaw podłączoną jedynie kartę, którą chcesz odblokować.</source>
        <translation>
Leave connected only the card you want to unblock.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>
Pozostaw podłączoną jedynie kartę, dla której chcesz przeprowadzić zmianę kodu PIN.</source>
        <translation>
Leave connected only the card whose PIN you want to change.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nie znaleziono oczekiwanej karty!</source>
        <translation>The expected card was not found!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nazwa tokenu</source>
        <translation>Token name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny karty</source>
        <translation>Card serial number</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Czytnik</source>
        <translation>Reader</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty</source>
        <translation>Card type</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie wszystkie wymagane pola zostały uzupełnione.</source>
        <translation>Not all required fields have been filled in.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Niepoprawnie powtórzone hasło.</source>
        <translation>The password was not repeated correctly.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Karta odblokowana.</source>
        <translation>Card unblocked.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PIN zmieniony.</source>
        <translation>PIN changed.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nieprawidłowy kod PUK.</source>
        <translation>Invalid PUK code.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Stan PIN&apos;u nieznany.</source>
        <translation>PIN state unknown.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>PIN zablokowany.</source>
        <translation>PIN blocked.</translation>
    </message>
    <message>
        <location line="-419"/>
        <source>Odblokuj kartę</source>
        <translation>Unblock card</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Odblokuj</source>
        <translation>Unblock</translation>
    </message>
    <message>
        <location line="+24"/>
        <source> Dla biblioteki: </source>
        <translation> For the library: </translation>
    </message>
    <message>
        <location line="+15"/>
        <location line="+291"/>
        <source>Nie znaleziono karty.</source>
        <translation>No card found.</translation>
    </message>
</context>
<context>
    <name>ChangePinToolBar</name>
    <message>
        <location filename="../cards/ChangeTokenPinWindow.cpp" line="+365"/>
        <source>Odśwież</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odśwież widok</source>
        <translation>Refresh the view</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Zmień PIN</source>
        <translation>Change PIN</translation>
    </message>
</context>
<context>
    <name>ChangeTokenPinWindow</name>
    <message>
        <location line="-74"/>
        <source>Wybierz token, w którym chcesz zmienić PIN</source>
        <translation>Choose the token whose PIN you want to change</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat jest zarejestrowany w systemie.</source>
        <translation>The certificate is registered in the system.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token</source>
        <translation>Token</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik</source>
        <translation>Reader</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+12"/>
        <source>Nazwa:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <location line="-11"/>
        <source>Numer seryjny:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+11"/>
        <source>Producent:</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Model:</source>
        <translation>Model:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Minimalna długość PIN-u:</source>
        <translation>Minimum PIN length:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Maksymalna długość PIN-u:</source>
        <translation>Maximum PIN length:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Całkowita pamięć na obiekty prywatne:</source>
        <translation>Total memory for private objects:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wolna pamięć na obiekty prywatne:</source>
        <translation>Free memory for private objects:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Całkowita pamięć na obiekty publiczne:</source>
        <translation>Total memory for public objects:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wolna pamięć na obiekty publiczne:</source>
        <translation>Free memory for public objects:</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>toolBar</source>
        <translation>toolBar</translation>
    </message>
    <message>
        <location line="+113"/>
        <source>Zmiana PIN w tokenie</source>
        <translation>Change the PIN of a token</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Brak karty</source>
        <translation>No card</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Brak czytnika</source>
        <translation>No reader</translation>
    </message>
    <message>
        <location line="+75"/>
        <source>widok pkcs#11</source>
        <translation>PKCS#11 view</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Nie znaleziono odpowiedniej biblioteki!</source>
        <translation>No suitable library was found!</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Jeśli nie użyłeś opcji „zaawansowanych” przy aktywacji karty, to oba PINy są takie same. Jeśli chcesz, aby tak pozostało kliknij TAK.</source>
        <translation>If you did not use the “advanced” options when activating the card, both PINs are the same. If you want to keep it that way, click YES.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Zmieniłeś PIN do podpisu. Czy chcesz też zmienić PIN do karty?</source>
        <translation>You have changed the signature PIN. Do you also want to change the card PIN?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zmieniłeś PIN do karty. Czy chcesz też zmienić PIN do podpisu?</source>
        <translation>You have changed the card PIN. Do you also want to change the signature PIN?</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zmieniono PIN do podpisu. Karta jest zabezpieczona również PINem do karty, który nie został zmieniony.</source>
        <translation>The signature PIN has been changed. The card is also protected by the card PIN, which has not been changed.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zmieniono PIN do karty. Karta jest zabezpieczona również PINem do podpisu, który nie został zmieniony.</source>
        <translation>The card PIN has been changed. The card is also protected by the signature PIN, which has not been changed.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Wystąpił błąd podczas wybierania tokenu!</source>
        <translation>An error occurred while selecting the token!</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>PIN&apos;y do podpisu i karty zostały zmienione</source>
        <translation>The signature and card PINs have been changed</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zmień PIN</source>
        <translation>Change PIN</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nie zmieniono PINu do karty, ponieważ ma on inną wartość niż PIN do podpisu. Jeśli znasz PIN do karty, możesz go zmienić poprzez klawisz </source>
        <translation>The card PIN was not changed because it differs from the signature PIN. If you know the card PIN, you can change it with the button </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nie zmieniono PINu do podpisu, ponieważ ma on inną wartość niż PIN do karty. Jeśli znasz PIN do podpisu, możesz go zmienić poprzez klawisz </source>
        <translation>The signature PIN was not changed because it differs from the card PIN. If you know the signature PIN, you can change it with the button </translation>
    </message>
</context>
<context>
    <name>ContrSignResultWizardPage</name>
    <message>
        <location filename="../actions/ContrSignResultWizardPage.cpp" line="+15"/>
        <source>Zakończono dodawanie kontrasygnaty</source>
        <translation>Countersignature completed</translation>
    </message>
</context>
<context>
    <name>ContrSignatureWizard</name>
    <message>
        <location filename="../actions/ContrSignatureWizard.cpp" line="+36"/>
        <source>Składanie kontrasygnaty</source>
        <translation>Countersigning</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Lista plików</source>
        <translation>File list</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Weryfikacja zakończona</source>
        <translation>Verification completed</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Dalej &gt;</source>
        <translation>&amp;Next &gt;</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Dodaj kontrasygnatę</source>
        <translation>Add countersignature</translation>
    </message>
</context>
<context>
    <name>ConvertLongStartWizardPage</name>
    <message>
        <location filename="../actions/ConvertLongStartWizardPage.cpp" line="+56"/>
        <source>Nie wybrano żadnego dokumentu.</source>
        <translation>No document selected.</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Dodawanie postaci archiwalnej :</source>
        <translation>Adding the archive form:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Konwertowanie do postaci LONG :</source>
        <translation>Converting to the LONG form:</translation>
    </message>
</context>
<context>
    <name>CustomTreeWidgetClass</name>
    <message>
        <location filename="../actions/CustomTreeWidget.cpp" line="+14"/>
        <source>CustomTreeWidget</source>
        <translation>CustomTreeWidget</translation>
    </message>
</context>
<context>
    <name>DialogAddSignature</name>
    <message>
        <location filename="../actions/DialogAddSignature.cpp" line="+16"/>
        <source>Dodawanie podpisu</source>
        <translation>Adding a signature</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Lista plików</source>
        <translation>File list</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Pliki z podpisami</source>
        <translation>Signature files</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie wskazano żadnych plików.</source>
        <translation>No files were selected.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Dodawanie podpisu :</source>
        <translation>Adding a signature :</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Przerwano operację dodawania podpisu</source>
        <translation>Adding a signature was interrupted</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zakończono operację dodawania podpisu</source>
        <translation>Adding a signature has finished</translation>
    </message>
</context>
<context>
    <name>DialogSign</name>
    <message>
        <location filename="../actions/DialogSign.cpp" line="+64"/>
        <source>Pieczęć elektroniczna</source>
        <translation>Electronic seal</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpis elektroniczny</source>
        <translation>Electronic signature</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Dokumenty xml (*.xml)</source>
        <translation>XML documents (*.xml)</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+25"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>Lista dokumentów XML oraz załączników</source>
        <translation>List of XML documents and attachments</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Lista plików</source>
        <translation>File list</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Dokumenty XML (*.xml)</source>
        <translation>XML documents (*.xml)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Pieczętowanie:</source>
        <translation>Sealing:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpisywanie:</source>
        <translation>Signing:</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Plik o nazwie &lt;b&gt;%1&lt;/b&gt; występuje na liście kilka razy.
Nie można umieścić pliku z podpisem w katalogu wskazanym przez użytkownika.
Aby kontynuować operację podpisywania ze wskazanymi dokumentami, zaznacz opcję &quot;Zapisz plik z podpisem w katalogu z oryginalnym dokumentem&quot;.</source>
        <translation>The file named &lt;b&gt;%1&lt;/b&gt; appears on the list more than once.
The signed file cannot be placed in the folder chosen by the user.
To continue signing the chosen documents, select the option &quot;Save the signed file in the folder of the original document&quot;.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Błąd!</source>
        <translation>Error!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie zdefiniowano miejsca, w którym mają zostać złożone podpisy.</source>
        <translation>The place where the signatures are to be made has not been defined.</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Nie wskazano żadnych plików do podpisania.</source>
        <translation>No files to sign have been chosen.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie można ustawić proxy.</source>
        <translation>The proxy cannot be set.</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>Nie można opieczętować pliku %1: %2.</source>
        <translation>Cannot seal the file %1: %2.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie można podpisać pliku %1: %2.</source>
        <translation>Cannot sign the file %1: %2.</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Nie wybrano pliku</source>
        <translation>No file chosen</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wybierz plik na rzecz którego chcesz zmienić opcje pieczęci.</source>
        <translation>Choose the file whose seal options you want to change.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wybierz plik na rzecz którego chcesz zmienić opcje podpisu.</source>
        <translation>Choose the file whose signature options you want to change.</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Zakończono operację pieczętowania</source>
        <translation>The sealing operation has finished</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Zakończono operację podpisywania</source>
        <translation>The signing operation has finished</translation>
    </message>
</context>
<context>
    <name>DialogTimestamp</name>
    <message>
        <location filename="../actions/DialogTimestamp.cpp" line="+30"/>
        <source>Pliki z podpisami (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice)</source>
        <translation>Signature files (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pliki XML (*.xml)</source>
        <translation>XML files (*.xml)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
</context>
<context>
    <name>DocumentViewDialog</name>
    <message>
        <location filename="../viewers/DocumentViewDialog.ui" line="+42"/>
        <source>Informacje o podpisanym dokumencie</source>
        <translation>Signed document information</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Plik z podpisem:</source>
        <translation>Signature file:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Format podpisu:</source>
        <translation>Signature format:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Typ podpisu :</source>
        <translation>Signature type:</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Zapisz dokument</source>
        <translation>Save document</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Plik z dokumentem:</source>
        <translation>Document file:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Prezentuj dokument</source>
        <translation>Present document</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
    <message>
        <location filename="../viewers/DocumentViewDialog.cpp" line="+59"/>
        <source>Błąd podczas przygotowania profilu dla aplikacji.</source>
        <translation>Error while preparing the application profile.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Plik nie zawiera poprawnego podpisu.</source>
        <translation>The file does not contain a valid signature.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas analizy pliku z podpisem.</source>
        <translation>Error while analysing the signature file.</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Podpisane dokumenty:</source>
        <translation>Signed documents:</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Dokument wskazany w podpisie nie leży w folderze podpisu:
%1
Prezentacja nie zostanie wykonana.</source>
        <translation>The document named in the signature does not lie in the signature&apos;s folder:
%1
The document will not be presented.</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Zapisz plik</source>
        <translation>Save file</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
</context>
<context>
    <name>GetAdminPinWorker</name>
    <message>
        <location filename="../cards/GetAdminPinWorker.cpp" line="+34"/>
        <source>Nie znaleziono biblioteki IdPrimePkcs11!</source>
        <translation>The IdPrimePkcs11 library was not found!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>. Proszę zainstalować oprogramowanie SAC ze strony </source>
        <translation>. Please install the SAC software from the page </translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Wystąpił błąd podczas pobierania PIN&apos;u!</source>
        <translation>An error occurred while downloading the PIN!</translation>
    </message>
</context>
<context>
    <name>GraphicalSignature</name>
    <message>
        <location filename="../actions/GraphicalSignature.cpp" line="+193"/>
        <source>Strona nie została wygenerowana: anulowano generowanie obrazu strony.</source>
        <translation>The page was not rendered: its rendering was cancelled.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Informacje jak poruszać się po pliku PDF</source>
        <translation>How to move around the PDF file</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Zaznacz myszą obszar podpisu graficznego: co najmniej %1 × %2 mm.</source>
        <translation>Select the area of the visible signature with the mouse: at least %1 × %2 mm.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Nie znaleziono programu wyświetlającego strony dokumentu PDF (%1). Nie można wskazać miejsca podpisu graficznego: podpis nie zostanie złożony.</source>
        <translation>The program that shows the pages of a PDF document was not found (%1). The place of the visible signature cannot be marked: the signature will not be made.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie ma plików do podpisania</source>
        <translation>There are no files to sign</translation>
    </message>
    <message>
        <location line="+804"/>
        <source>Nie wskazano miejsca podpisu graficznego na stronie dokumentu. Zaznacz obszar na wyświetlonej stronie albo pomiń dodawanie efektu graficznego.</source>
        <translation>No place for the visible signature was marked on the document&apos;s page. Mark an area on the page shown or skip adding the visible signature.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Dla pliku: %1 nie udało się zastosować domyślnej lokalizacji efektu graficznego podpisu.</source>
        <translation>For the file %1 the default location of the visible signature could not be applied.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę wskazać odpowiednie miejsce</source>
        <translation>Please mark a suitable place</translation>
    </message>
</context>
<context>
    <name>GraphicalSignatureClass</name>
    <message>
        <location filename="../actions/GraphicalSignature.ui" line="+99"/>
        <source>Proszę zaznaczyć obszar w którym zostanie umieszczony podpis</source>
        <translation>Please mark the area where the signature will be placed</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Pierwsza strona</source>
        <translation>First page</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;&lt;</source>
        <translation>&lt;&lt;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Poprzednia strona</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Następna strona</source>
        <translation>Next page</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Ostatnia strona</source>
        <translation>Last page</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&gt;&gt;</source>
        <translation>&gt;&gt;</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zastosuj dla pozostałych</source>
        <translation>Apply to the others</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pomiń</source>
        <translation>Skip</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>GraphicalSignatureOptions</name>
    <message>
        <location filename="../actions/GraphicalSignatureOptions.ui" line="+14"/>
        <source>GraphicalSignatureOptions</source>
        <translation>Appearance options</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Dodaj logo</source>
        <translation>Add logo</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Dodaj napis &quot;Podpisany elektronicznie przez ...&quot;</source>
        <translation>Add the text &quot;Electronically signed by ...&quot;</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Wybierz obraz</source>
        <translation>Choose image</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <location filename="../actions/GraphicalSignatureOptions.cpp" line="+121"/>
        <source>Nie można użyć prywatnego folderu programu na ustawienia wyglądu podpisu (folder &quot;MORVELAN&quot; dostępny tylko dla bieżącego użytkownika). Podpisy nie zostaną złożone.</source>
        <translation>The program&apos;s private folder for the signature appearance settings (the folder &quot;MORVELAN&quot;, reachable by the current user only) cannot be used. The signatures will not be made.</translation>
    </message>
    <message>
        <location line="+140"/>
        <source>&lt;nazwa właściciela pieczęci&gt;</source>
        <translation>&lt;seal owner&apos;s name&gt;</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;imię i nazwisko podpisującego&gt;</source>
        <translation>&lt;signer&apos;s name&gt;</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>Select File</source>
        <translation>Select File</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Files (*.png *.jpg *.jpeg, *.svg)</source>
        <translation>Files (*.png *.jpg *.jpeg, *.svg)</translation>
    </message>
    <message>
        <location line="+66"/>
        <source>Czy chcesz anulować wszystkie podpisy?</source>
        <translation>Do you want to cancel all signatures?</translation>
    </message>
</context>
<context>
    <name>GuiCtx</name>
    <message>
        <location filename="../rezedeification/GuiCtx.cpp" line="+50"/>
        <source>Brak zdefiniowanego serwera znakowania czasem</source>
        <translation>No time-stamping server is defined</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie zawiera prawidłowego podpisu</source>
        <translation>The selected file does not contain a valid signature</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proszę włożyć kartę do czytnika</source>
        <translation>Please insert the card into the reader</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas komunikacji z kartą</source>
        <translation>Error while communicating with the card</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie jest plikiem XML.</source>
        <translation>The selected file is not an XML file.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokument pominięty na żądanie użytkownika</source>
        <translation>Document skipped at the user&apos;s request</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak dokumentu do weryfikacji podpisu odłączonego</source>
        <translation>No document to verify the detached signature against</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można złożyć podpisu równoległego pod dokumentem</source>
        <translation>A parallel signature cannot be added to the document</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można utworzyć pliku tymczasowego</source>
        <translation>Cannot create a temporary file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można usunąć pliku wejściowego </source>
        <translation>Cannot delete the input file </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można zmienić nazwy pliku wyjściowego</source>
        <translation>Cannot rename the output file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja niedostępna dla dokumentu pdf</source>
        <translation>Operation not available for a PDF document</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny aplikacji</source>
        <translation>Internal application error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można otworzyć podpisanego dokumentu</source>
        <translation>Cannot open the signed document</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest aktualnie obsługiwane</source>
        <translation>Adding a countersignature to signatures in the LONG or archive form is currently not supported</translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+212"/>
        <source>Błąd!</source>
        <translation>Error!</translation>
    </message>
    <message>
        <location line="-200"/>
        <source>Błąd konfiguracji.
(</source>
        <translation>Configuration error.
(</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Błąd podczas kopiowania profilu</source>
        <translation>Error while copying the profile</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas odczytu profilu</source>
        <translation>Error while reading the profile</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Konfiguracja pakietu nie zawiera żadnego profilu.</source>
        <translation>The software configuration contains no profile.</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Błąd konfiguracji.
(Błąd odczytu profilu : </source>
        <translation>Configuration error.
(Error reading the profile : </translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Błąd odczytu profilu </source>
        <translation>Error reading the profile </translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Błąd konfiguracji.
Nieobsługiwany typ bazy danych.</source>
        <translation>Configuration error.
Unsupported database type.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Błąd konfiguracji.
Nie można utworzyć bazy dla użytkownika. Kod błędu : </source>
        <translation>Configuration error.
Cannot create the user&apos;s database. Error code : </translation>
    </message>
    <message>
        <location line="+23"/>
        <source>(mrvInitEx kod błędu : </source>
        <translation>(mrvInitEx error code : </translation>
    </message>
    <message>
        <location line="+29"/>
        <location line="+7"/>
        <source>Błąd funkcji</source>
        <translation>Error in function</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: </source>
        <translation>Error loading the TLS certificate from the configuration. Error code: </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Błąd dodawania certyfikatu TLS do punktu zaufania. Kod błędu: </source>
        <translation>Error adding the TLS certificate to the trust points. Error code: </translation>
    </message>
    <message>
        <location line="-143"/>
        <source>Ten program działa tylko z kartą kryptograficzną, a profil „%1” jej nie używa: dodaj profil karty (PKCS#11) do pliku profili %2, instalując pakiet z obsługą karty.</source>
        <translation>This program works only with a cryptographic card, and the profile “%1” does not use one: add a card (PKCS#11) profile to the profile file %2 by installing the package with card support.</translation>
    </message>
</context>
<context>
    <name>IdPrimeChangePinDialog</name>
    <message>
        <location filename="../cardservice/IdPrimeChangePinDialog.cpp" line="+141"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+53"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+213"/>
        <source>Aktywacja karty</source>
        <translation>Card activation</translation>
    </message>
    <message>
        <location line="+21"/>
        <location line="+363"/>
        <source>Nie znaleziono karty.</source>
        <translation>No card found.</translation>
    </message>
    <message>
        <location line="-359"/>
        <location line="+363"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Cannot read the token information.</translation>
    </message>
    <message>
        <location line="-359"/>
        <location line="+363"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>No reader found.</translation>
    </message>
    <message>
        <location line="-341"/>
        <source>Znaleziono więcej niż 2 tokeny o numerze seryjnym: </source>
        <translation>More than 2 tokens found with the serial number: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Znaleziono mniej niż 2 tokeny o numerze seryjnym: </source>
        <translation>Fewer than 2 tokens found with the serial number: </translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Status PIN&apos;u użytkownika jest nieznany.</source>
        <translation>The state of the user PIN is unknown.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PIN użytkownika jest zablokowany.</source>
        <translation>The user PIN is blocked.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PIN użytkownika jest zainicjalizowany.</source>
        <translation>The user PIN has already been set.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>od %1 do %2 znaków</source>
        <translation>%1 to %2 characters</translation>
    </message>
    <message>
        <location line="+51"/>
        <location line="+158"/>
        <location line="+23"/>
        <source>Kod PIN zawiera nieprawidłowe znaki.</source>
        <translation>The PIN contains invalid characters.</translation>
    </message>
    <message>
        <location line="-180"/>
        <location line="+159"/>
        <source>Kod PIN do podpisu zawiera nieprawidłowe znaki.</source>
        <translation>The signature PIN contains invalid characters.</translation>
    </message>
    <message>
        <location line="-158"/>
        <location line="+160"/>
        <location line="+21"/>
        <source>Kod PUK do podpisu zawiera nieprawidłowe znaki.</source>
        <translation>The signature PUK contains invalid characters.</translation>
    </message>
    <message>
        <location line="-154"/>
        <location line="+1"/>
        <source>Kod PIN do karty:</source>
        <translation>Card PIN:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Powtórzenie PIN-u do karty:</source>
        <translation>Repeat the card PIN:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PIN-u do karty:</source>
        <translation>Card PIN length:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Kod PUK do podpisu:</source>
        <translation>Signature PUK:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Powtórzenie PUK-u do podpisu:</source>
        <translation>Repeat the signature PUK:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PUK-u do podpisu:</source>
        <translation>Signature PUK length:</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <location line="+1"/>
        <source>Kod PIN:</source>
        <translation>PIN:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Powtórzenie PIN-u:</source>
        <translation>Repeat the PIN:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Długość PIN-u:</source>
        <translation>PIN length:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+9"/>
        <source>Kod PUK:</source>
        <translation>PUK:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Powtórzenie PUK-u:</source>
        <translation>Repeat the PUK:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Długość PUK-u:</source>
        <translation>PUK length:</translation>
    </message>
    <message>
        <location line="+110"/>
        <location line="+21"/>
        <source>Nie wszystkie wymagane pola zostały uzupełnione.</source>
        <translation>Not all required fields have been filled in.</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Niepoprawnie powtórzony kod PIN do karty.</source>
        <translation>The card PIN was not repeated correctly.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niepoprawnie powtórzony kod PIN do podpisu.</source>
        <translation>The signature PIN was not repeated correctly.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+19"/>
        <source>Niepoprawnie powtórzony kod PUK.</source>
        <translation>The PUK was not repeated correctly.</translation>
    </message>
    <message>
        <location line="-17"/>
        <source>Proszę podać inny kod PIN do karty.</source>
        <translation>Please enter a different card PIN.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę podać inny kod PIN do podpisu.</source>
        <translation>Please enter a different signature PIN.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+17"/>
        <source>Proszę podać inny kod PUK.</source>
        <translation>Please enter a different PUK.</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>Niepoprawnie powtórzony kod PIN.</source>
        <translation>The PIN was not repeated correctly.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Proszę podać inny kod PIN.</source>
        <translation>Please enter a different PIN.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>
Pozostaw podłączoną jedynie kartę, którą chcesz aktywować.</source>
        <translation>
Leave connected only the card you want to activate.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie znaleziono oczekiwanej karty!</source>
        <translation>The expected card was not found!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nazwa tokenu</source>
        <translation>Token name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny karty</source>
        <translation>Card serial number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik</source>
        <translation>Reader</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty</source>
        <translation>Card type</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Błąd ładowania biblioteki %1. </source>
        <translation>Error loading the library %1. </translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+24"/>
        <source>Wystąpił błąd!
</source>
        <translation>An error occurred!
</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Czy chcesz przerwać proces?</source>
        <translation>Do you want to stop the process?</translation>
    </message>
    <message>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="-10"/>
        <location line="+6"/>
        <source>Pokaż PIN</source>
        <translation>Show PIN</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>Kod PIN do podpisu</source>
        <translation>Signature PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod PIN do podpisu:</source>
        <translation>Signature PIN:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Powtórzenie PIN-u do podpisu:</source>
        <translation>Repeat the signature PIN:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PIN-u do podpisu:</source>
        <translation>Signature PIN length:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Kod PUK</source>
        <translation>PUK</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pokaż PUK</source>
        <translation>Show PUK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ustawienie innego PIN-u do karty i innego do podpisu może utrudniać codzienne używanie karty. Wybierz tę opcję, jeśli jesteś użytkownikiem zaawansowanym, zamierzasz używać tę kartę do różnych zastosowań (nie tylko do podpisu kwalifikowanego) i zależy Ci na kontroli, która część karty jest w danym momencie uaktywniana.</source>
        <translation>Setting one PIN for the card and another for signing can make everyday use of the card harder. Choose this option if you are an advanced user, intend to use this card for various purposes (not only for qualified signatures) and want to control which part of the card is activated at a given moment.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Opcje zaawansowane</source>
        <translation>Advanced options</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacje o karcie</source>
        <translation>Card information</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token niekwalifikowany</source>
        <translation>Non-qualified token</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token kwalifikowany</source>
        <translation>Qualified token</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Token:</source>
        <translation>Token:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Numer seryjny:</source>
        <translation>Serial number:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Czytnik:</source>
        <translation>Reader:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Typ karty:</source>
        <translation>Card type:</translation>
    </message>
</context>
<context>
    <name>InformationDialog</name>
    <message>
        <location filename="../cardservice/InformationDialog.ui" line="+20"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Title</source>
        <translation>Title</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+67"/>
        <source>Przerwij recertyfikację</source>
        <translation>Stop the recertification</translation>
    </message>
    <message>
        <location line="+33"/>
        <location filename="../cardservice/InformationDialog.cpp" line="+88"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
    <message>
        <location filename="../cardservice/InformationDialog.cpp" line="+1"/>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończ</source>
        <translation>Finish</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Spróbuj ponownie</source>
        <translation>Try again</translation>
    </message>
</context>
<context>
    <name>KarvenLoggingSwitch</name>
    <message>
        <location filename="../cards/KarvenLoggingSwitch.cpp" line="+88"/>
        <location line="+34"/>
        <source>Wystąpił błąd podczas włączania logowania</source>
        <translation>An error occurred while switching logging on</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>Wystąpił błąd podczas czytania konfiguracji biblioteki KARVEN</source>
        <translation>An error occurred while reading the configuration of the KARVEN library</translation>
    </message>
    <message>
        <location line="+15"/>
        <location line="+41"/>
        <source>Wyłącz logowanie</source>
        <translation>Switch logging off</translation>
    </message>
    <message>
        <location line="-41"/>
        <location line="+41"/>
        <source>Włącz logowanie</source>
        <translation>Switch logging on</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę ponownie uruchomić program</source>
        <translation>Please restart the program</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Logowanie dla biblioteki Karven zostało włączone i logi będą tworzyły się w katalogu domowym użytkownika.</source>
        <translation>Logging for the Karven library has been switched on; the logs will be written to the user&apos;s home directory.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Logowanie dla biblioteki Karven zostało wyłączone</source>
        <translation>Logging for the Karven library has been switched off</translation>
    </message>
</context>
<context>
    <name>MVToolBar</name>
    <message>
        <location filename="../actions/MVToolBar.cpp" line="+24"/>
        <source>Dodaj plik</source>
        <translation>Add file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj katalog</source>
        <translation>Add folder</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuń zaznaczony plik z listy</source>
        <translation>Remove the selected file from the list</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuń wszystkie pliki z listy</source>
        <translation>Remove all files from the list</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj załącznik</source>
        <translation>Add attachment</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż pomoc</source>
        <translation>Show help</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Prezentuj dokument</source>
        <translation>View the document</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Prezentuj podpis</source>
        <translation>View the signature</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż certyfikat</source>
        <translation>Show certificate</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Konwertuj podpisy do postaci long</source>
        <translation>Convert the signatures to the LONG form</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż raport</source>
        <translation>Show report</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż raport zbiorczy</source>
        <translation>Show summary report</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Otwórz katalog zawierający plik</source>
        <translation>Open the folder containing the file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Utwórz raport PDF</source>
        <translation>Create PDF report</translation>
    </message>
</context>
<context>
    <name>MailDialog</name>
    <message>
        <location filename="../../rezede/MailDialog.cpp" line="+33"/>
        <source>Polska</source>
        <translation>Poland</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Afganistan</source>
        <translation>Afghanistan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Albania</source>
        <translation>Albania</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Algieria</source>
        <translation>Algeria</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Andora</source>
        <translation>Andorra</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Angola</source>
        <translation>Angola</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anguilla</source>
        <translation>Anguilla</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Antiqua i Barbuda</source>
        <translation>Antigua and Barbuda</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Arabia Saudyjska</source>
        <translation>Saudi Arabia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Argentyna</source>
        <translation>Argentina</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Armenia</source>
        <translation>Armenia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aruba</source>
        <translation>Aruba</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Australia</source>
        <translation>Australia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Austria</source>
        <translation>Austria</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Azerbejdżan</source>
        <translation>Azerbaijan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bahama Wyspy</source>
        <translation>Bahamas</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bahrajn</source>
        <translation>Bahrain</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bangladesz</source>
        <translation>Bangladesh</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Barbados</source>
        <translation>Barbados</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Belgia</source>
        <translation>Belgium</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Belize</source>
        <translation>Belize</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Benin</source>
        <translation>Benin</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bermudy</source>
        <translation>Bermuda</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Białoruś</source>
        <translation>Belarus</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Boliwia</source>
        <translation>Bolivia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Botswana</source>
        <translation>Botswana</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bośnia i Hercegowina</source>
        <translation>Bosnia and Herzegovina</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brunei</source>
        <translation>Brunei</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Burkina Faso</source>
        <translation>Burkina Faso</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Burundi</source>
        <translation>Burundi</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bułgaria</source>
        <translation>Bulgaria</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chile</source>
        <translation>Chile</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chiny</source>
        <translation>China</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chorwacja</source>
        <translation>Croatia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cypr</source>
        <translation>Cyprus</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czad</source>
        <translation>Chad</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czechy</source>
        <translation>Czech Republic</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dania</source>
        <translation>Denmark</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dominika</source>
        <translation>Dominica</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dominikana</source>
        <translation>Dominican Republic</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dżibuti</source>
        <translation>Djibouti</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Egipt</source>
        <translation>Egypt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ekwador</source>
        <translation>Ecuador</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Erytrea</source>
        <translation>Eritrea</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Estonia</source>
        <translation>Estonia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Etiopia</source>
        <translation>Ethiopia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Falklandy</source>
        <translation>Falkland Islands</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Fidżi</source>
        <translation>Fiji</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Finlandia</source>
        <translation>Finland</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Francja</source>
        <translation>France</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gambia</source>
        <translation>Gambia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Grecja</source>
        <translation>Greece</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gruzja</source>
        <translation>Georgia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gujana</source>
        <translation>Guyana</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwatemala</source>
        <translation>Guatemala</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwinea Bissau</source>
        <translation>Guinea-Bissau</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwinea Rep.</source>
        <translation>Guinea</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwinea Równik.</source>
        <translation>Equatorial Guinea</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Haiti</source>
        <translation>Haiti</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hiszpania</source>
        <translation>Spain</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Holandia</source>
        <translation>Netherlands</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Honduras</source>
        <translation>Honduras</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hong-Kong</source>
        <translation>Hong Kong</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Indie</source>
        <translation>India</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Indonezja</source>
        <translation>Indonesia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Irak</source>
        <translation>Iraq</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Iran</source>
        <translation>Iran</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Irlandia</source>
        <translation>Ireland</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Islandia</source>
        <translation>Iceland</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Izrael</source>
        <translation>Israel</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jamajka</source>
        <translation>Jamaica</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Japonia</source>
        <translation>Japan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kambodża</source>
        <translation>Cambodia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kanada</source>
        <translation>Canada</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kazachstan</source>
        <translation>Kazakhstan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kenia</source>
        <translation>Kenya</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kirgistan</source>
        <translation>Kyrgyzstan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kolumbia</source>
        <translation>Colombia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kongo</source>
        <translation>Congo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Korea Płd.</source>
        <translation>South Korea</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Koreańska R.L.D.</source>
        <translation>North Korea</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kostaryka</source>
        <translation>Costa Rica</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kuba</source>
        <translation>Cuba</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kuwejt</source>
        <translation>Kuwait</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liban</source>
        <translation>Lebanon</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liberia</source>
        <translation>Liberia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Libia</source>
        <translation>Libya</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lichtenstein</source>
        <translation>Liechtenstein</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Litwa</source>
        <translation>Lithuania</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Luksemburg</source>
        <translation>Luxembourg</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Łotwa</source>
        <translation>Latvia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Macedonia</source>
        <translation>North Macedonia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Malta</source>
        <translation>Malta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Maroko</source>
        <translation>Morocco</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Meksyk</source>
        <translation>Mexico</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mongolia</source>
        <translation>Mongolia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mołdawia</source>
        <translation>Moldova</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nepal</source>
        <translation>Nepal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niemcy</source>
        <translation>Germany</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nigeria</source>
        <translation>Nigeria</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nikaragua</source>
        <translation>Nicaragua</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Norwegia</source>
        <translation>Norway</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nowa Zelandia</source>
        <translation>New Zealand</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pakistan</source>
        <translation>Pakistan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Palau (Belau)</source>
        <translation>Palau (Belau)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Palestyna</source>
        <translation>Palestine</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Panama</source>
        <translation>Panama</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Paragwaj</source>
        <translation>Paraguay</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Peru</source>
        <translation>Peru</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Portugalia</source>
        <translation>Portugal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Republika Płd. Afryki</source>
        <translation>South Africa</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rosja</source>
        <translation>Russia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rumunia</source>
        <translation>Romania</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>San Marino</source>
        <translation>San Marino</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Senegal</source>
        <translation>Senegal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Seszele</source>
        <translation>Seychelles</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Singapur</source>
        <translation>Singapore</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>St.Zj.A.P.-Alaska</source>
        <translation>USA - Alaska</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>St.Zj.A.P.-Dziewicze Wyspy</source>
        <translation>USA - Virgin Islands</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>St.Zj.A.P.-Hawaje</source>
        <translation>USA - Hawaii</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stany Zjedn. Am. Płn.</source>
        <translation>United States</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sudan</source>
        <translation>Sudan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Syria</source>
        <translation>Syria</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szwajcaria</source>
        <translation>Switzerland</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szwecja</source>
        <translation>Sweden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowacja</source>
        <translation>Slovakia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowenia</source>
        <translation>Slovenia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tajlandia</source>
        <translation>Thailand</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tajwan</source>
        <translation>Taiwan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tanzania</source>
        <translation>Tanzania</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tunezja</source>
        <translation>Tunisia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Turcja</source>
        <translation>Turkey</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ukraina</source>
        <translation>Ukraine</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Urugwaj</source>
        <translation>Uruguay</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Uzbekistan</source>
        <translation>Uzbekistan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Watykan</source>
        <translation>Vatican City</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wenezuela</source>
        <translation>Venezuela</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wielka Brytania</source>
        <translation>United Kingdom</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wietnam</source>
        <translation>Vietnam</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włochy</source>
        <translation>Italy</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Węgry</source>
        <translation>Hungary</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zambia</source>
        <translation>Zambia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zimbabwe</source>
        <translation>Zimbabwe</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zjedn. Emiraty Arabskie</source>
        <translation>United Arab Emirates</translation>
    </message>
    <message>
        <location line="+115"/>
        <location line="+141"/>
        <location line="+5"/>
        <location line="+11"/>
        <location line="+11"/>
        <location line="+18"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="-185"/>
        <source>Podaj Twój adres mail (aktualizacja):</source>
        <translation>Enter your e-mail address (update):</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Na ten adres będziemy przesyłać komunikaty związane z obsługą Twojego certyfikatu kwalifikowanego.</source>
        <translation>We will send messages about your qualified certificate to this address.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podaj nr Twojego telefonu komórkowego:</source>
        <translation>Enter your mobile phone number:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon mojego adresu e-mail w celu przesyłania mi drogą elektroniczną informacji handlowych o produktach i usługach oferowanych przez Dalvon.</source>
        <translation>I agree that Dalvon may process my e-mail address in order to send me commercial information by electronic means about the products and services offered by Dalvon.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pełny tekst zgody </source>
        <translation>Full text of the consent </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon mojego numeru telefonu w celu marketingu bezpośredniego.</source>
        <translation>I agree that Dalvon may process my phone number for direct marketing.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pełny tekst zgody</source>
        <translation>Full text of the consent</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacja o przetwarzaniu danych osobowych </source>
        <translation>Information on the processing of personal data </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
    <message>
        <location line="+116"/>
        <source>Wprowadzono niepoprawny mail!</source>
        <translation>The e-mail address is not valid!</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+5"/>
        <source>Błędny lub pusty numer telefonu!</source>
        <translation>The phone number is wrong or empty!</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon S.A. z siedzibą w Warszawie moich danych osobowych w postaci adresu e-mail w celu przesyłania mi informacji handlowych za pomocą środków komunikacji elektronicznej, w rozumieniu ustawy z dnia 18 lipca 2002 r. o świadczeniu usług drogą elektroniczną (t.j. Dz.U. z 2020 r. poz. 344), dotyczących produktów i usług oferowanych przez Dalvon S.A.</source>
        <translation>I agree that Dalvon S.A., with its registered office in Warsaw, may process my personal data, namely my e-mail address, in order to send me commercial information by means of electronic communication within the meaning of the Act of 18 July 2002 on providing services by electronic means (consolidated text Dz.U. 2020 item 344) about the products and services offered by Dalvon S.A.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon S.A. z siedzibą w Warszawie mojego numeru telefonu w celu marketingu bezpośredniego prowadzonego przy użyciu telekomunikacyjnych urządzeń końcowych (telefonu) i automatycznych systemów wywołujących, zgodnie z art. 172 ustawy z dnia 16 lipca 2004 r. Prawo telekomunikacyjne (t.j. Dz.U. z 2022 r. poz. 1648).</source>
        <translation>I agree that Dalvon S.A., with its registered office in Warsaw, may process my phone number for direct marketing carried out with telecommunication terminal equipment (the phone) and automated calling systems, under article 172 of the Telecommunications Law of 16 July 2004 (consolidated text Dz.U. 2022 item 1648).</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Administratorem Twoich danych osobowych jest Dalvon S.A. z siedzibą w Warszawie.

Zgodę możesz wycofać w dowolnym momencie za pomocą formularza na stronie internetowej centrum certyfikacji Dalvon: %1. Wycofanie zgody nie wpływa na zgodność z prawem przetwarzania, którego dokonano przed jej wycofaniem.

Masz prawo żądać dostępu do swoich danych, ich sprostowania, usunięcia lub ograniczenia przetwarzania, a także prawo do przenoszenia danych oraz prawo wniesienia skargi do Prezesa Urzędu Ochrony Danych Osobowych.

Więcej informacji znajdziesz w polityce prywatności na stronie internetowej centrum certyfikacji Dalvon: %2.</source>
        <translation>The controller of your personal data is Dalvon S.A., with its registered office in Warsaw.

You can withdraw a consent at any time with the form on the web site of the Dalvon certification authority: %1. Withdrawing a consent does not affect the lawfulness of the processing carried out before the withdrawal.

You have the right to demand access to your data, their rectification, erasure or restriction of processing, as well as the right to data portability and the right to lodge a complaint with the President of the Personal Data Protection Office.

More information is in the privacy policy on the web site of the Dalvon certification authority: %2.</translation>
    </message>
</context>
<context>
    <name>MorvelanAbstractActionDialog</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionDialog.ui" line="+106"/>
        <location filename="../actions/MorvelanAbstractActionDialog.cpp" line="+575"/>
        <source>Podpis elektroniczny</source>
        <translation>Electronic signature</translation>
    </message>
    <message>
        <location line="+80"/>
        <location filename="../actions/MorvelanAbstractActionDialog.cpp" line="+1"/>
        <source>GroupBox</source>
        <translation>GroupBox</translation>
    </message>
    <message>
        <location line="+160"/>
        <location filename="../actions/MorvelanAbstractActionDialog.cpp" line="+1"/>
        <source>Katalogi wyjściowe</source>
        <translation>Output folders</translation>
    </message>
</context>
<context>
    <name>MorvelanAbstractActionWizard</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionWizard.cpp" line="+108"/>
        <source>Podpis elektroniczny</source>
        <translation>Electronic signature</translation>
    </message>
</context>
<context>
    <name>MorvelanMainDialog</name>
    <message>
        <location filename="../mainwindow/MorvelanMainDialog.cpp" line="+85"/>
        <source>Funkcje podstawowe</source>
        <translation>Basic functions</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcje zaawansowane</source>
        <translation>Advanced functions</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta</source>
        <translation>Card</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>The settings could not be saved.
%1</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ustawienia...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wersja: </source>
        <translation>Version: </translation>
    </message>
</context>
<context>
    <name>MorvelanMainGBox</name>
    <message>
        <location filename="../mainwindow/MorvelanMainGBox.ui" line="+37"/>
        <source>Podpisz</source>
        <translation>Sign</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pieczętuj</source>
        <translation>Seal</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Weryfikuj</source>
        <translation>Verify</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Kontrasygnata</source>
        <translation>Countersignature</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Znakuj
czasem</source>
        <translation>Time
stamp</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zmień PIN</source>
        <translation>Change PIN</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Odblokuj kartę</source>
        <translation>Unblock card</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pobierz dane do
 logowania do serwera 
 znakowania czasem</source>
        <translation>Get the login data
 of the time-stamp 
 server</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Podpisz dokument 
XML z załącznikami</source>
        <translation>Sign an XML document 
with attachments</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Diagnostyka</source>
        <translation>Diagnostics</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Odnowienie certyfikatu</source>
        <translation>Certificate renewal</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Konfiguracja tolvo</source>
        <translation>tolvo configuration</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanMainGBox.cpp" line="+237"/>
        <source>Pieczęć zdalna nie jest skonfigurowana. Jeśli chcesz skonfigurować pieczęć zdalną naciśnij przycisk „Anuluj”, a później wejdź do ustawień programu i w zakładce „mrvSeal” wprowadź dane konfiguracyjne.</source>
        <translation>The remote seal is not configured. To configure the remote seal, press “Cancel”, then open the program settings and enter the configuration data on the “mrvSeal” tab.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Jeśli masz pieczęć na karcie użyj klawisza Podpisz.</source>
        <translation>If your seal is on a card, use the Sign button.</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>Opcje karty są dostępne tylko dla profilu używającego urządzenia PKCS#11.</source>
        <translation>Card options are available only for a profile that uses a PKCS#11 device.</translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Błąd!</source>
        <translation>Error!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Błąd konfiguracji.
(mrvGetProfileAttr : </source>
        <translation>Configuration error.
(mrvGetProfileAttr : </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Proszę zainstalować oprogramowanie SAC ze strony Dalvon </source>
        <translation>Please install the SAC software from the Dalvon page </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę zainstalować oprogramowanie KARVEN ze strony </source>
        <translation>Please install the KARVEN software from the page </translation>
    </message>
    <message>
        <location line="+3"/>
        <source> i uruchomić ponownie MORVELAN Signature.</source>
        <translation> and restart MORVELAN Signature.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak instalacji tego oprogramowania może spowodować, że karta nie będzie widoczna.</source>
        <translation>Without this software the card may not be visible.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Nie można ustawić proxy.</source>
        <translation>The proxy cannot be set.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie znaleziono karty.</source>
        <translation>No card found.</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+5"/>
        <source> Dla biblioteki </source>
        <translation> For the library </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>The token information cannot be read.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie znaleziono żadnej biblioteki. Proszę zainstalować oprogramowanie SAC i KARVEN ze strony </source>
        <translation>No library was found. Please install the SAC and KARVEN software from the page </translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie Certyfikatu!!!</source>
        <translation>An error occurred while starting MORVELAN Certificate Renewal!!!</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Wystąpił błąd podczas uruchamiania MORVELAN Tolvo Konfiguracja!!!</source>
        <translation>An error occurred while starting MORVELAN Tolvo Configuration!!!</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Wystąpił błąd podczas wyboru certyfikatu!</source>
        <translation>An error occurred while choosing the certificate!</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Dane do logowania do serwera znakowania czasem: </source>
        <translation>Login data of the time-stamp server: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Adres: </source>
        <translation>Address: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Login: </source>
        <translation>Login: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Hasło: </source>
        <translation>Password: </translation>
    </message>
</context>
<context>
    <name>MorvelanMainWindow</name>
    <message>
        <location filename="../mainwindow/MorvelanMainWindow.ui" line="+68"/>
        <location line="+33"/>
        <source>Funkcje podstawowe</source>
        <translation>Basic functions</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Funkcje zaawansowane</source>
        <translation>Advanced functions</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Karta</source>
        <translation>Card</translation>
    </message>
    <message>
        <location line="+136"/>
        <source>Wersja</source>
        <translation>Version</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Ustawienia...</source>
        <translation>Settings...</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>MorvelanSignatureGui</name>
    <message>
        <location filename="../mainwindow/MorvelanSignatureGui.cpp" line="+350"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>The settings could not be saved.
%1</translation>
    </message>
</context>
<context>
    <name>MrvGuiCtx</name>
    <message>
        <location filename="../engine/MrvGuiCtx.cpp" line="+458"/>
        <source>Błąd podczas kopiowania profilu</source>
        <translation>Error while copying the profile</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas odczytu profilu</source>
        <translation>Error while reading the profile</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Błąd konfiguracji.
Nie ma utworzonych żadnych profili. </source>
        <translation>Configuration error.
No profiles have been created. </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Konfiguracja pakietu nie zawiera żadnego profilu.</source>
        <translation>The software configuration contains no profile.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Błąd konfiguracji.
(Błąd odczytu profilu : </source>
        <translation>Configuration error.
(Error reading the profile : </translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Błąd odczytu profilu </source>
        <translation>Error reading the profile </translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Błąd konfiguracji.
Nieobsługiwany typ bazy danych.</source>
        <translation>Configuration error.
Unsupported database type.</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>Błąd usuwania serwera DAT_DALVON: </source>
        <translation>Error removing the DAT_DALVON server: </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Błąd dodawania serwera DAT_DALVON: </source>
        <translation>Error adding the DAT_DALVON server: </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Błąd zapisu profilu: </source>
        <translation>Error saving the profile: </translation>
    </message>
    <message>
        <location line="+22"/>
        <source> kod błędu : </source>
        <translation> error code : </translation>
    </message>
    <message>
        <location line="-568"/>
        <location line="+15"/>
        <location line="+565"/>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="+32"/>
        <source>Błąd!</source>
        <translation>Error!</translation>
    </message>
    <message>
        <location line="-560"/>
        <source>Błąd konfiguracji.
(</source>
        <translation>Configuration error.
(</translation>
    </message>
    <message>
        <location line="+561"/>
        <source>Podpisy tolvo nie są wspierane w bieżącej bibliotece PKCS#11. Aby skorzystać z podpisów tolvo pobierz najnowszą wersję oprogramowania KARVEN ze strony </source>
        <translation>tolvo signatures are not supported by the current PKCS#11 library. To use tolvo signatures, download the latest version of the KARVEN software from </translation>
    </message>
    <message>
        <location line="+64"/>
        <source>Błąd ustawienia opcji: </source>
        <translation>Error setting the option: </translation>
    </message>
    <message numerus="yes">
        <location line="+150"/>
        <source>Certyfikat straci ważność za %n dni.</source>
        <translation>
            <numerusform>The certificate expires in %n day.</numerusform>
            <numerusform>The certificate expires in %n days.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+107"/>
        <location line="+541"/>
        <location line="+350"/>
        <source>Błąd inicjalizacji biblioteki PKCS#11.
Kod błędu: %1</source>
        <translation>PKCS#11 library initialisation error.
Error code: %1</translation>
    </message>
    <message>
        <location line="-735"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>The settings could not be saved.
%1</translation>
    </message>
    <message>
        <location line="+13"/>
        <location line="+262"/>
        <source>Błąd serwera: </source>
        <translation>Server error: </translation>
    </message>
    <message>
        <location line="-264"/>
        <location line="+272"/>
        <location line="+47"/>
        <source>Błąd usługi podpisującej tolvo.</source>
        <translation>tolvo signing service error.</translation>
    </message>
    <message>
        <location line="-185"/>
        <location line="+7"/>
        <location line="+590"/>
        <source>Nie znaleziono karty.</source>
        <translation>No card found.</translation>
    </message>
    <message>
        <location line="-501"/>
        <source>Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację.</source>
        <translation>Start the tolvo application on your phone and confirm the operation.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+306"/>
        <source>Rozpoczynanie podpisywania.</source>
        <translation>Starting to sign.</translation>
    </message>
    <message>
        <location line="-255"/>
        <source>Wprowadzono nieprawidłowe hasło</source>
        <translation>The password entered is wrong</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzono nieprawidłowy aktywny PIN podpisu z aplikacji mobilnej</source>
        <translation>The active signing PIN of the mobile application entered is wrong</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzono nieprawidłowe hasło do pieczęci</source>
        <translation>The seal password entered is wrong</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzono nieprawidłowy PIN</source>
        <translation>The PIN entered is wrong</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Karta zablokowana !!!</source>
        <translation>Card blocked !!!</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowe hasło do pliku z punktami zaufania</source>
        <translation>Wrong password for the trust point file</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowe hasło do klucza do podpisywania</source>
        <translation>Wrong password for the signing key</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Brak uprawnień do klucza</source>
        <translation>No permission for the key</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Błąd połączenia z usługą podpisującą tolvo.</source>
        <translation>Error connecting to the tolvo signing service.</translation>
    </message>
    <message>
        <location line="+81"/>
        <source>Błędny Pin!</source>
        <translation>Wrong PIN!</translation>
    </message>
    <message>
        <location line="+219"/>
        <source>
Nie można kontynuować operacji składania podpisu.</source>
        <translation>
The signing operation cannot continue.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie można wczytać certyfikatu użytkownika.</source>
        <translation>Cannot load the user certificate.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie można zweryfikować certyfikatu użytkownika.</source>
        <translation>Cannot verify the user certificate.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie można pobrać ścieżki weryfikacji dla certyfikatu użytkownika.</source>
        <translation>Cannot get the verification path of the user certificate.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie można pobrać certyfikatu użytkownika ze ścieżki weryfikacji.</source>
        <translation>Cannot get the user certificate from the verification path.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Certyfikat użytkownika został unieważniony.</source>
        <translation>The user certificate has been revoked.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Certyfikatu użytkownika jest poza okresem ważności.</source>
        <translation>The user certificate is outside its validity period.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Błąd mrvSetVerifyTime </source>
        <translation>mrvSetVerifyTime error </translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Cannot read the token information.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>No reader found.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Nie można ustawić proxy.</source>
        <translation>Cannot set the proxy.</translation>
    </message>
    <message>
        <location line="+245"/>
        <source>Błąd konfiguracji.
Nie można utworzyć bazy dla użytkownika. Kod błędu : </source>
        <translation>Configuration error.
Cannot create the user&apos;s database. Error code : </translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Nie można utworzyć pliku logu:
</source>
        <translation>Cannot create the log file:
</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>
Brak praw do zapisu</source>
        <translation>
No write permission</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxImage.cpp" line="+316"/>
        <source>Pieczęć elektroniczna złożona przez</source>
        <translation>Electronic seal created by</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpisany elektronicznie przez</source>
        <translation>Electronically signed by</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="+113"/>
        <source>Nieznany błąd</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>initMrvTls() Błąd funkcji mrvCreateProfile</source>
        <translation>initMrvTls() mrvCreateProfile function error</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>initMrvTls() Błąd funkcji mrvSetProfileAttr (MRVPROFILE_ATTR_DB_TYPE): </source>
        <translation>initMrvTls() mrvSetProfileAttr function error (MRVPROFILE_ATTR_DB_TYPE): </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>initMrvTls() Błąd funkcji mrvGetProxy(): </source>
        <translation>initMrvTls() mrvGetProxy() function error: </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>initMrvTls() Błąd funkcji mrvSetUseSystemProxySettings(): </source>
        <translation>initMrvTls() mrvSetUseSystemProxySettings() function error: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>initMrvTls() Błąd funkcji mrvAddProxy(): </source>
        <translation>initMrvTls() mrvAddProxy() function error: </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>initMrvTls() Błąd funkcji mrvInitEx: </source>
        <translation>initMrvTls() mrvInitEx function error: </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>initMrvTls() Błąd funkcji mrvAuthenticateEx: </source>
        <translation>initMrvTls() mrvAuthenticateEx function error: </translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: </source>
        <translation>Error loading the TLS certificate from the configuration. Error code: </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Błąd dodawania certyfikatu TLS do punktu zaufania. Kod błędu: </source>
        <translation>Error adding the TLS certificate to the trust points. Error code: </translation>
    </message>
</context>
<context>
    <name>OverwriteExtQuestionDialog</name>
    <message>
        <location filename="../actions/OverwriteExtQuestionDialog.ui" line="+99"/>
        <source>Uwaga</source>
        <translation>Warning</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Plik</source>
        <translation>File</translation>
    </message>
    <message>
        <location line="+31"/>
        <location line="+6"/>
        <source>Zastąp</source>
        <translation>Replace</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+15"/>
        <source>Kontynuuj nadpisując ten plik</source>
        <translation>Continue and overwrite this file</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Zastąp wszystkie</source>
        <translation>Replace all</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+15"/>
        <source>Kontunuuj nadpisując wszystkie pliki</source>
        <translation>Continue and overwrite all files</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Nie zastępuj</source>
        <translation>Do not replace</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+9"/>
        <source>Pomiń ten dokument</source>
        <translation>Skip this document</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Zmień nazwę</source>
        <translation>Rename</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+9"/>
        <source>Wprowadź nową nazwę dokumentu</source>
        <translation>Enter a new name for the document</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Przerwij</source>
        <translation>Abort</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+9"/>
        <source>Pomiń wszystkie dokumenty</source>
        <translation>Skip all documents</translation>
    </message>
</context>
<context>
    <name>PdfRaportGenerator</name>
    <message>
        <location filename="../viewers/PdfRaportGenerator.cpp" line="+105"/>
        <source>KONIEC RAPORTU</source>
        <translation>END OF REPORT</translation>
    </message>
    <message>
        <location filename="../viewers/PdfRaportProtection.cpp" line="+100"/>
        <source>Lista odbiorców:</source>
        <translation>Recipients:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>• Nieznany odbiorca</source>
        <translation>• Unknown recipient</translation>
    </message>
    <message>
        <location line="+13"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+81"/>
        <location line="+27"/>
        <source>Data wygenerowania raportu: </source>
        <translation>Report generated on: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Użytkownik generujący raport: </source>
        <translation>Report generated by: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szyfrowany plik: </source>
        <translation>Encrypted file: </translation>
    </message>
</context>
<context>
    <name>PinDialog</name>
    <message>
        <location filename="../cards/PinDialog.ui" line="+110"/>
        <source>Wprowadź PIN</source>
        <translation>Enter PIN</translation>
    </message>
    <message>
        <location line="+81"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location filename="../cards/PinDialog.cpp" line="+24"/>
        <location line="+6"/>
        <location line="+3"/>
        <source>Wprowadzanie PIN-u</source>
        <translation>PIN entry</translation>
    </message>
    <message>
        <location line="-9"/>
        <source>Podaj PIN chroniący klucz do podpisywania</source>
        <translation>Enter the PIN protecting the signing key</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+2"/>
        <source>Wprowadzanie hasła</source>
        <translation>Password entry</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Podaj hasło chroniące klucz do podpisywania</source>
        <translation>Enter the password protecting the signing key</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podaj hasło chroniące klucz do szyfrowania</source>
        <translation>Enter the password protecting the encryption key</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podaj hasło chroniące nośnik punktów zaufania</source>
        <translation>Enter the password protecting the trust point store</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podaj dodatkowy PIN chroniący klucz do podpisywania</source>
        <translation>Enter the additional PIN protecting the signing key</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podaj PIN#1 (PIN do karty). Jest on taki sam jak PIN do podpisu jeżeli podczas aktywacji karty użyto ustawień domyślnych.</source>
        <translation>Enter PIN#1 (the card PIN). It is the same as the signature PIN if the default settings were used when the card was activated.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzanie hasła do pieczęci</source>
        <translation>Seal password entry</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podaj hasło do pieczęci.</source>
        <translation>Enter the seal password.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Pkcs11Utils</name>
    <message>
        <location filename="../cards/Pkcs11Utils.cpp" line="+799"/>
        <source>Token PKCS#11 nie został odnaleziony. Sprawdź, czy urządzenie jest podłączone do komputera.</source>
        <translation>The PKCS#11 token was not found. Check that the device is connected to the computer.</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Nie znaleziono karty lub tokenu PKCS#11</source>
        <translation>No card or PKCS#11 token was found</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>PIN użytkownika nie został aktywowany!</source>
        <translation>The user PIN has not been activated!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można użyć karty, dopóki nie zostanie przeprowadzona aktywacja za pomocą PINu trasportowego.</source>
        <translation>The card cannot be used until it has been activated with the transport PIN.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>W celu aktywacji karty wybierz przycisk &quot;Aktywuj kartę&quot; z zakładki &quot;Karta&quot;.</source>
        <translation>To activate the card, choose the &quot;Activate card&quot; button on the &quot;Card&quot; tab.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Dla biblioteki: </source>
        <translation>For the library: </translation>
    </message>
    <message>
        <location line="-128"/>
        <source>Wprowadzono niepoprawny PIN</source>
        <translation>An incorrect PIN was entered</translation>
    </message>
    <message>
        <location line="-57"/>
        <source>PIN użytkownika nie jest zainicjalizowany.</source>
        <translation>The user PIN is not initialised.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Status PIN&apos;u użytkownika jest nieznany.</source>
        <translation>The state of the user PIN is unknown.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>PIN użytkownika nie jest zablokowany.</source>
        <translation>The user PIN is not blocked.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liczba pozostałych prób : </source>
        <translation>Number of tries left : </translation>
    </message>
    <message numerus="yes">
        <location line="+41"/>
        <location line="+4"/>
        <source>%n bajtów</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+105"/>
        <source>PIN zablokowany.</source>
        <translation>The PIN is blocked.</translation>
    </message>
    <message>
        <location line="-104"/>
        <source>Karta została już wcześniej zainicjowana.</source>
        <translation>The card has already been initialised.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta nie została zainicjowana.</source>
        <translation>The card has not been initialised.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+112"/>
        <source>Błąd podczas sprawdzania stanu karty. Nieznany status PIN&apos;u użytkownika.</source>
        <translation>Error while checking the card&apos;s state. The user PIN&apos;s status is unknown.</translation>
    </message>
    <message>
        <location line="-111"/>
        <location line="+42"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>No reader found.</translation>
    </message>
    <message>
        <location line="-40"/>
        <source>Brak pamięci.</source>
        <translation>Out of memory.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja nie jest dostępna dla danej biblioteki PKCS#11.</source>
        <translation>The operation is not available for this PKCS#11 library.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas inicjowania biblioteki PKCS#11.</source>
        <translation>Error while initialising the PKCS#11 library.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można wczytać certyfikatu użytkownika.</source>
        <translation>The user&apos;s certificate cannot be read.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Znaleziono więcej niż jedną kartę.</source>
        <translation>More than one card was found.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+73"/>
        <source>Karta nie została aktywowana.</source>
        <translation>The card has not been activated.</translation>
    </message>
    <message>
        <location line="-72"/>
        <source>Błąd podczas wykonywania operacji na urządzeniu pkcs11.</source>
        <translation>Error while performing the operation on the PKCS#11 device.</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>Nie znaleziono karty.</source>
        <translation>No card found.</translation>
    </message>
    <message>
        <location filename="../cards/Pkcs11UtilsDiagnostics.cpp" line="+101"/>
        <location filename="../tolvo/TolvoDeleteTokenMainWindow.cpp" line="+387"/>
        <source>Certyfikat : </source>
        <translation>Certificate : </translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Brak karty</source>
        <translation>No card</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Karta : </source>
        <translation>Card : </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Numer seryjny : </source>
        <translation>Serial number : </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>ATR : </source>
        <translation>ATR : </translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Token: </source>
        <translation>Token: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>niezainicjowany</source>
        <translation>not initialised</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>PIN do podpisu dla tokenu: </source>
        <translation>Signature PIN for the token: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN do karty dla tokenu: </source>
        <translation>Card PIN for the token: </translation>
    </message>
</context>
<context>
    <name>PleaseWaitDialog</name>
    <message>
        <location filename="../cardservice/PleaseWaitDialog.cpp" line="+32"/>
        <source>Proszę czekać...</source>
        <translation>Please wait...</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+176"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>ProtectionResultPage</name>
    <message>
        <location filename="../actions/ProtectionResultPage.cpp" line="+135"/>
        <source>Twój certyfikat do szyfrowania nie został odnaleziony.</source>
        <translation>Your encryption certificate was not found.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można wczytać twojego certyfikatu do szyfrowania.</source>
        <translation>Your encryption certificate cannot be loaded.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+90"/>
        <source>Dokument zostanie zaszyfrowany tylko do wskazanych wcześniej odbiorców.</source>
        <translation>The document will be encrypted only for the recipients chosen before.</translation>
    </message>
    <message>
        <location line="-10"/>
        <location line="+67"/>
        <source>Nieznany odbiorca</source>
        <translation>Unknown recipient</translation>
    </message>
    <message>
        <location line="-66"/>
        <source>Nie można dodać odbiorcy do listy odbiorców:</source>
        <translation>The recipient cannot be added to the list of recipients:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokumenty nie zostaną podpisane ani zaszyfrowane.</source>
        <translation>The documents will be neither signed nor encrypted.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nie można dodać twojego certyfikatu do szyfrowania do listy odbiorców.</source>
        <translation>Your encryption certificate cannot be added to the list of recipients.</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Lista odbiorców:</source>
        <translation>Recipients:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Wystawca: </source>
        <translation>Issuer: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;i&gt;Wystawca&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Issuer&lt;/i&gt;: </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nr seryjny certyfikatu: </source>
        <translation>Certificate serial number: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;i&gt;Nr seryjny certyfikatu&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Certificate serial number&lt;/i&gt;: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Początek okresu ważności certyfikatu: </source>
        <translation>Certificate valid from: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;i&gt;Początek okresu ważności certyfikatu&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Certificate valid from&lt;/i&gt;: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Koniec okresu ważności certyfikatu: </source>
        <translation>Certificate valid until: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;i&gt;Koniec okresu ważności certyfikatu&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Certificate valid until&lt;/i&gt;: </translation>
    </message>
</context>
<context>
    <name>QDialog</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionDialog.cpp" line="-430"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionQThread.cpp" line="+54"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+169"/>
        <source>Dokument pominięty na żądanie użytkownika</source>
        <translation>Document skipped at the user&apos;s request</translation>
    </message>
    <message>
        <location line="+32"/>
        <location filename="../actions/MorvelanActionThreads.cpp" line="+102"/>
        <source>Błąd weryfikacji podpisu: </source>
        <translation>Signature verification error: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd tworzenia postaci LONG: </source>
        <translation>Error creating the LONG form: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd tworzenia postaci archiwalnej: </source>
        <translation>Error creating the archive form: </translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Brak Pinu tokenu do podpisu!</source>
        <translation>No PIN for the signing token!</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błędny Pin!</source>
        <translation>Wrong PIN!</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtx.cpp" line="+140"/>
        <source>Kod błędu: </source>
        <translation>Error code: </translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxModel.cpp" line="+60"/>
        <source>Skrót wiadomości (Message digest)</source>
        <translation>Message digest</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ zawartości (Content type)</source>
        <translation>Content type</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Deklarowany czas złożenia podpisu (Signing time)</source>
        <translation>Claimed signing time</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Certyfikat klucza podpisującego (Signing certificate)</source>
        <translation>Signing certificate</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Polityka podpisu</source>
        <translation>Signature policy</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Random nonce</source>
        <translation>Random nonce</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer kolejny (Sequence number)</source>
        <translation>Sequence number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Content hint</source>
        <translation>Content hint</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Issuer and Serial Number</source>
        <translation>Issuer and Serial Number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Signed file name</source>
        <translation>Signed file name</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Rodzaj zobowiązania (Commitment type)</source>
        <translation>Commitment type</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Signature production place</source>
        <translation>Signature production place</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rola, w której występuje podpisujący (Signer Role)</source>
        <translation>Signer role</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Data object format</source>
        <translation>Data object format</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany typ atrybutu</source>
        <translation>Unknown attribute type</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Dokument</source>
        <translation>Document</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Plik z podpisem</source>
        <translation>Signature file</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Format podpisu</source>
        <translation>Signature format</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Typ podpisu</source>
        <translation>Signature type</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dokumenty odłączone</source>
        <translation>Detached documents</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Plik nie zawiera poprawnego podpisu.</source>
        <translation>The file does not contain a valid signature.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-7"/>
        <source>Błąd podczas analizy pliku z podpisem.</source>
        <translation>Error while analysing the signature file.</translation>
    </message>
    <message>
        <location line="+53"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+323"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+27"/>
        <source>Brak podpisów</source>
        <translation>No signatures</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+130"/>
        <location filename="../viewers/ReportSections.cpp" line="+215"/>
        <source>Podpis</source>
        <translation>Signature</translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+52"/>
        <source>Certyfikat podpisującego</source>
        <translation>Signer&apos;s certificate</translation>
    </message>
    <message>
        <location line="-46"/>
        <location line="+52"/>
        <source>Podpisane atrybuty</source>
        <translation>Signed attributes</translation>
    </message>
    <message>
        <location line="-45"/>
        <source>Forma podpisu</source>
        <translation>Signature form</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Kontrpodpisy zagnieżdżone głębiej niż %1 poziomy nie zostały pokazane.
</source>
        <translation>Countersignatures nested deeper than %1 levels are not shown.
</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Kontrpodpis</source>
        <translation>Countersignature</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxTasks.cpp" line="+153"/>
        <source>wskazana ścieżka jest katalogiem, a nie plikiem</source>
        <translation>the path is a folder, not a file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>plik nie istnieje</source>
        <translation>the file does not exist</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtx.cpp" line="-18"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-43"/>
        <source>Nie można zweryfikować pliku %1: %2</source>
        <translation>The file %1 cannot be verified: %2</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxTasks.cpp" line="+3"/>
        <location line="+10"/>
        <location line="+51"/>
        <source>nie można odczytać pliku</source>
        <translation>the file cannot be read</translation>
    </message>
    <message>
        <location line="-59"/>
        <source>plik jest pusty</source>
        <translation>the file is empty</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+61"/>
        <source>plik nie jest dokumentem PDF</source>
        <translation>the file is not a PDF document</translation>
    </message>
    <message>
        <location line="-55"/>
        <location line="+5"/>
        <location line="+19"/>
        <location line="+2"/>
        <location line="+40"/>
        <location line="+20"/>
        <location line="+10"/>
        <location line="+4"/>
        <source>plik PDF jest uszkodzony</source>
        <translation>the PDF file is damaged</translation>
    </message>
    <message>
        <location line="-90"/>
        <location line="+65"/>
        <source>plik PDF jest uszkodzony (nie ma w nim stron)</source>
        <translation>the PDF file is damaged (it has no pages)</translation>
    </message>
    <message>
        <location line="-52"/>
        <location line="+72"/>
        <source>plik PDF jest uszkodzony (błąd odczytu przy bajcie %1)</source>
        <translation>the PDF file is damaged (reading failed at byte %1)</translation>
    </message>
    <message>
        <location line="+162"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="-123"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+48"/>
        <source>Liczba podpisów: </source>
        <translation>Number of signatures: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podpis numer: </source>
        <translation>Signature number: </translation>
    </message>
    <message>
        <location line="+12"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="-232"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-83"/>
        <source>Rodzaj pieczęci: kwalifikowana</source>
        <translation>Seal kind: qualified</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+0"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+0"/>
        <source>Rodzaj podpisu: kwalifikowany</source>
        <translation>Signature kind: qualified</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+2"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+2"/>
        <source>Rodzaj pieczęci: zaawansowana, weryfikowana kwalifikowanym certyfikatem</source>
        <translation>Seal kind: advanced, verified with a qualified certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+1"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+1"/>
        <source>Rodzaj podpisu: zaawansowany, weryfikowany kwalifikowanym certyfikatem</source>
        <translation>Signature kind: advanced, verified with a qualified certificate</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+2"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+1"/>
        <source>Rodzaj pieczęci: niekwalifikowana</source>
        <translation>Seal kind: non-qualified</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+0"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+0"/>
        <source>Rodzaj podpisu: niekwalifikowany</source>
        <translation>Signature kind: non-qualified</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+92"/>
        <source>Typ podpisu: </source>
        <translation>Signature type: </translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxTrees.cpp" line="+106"/>
        <location filename="../viewers/ReportSections.cpp" line="-151"/>
        <source>Znaczniki czasu: </source>
        <translation>Time stamps: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Znacznik czasu</source>
        <translation>Time stamp</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Znacznik czasu. Nie można pobrać informacji o znaczniku.</source>
        <translation>Time stamp. Cannot read the time-stamp information.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Znacznik czasu. Nie można pobrać informacji o statusie znacznika.</source>
        <translation>Time stamp. Cannot read the time-stamp status.</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../viewers/ReportSections.cpp" line="+6"/>
        <source>Archiwalne znaczniki czasu: </source>
        <translation>Archive time stamps: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Archiwalny znacznik czasu</source>
        <translation>Archive time stamp</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Archiwalny znacznik czasu. Nie można pobrać informacji o znaczniku.</source>
        <translation>Archive time stamp. Cannot read the time-stamp information.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Archiwalny znacznik czasu. Nie można pobrać informacji o statusie znacznika.</source>
        <translation>Archive time stamp. Cannot read the time-stamp status.</translation>
    </message>
    <message>
        <location line="+54"/>
        <source>Wystawiony przez:</source>
        <translation>Issued by:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nie można uzyskać informacji o wystawcy znacznika. Brak identyfikatora wyróżniającego.</source>
        <translation>Cannot get information about the time-stamp issuer. The distinguished name is missing.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+107"/>
        <source>Nie został uwzględniony przy weryfikacji podpisu</source>
        <translation>Not taken into account when verifying the signature</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../viewers/ReportSections.cpp" line="+6"/>
        <source> nieweryfikowalny</source>
        <translation> unverifiable</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+4"/>
        <source> niepoprawny</source>
        <translation> invalid</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+5"/>
        <source> nie w pełni zweryfikowany</source>
        <translation> not fully verified</translation>
    </message>
    <message>
        <location line="+110"/>
        <source>Kontrasygnaty zagnieżdżone głębiej niż %1 poziomy nie zostały pokazane ani zweryfikowane (pominięto: %2).</source>
        <translation>Countersignatures nested deeper than %1 levels were neither shown nor verified (skipped: %2).</translation>
    </message>
    <message>
        <location line="+9"/>
        <location filename="../viewers/ReportSections.cpp" line="-75"/>
        <source>Kontrasygnaty: </source>
        <translation>Countersignatures: </translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+2"/>
        <source>Kontrasygnata </source>
        <translation>Countersignature </translation>
    </message>
    <message>
        <location line="+11"/>
        <location filename="../viewers/ReportSections.cpp" line="+7"/>
        <source>Certyfikat jest certyfikatem kwalifikowanym</source>
        <translation>The certificate is a qualified certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Certyfikat NIE jest certyfikatem kwalifikowanym</source>
        <translation>The certificate is NOT a qualified certificate</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Podpisana przez:</source>
        <translation>Signed by:</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVGuiUtils.cpp" line="+63"/>
        <source>XAdES</source>
        <translation>XAdES</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CAdES CMS</source>
        <translation>CAdES CMS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CAdES S/MIME</source>
        <translation>CAdES S/MIME</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PAdES</source>
        <translation>PAdES</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ASiC</source>
        <translation>ASiC</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PAdES Graficzny</source>
        <translation>Graphical PAdES</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>podpis otaczający</source>
        <translation>enveloping signature</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>podpis odłączony</source>
        <translation>detached signature</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>podpis otoczony</source>
        <translation>enveloped signature</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>otaczający</source>
        <translation>enveloping</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>odłączony</source>
        <translation>detached</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>otoczony</source>
        <translation>enveloped</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Błąd weryfikacji typu podpisu</source>
        <translation>Signature type verification error</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Typ</source>
        <translation>Type</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="-162"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK, klucze na karcie procesorowej</source>
        <translation>OK, keys on a processor card</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK, klucze na karcie kryptoptocesorowej</source>
        <translation>OK, keys on a cryptoprocessor card</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK, klucze na Tessarin Vorta</source>
        <translation>OK, keys on Tessarin Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpiły ostrzeżenia: użyj mrvGetWarnings aby je pobrać !!!</source>
        <translation>Warnings occurred: use mrvGetWarnings to retrieve them !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny parametr wywołania funkcji API !!!</source>
        <translation>Invalid API function call parameter !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny kontekst podany funkcji API !!!</source>
        <translation>Invalid context passed to the API function !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>API nie zainicjowane !!!</source>
        <translation>API not initialised !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontekst nie jest uwierzytelniony: zapisz PIN (mrvStorePIN) i wywołaj mrvAuthenticateEx !!!</source>
        <translation>The context is not authenticated: store the PIN (mrvStorePIN) and call mrvAuthenticateEx !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak poprawnej konfiguracji w rejestrze !!!</source>
        <translation>No valid configuration in the registry !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze lub certyfikaty użytkownika nie zainstalowane !!!</source>
        <translation>User keys or certificates not installed !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieustawiona zmienna środowiskowa MRV_HOME !!!</source>
        <translation>Environment variable MRV_HOME not set !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd inicjowania biblioteki Windows Socket !!!</source>
        <translation>Windows Socket library initialisation error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak możliwości zbudowania ścieżki certyfikacji dla klucza podpisującego !!!</source>
        <translation>Unable to build the certification path for the signing key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz lub certyfikat do szyfrowania niezainstalowany !!!</source>
        <translation>Encryption key or certificate not installed !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz lub certyfikat do podpisywania niezainstalowany !!!</source>
        <translation>Signing key or certificate not installed !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak ziarna !!!</source>
        <translation>No seed !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak konfiguracji !!!</source>
        <translation>No configuration !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt wiele kluczy pasujących do profilu użytkownika !!!</source>
        <translation>Too many keys match the user profile !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt wiele kart TMR pasujących do profilu użytkownika !!!</source>
        <translation>Too many TMR cards match the user profile !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu tokena zawierającego klucz do podpisywania !!!</source>
        <translation>No PIN for the token holding the signing key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu tokena zawierającego klucz do deszyfrowania !!!</source>
        <translation>No PIN for the token holding the decryption key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznaleziona biblioteka urządzenia Tessarin Vorta !!!</source>
        <translation>Tessarin Vorta device library not found !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznaleziono zainicjowanego urządzenia Tessarin Vorta !!!</source>
        <translation>No initialised Tessarin Vorta device found !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Urządzenie Tessarin Vorta zwróciło błąd nr %X !!!</source>
        <translation>The Tessarin Vorta device returned error no. %X !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta TMR nie została znaleziona !!!</source>
        <translation>TMR card not found !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie zdefiniowano biblioteki PKCS#11 !!!</source>
        <translation>No PKCS#11 library defined !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd inicjowania biblioteki PKCS#11 !!!</source>
        <translation>PKCS#11 library initialisation error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta nie została znaleziona !!!</source>
        <translation>Card not found !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd komunikacji z kartą !!!</source>
        <translation>Card communication error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta zablokowana !!!</source>
        <translation>Card blocked !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne hasło/PIN lub naruszona integralność pliku bezpieczeństwa !!!</source>
        <translation>Wrong password/PIN or the integrity of the security file is broken !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku wejściowego !!!</source>
        <translation>Error opening the input file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik wejściowy jest pusty</source>
        <translation>The input file is empty</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku wyjściowego !!!</source>
        <translation>Error opening the output file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku tymczasowego !!!</source>
        <translation>Error opening the temporary file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd odczytu pliku wejściowego !!!</source>
        <translation>Error reading the input file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd odczytu pliku tymczasowego !!!</source>
        <translation>Error reading the temporary file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd zapisu pliku tymczasowego !!!</source>
        <translation>Error writing the temporary file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd zapisu pliku wyjściowego !!!</source>
        <translation>Error writing the output file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat nie jest autocertyfikatem CCK</source>
        <translation>The certificate is not a CCK self-signed certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowany certyfikat !!!</source>
        <translation>Expired certificate !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat przed okresem ważności !!!</source>
        <translation>Certificate not yet valid !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm wewnątrz certyfikatu !!!</source>
        <translation>Unknown algorithm in the certificate !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć certyfikatu do weryfikacji scieżki !!!</source>
        <translation>Cannot find a certificate to verify the path !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unieważniony certyfikat !!!</source>
        <translation>Revoked certificate !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zawieszony certyfikat !!!</source>
        <translation>Suspended certificate !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny podpis pod certyfikatem !!!</source>
        <translation>Invalid signature on the certificate !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat na ścieżce nie zawiera akceptowanych polityk</source>
        <translation>A certificate on the path contains no accepted policies</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć certyfikatu użytkownika !!!</source>
        <translation>Cannot find the user certificate !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+78"/>
        <source>Błędny format certyfikatu</source>
        <translation>Invalid certificate format</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Profil wskazanego certyfikatu jest niezgodny z wymaganiami pakietu !!!</source>
        <translation>The profile of the selected certificate does not meet the requirements of the software !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany certyfikat nie jest podpisany przez urząd ds. certyfikatów, którego klucz użytkownik posiada !!!</source>
        <translation>The selected certificate is not signed by a certification authority whose key the user holds !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Użytkownik nie posiada klucza prywatnego, który jest do pary ze wskazanym certyfikatem !!!</source>
        <translation>The user does not hold the private key that matches the selected certificate !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format klucza sesyjnego !!!</source>
        <translation>Invalid session key format !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd dopełnienia DES !!!</source>
        <translation>DES padding error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość zaszyfrowanego DES-em pliku nie jest wielokrotnością 8 bajtów !!!</source>
        <translation>The length of the DES-encrypted file is not a multiple of 8 bytes !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd szyfrowania RSA !!!</source>
        <translation>RSA encryption error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz publiczny w przekształceniu RSA bądź ECDSA!!!</source>
        <translation>Invalid public key in the RSA or ECDSA operation!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz prywatny w przekształceniu RSA bądź ECDSA!!!</source>
        <translation>Invalid private key in the RSA or ECDSA operation!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku bezpieczeństwa !!!</source>
        <translation>Error opening the security file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format pliku bezpieczeństwa !!!</source>
        <translation>Invalid security file format !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd odczytu pliku bezpieczeństwa !!!</source>
        <translation>Error reading the security file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd zapisu pliku bezpieczeństwa !!!</source>
        <translation>Error writing the security file !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Próba odbioru przeterminowanej wiadomości CRL !!!</source>
        <translation>Attempt to receive an expired CRL message !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format listy CRL !!!</source>
        <translation>Invalid CRL format !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format wiadomości MORVELAN !!!</source>
        <translation>Invalid MORVELAN message format !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik wejściowy nie jest w formacie MORVELAN !!!</source>
        <translation>The input file is not in MORVELAN format !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć ważnego certyfikatu odbiorcy wiadomości !!!</source>
        <translation>Cannot find a valid certificate of the message recipient !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm skrótu !!!</source>
        <translation>Unknown hash algorithm !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm szyfrowania !!!</source>
        <translation>Unknown encryption algorithm !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny podpis pod wiadomością !!!</source>
        <translation>Invalid signature on the message !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wiadomość nie jest adresowana do danego użytkownika !!!</source>
        <translation>The message is not addressed to this user !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć certyfikatu odbiorcy !!!</source>
        <translation>Cannot find the recipient&apos;s certificate !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas zapisu wiadomości DUD !!!</source>
        <translation>Error writing the DUD message !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji plikowej !!!</source>
        <translation>File operation error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd blokady pliku !!!</source>
        <translation>File lock error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak pamięci !!!</source>
        <translation>Out of memory !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak aktualnej wiadomości CRL !!!</source>
        <translation>No current CRL message !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista CRL nie znaleziona !!!</source>
        <translation>CRL not found !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd nawiązywania połączenia TCP/IP z serwerem certyfikatów i CRL !!!</source>
        <translation>Error establishing a TCP/IP connection with the certificate and CRL server !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd gniazdka TCP/IP !!!</source>
        <translation>TCP/IP socket error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer certyfikatów i list CRL zamknął połączenie TCP/IP !!!</source>
        <translation>The certificate and CRL server closed the TCP/IP connection !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił timeout w komunikacji TCP/IP !!!</source>
        <translation>A timeout occurred in TCP/IP communication !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odebrano niepoprawne dane z serwera !!!</source>
        <translation>Invalid data received from the server !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak skonfigurowanego serwera !!!</source>
        <translation>No server configured !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer CRL nalezy do niewlasciwego urzedu !!!</source>
        <translation>The CRL server belongs to the wrong authority !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak listy CRL na serwerze !!!</source>
        <translation>No CRL on the server !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format listy CRL otrzymanej z vessor DC !!!</source>
        <translation>Invalid format of the CRL received from vessor DC !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista nie może zostać odbezpieczona przy pomocy posiadanego klucza urzędu !!!</source>
        <translation>The list cannot be unprotected with the authority key held !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy tryb pracy !!!</source>
        <translation>Wrong operating mode !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nośnik klucza nie umożliwia jego importu !!!</source>
        <translation>The key medium does not allow the key to be imported !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format importowanego klucza !!!</source>
        <translation>Invalid format of the imported key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawne hasło chroniące importowany klucz !!!</source>
        <translation>Wrong password protecting the imported key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm ochrony importowanego klucza !!!</source>
        <translation>Unknown protection algorithm of the imported key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa logu nie została uruchomiona !!!</source>
        <translation>The log service has not been started !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna struktura podpisu pod wiadomością !!!</source>
        <translation>Invalid structure of the message signature !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt krótki bufor !!!</source>
        <translation>Buffer too short !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak certyfikatu autora podpisu !!!</source>
        <translation>No certificate of the signer !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator wyróżniający jest nieobecny !!!</source>
        <translation>The distinguished name is missing !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd przy podpisywaniu żądania znacznika czasu !!!</source>
        <translation>Error signing the time-stamp request !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak zdefiniowanego serwera znakowania czasu !!!</source>
        <translation>No time-stamping server defined !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd przy pobieraniu znacznika czasu z sieci !!!</source>
        <translation>Error fetching the time stamp from the network !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Weryfikacja znacznika czasu nie powiodła sie !!!</source>
        <translation>Time-stamp verification failed !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Z żadnego serwera nie udało się pobrać znacznika czasu !!!</source>
        <translation>No server returned a time stamp !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie załadowano profilu !!!</source>
        <translation>No profile loaded !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas inicjowania biblioteki PKCS#11 !!!</source>
        <translation>Error while initialising the PKCS#11 library !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak klucza odpowiadającego profilowi !!!</source>
        <translation>No key matches the profile !!!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>w profilu nie wskazano żadnego klucza</source>
        <translation>the profile names no key</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>w slocie wskazanym w profilu nie ma tokenu</source>
        <translation>there is no token in the slot the profile names</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>token klucza do podpisywania jest w innym slocie niż wskazany w profilu</source>
        <translation>the signing key&apos;s token is in a slot other than the one the profile names</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>token klucza do odszyfrowywania jest w innym slocie niż wskazany w profilu</source>
        <translation>the decryption key&apos;s token is in a slot other than the one the profile names</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>na tokenie nie ma klucza do podpisywania wskazanego w profilu</source>
        <translation>the token holds no signing key that the profile names</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>na tokenie nie ma klucza do odszyfrowywania wskazanego w profilu</source>
        <translation>the token holds no decryption key that the profile names</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Punkt zaufania istnieje w innej grupie !!!</source>
        <translation>The trust point exists in another group !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Atrybut profilu ma wartość domyślną</source>
        <translation>The profile attribute has its default value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Atrybut profilu nie ma wartości</source>
        <translation>The profile attribute has no value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie jest wspierana przez Vortę !!!</source>
        <translation>The key length is not supported by Vorta !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wartość poza zakresem stosowanych typów danych !!!</source>
        <translation>Value out of the range of the data types used !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność niedostępna dla aktualnego nośnika !!!</source>
        <translation>Function not available for the current medium !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność jest niedostępna dla aktualnego formatu pliku !!!</source>
        <translation>Function not available for the current file format !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny wskaźnik XPointer lub wyrażenie zwraca więcej niż 1 węzeł !!!</source>
        <translation>Invalid XPointer or the expression returns more than 1 node !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transformacja XML zwróciła puste dane !!!</source>
        <translation>The XML transform returned empty data !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transformacja XML nie powiodła się !!!</source>
        <translation>The XML transform failed !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd Morvelan !!!</source>
        <translation>Morvelan internal error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu do nośnika punktów zaufania !!!</source>
        <translation>No PIN for the trust point medium !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas ładowania funkcji z biblioteki urządzenia Tessarin Vorta !!!</source>
        <translation>Error loading functions from the Tessarin Vorta device library !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne hasło lub naruszona integralność nośnika punktów zaufania !!!</source>
        <translation>Wrong password or the integrity of the trust point medium is broken !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt wiele tokenów pasujących do profilu użytkownika !!!</source>
        <translation>Too many tokens match the user profile !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat do tego zastosowania już istnieje !!!</source>
        <translation>A certificate for this usage already exists !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz do tego zastosowania już istnieje !!!</source>
        <translation>A key for this usage already exists !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu klucza do podpisywania !!!</source>
        <translation>No PIN for the signing key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny PIN klucza do podpisywania !!!</source>
        <translation>Wrong PIN for the signing key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer o takiej nazwie jest już skonfigurowany !!!</source>
        <translation>A server with this name is already configured !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Próba utworzenia zbyt dużej liczby kontekstów kryptograficznych !!!</source>
        <translation>Attempt to create too many cryptographic contexts !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wykryto klucz recertyfikowany dla różnych identyfikatorów wyróżniających !!!</source>
        <translation>A key recertified for different distinguished names was found !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji ścieżki !!!</source>
        <translation>Path verification error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd tworzenia archiwalnej formy podpisu !!!</source>
        <translation>Error creating the archive form of the signature !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd bazy danych !!!</source>
        <translation>Database error !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skonfigurowana funkcja skrótu nie jest wspierana z aktualnym algorytmem klucza asymetrycznego !!!</source>
        <translation>The configured hash function is not supported with the current asymmetric key algorithm !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna wersja bazy danych</source>
        <translation>Invalid database version</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany wyjątek</source>
        <translation>Unknown exception</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność nie zaimplementowana w okrojonej wersji oprogramowania</source>
        <translation>Function not implemented in the reduced version of the software</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd przy ładowaniu profilu profilu MORVELAN</source>
        <translation>Error loading the MORVELAN profile</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd konwersji znaków z jednego systemu na inny</source>
        <translation>Error converting characters from one encoding to another</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Użytkownik anulował akcję</source>
        <translation>The user cancelled the action</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak uprawnień do bazy danych</source>
        <translation>No permission for the database</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer nie znaleziony</source>
        <translation>Server not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rekurencja : zeby pobrac crl po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać crl</source>
        <translation>Recursion: to download the CRL over HTTPS the server certificate must be verified, and to verify the server certificate the CRL must be downloaded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format listy TSL</source>
        <translation>Invalid TSL format</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie zdefiniowano dodatkowego nośnika punktów zaufania</source>
        <translation>No additional trust point medium defined</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontrasygnatę można dodawać tylko do wiadomości podpisanych</source>
        <translation>A countersignature can only be added to signed messages</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Żądanie wystawienia znacznika czasu zostało odrzucone przez serwer</source>
        <translation>The server rejected the time-stamp request</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd testów poprawności biblioteki kryptograficznej libvelanpp</source>
        <translation>Self-test error of the libvelanpp cryptographic library</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu pod biblioteką (Microsoft Authenticode)</source>
        <translation>Error verifying the signature on the library (Microsoft Authenticode)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Biblioteka nie jest podpisana (Microsoft Authenticode)</source>
        <translation>The library is not signed (Microsoft Authenticode)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>W celu złożenia następnego podpisu wybierz &quot;Funkcje zaawansowane\Dodaj podpis&quot;</source>
        <translation>To add another signature, choose &quot;Advanced functions\Add signature&quot;</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie zawiera prawidłowego podpisu</source>
        <translation>The selected file does not contain a valid signature</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proszę włożyć kartę do czytnika</source>
        <translation>Please insert the card into the reader</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas komunikacji z kartą</source>
        <translation>Error while communicating with the card</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie jest plikiem XML.</source>
        <translation>The selected file is not an XML file.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak dokumentu do weryfikacji podpisu odłączonego</source>
        <translation>No document to verify the detached signature against</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można utworzyć pliku tymczasowego</source>
        <translation>Cannot create a temporary file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anulowano na żądanie użytkownika. Plik nie został zmieniony.</source>
        <translation>Cancelled at the user&apos;s request. The file was not changed.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik został zmieniony przez inny program w trakcie tej operacji i nie został zastąpiony. Wykonaj operację ponownie.</source>
        <translation>The file was changed by another program during this operation and was not replaced. Run the operation again.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można usunąć pliku wejściowego</source>
        <translation>Cannot delete the input file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można zmienić nazwy pliku wyjściowego</source>
        <translation>Cannot rename the output file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja niedostępna dla dokumentu pdf</source>
        <translation>Operation not available for a PDF document</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny aplikacji</source>
        <translation>Internal application error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można otworzyć podpisanego dokumentu</source>
        <translation>Cannot open the signed document</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest aktualnie obsługiwane</source>
        <translation>Adding a countersignature to signatures in the LONG or archive form is currently not supported</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista CRL jest przeterminowana</source>
        <translation>The CRL has expired</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format listy CRL</source>
        <translation>Invalid CRL format</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak pamięci</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd bazy danych</source>
        <translation>Database error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne parametry wywołania funkcji API</source>
        <translation>Invalid API function call parameters</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku wejściowego</source>
        <translation>Error opening the input file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd Morvelan</source>
        <translation>Morvelan internal error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>API nie zainicjowane</source>
        <translation>API not initialised</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazana lista CRL nie może być dodana do bazy danych ponieważ czas jej utworzenia jest późniejszy niż czas aktualny, należy sprawdzić aktualny czas i datę ustawione w komputerze</source>
        <translation>The selected CRL cannot be added to the database because its creation time is later than the current time; check the time and date set on the computer</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu pod listą CRL</source>
        <translation>Error verifying the signature on the CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd budowy ścieżki certyfikatów dla listy CRL</source>
        <translation>Error building the certificate path for the CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd weryfikacji listy CRL</source>
        <translation>A CRL verification error occurred</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd pobrania odpowiedzi OCSP</source>
        <translation>Error fetching the OCSP response</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak certyfikatu podpisującego</source>
        <translation>No signing certificate</translation>
    </message>
    <message>
        <location line="+144"/>
        <source>Rekurencja : żeby pobrać CRL po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać CRL</source>
        <translation>Recursion: to download a CRL over https the server certificate must be verified, and to verify the server certificate the CRL must be downloaded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontrasygnatę można dodawać do dokumentów wyłącznie podpisanych. Dokument nie może być zaszyfrowany.</source>
        <translation>A countersignature can be added only to signed documents. The document must not be encrypted.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Algorytm jest niedostępny w certyfikowanej wersji biblioteki</source>
        <translation>The algorithm is not available in the certified version of the library</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze do podpisów i szyfrowania o długości mniejszej niż 2048 bitów nie są wspierane w certyfikowanej wersji pakietu MORVELAN</source>
        <translation>Signing and encryption keys shorter than 2048 bits are not supported in the certified version of the MORVELAN package</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd pobierania kontekstu CSP</source>
        <translation>Error acquiring the CSP context</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono zestawu kluczy użytkownika</source>
        <translation>The user&apos;s key set was not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd biblioteki PKCS#11</source>
        <translation>PKCS#11 library error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd generowania sekretu z wykorzystaniem schematu ECIES</source>
        <translation>Error generating the secret with the ECIES scheme</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można wykonać żądanej operacji ze względu na niewłaściwy algorytm klucza użytkownika</source>
        <translation>The requested operation cannot be performed because of the user&apos;s key algorithm</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze do podpisów i szyfrowania o rzędzie ciała krzywej mniejszym niż 160 bitów nie są wspierane w certyfikowanej wersji biblioteki</source>
        <translation>Signing and encryption keys over a curve field of order below 160 bits are not supported in the certified version of the library</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze DSA nie są wspierane w certyfikowanej wersji biblioteki</source>
        <translation>DSA keys are not supported in the certified version of the library</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podpisy Tolvo nie są wspierane w bieżącej bibliotece PKCS#11. Aby skorzystać z podpisów Tolvo pobierz najnowszą wersję oprogramowania KARVEN ze strony https://www.morvelan.example/</source>
        <translation>Tolvo signatures are not supported by the current PKCS#11 library. To use Tolvo signatures, download the latest KARVEN software from https://www.morvelan.example/</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transakcja podpisu nie została potwierdzona w aplikacji Tolvo.</source>
        <translation>The signing transaction was not confirmed in the Tolvo application.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas utworzenia listy CRL jest późniejszy niż aktualny czas.</source>
        <translation>The CRL was issued later than the current time.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystapił błąd połączenia z serverem Tovlo/Vardo</source>
        <translation>Error connecting to the Tolvo/Vardo server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik nie jest plikiem PDF</source>
        <translation>The file is not a PDF file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz publiczny !!!</source>
        <translation>Invalid public key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz prywatny !!!</source>
        <translation>Invalid private key !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak nazwy profilu !!!</source>
        <translation>No profile name !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny numer strony wizualizacji podpisu PDF !!!</source>
        <translation>Invalid page number of the PDF signature appearance !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny prostokąt wizualizacji podpisu PDF !!!</source>
        <translation>Invalid rectangle of the PDF signature appearance !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik PDF jest zaszyfrowany !!!</source>
        <translation>The PDF file is encrypted !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format dokumentu XML !!!</source>
        <translation>Invalid XML document format !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie załadowano europejskiej listy zaufanych usług !!!</source>
        <translation>The European trusted list is not loaded !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak pliku podpisanego podpisem zewnętrznym !!!</source>
        <translation>The file signed with the detached signature is missing !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie załadowano polskiej listy zaufanych usług !!!</source>
        <translation>The Polish trusted list is not loaded !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono tokena z kluczem do podpisywania !!!</source>
        <translation>No token with the signing key was found !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie pasuje do długości skrótu !!!</source>
        <translation>The key length does not match the digest length !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak możliwości zbudowania ścieżki certyfikacji dla wystawcy listy CRL.</source>
        <translation>The certification path of the CRL issuer cannot be built.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji listy CRL.</source>
        <translation>CRL verification error.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Koniec listy</source>
        <translation>End of the list</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upłynął czas ważności PINu</source>
        <translation>The PIN has expired</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik jest plikiem podpisanym podpisem zewnętrznym</source>
        <translation>The file is signed with a detached signature</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd uwierzytelnienia</source>
        <translation>Authentication error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisu.</source>
        <translation>Signing service error.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status sesji podpisu</source>
        <translation>Improper status of the signing session</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd komunikacji sieciowej</source>
        <translation>Network communication error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd serwera</source>
        <translation>Server error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny alias</source>
        <translation>Invalid alias</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak konfiguracji usługi Vardo</source>
        <translation>The Vardo service is not configured</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieobsługiwany algorytm skrótu</source>
        <translation>Unsupported hash algorithm</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono identyfikatora klucza w usłudze Vardo</source>
        <translation>The key identifier was not found in the Vardo service</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny token uwierzytelniający usługi Vardo</source>
        <translation>Invalid authentication token of the Vardo service</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz usługi Vardo użyty poza dozwolonym czasem</source>
        <translation>The Vardo service key was used outside its allowed time</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny status certyfikatu klucza usługi Vardo</source>
        <translation>Invalid certificate status of the Vardo service key</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar grafiki</source>
        <translation>The picture is too large</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisu</source>
        <translation>Signing service error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd usługi Tolvo</source>
        <translation>Internal error of the Tolvo service</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można odnaleźć adresu serwera</source>
        <translation>The server address cannot be resolved</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format adresu URL</source>
        <translation>Invalid URL format</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia SSL z usługą Vardo</source>
        <translation>SSL connection error with the Vardo service</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd certyfikatu SSL usługi Vardo</source>
        <translation>SSL certificate error of the Vardo service</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar pliku wejściowego</source>
        <translation>The input file is too large</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji usługi Vardo</source>
        <translation>The Vardo service session was not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sesja usługi Vardo wygasła</source>
        <translation>The Vardo service session has expired</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa Vardo nie może podpisać dokumentu</source>
        <translation>The Vardo service cannot sign the document</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa Vardo nie może dodać formy długoterminowej podpisu</source>
        <translation>The Vardo service cannot add the long-term form of the signature</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa Vardo nie może dodać archiwalnej formy podpisu</source>
        <translation>The Vardo service cannot add the archive form of the signature</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxSign.cpp" line="+116"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak uprawnień do folderu</source>
        <translation>No permission for the folder</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Niepoprawna wizualizacja podpisu usługi Vardo</source>
        <translation>Invalid signature appearance of the Vardo service</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji usługi Tolvo</source>
        <translation>The Tolvo service session was not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd certyfikatu SSL usługi Tolvo</source>
        <translation>SSL certificate error of the Tolvo service</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia SSL z usługą Tolvo</source>
        <translation>SSL connection error with the Tolvo service</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne wyrażenie XPath lub wyrażenie nie wskazuje żadnego elementu dokumentu XML !!!</source>
        <translation>Invalid XPath expression or the expression names no element of the XML document !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokument PDF jest certyfikowany bez prawa zmian !!!</source>
        <translation>The PDF document is certified without permission for changes !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik PDF używa nieobsługiwanej funkcji !!!</source>
        <translation>The PDF file uses an unsupported feature !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokument zmieniono po podpisaniu</source>
        <translation>The document was changed after it was signed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sukces</source>
        <translation>Success</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji RSA</source>
        <translation>RSA operation error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format wiadomości CRL</source>
        <translation>Invalid CRL message format</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import przeterminowanej listy CRL</source>
        <translation>Import of an expired CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny podpis pod CRL</source>
        <translation>Invalid CRL signature</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator wyróżniający wystawcy CRL nie odpowiada certyfikatowi CCK Vorty</source>
        <translation>The distinguished name of the CRL issuer does not match the Vorta CA certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd urządzenia vorta</source>
        <translation>Vorta device error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka certyfikacji nie znaleziona</source>
        <translation>Certification path not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka certyfikacji nie zweryfikowana</source>
        <translation>Certification path not verified</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji na pliku</source>
        <translation>File operation error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat już istnieje</source>
        <translation>The certificate already exists</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format certyfikatu</source>
        <translation>Invalid certificate format</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CRL nie znaleziony</source>
        <translation>CRL not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd nawiązywania połączenia</source>
        <translation>Connection failed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędna nazwa użytkownika lub hasło dostępu do serwera</source>
        <translation>Wrong user name or password for the server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer zamknął połączenie</source>
        <translation>The server closed the connection</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd gniazdka</source>
        <translation>Socket error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczony limit czasu oczekiwania</source>
        <translation>Timeout exceeded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczony limit rozmiaru obiektów</source>
        <translation>Object size limit exceeded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd inicjacji WindowsSocket</source>
        <translation>WindowsSocket initialisation error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja przerwana przez użytkownika</source>
        <translation>Operation cancelled by the user</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd protokołu</source>
        <translation>Protocol error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można pobrać wskazanego pliku</source>
        <translation>The file cannot be downloaded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer odrzuca wykonanie polecenia</source>
        <translation>The server refuses to carry out the command</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format danych z sieci</source>
        <translation>Invalid format of the data from the network</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>W identyfikatorze wyróżniającym brak pola wybranego typu</source>
        <translation>The distinguished name has no field of the chosen type</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer o podanej nazwie już istnieje</source>
        <translation>A server with that name already exists</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CRL pobrany z sieci należy do niewłaściwego urzędu</source>
        <translation>The CRL downloaded from the network belongs to the wrong authority</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Bufor zbyt krótki</source>
        <translation>Buffer too short</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany typ ciagu</source>
        <translation>Unknown string type</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany rodzaj atrybutu</source>
        <translation>Unknown attribute kind</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wartość domyślna</source>
        <translation>Default value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak wartości</source>
        <translation>No value</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak profilu</source>
        <translation>No profile</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Inny błąd</source>
        <translation>Other error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieobecny PIN</source>
        <translation>PIN missing</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Obiekt nie znaleziony</source>
        <translation>Object not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas kopiowania domyślnej bazy danych</source>
        <translation>Error copying the default database</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie jest wspierana przez Vortę</source>
        <translation>The key length is not supported by Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas utworzenia listy CRL późniejszy niż czas aktualny</source>
        <translation>The CRL was issued later than the current time</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Baza danych nie znaleziona</source>
        <translation>Database not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odpowiedź OCSP zawiera informację o błędzie, jest niepoprawna, lub nie odpowiada certyfikatowi</source>
        <translation>The OCSP response reports an error, is invalid or does not match the certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wymagane uwierzytelnienie proxy</source>
        <translation>Proxy authentication required</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna nazwa użytkownika lub hasło dla serwera proxy</source>
        <translation>Wrong user name or password for the proxy server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rekurencja: żeby pobrać crl po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać crl po https</source>
        <translation>Recursion: to download a CRL over https the server certificate must be verified, and to verify the server certificate the CRL must be downloaded over https</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność nie zaimplementowana</source>
        <translation>Functionality not implemented</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>nieznana</source>
        <translation>unknown</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Urządzenie Tessarin Vorta zwróciło błąd</source>
        <translation>The Tessarin Vorta device returned an error</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+386"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="-259"/>
        <source>Brak możliwości zbudowania ścieżki certyfikacji</source>
        <translation>Unable to build the certification path</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Niepoprawna wartość podpisu RSA/DSA/... (matematycznie)</source>
        <translation>Invalid RSA/DSA/... signature value (mathematically)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna wartość podpisu RSA/DSA/... (składniowo)</source>
        <translation>Invalid RSA/DSA/... signature value (syntactically)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niezgodność podpisu ze skrótem wiadomości</source>
        <translation>The signature does not match the message digest</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka zawiera unieważniony certyfikat</source>
        <translation>The path contains a revoked certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka zawiera certyfikat będący poza okresem ważności</source>
        <translation>The path contains a certificate outside its validity period</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka nie spełnia wymagań polityk użytkownika</source>
        <translation>The path does not meet the user&apos;s policy requirements</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak listy CRL lub odpowiedzi OCSP</source>
        <translation>No CRL or OCSP response</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowana lista CRL lub odpowiedź OCSP</source>
        <translation>Expired CRL or OCSP response</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista CRL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu</source>
        <translation>The CRL or OCSP response is older than the signing date</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak listy ARL lub odpowiedzi OCSP</source>
        <translation>No ARL or OCSP response</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowana lista ARL lub odpowiedź OCSP</source>
        <translation>Expired ARL or OCSP response</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista ARL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu</source>
        <translation>The ARL or OCSP response is older than the signing date</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka zawiera zawieszony certyfikat</source>
        <translation>The path contains a suspended certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji ścieżki</source>
        <translation>Path verification error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie powiodło się pobranie listy CRL niezbędnej do weryfikacji certyfikatu</source>
        <translation>Failed to download the CRL needed to verify the certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie powiodło się pobranie listy ARL niezbędnej do weryfikacji certyfikatu</source>
        <translation>Failed to download the ARL needed to verify the certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji archiwalnego znacznika czasu</source>
        <translation>Archive time-stamp verification error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna struktura podpisu PKCS#7/XAdES/...</source>
        <translation>Invalid PKCS#7/XAdES/... signature structure</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak ważnej listy CRL dla przeterminowanego certyfikatu podpisującego</source>
        <translation>No valid CRL for the expired signing certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas wystawienia znacznika czasu jest późniejszy od czasu, na który jest weryfikowany</source>
        <translation>The time stamp was issued later than the time it is verified for</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podpis matematycznie poprawny ale brak możliwości zbudowania ścieżki certyfikacji</source>
        <translation>The signature is mathematically correct but the certification path cannot be built</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres</source>
        <translation>Address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod pocztowy</source>
        <translation>Postal code</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kraj</source>
        <translation>Country</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opis</source>
        <translation>Description</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>E-mail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu</source>
        <translation>Telephone number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kwalifikator DN</source>
        <translation>DN qualifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator użytkownika</source>
        <translation>User ID</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Imię</source>
        <translation>Given name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unikalny identyfikator</source>
        <translation>Unique identifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Miejscowość</source>
        <translation>Locality</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu ISDN</source>
        <translation>ISDN number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa powszechna</source>
        <translation>Common name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Organizacja</source>
        <translation>Organisation</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres ulicy</source>
        <translation>Street address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres niestrukturalny</source>
        <translation>Unstructured address</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Województwo</source>
        <translation>State or province</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tytuł</source>
        <translation>Title</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jednostka organizacyjna</source>
        <translation>Organisational unit</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwisko</source>
        <translation>Surname</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa niestrukturalna</source>
        <translation>Unstructured name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pseudonim</source>
        <translation>Pseudonym</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa domeny</source>
        <translation>Domain component</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator organizacji</source>
        <translation>Organisation identifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak tokenu z kluczem do podpisu</source>
        <translation>No token with the signing key</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd protokołu TLS</source>
        <translation>TLS protocol error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd socka</source>
        <translation>Socket error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono konta</source>
        <translation>Account not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono urządzenia</source>
        <translation>Device not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd aktywacji</source>
        <translation>Activation error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono transakcji</source>
        <translation>Transaction not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd powiadomienia</source>
        <translation>Notification error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny status urządzenia</source>
        <translation>Invalid device status</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upłynął okres ważności certyfikatu</source>
        <translation>The certificate has expired</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyjątek certyfikatu</source>
        <translation>Certificate exception</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat nie znaleziony</source>
        <translation>Certificate not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono prawidłowego certyfikatu</source>
        <translation>No valid certificate found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator urządzenia został już wygenerowany</source>
        <translation>The device identifier has already been generated</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status transakcji</source>
        <translation>Wrong transaction status</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status konta</source>
        <translation>Wrong account status</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Generowanie kodu aktywacyjnego</source>
        <translation>Generating the activation code</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd generacji QR kodu</source>
        <translation>QR code generation error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieunikalny identyfikator klucza</source>
        <translation>Key identifier is not unique</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status sesji podpisywania</source>
        <translation>Wrong signing session status</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji podpisywania</source>
        <translation>Signing session not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Akcja nie znaleziona</source>
        <translation>Action not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Osiągnięto limit SMS-ów</source>
        <translation>SMS limit reached</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd</source>
        <translation>Internal error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd ładowania klucza</source>
        <translation>Key loading error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne hasło klucza</source>
        <translation>Wrong key password</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz zablokowany</source>
        <translation>Key blocked</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak klucza do podpisu</source>
        <translation>No signing key</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji</source>
        <translation>Session not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprany status certyfikatu</source>
        <translation>Invalid certificate status</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak przepustowości</source>
        <translation>No capacity available</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono klucza</source>
        <translation>Key not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne żądanie</source>
        <translation>Bad request</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak certyfikatu</source>
        <translation>No certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podpisu</source>
        <translation>Signature error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędna długość klucza</source>
        <translation>Wrong key length</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieprawidłowy status identyfikatora urządzenia</source>
        <translation>Invalid device identifier status</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wiadomość nie została odebrana</source>
        <translation>The message was not received</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono wiadomości</source>
        <translation>Message not found</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas utworzenia listy CRL jest późniejszy niż aktualny czas</source>
        <translation>The CRL creation time is later than the current time</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu pod listą CRL.</source>
        <translation>Error verifying the signature on the CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd budowy ścieżki certyfikatów dla listy CRL.</source>
        <translation>Error building the certificate path for the CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skrot SHA256 z dokumentu:</source>
        <translation>SHA256 digest of the document:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz użytkownika może służyć do składania bezpiecznych podpisów elektronicznych</source>
        <translation>The user key may be used to create secure electronic signatures</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz użytkownika służy do składania zwykłych podpisów elektronicznych</source>
        <translation>The user key is used to create ordinary electronic signatures</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz użytkownika służy do składania bezpiecznych podpisów elektronicznych</source>
        <translation>The user key is used to create secure electronic signatures</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka certyfikacyjna zbudowana poprawnie.</source>
        <translation>Certification path built successfully.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Budowa ścieżki certyfikacyjnej certyfikatu do podpisywania użytkownika.</source>
        <translation>Building the certification path of the user&apos;s signing certificate.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd komunikacji z kartą, biblioteka PKCS#11 zwróciła błąd: %s !!!</source>
        <translation>Card communication error, the PKCS#11 library returned an error: %s !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia odłączonego pliku</source>
        <translation>Error opening the detached file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transakcja podpisu nie została potwierdzona w aplikacji tolvo.</source>
        <translation>The signing transaction was not confirmed in the tolvo application.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie zgadza się z długością skrótu do podpisania.</source>
        <translation>The key length does not match the length of the digest to sign.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd połączenia z serwerem tolvo/vardo.</source>
        <translation>A connection error with the tolvo/vardo server occurred.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik nie jest plikiem PDF.</source>
        <translation>The file is not a PDF file.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd weryfikacji listy CRL.</source>
        <translation>A CRL verification error occurred.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod PIN jest przeterminowany.</source>
        <translation>The PIN has expired.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik został pominięty, ponieważ jest plikiem odłączonym dla innego pliku znajdującego się na liście.</source>
        <translation>The file was skipped because it is the detached file of another file on the list.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił problem podczas uwierzytelniania.</source>
        <translation>A problem occurred during authentication.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił bład podczas połączenia. Proszę skontaktować się z infolinią Dalvon.</source>
        <translation>A connection error occurred. Please contact the Dalvon helpline.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer zwrócił błąd. Proszę skontaktować z infolinią Dalvon.</source>
        <translation>The server returned an error. Please contact the Dalvon helpline.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieistniejący alians certyfikatu</source>
        <translation>The certificate alias does not exist</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="-161"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak uprawnień do klucza</source>
        <translation>No permission for the key</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak skonfigurowanego serwera do składania pieczęci elektronicznej</source>
        <translation>No server configured for electronic seals</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewspierana funkcja skrótu</source>
        <translation>Unsupported hash function</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="-6"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak hasła do pieczęci</source>
        <translation>No seal password</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Zbyt duży rozmiar pliku.</source>
        <translation>The file is too large.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się pobrać certyfikatu.</source>
        <translation>Failed to fetch the certificate.</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="+8"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Błędny certyfikat SSL</source>
        <translation>Invalid SSL certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Błąd połączenia przy pomocy SSL</source>
        <translation>SSL connection error</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Błędny format URL.</source>
        <translation>Invalid URL format.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Nie udało się rozpoznać adresu serwera.</source>
        <translation>Could not resolve the server address.</translation>
    </message>
    <message>
        <location line="-9"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Przekroczony czas oczekiwania.</source>
        <translation>The operation timed out.</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Błędny login lub hasło</source>
        <translation>Wrong login or password</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+1"/>
        <source>Wystąpił błąd podczas połączenia</source>
        <translation>An error occurred while connecting</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny identyfikator klucza</source>
        <translation>Wrong key identifier</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak skonfigurowanego serwera do składania pieczęci</source>
        <translation>No server for making seals is configured</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Zbyt duży rozmiar podpisu.</source>
        <translation>The signature is too large.</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Sesja nie została znaleziona.</source>
        <translation>Session not found.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny serwera tolvo.</source>
        <translation>Internal error of the tolvo server.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny status sesji podpisującej.</source>
        <translation>Invalid signing session status.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz zablokowany.</source>
        <translation>Key blocked.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak klucza vardo o podanym identyfikatorze</source>
        <translation>No vardo key with the given identifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy token autoryzacyjny vardo.</source>
        <translation>Invalid vardo authorisation token.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny czas użycia klucza vardo</source>
        <translation>Invalid vardo key usage time</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status certyfikatu klucza vardo.</source>
        <translation>Invalid status of the vardo key certificate.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar podpisu graficznego.</source>
        <translation>The graphical signature is too large.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisującej tolvo.</source>
        <translation>tolvo signing service error.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można połączyć się do wskazanego hosta.</source>
        <translation>Cannot connect to the given host.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia po ssl.</source>
        <translation>SSL connection error.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd certyfikatu ssl.</source>
        <translation>SSL certificate error.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar pliku do pieczętowania.</source>
        <translation>The file to seal is too large.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisującej</source>
        <translation>Signing service error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak uprawnień do folderu.</source>
        <translation>No permission for the folder.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono otwartej sesji vardo.</source>
        <translation>No open vardo session found.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer zwrócił błąd podczas próby złożenia pieczęci na dokumencie.</source>
        <translation>The server returned an error while sealing the document.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format pliku PDF !!!</source>
        <translation>Invalid PDF file format !!!</translation>
    </message>
    <message>
        <location filename="../actions/MVToolBar.cpp" line="-28"/>
        <source>Dodaj plik</source>
        <translation>Add file</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj katalog</source>
        <translation>Add folder</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuń plik z listy</source>
        <translation>Remove file from list</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wyczyść listę</source>
        <translation>Clear list</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj załącznik</source>
        <translation>Add attachment</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż pomoc</source>
        <translation>Show help</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Prezentuj dokument</source>
        <translation>View document</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Atrybuty podpisu</source>
        <translation>Signature attributes</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż certyfikat</source>
        <translation>Show certificate</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Rozszerz podpis</source>
        <translation>Extend signature</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż raport</source>
        <translation>Show report</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Raport zbiorczy</source>
        <translation>Summary report</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Otwórz katalog</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Utwórz raport PDF</source>
        <translation>Create PDF report</translation>
    </message>
    <message>
        <location filename="../actions/OverwriteExtQuestionDialog.cpp" line="+12"/>
        <source>Plik o nazwie: </source>
        <translation>A file named: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source> już istnieje.
</source>
        <translation> already exists.
</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czy chcesz go zastapić nowym plikiem?</source>
        <translation>Do you want to replace it with the new file?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Położenie pliku : </source>
        <translation>File location : </translation>
    </message>
    <message>
        <location filename="../documents/SelectUserCertificateDialog.cpp" line="+198"/>
        <source>Błąd podczas inicjowania bibliotek PKCS#11!</source>
        <translation>Error while initialising the PKCS#11 libraries!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się przeszukać dostępnych certyfikatów!</source>
        <translation>Failed to search the available certificates!</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Użytkownik nie posiada ważnego certyfikatu do podpisu!</source>
        <translation>The user has no valid signing certificate!</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="-153"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+49"/>
        <source>Podpis </source>
        <translation>Signature </translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Brak certyfikatu wysyłającego</source>
        <translation>No sender certificate</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-45"/>
        <source>Funkcja skrótu podpisu: </source>
        <translation>Signature hash function: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Funkcja skrótu dokumentu: </source>
        <translation>Document hash function: </translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Podpisany przez: </source>
        <translation>Signed by: </translation>
    </message>
    <message>
        <location line="+20"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+25"/>
        <source>Ważność podpisu zweryfikowana na dzień </source>
        <translation>Signature validity verified as of </translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+4"/>
        <source>Ważność podpisu zweryfikowana na dzień podany w znaczniku czasu.</source>
        <translation>Signature validity verified as of the date given in the time stamp.</translation>
    </message>
    <message>
        <location line="+61"/>
        <location filename="../viewers/ReportSections.cpp" line="+83"/>
        <source>Status weryfikacji podpisu: </source>
        <translation>Signature verification status: </translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Kontrasygnata</source>
        <translation>Countersignature</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>nieweryfikowalny</source>
        <translation>not verifiable</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>niepoprawny</source>
        <translation>invalid</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>nie w pełni zweryfikowany</source>
        <translation>not fully verified</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>poprawnie zweryfikowany</source>
        <translation>verified as valid</translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../viewers/ReportSections.cpp" line="-9"/>
        <source>nieweryfikowalna</source>
        <translation>not verifiable</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>niepoprawna</source>
        <translation>invalid</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>nie w pełni zweryfikowana</source>
        <translation>not fully verified</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>poprawnie zweryfikowana</source>
        <translation>verified as valid</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../viewers/ReportSections.cpp" line="+6"/>
        <source>Wynik weryfikacji ma wartość dowodową, o ile kontrpodpis został złożony przed </source>
        <translation>The verification result has evidential value provided the countersignature was created before </translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Wynik weryfikacji ma wartość dowodową, o ile podpis został złożony przed </source>
        <translation>The verification result has evidential value provided the signature was created before </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie znaleziono zaufanego certyfikatu głównego dla certyfikatu podpisującego. Aby go dodać, włącz listy TSL (Ustawienia, karta &quot;Listy TSL&quot;) dla wystawców kwalifikowanych albo dodaj certyfikat głównego urzędu certyfikacji do punktów zaufania profilu programem morvelan_trustroot (w katalogu bin programu).</source>
        <translation>No trusted root certificate was found for the signing certificate. To add one, turn on the TSL lists (Settings, tab &quot;TSL lists&quot;) for qualified issuers, or add the root CA certificate to the profile&apos;s trust points with the program morvelan_trustroot (in the program&apos;s bin folder).</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Niepoprawna wartość podpisu pod dokumentem.</source>
        <translation>Invalid signature value on the document.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niezgodne skróty z podpisu i dokumentu.</source>
        <translation>The digests of the signature and the document do not match.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd weryfikacji ścieżki certyfikatów.</source>
        <translation>Certificate path verification error.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niepoprawna struktura podpisu.</source>
        <translation>Invalid signature structure.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Certyfikat użytkownika jest przeterminowany. Do pełnej weryfikacji brakuje listy CRL</source>
        <translation>The user certificate has expired. Full verification needs a CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source> wystawionej przed upływem terminu ważności certyfikatu.</source>
        <translation> issued before the certificate expired.</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVHelp.cpp" line="+45"/>
        <source>Lista wyszukiwanych lokalizacji z plikiem pomocy:</source>
        <translation>Locations searched for the help file:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Plik z pomocą nie został odnaleziony.</source>
        <translation>The help file was not found.</translation>
    </message>
    <message>
        <location filename="../mainwindow/ConfManager.cpp" line="+728"/>
        <source>błąd otwarcia pliku z konfiguracją profili: &apos;</source>
        <translation>error opening the profile configuration file: &apos;</translation>
    </message>
    <message>
        <location filename="../settings/XmlSignatureConfig.cpp" line="+124"/>
        <source>Na końcu dokumentu xml</source>
        <translation>At the end of the XML document</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podpis zostanie umieszczony na końcu dokumentu xml, węwnątrz ostatniego znacznika xml.

</source>
        <translation>The signature will be placed at the end of the XML document, inside the last XML element.

</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Położenie podpisu określone za pomocą wyrażenia xpointer:</source>
        <translation>The signature position given by the xpointer expression:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przykład:

</source>
        <translation>Example:

</translation>
    </message>
    <message>
        <location filename="../actions/DialogTimestamp.cpp" line="-16"/>
        <source>Znakowanie czasem</source>
        <translation>Time-stamping</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Lista plików</source>
        <translation>File list</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Nie wskazano żadnych plików.</source>
        <translation>No files were selected.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Znakowanie czasem :</source>
        <translation>Time-stamping :</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zakończono operację znakowania czasem</source>
        <translation>Time-stamping has finished</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Przerwano operację znakowania czasem</source>
        <translation>Time-stamping was interrupted</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVGuiUtilsUpdate.cpp" line="+40"/>
        <source>Nie można pobrać informacji o dostępnej aktualizacji oprogramowania.
</source>
        <translation>Cannot retrieve information about an available software update.
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę spróbować później.</source>
        <translation>Please try again later.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Serwer odrzucił połączenie.</source>
        <translation>The server refused the connection.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="-40"/>
        <source>Serwer zamknął połączenie.</source>
        <translation>The server closed the connection.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Host nie został znaleziony.</source>
        <translation>The host was not found.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Żądanie zostało anulowane.</source>
        <translation>The request was cancelled.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proxy wymaga uwierzytelnienia.</source>
        <translation>The proxy requires authentication.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer wymaga uwierzytelnienia.</source>
        <translation>The server requires authentication.</translation>
    </message>
    <message>
        <location line="+91"/>
        <source>Błąd połączenia z serwerem.
</source>
        <translation>Error connecting to the server.
</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Oryginalna treść błędu zwrócona przez bibliotekę Qt :</source>
        <translation>Original error text returned by the Qt library:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Odpowiedź otrzymana z serwera nie jest prawidłowa. Brak statusu w odpowiedzi.</source>
        <translation>The response received from the server is not valid. The response has no status.</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Oprogramowanie aktualne</source>
        <translation>The software is up to date</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Istnieje już nowsza wersja oprogramowania MORVELAN Signer, można ją pobrać pod adresem</source>
        <translation>A newer version of the MORVELAN Signer software is available; it can be downloaded from</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wszystkim użytkownikom certyfikatów Dalvon zalecamy pobranie i instalację najnowszej wersji oprogramowania, ponieważ zawiera ona najlepsze dostępne rozwiązania funkcjonalne.</source>
        <translation>We recommend that all users of Dalvon certificates download and install the latest version of the software, as it contains the best available functionality.</translation>
    </message>
    <message>
        <location filename="../actions/GraphicalSignatureOptions.cpp" line="-132"/>
        <source>Pieczęć elektroniczna złożona przez</source>
        <translation>Electronic seal applied by</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpisany elektronicznie przez</source>
        <translation>Electronically signed by</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>&lt;hh:mm:ss&gt;</source>
        <translation>&lt;hh:mm:ss&gt;</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;dd.mm.rrrr&gt;</source>
        <translation>&lt;dd.mm.yyyy&gt;</translation>
    </message>
    <message>
        <location filename="../actions/GraphicalSignature.cpp" line="-842"/>
        <source>Nie można utworzyć prywatnego katalogu na obrazy stron dokumentu.</source>
        <translation>The private folder for the document page images cannot be created.</translation>
    </message>
    <message>
        <location line="+151"/>
        <location line="+22"/>
        <source>Wystąpił błąd podczas czytania pliku PDF. Nie można odczytać liczby stron w pliku.</source>
        <translation>An error occurred while reading the PDF file. The number of pages in the file cannot be read.</translation>
    </message>
    <message>
        <location line="+694"/>
        <source>Czy chcesz pominąć dodawanie efektu graficznego dla bieżącego dokumentu?</source>
        <translation>Do you want to skip adding the visible signature to the current document?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Czy chcesz anulować wszystkie podpisy?</source>
        <translation>Do you want to cancel all signatures?</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Obraz można przybliżać i oddalać za pomocą przycisków w prawym górnym rogu lub scrolla myszy. Przemieszczanie się po obrazie jest możliwe zarówno za pomocą klawiszy strzałek na klawiaturze, jak i przez przesuwanie myszy z wciśniętym prawym przyciskiem.</source>
        <translation>The image can be zoomed in and out with the buttons in the upper right corner or with the mouse wheel. You can move around the image with the arrow keys on the keyboard as well as by moving the mouse with the right button held down.</translation>
    </message>
    <message>
        <location filename="../mainwindow/FileExtListView.cpp" line="+25"/>
        <source>Dodaj rozszerzenie</source>
        <translation>Add extension</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Usuń rozszerzenie</source>
        <translation>Remove extension</translation>
    </message>
    <message>
        <location filename="../mainwindow/FileExtListViewItemDelegate.cpp" line="+80"/>
        <source>Rozszerzenie już istnieje!</source>
        <translation>The extension already exists!</translation>
    </message>
    <message>
        <location filename="../documents/PresentDocument.cpp" line="+110"/>
        <source>Ostrzeżenie!</source>
        <translation>Warning!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Prezentacja podpisywanych danych odbywa się z wykorzystaniem skojarzenia rozszerzenia pliku z przypisaną do niego w systemie operacyjnym aplikacją. Ponieważ skojarzenia te mogą zostać zmienione bez wiedzy użytkownika oraz z powodu występowania wielu formatów danych, w których aktywna zawartość (np. makra) może zmieniać sposób wyświetlania oprogramowanie MORVELAN nie odpowiada za poprawność prezentacji danych. Użytkownik aplikacji we własnym interesie jest odpowiedzialny za stosowanie takich formatów danych, których prezentacja jest uniezależniona od czasu i miejsca.</source>
        <translation>The signed data are presented using the association, in the operating system, of the file extension with an application. Because these associations can be changed without the user&apos;s knowledge, and because there are many data formats whose active content (e.g. macros) can change how they are displayed, the MORVELAN software is not responsible for the correctness of the data presentation. It is in the user&apos;s own interest to use data formats whose presentation does not depend on time and place.</translation>
    </message>
    <message>
        <location filename="../viewers/DocumentViewDialog.cpp" line="-34"/>
        <source>Brak aplikacji skojarzonej ze wskazanym typem pliku.
Prezentacja nie zostanie wykonana.</source>
        <translation>No application is associated with this file type.
The document will not be presented.</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Błąd!</source>
        <translation>Error!</translation>
    </message>
    <message>
        <location filename="../actions/ProtectionResultPage.cpp" line="-68"/>
        <source>Podpisywanie i szyfrowanie dokumentów</source>
        <translation>Signing and encrypting documents</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Podpisywanie i szyfrowanie dokumentu</source>
        <translation>Signing and encrypting the document</translation>
    </message>
    <message>
        <location filename="../viewers/CertDialog.cpp" line="+10"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>An error occurred while opening the file:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
No write permission</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../viewers/PdfRaportGenerator.cpp" line="+57"/>
        <source>Wystapił błąd podczas zapisywania pliku:
</source>
        <translation>An error occurred while writing the file:
</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Certyfikat został poprawnie zapisany do pliku:
</source>
        <translation>The certificate was saved to the file:
</translation>
    </message>
    <message>
        <location filename="../documents/TokenTreeView.cpp" line="+12"/>
        <source>QSharedPointer&lt;SignedCertificate&gt; is not valid</source>
        <translation>QSharedPointer&lt;SignedCertificate&gt; is not valid</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>QSharedPointer&lt;CK_TOKEN_INFO&gt; is not valid</source>
        <translation>QSharedPointer&lt;CK_TOKEN_INFO&gt; is not valid</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>QSharedPointer&lt;CK_SLOT_INFO&gt; is not valid</source>
        <translation>QSharedPointer&lt;CK_SLOT_INFO&gt; is not valid</translation>
    </message>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigWidget.cpp" line="+142"/>
        <source>Wartość pola nazwa nie może być pusta.</source>
        <translation>The name field must not be empty.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wartość pola xpointer nie może być pusta.</source>
        <translation>The xpointer field must not be empty.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wartość pola nazwa musi być unikalna.</source>
        <translation>The name field must be unique.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsUserCertificateWidget.cpp" line="+69"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Certificate files (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-96"/>
        <location line="+27"/>
        <source>Plik: </source>
        <translation>File: </translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Skrót SHA256 z pliku: </source>
        <translation>SHA256 digest of the file: </translation>
    </message>
    <message>
        <location filename="../viewers/ReportSections.cpp" line="-52"/>
        <source>archiwalny znacznik czasu</source>
        <translation>archive time-stamp</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>znacznik czasu</source>
        <translation>time-stamp</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kwalifikowany</source>
        <translation>Qualified</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Niekwalifikowany</source>
        <translation>Non-qualified</translation>
    </message>
    <message>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+83"/>
        <source>Wystąpił błąd podczas certyfikacji!</source>
        <translation>An error occurred during certification!</translation>
    </message>
    <message>
        <location line="+55"/>
        <location line="+38"/>
        <source>Konfiguracja: Brak zdefiniowanego adresu serwera recertyfikacji.</source>
        <translation>Configuration: no recertification server address is defined.</translation>
    </message>
    <message>
        <location line="+47"/>
        <location line="+70"/>
        <location line="+58"/>
        <location line="+19"/>
        <location line="+30"/>
        <location line="+60"/>
        <source>Otrzymano pustą odpowiedź od serwera.</source>
        <translation>An empty response was received from the server.</translation>
    </message>
    <message>
        <location line="-196"/>
        <source>Na serwerze nie ma żadnych parametrów.</source>
        <translation>There are no parameters on the server.</translation>
    </message>
    <message>
        <location line="+210"/>
        <source>Recertyfikacja została zakończona niepowodzeniem.</source>
        <translation>Recertification failed.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Na serwerze nie ma informacji o wniosku.</source>
        <translation>There is no information about the application on the server.</translation>
    </message>
    <message>
        <location line="+22"/>
        <location line="+27"/>
        <source>Na serwerze nie czeka na Ciebie żaden nowy certyfikat.</source>
        <translation>No new certificate is waiting for you on the server.</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Wystąpił błąd podczas pobierania słownika</source>
        <translation>An error occurred while downloading the dictionary</translation>
    </message>
    <message>
        <location line="+21"/>
        <location line="+21"/>
        <source>Błąd podczas pobierania słownika: </source>
        <translation>Error while downloading the dictionary: </translation>
    </message>
    <message>
        <location line="-15"/>
        <source>Przekroczono limit czasu pobierania słownika.</source>
        <translation>The time limit for downloading the dictionary was exceeded.</translation>
    </message>
    <message>
        <location filename="../mainwindow/GuiConstants.h" line="+24"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+2"/>
        <location filename="../tolvo/TolvoPinDialog.cpp" line="+15"/>
        <location filename="../../rezede/RezedeEntry.cpp" line="+70"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+60"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+53"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MORVELAN Aktywacja Kart</source>
        <translation>MORVELAN Card Activation</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MORVELAN Signature</source>
        <translation>MORVELAN Signature</translation>
    </message>
    <message>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+21"/>
        <source>Słownik jest pusty</source>
        <translation>The dictionary is empty</translation>
    </message>
    <message>
        <location filename="../../activator/ActivatorEntry.cpp" line="+66"/>
        <location filename="../../rezede/RezedeEntry.cpp" line="+3"/>
        <source>W celu uruchomienia programu należy zamknąć drugą instancję</source>
        <translation>To start the program, close its other instance</translation>
    </message>
    <message>
        <location filename="../cardservice/CardServiceManager.cpp" line="-563"/>
        <source>Skontaktuj się z infolinią Dalvon pod numerem tel. </source>
        <translation>Contact the Dalvon help line by phone at </translation>
    </message>
    <message>
        <location line="+1"/>
        <source> lub wysyłając mail na adres </source>
        <translation> or by e-mail at </translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+142"/>
        <source>Błąd podczas komunikacji z serwerem. </source>
        <translation>Error while communicating with the server. </translation>
    </message>
    <message>
        <location line="-25"/>
        <source>Niepoprawna liczba podpisów</source>
        <translation>Incorrect number of signatures</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny czas żądania!</source>
        <translation>Wrong request time!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak czasu w żądaniu!</source>
        <translation>No time in the request!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat nie pasuje do karty!</source>
        <translation>The certificate does not match the card!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny serwera!</source>
        <translation>Internal server error!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu!</source>
        <translation>Signature verification error!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat ma zły format!</source>
        <translation>The certificate has a wrong format!</translation>
    </message>
    <message>
        <location line="+7"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="-548"/>
        <source>Wystąpił błąd podczas recertyfikacji!</source>
        <translation>An error occurred during recertification!</translation>
    </message>
    <message>
        <location line="+25"/>
        <location line="+6"/>
        <source>Konfiguracja: Brak zdefiniowanego adresu serwera.</source>
        <translation>Configuration: no server address is defined.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+63"/>
        <source>Konfiguracja: Serwer wymaga połączenia HTTPS (adres zaczyna się od http://).</source>
        <translation>Configuration: The server requires an HTTPS connection (the address begins with http://).</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+3"/>
        <source>Konfiguracja: Adres serwera recertyfikacji jest w niepoprawnym formacie.</source>
        <translation>Configuration: the recertification server address has an incorrect format.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Błąd inicjowania kontekstu TLS.</source>
        <translation>Error initialising the TLS context.</translation>
    </message>
    <message>
        <location line="+7"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+10"/>
        <source>Konfiguracja: Błąd podczas odczytu ustawień proxy.</source>
        <translation>Configuration: error reading the proxy settings.</translation>
    </message>
    <message>
        <location line="+46"/>
        <location line="+27"/>
        <source>Na serwerze nie ma PUK&apos;u.</source>
        <translation>There is no PUK on the server.</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="-22"/>
        <source>Wymagany jest identyfikator klucza!!!</source>
        <translation>A key identifier is required!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono nowszego certyfikatu niż jest w konfiguracji!!! </source>
        <translation>No certificate newer than the one in the configuration was found!!! </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się zapisać certyfikatu w systemie</source>
        <translation>The certificate could not be saved in the system</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat został zainstalowany!</source>
        <translation>The certificate has been installed!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proszę czekać</source>
        <translation>Please wait</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd: </source>
        <translation>An error occurred: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Trwa zapisywanie certyfikatu w sytemie</source>
        <translation>Saving the certificate in the system</translation>
    </message>
    <message>
        <location filename="../mainwindow/GuiConstants.h" line="-6"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>MORVELAN Konfiguracja tolvo</source>
        <translation>MORVELAN tolvo configuration</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Trwa pobieranie certyfikatu...</source>
        <translation>Downloading the certificate...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wymagana jest przyjazna nazwa komputera!!!</source>
        <translation>A friendly computer name is required!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podany klucz został już wcześniej aktywowany na tym urządzeniu!!! </source>
        <translation>The given key has already been activated on this device!!! </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Procedura aktywacji zakończyła się sukcesem.</source>
        <translation>The activation procedure succeeded.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Konfiguracja nie powiodła się!</source>
        <translation>The configuration failed!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił problem z inicjowaniem połączenia z serwerem</source>
        <translation>A problem occurred while initialising the connection to the server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transakcja została odrzucona!</source>
        <translation>The transaction was rejected!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upłynął limit czasu oczekiwania na odpowiedź!</source>
        <translation>The time limit for the response has passed!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błędny certyfikat TLS: </source>
        <translation>Invalid TLS certificate: </translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoConfig.cpp" line="+649"/>
        <source>Brak ścieżki do pliku z konfiguracją!</source>
        <translation>No path to the configuration file!</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Wystąpił błąd odczytu certyfikatu!</source>
        <translation>An error occurred while reading the certificate!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wystąpił błąd podczas zamiany certyfikatu w pliku z konfiguracją!</source>
        <translation>An error occurred while replacing the certificate in the configuration file!</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Błąd podczas uzgadniania połączenia TLS:</source>
        <translation>Error during the TLS handshake:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji sieciowych.</source>
        <translation>Network operation error.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd funkcji </source>
        <translation>Error of the function </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>W celu uruchomienia programu należy zamknąć drugą instancję </source>
        <translation>To start the program, close its other instance </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat : </source>
        <translation>Certificate : </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd w komunikacji z Microsoft CSP </source>
        <translation>An error occurred in the communication with the Microsoft CSP </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Konto o danym identyfikatorze klucza nie zostało znalezione!</source>
        <translation>No account with the given key identifier was found!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono urządzenia!</source>
        <translation>The device was not found!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono certyfikatu dla konta!</source>
        <translation>No certificate was found for the account!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono ważnego certyfikatu!</source>
        <translation>No valid certificate was found!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Żądanie wygenerowania identyfikatora dla urządzenia zostało już potwierdzone!</source>
        <translation>The request to generate an identifier for the device has already been confirmed!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Status konta nie pozwala na wykonanie operacji!</source>
        <translation>The account&apos;s status does not allow the operation!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Status identyfikatora urządzenia nie pozwala na wykonanie operacji!</source>
        <translation>The status of the device identifier does not allow the operation!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Konto jest obecnie zablokowane, proszę spróbować później!</source>
        <translation>The account is locked at the moment, please try again later!</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Informacja o zamknięciu połączenia TLS</source>
        <translation>Notice that the TLS connection is closing</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieoczekiwany komunikat TLS</source>
        <translation>Unexpected TLS message</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny kod MAC pod ramką protokołu TLS</source>
        <translation>Bad MAC of a TLS record</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+15"/>
        <source>Błąd deszyfrowania danych TLS</source>
        <translation>TLS data decryption error</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>Błędna długość ramki protokołu TLS</source>
        <translation>Wrong length of a TLS record</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd dekompresji danych TLS</source>
        <translation>TLS data decompression error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd negocjowania parametrów połączenia TLS</source>
        <translation>Error negotiating the TLS connection parameters</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niewspierany typ certyfikatu</source>
        <translation>Unsupported certificate type</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unieważniony certyfikat</source>
        <translation>Revoked certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowany certyfikat</source>
        <translation>Expired certificate</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieznany status certyfikatu. Sprawdź czy zainstalowana jest aktualna lista CRL</source>
        <translation>Unknown certificate status. Check that a current CRL is installed</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Ograniczenia eksportowe nie pozwalają na nawiązanie sesji TLS</source>
        <translation>Export restrictions do not allow a TLS session</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Niewystarczający poziom bezpieczeństwa parametrów sesji TLS</source>
        <translation>The TLS session parameters are not secure enough</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Uzgadnianie połączenia TLS przerwane przez użytkownika</source>
        <translation>The TLS handshake was cancelled by the user</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+100"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="-12"/>
        <source>Błędny parametr</source>
        <translation>Illegal parameter</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+2"/>
        <source>Niezaufany certyfikat urzędu lub błąd budowy ścieżki certyfikatów</source>
        <translation>Untrusted authority certificate or an error building the certificate path</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak dostępu</source>
        <translation>Access denied</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd dekodowania danych TLS</source>
        <translation>TLS data decoding error</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Błędna wersja protokołu</source>
        <translation>Wrong protocol version</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd wewnętrzny</source>
        <translation>Internal error</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Renegocjacja parametrów protokołu TLS jest niemożliwa</source>
        <translation>Renegotiating the TLS parameters is not possible</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Niedozwolony powrót do starszej wersji protokołu TLS</source>
        <translation>Falling back to an older TLS version is not allowed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak wymaganego rozszerzenia TLS</source>
        <translation>A required TLS extension is missing</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieobsługiwane rozszerzenie TLS</source>
        <translation>Unsupported TLS extension</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznana nazwa serwera</source>
        <translation>Unknown server name</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błędna odpowiedź o statusie certyfikatu</source>
        <translation>Bad certificate status response</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany identyfikator klucza PSK</source>
        <translation>Unknown PSK identity</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wymagany certyfikat klienta</source>
        <translation>A client certificate is required</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak wspólnego protokołu aplikacji</source>
        <translation>No common application protocol</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Skontaktuj się z infolinią Dalvon pod numerem tel. %1 lub wysyłając mail na adres %2.</source>
        <translation>Please call the Dalvon help line at %1 or write to %2.</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Ostrzeżenie</source>
        <translation>Warning</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd krytyczny</source>
        <translation>Fatal error</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVGuiUtils.cpp" line="+4"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Nieznany</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Nieznany błąd</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Poziom: </source>
        <translation>Level: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opis: </source>
        <translation>Description: </translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeMainWindow.cpp" line="+332"/>
        <location line="+24"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+205"/>
        <source>Wystąpił nieoczekiwany błąd</source>
        <translation>An unexpected error occurred</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationContractDialog.cpp" line="+127"/>
        <source>Zapisz teraz na dysk podpisany Wniosek o wystawienie certyfikatu. Zawiera on m.in. Twoje hasło do unieważnienia certyfikatu oraz informacje dotyczące przetwarzania przez nas Twoich danych osobowych.</source>
        <translation>Save the signed Application for the certificate to disk now. Among other things it holds your certificate revocation password and information on how we process your personal data.</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Nie udało się zapisać Wniosku na dysku.</source>
        <translation>The Application could not be saved to disk.</translation>
    </message>
    <message>
        <location filename="../activation/ActivateCardDialog.cpp" line="-890"/>
        <location line="+13"/>
        <source>nieodczytany</source>
        <translation>not read</translation>
    </message>
    <message>
        <location line="-11"/>
        <location line="+12"/>
        <location line="+88"/>
        <source>nieznany</source>
        <translation>unknown</translation>
    </message>
    <message>
        <location line="-72"/>
        <source>odczytany</source>
        <translation>read</translation>
    </message>
    <message>
        <location line="+76"/>
        <source>dobry, transportowy</source>
        <translation>good, transport</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>zablokowany</source>
        <translation>blocked</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>dobry, zainicjowany</source>
        <translation>good, initialised</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nieprawidłowy kod aktywacyjny</source>
        <translation>Invalid activation code</translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Pokaż informacje o karcie ...</source>
        <translation>Show card information ...</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Ukryj informacje o karcie ...</source>
        <translation>Hide card information ...</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Czy chcesz przerwać aktywację?</source>
        <translation>Do you want to abort the activation?</translation>
    </message>
    <message>
        <location line="+181"/>
        <source>W konfiguracji profilu nie znajduje się żadna biblioteka PKCS#11</source>
        <translation>The profile configuration contains no PKCS#11 library</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Nie znaleziono tokenu dla wskazanego kodu! Proszę podłączyć odpowiednią kartę.</source>
        <translation>No token found for the given code! Please connect the right card.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+58"/>
        <source>Pozostaw podłączoną jedynie kartę, którą chcesz aktywować</source>
        <translation>Leave connected only the card you want to activate</translation>
    </message>
    <message>
        <location line="-38"/>
        <source>Nie znaleziono karty</source>
        <translation>No card found</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Cannot read the token information.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>No reader found.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Brak dwóch tokenów o takim samym numerze seryjnym</source>
        <translation>There are not two tokens with the same serial number</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxSign.cpp" line="+160"/>
        <source>Nie wskazano miejsca podpisu graficznego (pusty prostokąt): podpis widoczny nie został złożony.</source>
        <translation>No place was marked for the visible signature (an empty rectangle): the visible signature was not made.</translation>
    </message>
    <message>
        <location filename="../mainwindow/GuiConstants.cpp" line="+143"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+20"/>
        <source>Nieznany kod błędu %1 !!!</source>
        <translation>Unknown error code %1 !!!</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxFiles.cpp" line="+405"/>
        <source>Zweryfikuj bez zapisywania treści</source>
        <translation>Verify without saving the content</translation>
    </message>
    <message>
        <location filename="../engine/PdfRefusalText.cpp" line="+67"/>
        <source>Plik PDF jest zaszyfrowany hasłem użytkownika: otwiera go tylko to hasło. Zdejmij hasło z pliku i podpisz go ponownie.</source>
        <translation>The PDF file is encrypted with a user password: only that password opens it. Remove the password from the file and sign it again.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Plik PDF jest zaszyfrowany metodą, której program nie obsługuje: żadne hasło go tu nie otworzy (&quot;%1&quot;).</source>
        <translation>The PDF file is encrypted by a method this program does not support: no password opens it here (&quot;%1&quot;).</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Plik PDF jest uszkodzony: &quot;%1&quot;.</source>
        <translation>The PDF file is damaged: &quot;%1&quot;.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Plik PDF jest uszkodzony w bajcie %1: &quot;%2&quot;.</source>
        <translation>The PDF file is damaged at byte %1: &quot;%2&quot;.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Dokument PDF jest certyfikowany bez prawa zmian: kolejny podpis unieważniłby certyfikację. Plik nie został zmieniony.</source>
        <translation>The PDF document is certified with no changes permitted: another signature would invalidate the certification. The file was not changed.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Plik PDF używa funkcji, której program nie obsługuje: &quot;%1&quot;.</source>
        <translation>The PDF file uses a feature this program does not support: &quot;%1&quot;.</translation>
    </message>
</context>
<context>
    <name>QtGuiOutputFolderWidget</name>
    <message>
        <location filename="../documents/QtGuiOutputFolderWidget.ui" line="+43"/>
        <source>Wskaż...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <location filename="../documents/QtGuiOutputFolderWidget.cpp" line="+46"/>
        <source>Zapisz plik z podpisem w katalogu z oryginalnym dokumentem.</source>
        <translation>Save the signed file in the folder of the original document.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik z podpisem w następującym katalogu:</source>
        <translation>Save the signed file in the following folder:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zapisz zabezpieczony plik w katalogu z oryginalnym dokumentem.</source>
        <translation>Save the protected file in the folder of the original document.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz zabezpieczony plik w następującym katalogu:</source>
        <translation>Save the protected file in the following folder:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zapisz plik z pieczęcią w katalogu z oryginalnym dokumentem.</source>
        <translation>Save the sealed file in the folder of the original document.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik z pieczęcią w następującym katalogu:</source>
        <translation>Save the sealed file in the following folder:</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zapisz plik z dokumentem w katalogu pliku zawierającym plik z podpisem.</source>
        <translation>Save the document in the folder of the signed file.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik z dokumentem w następującym katalogu:</source>
        <translation>Save the document in the following folder:</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Niepoprawna nazwa katalogu.</source>
        <translation>Invalid folder name.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nie znaleziono katalogu :
</source>
        <translation>Folder not found :
</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Czy chcesz go utworzyć?</source>
        <translation>Do you want to create it?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stwórz</source>
        <translation>Create</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie można utworzyć katalogu:
</source>
        <translation>Cannot create the folder:
</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Wybierz katalog</source>
        <translation>Choose a folder</translation>
    </message>
</context>
<context>
    <name>QtGuiProgressDialog</name>
    <message>
        <location filename="../documents/QtGuiProgressDialog.cpp" line="+18"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Anulowanie. Proszę czekać.</source>
        <translation>Cancelling. Please wait.</translation>
    </message>
</context>
<context>
    <name>QtGuiSelectedFilesTreeWidget</name>
    <message>
        <location filename="../documents/QtGuiSelectedFilesTreeWidget.cpp" line="+196"/>
        <location line="+5"/>
        <location line="+5"/>
        <source>Plik</source>
        <translation>File</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Miejsce złożenia podpisu</source>
        <translation>Signature placement</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Format podpisu</source>
        <translation>Signature format</translation>
    </message>
    <message>
        <location line="+161"/>
        <source>Wystąpił błąd odczytu pliku: </source>
        <translation>An error occurred while reading the file: </translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Żaden z plików nie został dodany do listy przetwarzania.
Sprawdź, czy pliki nie znajdują sie już na liście.</source>
        <translation>None of the files was added to the processing list.
Check whether the files are already on the list.</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>Plik nie istnieje: %1</source>
        <translation>The file does not exist: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak dostępu do pliku: %1</source>
        <translation>No access to the file: %1</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>brak pliku</source>
        <translation>file missing</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>brak dostępu do pliku</source>
        <translation>no access to the file</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Wskazany katalog nie zawiera żadnych plików.</source>
        <translation>The chosen folder contains no files.</translation>
    </message>
    <message>
        <location line="+70"/>
        <location line="+20"/>
        <source>Wybierz pliki</source>
        <translation>Choose files</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Wybierz katalog</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <location line="+46"/>
        <location line="+77"/>
        <source>Podpis został zapisany w pliku: 
</source>
        <translation>The signature was saved in the file: 
</translation>
    </message>
    <message>
        <location line="-76"/>
        <location line="+77"/>
        <source>Zabezpieczony dokument został zapisany w pliku: 
</source>
        <translation>The protected document was saved in the file: 
</translation>
    </message>
    <message>
        <location line="-76"/>
        <source>Znacznik czasu został zapisany w pliku: </source>
        <translation>The time stamp was saved in the file: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontrpodpisy zostały zapisane w pliku: </source>
        <translation>The countersignatures were saved in the file: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Postać LONG została zapisana w pliku: </source>
        <translation>The LONG form was saved in the file: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Postać archiwalna została zapisana w pliku: </source>
        <translation>The archive form was saved in the file: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pieczęć została zapisana w pliku: 
</source>
        <translation>The seal was saved in the file: 
</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Uwaga!</source>
        <translation>Warning!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  Nie udało się rozszerzyć formy podpisu do postaci </source>
        <translation>  The signature could not be extended to the </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>LONG.</source>
        <translation>LONG form.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>archiwalnej.</source>
        <translation>archive form.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  Utworzony podpis został oznakowany czasem, ale nie zawiera dodatkowych informacji o unieważnieniach.</source>
        <translation>  The signature made carries a time stamp but no further revocation information.</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+68"/>
        <source>Błąd wykonania podpisu: </source>
        <translation>Signing error: </translation>
    </message>
    <message>
        <location line="-67"/>
        <source>Błąd dodania podpisu: </source>
        <translation>Error adding the signature: </translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+67"/>
        <source>Błąd zabezpieczenia: </source>
        <translation>Protection error: </translation>
    </message>
    <message>
        <location line="-66"/>
        <location line="+69"/>
        <source>Błąd znakowania czasem: </source>
        <translation>Time-stamping error: </translation>
    </message>
    <message>
        <location line="-68"/>
        <location line="+69"/>
        <location line="+39"/>
        <source>Błąd dodania kontrpodpisu: </source>
        <translation>Error adding the countersignature: </translation>
    </message>
    <message>
        <location line="-107"/>
        <source>Błąd tworzenia postaci LONG: </source>
        <translation>Error making the LONG form: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd tworzenia postaci archiwalnej: </source>
        <translation>Error making the archive form: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wykonania pieczęci: </source>
        <translation>Sealing error: </translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Znacznik czasu został zapisany w pliku: 
</source>
        <translation>The time stamp was saved in the file: 
</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+50"/>
        <source>Kontrpodpisy zostały zapisane w pliku: 
</source>
        <translation>The countersignatures were saved in the file: 
</translation>
    </message>
    <message>
        <location line="-49"/>
        <source>Postać LONG została zapisana w pliku: 
</source>
        <translation>The LONG form was saved in the file: 
</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Postać archiwalna została zapisana w pliku: 
</source>
        <translation>The archive form was saved in the file: 
</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+46"/>
        <source>nazwa pliku nieznana</source>
        <translation>file name unknown</translation>
    </message>
    <message>
        <location line="-38"/>
        <source>Błąd weryfikacji podpisu: </source>
        <translation>Signature verification error: </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd tworzenia postaci LONG.</source>
        <translation>Error creating the LONG form.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd tworzenia postaci archiwalnej.</source>
        <translation>Error creating the archive form.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source> Funkcjonalność niedostępna dla formatu: </source>
        <translation> Function not available for the format: </translation>
    </message>
    <message>
        <location line="+200"/>
        <source>Wyświetl raport przetwarzania</source>
        <translation>Show the processing report</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Prezentuj dokument</source>
        <translation>Present the document</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pokaż certyfikat</source>
        <translation>Show the certificate</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pokaż atrybuty podpisu</source>
        <translation>Show the signature attributes</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Brak aplikacji skojarzonej ze wskazanym typem pliku.
Prezentacja nie zostanie wykonana.</source>
        <translation>No application is associated with this file type.
The document will not be presented.</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Nie udało się otworzyć katalogu zawierającego plik.</source>
        <translation>The folder holding the file could not be opened.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Wystąpił błąd podczas prezentacji dokumentu.</source>
        <translation>An error occurred while presenting the document.</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>Wybierz podpis, dla którego chcesz sprawdzić certyfikat.</source>
        <translation>Select the signature whose certificate you want to check.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Błąd podczas pobierania certyfikatu</source>
        <translation>Error while getting the certificate</translation>
    </message>
    <message>
        <location line="+58"/>
        <source>Plik z podpisem</source>
        <translation>Signed file</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Brak możliwości przystąpienia do weryfikacji co najmniej jednego z podpisów.</source>
        <translation>At least one of the signatures could not be verified.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Co najmniej jeden z podpisów został zweryfikowany negatywnie.</source>
        <translation>At least one of the signatures was verified negatively.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Co najmniej jeden z podpisów został zweryfikowany niekompletnie.</source>
        <translation>At least one of the signatures was verified incompletely.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Wszystkie podpisy zostały zweryfikowane poprawnie.</source>
        <translation>All signatures were verified successfully.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Podpisane dokumenty</source>
        <translation>Signed documents</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Raport z weryfikacji podpisu elektronicznego</source>
        <translation>Electronic signature verification report</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>raport-morvelan-weryfikacja-</source>
        <translation>report-morvelan-verification-</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Raport z szyfrowania dokumentu</source>
        <translation>Document encryption report</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>raport-morvelan-szyfrowanie-</source>
        <translation>report-morvelan-encryption-</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Raport</source>
        <translation>Report</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../documents/RaportDialog.cpp" line="+80"/>
        <source>raport-</source>
        <translation>report-</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Zapisz plik</source>
        <translation>Save file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
</context>
<context>
    <name>QtGuiSignDialogButtonBox</name>
    <message>
        <location filename="../documents/QtGuiSignDialogButtonBox.cpp" line="+63"/>
        <source>&amp;Opcje...</source>
        <translation>&amp;Options...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Anuluj</source>
        <translation>&amp;Cancel</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Dalej &gt;</source>
        <translation>&amp;Next &gt;</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Zamknij</source>
        <translation>&amp;Close</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Weryfikuj</source>
        <translation>&amp;Verify</translation>
    </message>
</context>
<context>
    <name>RaportDialog</name>
    <message>
        <location filename="../documents/RaportDialog.ui" line="+47"/>
        <location filename="../documents/RaportDialog.cpp" line="+46"/>
        <source>Raport</source>
        <translation>Report</translation>
    </message>
    <message>
        <location filename="../documents/RaportDialog.cpp" line="-89"/>
        <source>Zapisz</source>
        <translation>Save</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Pliki tekstowe (*.xml)</source>
        <translation>Text files (*.xml)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Zapisz plik</source>
        <translation>Save file</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>The file %1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>An error occurred while opening the file:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
No write permission</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Raport został poprawnie zapisany do pliku:
</source>
        <translation>The report was saved to the file:
</translation>
    </message>
</context>
<context>
    <name>RefreshPkcs11DataWorker</name>
    <message>
        <location filename="../cards/RefreshPkcs11DataWorker.cpp" line="+106"/>
        <source>. Proszę zainstalować oprogramowanie SAC ze strony </source>
        <translation>. Please install the SAC software from the page </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>. Proszę zainstalować oprogramowanie KARVEN ze strony </source>
        <translation>. Please install the KARVEN software from the page </translation>
    </message>
</context>
<context>
    <name>RenameFileDialog</name>
    <message>
        <location filename="../documents/RenameFileDialog.cpp" line="+19"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Wskazany plik już istnieje.
Podaj nazwę jeszcze nie istniejącego pliku.</source>
        <translation>The chosen file already exists.
Enter the name of a file that does not exist yet.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Zapisz plik</source>
        <translation>Save file</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
</context>
<context>
    <name>RenameFileDialogClass</name>
    <message>
        <location filename="../documents/RenameFileDialog.ui" line="+46"/>
        <source>Wprowadź nowa nazwę pliku</source>
        <translation>Enter a new file name</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Aktualna nazwa pliku:</source>
        <translation>Current file name:</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nowa nazwa pliku:</source>
        <translation>New file name:</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Wskaż...</source>
        <translation>Browse...</translation>
    </message>
</context>
<context>
    <name>RezedeMainWindow</name>
    <message>
        <location filename="../../rezede/RezedeMainWindow.cpp" line="-317"/>
        <source>Chcę odnowić mój certyfikat</source>
        <translation>I want to renew my certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mój nowy certyfikat czeka na mnie na serwerze,
chcę go zapisać na karcie</source>
        <translation>My new certificate is waiting for me on the server,
I want to write it to my card</translation>
    </message>
    <message>
        <location line="+134"/>
        <location line="+61"/>
        <location line="+48"/>
        <location line="+26"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="-134"/>
        <source>Język:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Co chcesz zrobić?</source>
        <translation>What would you like to do?</translation>
    </message>
    <message>
        <location line="+58"/>
        <source>Aby móc odnowić swój certyfikat zainstaluj najnowszą wersję MORVELAN Signature ze strony </source>
        <translation>To renew your certificate, install the newest version of MORVELAN Signature from </translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Trwa procedura odnowienia certyfikatu</source>
        <translation>Certificate renewal in progress</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Trwa procedura instalacji certyfikatu</source>
        <translation>Certificate installation in progress</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>The settings could not be saved.
%1</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Anulowano operację.</source>
        <translation>The operation was cancelled.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Proszę włożyć kartę.</source>
        <translation>Please insert the card.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nie znaleziono żadnego certyfikatu dla obecnych kluczy publicznych. Włóż kartę na którą chcesz nagrać certyfikat!</source>
        <translation>No certificate was found for the public keys present. Insert the card you want to write the certificate to!</translation>
    </message>
</context>
<context>
    <name>RezedeTolvoActivationDialog</name>
    <message>
        <location filename="../../rezede/RezedeTolvoActivationDialog.cpp" line="+129"/>
        <source>Anulowano operację.</source>
        <translation>The operation was cancelled.</translation>
    </message>
    <message>
        <location line="-41"/>
        <location line="+77"/>
        <location line="+28"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="-103"/>
        <source>Zainstaluj aplikację „tolvo by Dalvon” na swoim telefonie z systemem Android lub iOS, a następnie wczytaj w tej aplikacji QR Kod zapisany we Wniosku (możesz go wyświetlić poniżej).</source>
        <translation>Install the “tolvo by Dalvon” application on your Android or iOS phone, then scan with it the QR code printed in the Application (you can display it below).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Przepisz z Twojego telefonu kod instalacji, wyświetlany przez aplikację tolvo</source>
        <translation>Copy the installation code that the tolvo application shows on your phone</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cofnij</source>
        <translation>Back</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyświetl Wniosek</source>
        <translation>Show the Application</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
    <message>
        <location line="+68"/>
        <source>Błędny kod instalacji tolvo.</source>
        <translation>Wrong tolvo installation code.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Nie udało się otworzyć pliku PDF w zewnętrznym programie.</source>
        <translation>The PDF file could not be opened in an external program.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Czy chcesz anulować recertyfikację?</source>
        <translation>Do you want to cancel the recertification?</translation>
    </message>
</context>
<context>
    <name>RezedeificationCodeDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationCodeDialogForm.h" line="+127"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podaj kod do odnowienia certyfikatu</source>
        <translation>Enter the certificate renewal code</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod...</source>
        <translation>Code...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod POK (opcjonalnie)</source>
        <translation>POK code (optional)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod POK...</source>
        <translation>POK code...</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>RezedeificationContractDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationContractDialog.cpp" line="-65"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wniosek o wystawienie certyfikatu</source>
        <translation>Application for the certificate</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Możesz teraz wyświetlić Wniosek o wystawienie certyfikatu. Zawiera on m.in. Twoje hasło do unieważnienia certyfikatu oraz informacje dotyczące przetwarzania przez nas Twoich danych osobowych.</source>
        <translation>You can now display the Application for the certificate. Among other things it holds your certificate revocation password and information on how we process your personal data.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Przy wyświetlaniu wniosku PDF aplikacja Acrobat może zgłaszać problem z niektórymi podpisami. Jest to sytuacja normalna.</source>
        <translation>When the PDF application is displayed, Acrobat may report a problem with some signatures. This is normal.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Wyświetl wniosek</source>
        <translation>Show the application</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz wniosek</source>
        <translation>Save the application</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz podpisany wniosek recertyfikacyjny</source>
        <translation>Save the signed recertification application</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie udało się otworzyć pliku PDF w zewnętrznym programie.</source>
        <translation>The PDF file could not be opened in an external program.</translation>
    </message>
</context>
<context>
    <name>RezedeificationForeignCaDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationForeignCaDialog.cpp" line="+77"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskaż ścieżkę do podpisanego wniosku</source>
        <translation>Give the path of the signed application</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskaż...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Wszystkie (*.*)</source>
        <translation>All (*.*)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wybierz podpisany wniosek</source>
        <translation>Choose the signed application</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Nie znaleziono pliku</source>
        <translation>File not found</translation>
    </message>
</context>
<context>
    <name>RezedeificationManager</name>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+25"/>
        <source>Nie udało sie zainicjować biblioteki PKCS#11</source>
        <translation>Could not initialise the PKCS#11 library</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationApplicationSigner.cpp" line="+71"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+4"/>
        <location line="+315"/>
        <source>Nie udało się wybrać tokenu. </source>
        <translation>Could not select the token. </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż kartę z certyfikatem do odnowienia i uruchom ponownie program.</source>
        <translation>Insert the card with the certificate to renew and restart the program.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd podczas zapamiętania PIN&apos;u do podpisu</source>
        <translation>Error while storing the signing PIN</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nie udało się podpisać Wniosku. </source>
        <translation>The application could not be signed. </translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie udało się podpisać wniosku o recertyfikację.</source>
        <translation>The recertification application could not be signed.</translation>
    </message>
    <message>
        <location line="+65"/>
        <source>Na karcie nie ma kluczy.</source>
        <translation>There are no keys on the card.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Za dużo kluczy na karcie</source>
        <translation>Too many keys on the card</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Nie udało się stworzyć tymczasowego certyfikatu do podpisu.</source>
        <translation>The temporary signing certificate could not be created.</translation>
    </message>
    <message>
        <location line="+115"/>
        <source>Nie udało się otworzyć pliku do zapisu.</source>
        <translation>The file could not be opened for writing.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="-313"/>
        <source>Włóż nową kartę, na której został rozpoczęty proces odnowienia.</source>
        <translation>Insert the new card on which the renewal was started.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż kartę z certyfikatem do odnowienia, na której został rozpoczęty proces odnowienia.</source>
        <translation>Insert the card with the certificate to renew on which the renewal was started.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+73"/>
        <location line="+173"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="-133"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+8"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+26"/>
        <location line="+148"/>
        <location line="+219"/>
        <source>Błąd</source>
        <translation>Error</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+7"/>
        <source>Wystąpił błąd podczas logowania do karty.
Czy chcesz spróbować ponownie?</source>
        <translation>An error occurred while logging in to the card.
Do you want to try again?</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+1"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+4"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+0"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-366"/>
        <source>Czy chcesz anulować recertyfikację?</source>
        <translation>Do you want to cancel the recertification?</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+252"/>
        <source>PIN użytkownika jest zablokowany. Odblokuj PIN w programie MORVELAN Signature, a następnie ponownie uruchom proces recertyfikacji.</source>
        <translation>The user PIN is blocked. Unblock the PIN in MORVELAN Signature, then start the recertification again.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+10"/>
        <source>Proszę włożyć nową kartę.</source>
        <translation>Please insert the new card.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż dotychczasową kartę z certyfikatem do odnowienia lub kliknij Dalej w przypadku odnowienia certyfikatu tolvo.</source>
        <translation>Insert your current card with the certificate to renew, or click Next to renew a tolvo certificate.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+198"/>
        <location line="+27"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="-250"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+25"/>
        <location line="+332"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-7"/>
        <source>Anulowano operację.</source>
        <translation>The operation was cancelled.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="-311"/>
        <source>Nie udało się skasować starego certyfikatu z karty.</source>
        <translation>Could not delete the old certificate from the card.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie można zarejestrować certyfikatu w magazynie systemowym.</source>
        <translation>The certificate cannot be registered in the system store.</translation>
    </message>
    <message>
        <location line="+212"/>
        <source>Nie znaleziono certyfikatu. </source>
        <translation>No certificate was found. </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż kartę z certyfikatem do odnowienia lub skonfiguruj token tolvo na tym komputerze.</source>
        <translation>Insert the card with the certificate to renew or configure the tolvo token on this computer.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationApplicationSigner.cpp" line="-234"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+17"/>
        <source>Nie udało się zapisać w kontekście wybranego certyfikatu.</source>
        <translation>Could not store the selected certificate in the context.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+4"/>
        <source>Niepoprawny format certyfikatu.</source>
        <translation>Invalid certificate format.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Włóż kartę z certyfikatem do odnowienia.</source>
        <translation>Insert the card with the certificate to renew.</translation>
    </message>
    <message>
        <location line="+91"/>
        <source>Certyfikat jest przeterminowany. Odnowienie przeterminowanego certyfikatu nie jest możliwe. </source>
        <translation>The certificate has expired. An expired certificate cannot be renewed. </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Certyfikat jest przed terminem ważności. Odnowienie takiego certyfikatu nie jest możliwe. </source>
        <translation>The certificate is not valid yet. Such a certificate cannot be renewed. </translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>Stary certyfikat konczy się poźniej niż %n dni. </source>
        <translation>
            <numerusform>The old certificate ends later than in %n day. </numerusform>
            <numerusform>The old certificate ends later than in %n days. </numerusform>
        </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odnowienie takiego certyfikatu od daty końca poprzedniego nie jest możliwe. </source>
        <translation>Such a certificate cannot be renewed from the end date of the previous one. </translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Ten model karty nie jest obsługiwany.</source>
        <translation>This card model is not supported.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Recertyfikacja na taki okres nie jest możliwa</source>
        <translation>Recertification for such a period is not possible</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>, ponieważ data końca ważności nowego certyfikatu jest późniejsza niż data ważności karty.</source>
        <translation>, because the new certificate would end after the card&apos;s validity date.</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Nie znaleziono żadnego tokenu dla wybranego wniosku!</source>
        <translation>No token was found for the selected application!</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+217"/>
        <source>Wystąpił nieznany błąd. </source>
        <translation>An unknown error occurred. </translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+2"/>
        <source>Wystąpił nieznany błąd.</source>
        <translation>An unknown error occurred.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Certyfikat (*.crt *.cer *.pem)</source>
        <translation>Certificate (*.crt *.cer *.pem)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>certyfikat</source>
        <translation>certificate</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zapisz certyfikat</source>
        <translation>Save certificate</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas wyboru ścieżki pod którą ma być zapisany certyfikat.</source>
        <translation>Error while choosing the path to save the certificate to.</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Wystąpił błąd przy uruchamianiu MORVELAN Tolvo Konfiguracja!!!</source>
        <translation>An error occurred while starting MORVELAN Tolvo Configuration!!!</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationNewCardActivation.cpp" line="+71"/>
        <source>Status PIN&apos;u nieznany!</source>
        <translation>The PIN status is unknown!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN zablokowany!</source>
        <translation>The PIN is blocked!</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Błąd pobrania kodu transpotowego. Nie można aktywować nowej karty.</source>
        <translation>Failed to get the transport code. The new card cannot be activated.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Błędny kod transportowy. Nie można aktywować nowej karty.</source>
        <translation>Wrong transport code. The new card cannot be activated.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="-413"/>
        <location filename="../../rezede/RezedeificationCardWriter.cpp" line="+113"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-18"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="-106"/>
        <source>Otrzymano błędny format odpowiedzi od serwera.</source>
        <translation>The server sent an answer in a wrong format.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationCardWriter.cpp" line="+24"/>
        <source>Nie udało się zalogować.</source>
        <translation>Login failed.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie udało się zainstalować certyfikatu na karcie.</source>
        <translation>The certificate could not be installed on the card.</translation>
    </message>
    <message>
        <location line="+28"/>
        <location line="+3"/>
        <source>Nie udało się zapisać nowego certyfikatu.</source>
        <translation>The new certificate could not be saved.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Wystąpił błąd podczas logowania do karty.</source>
        <translation>An error occurred while logging in to the card.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+4"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="-74"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+2"/>
        <source>Znaleziono certyfikat dla klucza publicznego: </source>
        <translation>A certificate was found for the public key: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Trwa weryfikacja wniosku. Zostaniesz powiadomiony mailem, gdy weryfikacja się zakończy.</source>
        <translation>The application is being verified. You will be notified by e-mail when the verification is finished.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+469"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+50"/>
        <source>Certyfikat ulegający procesowi recertyfikacji ma niepoprawny format.</source>
        <translation>The certificate being recertified has an invalid format.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+26"/>
        <location line="+9"/>
        <source>Znaleziono certyfikat</source>
        <translation>Certificate found</translation>
    </message>
    <message>
        <location line="-8"/>
        <source>
Zostaniesz teraz poproszony o zalogowanie się do karty.</source>
        <translation>
You will now be asked to log in to the card.</translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+8"/>
        <source>MORVELAN Recertyfikacja</source>
        <translation>Recertification</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>Twój nowy certyfikat będzie ważny od %1.

Uruchom program później, gdy nowy certyfikat będzie już ważny - zostanie on wtedy zainstalowany na karcie. Będziesz mógł to zrobić w dowolnym terminie po tej dacie, nawet gdy bieżący certyfikat nie będzie już ważny.

(Opcjonalne) Jeśli chcesz zapisać nowy certyfikat na dysku naciśnij przycisk zachowaj.</source>
        <translation>Your new certificate will be valid from %1.

Run the program again once the new certificate is valid - it will then be installed on the card. You can do this at any time after that date, even when the current certificate is no longer valid.

(Optional) If you want to save the new certificate to disk, press the Save button.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Certyfikat został poprawnie zapisany do pliku</source>
        <translation>The certificate was saved to the file</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-403"/>
        <source>Proszę zainstalować oprogramowanie SAC ze strony Dalvon </source>
        <translation>Please install the SAC software from the Dalvon website </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Proszę zainstalować oprogramowanie KARVEN ze strony </source>
        <translation>Please install the KARVEN software from the website </translation>
    </message>
    <message>
        <location line="+2"/>
        <source> i uruchomić ponownie MORVELAN Odnowienie certyfikatu.</source>
        <translation> and restart MORVELAN Certificate renewal.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak instalacji tego oprogramowania może spowodować, że karta nie będzie widoczna.</source>
        <translation>Without this software the card may not be visible.</translation>
    </message>
    <message>
        <location line="+19"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+56"/>
        <source>Certyfikat został nagrany. </source>
        <translation>The certificate has been written. </translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+0"/>
        <source>Procedura odnowienia certyfikatu zakończyła się sukcesem.</source>
        <translation>The certificate renewal finished successfully.</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Anulowano operację</source>
        <translation>Operation cancelled</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Czy kontynuujesz rozpoczęty wcześniej proces przeniesienia certyfikatu i masz już podpisany wniosek o wydanie nowego certyfikatu?</source>
        <translation>Are you continuing a certificate transfer started earlier, and do you already have a signed application for the new certificate?</translation>
    </message>
    <message>
        <location line="+105"/>
        <source>Nie znaleziono karty przygotowanej do nagrania nowego certyfikatu. Włóż odpowiednią kartę!</source>
        <translation>No card prepared for writing the new certificate was found. Insert the right card!</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Program podpisze teraz Wniosek o wydanie certyfikatu, używając kluczy z nowej karty. Wciśnij klawisz Dalej.</source>
        <translation>The program will now sign the certificate application with the keys of the new card. Press Next.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Program podpisze teraz Wniosek o wydanie certyfikatu, używając Twojego dotychczasowego certyfikatu. Wciśnij klawisz Dalej.</source>
        <translation>The program will now sign the certificate application with your current certificate. Press Next.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Podpisz teraz zapisany wniosek w oprogramowaniu, którego używałeś dotychczas.</source>
        <translation>Now sign the saved application in the software you have used so far.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Czy chcesz przerwać recertyfikację?</source>
        <translation>Do you want to interrupt the recertification?</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+185"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+1"/>
        <source>Możesz wstrzymać bieżący proces i powrócić potem z podpisanym wnioskiem.</source>
        <translation>You can pause the current process and come back later with the signed application.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+5"/>
        <source>Proces został wstrzymany.</source>
        <translation>The process has been paused.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+231"/>
        <source>Uruchom wtedy program MORVELAN Konfiguracja tolvo i skonfiguruj swój podpis</source>
        <translation>Then start MORVELAN tolvo Configuration and set up your signature</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="-195"/>
        <source>Wystąpił błąd podczas weryfikacji podpisów!</source>
        <translation>An error occurred while verifying the signatures!</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+1"/>
        <source>Uruchom wtedy ponownie program MORVELAN Odnowienie certyfikatu i pobierz swój certyfikat z serwera</source>
        <translation>Then start MORVELAN Certificate renewal again and download your certificate from the server</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+201"/>
        <source>Plik powinien być w formacie PDF!</source>
        <translation>The file should be in PDF format!</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Rozmiar pliku jest zbyt duży!</source>
        <translation>The file is too large!</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Błąd wewnętrzny!</source>
        <translation>Internal error!</translation>
    </message>
    <message numerus="yes">
        <location line="+52"/>
        <source>Dokument nie zawiera dokładnie %n podpisów!</source>
        <translation>
            <numerusform>The document does not contain exactly %n signature!</numerusform>
            <numerusform>The document does not contain exactly %n signatures!</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+3"/>
        <source>Wniosek jest w trakcie weryfikacji. Zostaniesz powiadomiony mailem, gdy weryfikacja się zakończy i zostanie wystawiony certyfikat</source>
        <translation>The application is being verified. You will be notified by e-mail when the verification is over and the certificate has been issued</translation>
    </message>
    <message>
        <location line="-72"/>
        <source>Proces recertyfikacji zakończył się sukcesem, jednak nagranie certyfikatu na kartę zostało anulowane. Aby nagrać certyfikat pobierz go z serwera.</source>
        <translation>The recertification succeeded, but writing the certificate to the card was cancelled. To write the certificate, download it from the server.</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Nowy certyfikat tolvo został wystawiony.</source>
        <translation>The new tolvo certificate has been issued.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Teraz możesz skonfigurować program MORVELAN do używania Twojego nowego certyfikatu. Za chwilę zostanie uruchomiony w tym celu program MORVELAN Konfiguracja tolvo, &#xa0;wybierz polecenie&#xa0;Aktywacja i postępuj zgodnie z instrukcją wyświetlaną przez program.</source>
        <translation>You can now set up MORVELAN to use your new certificate. MORVELAN tolvo Configuration will start for this in a moment, &#xa0;choose the command&#xa0;Activation and follow the program&apos;s instructions.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="-272"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-68"/>
        <source>Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie.</source>
        <translation>The new certificate has been issued and installed on your card.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+18"/>
        <source>Błędny format certyfikatu na karcie.</source>
        <translation>The certificate on the card has a wrong format.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nowy certyfikat został poprawnie wystawiony i zainstalowany w chmurze (tolvo).</source>
        <translation>The new certificate has been issued and installed in the cloud (tolvo).</translation>
    </message>
</context>
<context>
    <name>RezedeificationParametersDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationParametersDialog.cpp" line="+74"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Potwierdzono uprawnienie do odnowienia certyfikatu</source>
        <translation>Your entitlement to renew the certificate is confirmed</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Program wymiany kart</source>
        <translation>Card exchange programme</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Recertyfikacja z obcego urzędu</source>
        <translation>Recertification from another authority</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Okres ważności:</source>
        <translation>Validity period:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nośnik klucza:</source>
        <translation>Key carrier:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opcje dodatkowe:</source>
        <translation>Additional options:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+26"/>
        <source>Ukryj numer PESEL</source>
        <translation>Hide the PESEL number</translation>
    </message>
    <message>
        <location line="-25"/>
        <source>Dalej</source>
        <translation>Next</translation>
    </message>
    <message numerus="yes">
        <location line="+17"/>
        <source>pozostający okres ważności
bieżącego certyfikatu (max %n dni)</source>
        <translation>
            <numerusform>the remaining validity
of the current certificate (max %n day)</numerusform>
            <numerusform>the remaining validity
of the current certificate (max %n days)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+34"/>
        <location line="+1"/>
        <source>%n miesięcy</source>
        <translation>
            <numerusform>%n month</numerusform>
            <numerusform>%n months</numerusform>
        </translation>
    </message>
    <message>
        <location line="-27"/>
        <source>Przywróć numer PESEL</source>
        <translation>Restore the PESEL number</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>dotychczasowy nośnik</source>
        <translation>the current carrier</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>nowa karta</source>
        <translation>a new card</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>chmura (tolvo)</source>
        <translation>cloud (tolvo)</translation>
    </message>
</context>
<context>
    <name>RezedeificationSaveCertificateDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationSaveCertificateDialog.cpp" line="+114"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zapisz certyfikat na dysku</source>
        <translation>Save the certificate to disk</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończ</source>
        <translation>Finish</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Nowy certyfikat został poprawnie wystawiony, ale nie udało się odczytać daty początku jego ważności. Zapisz certyfikat na dysku i uruchom ponownie program, gdy stanie się ważny, żeby zainstalować go na Twojej karcie lub w Twojej konfiguracji tolvo.</source>
        <translation>The new certificate was issued, but the start of its validity could not be read. Save the certificate to disk and run the program again once it is valid to install it on your card or in your tolvo configuration.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nowy certyfikat został poprawnie wystawiony, ale będzie ważny od daty: </source>
        <translation>The new certificate was issued, but it will be valid only from: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>. Uruchom ponownie program po tym terminie, żeby zainstalować nowy certyfikat na Twojej karcie lub w Twojej konfiguracji tolvo.</source>
        <translation>. Run the program again after that date to install the new certificate on your card or in your tolvo configuration.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Certificate files (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik</source>
        <translation>Save file</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>The file %1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>An error occurred while opening the file:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
No permission to write</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Wystapił błąd podczas zapisywania pliku:
</source>
        <translation>An error occurred while writing the file:
</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Certyfikat został poprawnie zapisany do pliku:
</source>
        <translation>The certificate was saved to the file:
</translation>
    </message>
</context>
<context>
    <name>RezedeificationTimeDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationTimeDialog.cpp" line="+51"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Certificate renewal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Od kiedy ma być ważny nowy certyfikat?</source>
        <translation>From when is the new certificate to be valid?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Od chwili obecnej</source>
        <translation>From now</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Od daty zakończenia 
starego certyfikatu
(aplikację trzeba będzie
uruchomić ponownie za jakiś czas)</source>
        <translation>From the end date 
of the old certificate
(you will have to run
the application again later)</translation>
    </message>
</context>
<context>
    <name>SelectFilesWizardPage</name>
    <message>
        <location filename="../documents/SelectFilesWizardPage.cpp" line="+47"/>
        <source>Dokumenty xml (*.xml)</source>
        <translation>XML documents (*.xml)</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>Dokumenty pdf (*.pdf)</source>
        <translation>PDF documents (*.pdf)</translation>
    </message>
    <message>
        <location line="-4"/>
        <location line="+2"/>
        <source>Pliki z podpisami</source>
        <translation>Signature files</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Nie wskazano żadnych plików.</source>
        <translation>No files were selected.</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>Weryfikowanie podpisów :</source>
        <translation>Verifying signatures :</translation>
    </message>
</context>
<context>
    <name>SelectItemsTypeWizardPage</name>
    <message>
        <location filename="../documents/SelectItemsTypeWizardPage.cpp" line="+48"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>GroupBox</source>
        <translation>GroupBox</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik</source>
        <translation>File</translation>
    </message>
</context>
<context>
    <name>SelectProfileDialogClass</name>
    <message>
        <location filename="../documents/SelectProfileDialog.ui" line="+69"/>
        <source>Wybierz profil</source>
        <translation>Choose a profile</translation>
    </message>
</context>
<context>
    <name>SelectTokenDialog</name>
    <message>
        <location filename="../documents/SelectTokenDialog.ui" line="+8"/>
        <location line="+31"/>
        <source>Wybór tokenu</source>
        <translation>Token selection</translation>
    </message>
    <message>
        <location filename="../documents/SelectTokenDialog.cpp" line="+33"/>
        <source>Wybierz token</source>
        <translation>Choose a token</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie wybrano tokenu</source>
        <translation>No token selected</translation>
    </message>
</context>
<context>
    <name>SelectTokenWidget</name>
    <message>
        <location filename="../documents/SelectTokenWidget.ui" line="+8"/>
        <source>Wybór tokenu</source>
        <translation>Token selection</translation>
    </message>
</context>
<context>
    <name>SelectUserCertificateDialog</name>
    <message>
        <location filename="../documents/SelectUserCertificateDialog.cpp" line="-129"/>
        <source>Wybór certyfikatu użytkownika</source>
        <translation>User certificate selection</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Wybierz certyfikat</source>
        <translation>Choose a certificate</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie wybrano certyfikatu</source>
        <translation>No certificate selected</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <location filename="../settings/SettingsDialog.ui" line="+54"/>
        <location filename="../settings/SettingsDialog.cpp" line="+73"/>
        <location line="+40"/>
        <source>Ustawienia</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location line="+49"/>
        <location filename="../settings/SettingsDialog.cpp" line="+1"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/SettingsDialog.cpp" line="-39"/>
        <location line="+40"/>
        <source>Zapisz</source>
        <translation>Save</translation>
    </message>
    <message>
        <location filename="../settings/SettingsDialog.cpp" line="-41"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>The settings could not be saved.
%1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Ustawienia zostały zapisane</source>
        <translation>The settings have been saved</translation>
    </message>
</context>
<context>
    <name>SettingsFilesWidget</name>
    <message>
        <location filename="../settings/SettingsFilesWidget.ui" line="+7"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+169"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+16"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+1"/>
        <source>Katalogi wyjściowe</source>
        <translation>Output folders</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+1"/>
        <source>Przy składaniu podpisu, umieść dokumenty wynikowe we wskazanym katalogu :</source>
        <translation>When signing, put the resulting documents in this folder:</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+19"/>
        <location line="+19"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+3"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>Wskaż...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <location line="-31"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="-4"/>
        <source>Umieść weryfikowane dokumenty we wskazanym katalogu :</source>
        <translation>Put the verified documents in this folder:</translation>
    </message>
    <message>
        <location line="+19"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+1"/>
        <source>Przy składaniu pieczęci, umieść dokumenty wynikowe we wskazanym katalogu:</source>
        <translation>When sealing, put the resulting documents in this folder:</translation>
    </message>
    <message>
        <location filename="../settings/SettingsFilesWidget.cpp" line="-76"/>
        <source>Wybierz katalog</source>
        <translation>Choose a folder</translation>
    </message>
</context>
<context>
    <name>SettingsGeneralWidget</name>
    <message>
        <location filename="../settings/SettingsGeneralWidget.ui" line="+6"/>
        <location filename="../settings/SettingsGeneralWidget.cpp" line="+77"/>
        <source>SettingsGeneralWidget</source>
        <translation>SettingsGeneralWidget</translation>
    </message>
    <message>
        <location line="+12"/>
        <location filename="../settings/SettingsGeneralWidget.cpp" line="+1"/>
        <source>Ustawienia GUI</source>
        <translation>GUI settings</translation>
    </message>
    <message>
        <location line="+9"/>
        <location filename="../settings/SettingsGeneralWidget.cpp" line="+1"/>
        <source>Język</source>
        <translation>Language</translation>
    </message>
    <message>
        <location line="+14"/>
        <location filename="../settings/SettingsGeneralWidget.cpp" line="+1"/>
        <source>Użyj wbudowanych okien wyboru pliku</source>
        <translation>Use the built-in file dialogs</translation>
    </message>
</context>
<context>
    <name>SettingsImportDataWidget</name>
    <message>
        <location filename="../settings/SettingsImportDataWidget.cpp" line="+151"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import list CRL</source>
        <translation>CRL import</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka do listy CRL</source>
        <translation>Path to the CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+4"/>
        <source>Wskaż...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Dodaj listę CRL</source>
        <translation>Add CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import list TSL</source>
        <translation>Trusted list import</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka do listy TSL</source>
        <translation>Path to the trusted list</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj listę TSL</source>
        <translation>Add trusted list</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pamięć podręczna</source>
        <translation>Cache</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyczyść pamięć podręczną</source>
        <translation>Clear the cache</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Wybierz listę CRL</source>
        <translation>Choose a CRL</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+5"/>
        <source>Wszystkie (*.*)</source>
        <translation>All (*.*)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wybierz listę TSL</source>
        <translation>Choose a trusted list</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Niepoprawna ścieżka do pliku z listą CRL!</source>
        <translation>Invalid path to the CRL file!</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Pomyślnie wczytano listę CRL</source>
        <translation>The CRL was loaded successfully</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd podczas wczytywania listy CRL:</source>
        <translation>Error while loading the CRL:</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Niepoprawna ścieżka do pliku z listą TSL!</source>
        <translation>Invalid path to the trusted list file!</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pomyślnie wczytano listę TSL</source>
        <translation>The trusted list was loaded successfully</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas wczytywania listy TSL!</source>
        <translation>Error while loading the trusted list!</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Pamięć podręczna została wyczyszczona.</source>
        <translation>The cache has been cleared.</translation>
    </message>
</context>
<context>
    <name>SettingsMrvSealWidget</name>
    <message>
        <location filename="../settings/SettingsMrvSealWidget.cpp" line="+35"/>
        <source>Połączenie z serwerem pieczęci elektronicznej zostało nawiązane</source>
        <translation>The connection to the electronic seal server has been established</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak hasła do pieczęci</source>
        <translation>No seal password</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny login lub hasło</source>
        <translation>Wrong login or password</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczony czas oczekiwania.</source>
        <translation>The waiting time was exceeded.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Wystąpił błąd podczas połączenia</source>
        <translation>An error occurred during the connection</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny identyfikator klucza</source>
        <translation>Wrong key identifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak uprawnień do klucza</source>
        <translation>No rights to the key</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny certyfikat SSL</source>
        <translation>Invalid SSL certificate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia przy pomocy SSL</source>
        <translation>SSL connection error</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format URL.</source>
        <translation>Invalid URL format.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się rozpoznać adresu serwera.</source>
        <translation>The server address could not be resolved.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar podpisu.</source>
        <translation>The signature is too large.</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Konfiguracja serwera pieczęci</source>
        <translation>Seal server configuration</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres serwera MORVELAN Seal:</source>
        <translation>MORVELAN Seal server address:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator Pieczęci:</source>
        <translation>Seal identifier:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa użytkownika:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przetestuj połączenie</source>
        <translation>Test connection</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyczyść</source>
        <translation>Clear</translation>
    </message>
    <message>
        <location line="+85"/>
        <source>Nieznany błąd</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Uzupełnij wszystkie pola konfiguracji serwera</source>
        <translation>Fill in all fields of the server configuration</translation>
    </message>
</context>
<context>
    <name>SettingsPinWidget</name>
    <message>
        <location filename="../settings/SettingsPinWidget.ui" line="+6"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+97"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+15"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+1"/>
        <source>Wprowadzanie PIN-u</source>
        <translation>PIN entry</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+1"/>
        <source>Każdorazowo pytaj o PIN</source>
        <translation>Ask for the PIN every time</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+1"/>
        <source>Zapamiętaj PIN na określony czas</source>
        <translation>Remember the PIN for a set time</translation>
    </message>
    <message>
        <location line="+12"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+3"/>
        <source>min.</source>
        <translation>min.</translation>
    </message>
    <message>
        <location line="+14"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="-1"/>
        <source>Zapamiętaj PIN na czas składania podpisu dla wszystkich wybranych dokumentów</source>
        <translation>Remember the PIN while signing all the selected documents</translation>
    </message>
    <message>
        <location line="+16"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+3"/>
        <source>Włączenie opcji zapamiętywania PIN-u spowoduje przechowywanie PIN w pamięci operacyjnej. Może to grozić jego ujawnieniem jeśli aplikacja jest uruchamiana poza bezpiecznym środowiskiem.</source>
        <translation>Remembering the PIN keeps it in the working memory. This may expose it if the application runs outside a secure environment.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsPinWidget.cpp" line="-51"/>
        <source>Minimalna wartość to 1</source>
        <translation>The minimum value is 1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Maksymalna wartość to 60</source>
        <translation>The maximum value is 60</translation>
    </message>
</context>
<context>
    <name>SettingsProxyWidget</name>
    <message>
        <location filename="../settings/SettingsProxyWidget.cpp" line="+243"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer proxy</source>
        <translation>Proxy server</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Używaj ustawień systemowych</source>
        <translation>Use system settings</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ustawienia proxy</source>
        <translation>Proxy settings</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skonfiguruj proxy</source>
        <translation>Configure proxy</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Konfiguracja proxy</source>
        <translation>Proxy configuration</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer proxy HTTP:</source>
        <translation>HTTP proxy server:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Uwierzytelnianie proxy</source>
        <translation>Proxy authentication</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa użytkownika:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hasło:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Niepoprawne ustawienia proxy!</source>
        <translation>Invalid proxy settings!</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Czy zapisać ustawienia również dla tolvo?</source>
        <translation>Save the settings for tolvo as well?</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie zapisano ustawień proxy dla tolvo. Plik z konfiguracją tolvo nie istnieje.</source>
        <translation>The proxy settings for tolvo were not saved. The tolvo configuration file does not exist.</translation>
    </message>
</context>
<context>
    <name>SettingsSealWidget</name>
    <message>
        <location filename="../settings/SettingsSealWidget.ui" line="+45"/>
        <source>Ustawienia dotyczą pieczęci chmurowej i zdalnej (nie dotyczą pieczęci na kartach).</source>
        <translation>The settings apply to cloud and remote seals (not to seals on cards).</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Format i typ podpisu </source>
        <translation>Signature format and type </translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Rozszerzenie</source>
        <translation>Extension</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Dodaj rozszerzenie</source>
        <translation>Add extension</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Usuń rozszerzenie</source>
        <translation>Remove extension</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Opcje rozszerzenia</source>
        <translation>Extension options</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Format podpisu</source>
        <translation>Signature format</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>XAdES (norma ETSI TS 101 903)</source>
        <translation>XAdES (ETSI TS 101 903 standard)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+34"/>
        <location line="+17"/>
        <source>Format podpisu zgodny z normą ETSI TS 101 903</source>
        <translation>Signature format conforming to ETSI TS 101 903</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>XAdES otaczający</source>
        <translation>XAdES enveloping</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>XAdES w osobnym pliku</source>
        <translation>XAdES in a separate file</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>XAdES otoczony (tylko dla plików XML)</source>
        <translation>XAdES enveloped (XML files only)</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, CMS  (norma ETSI TS 101 733)</source>
        <translation>CAdES, CMS  (ETSI TS 101 733 standard)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+44"/>
        <source>Format podpisu zgodny z normą ETSI TS 101 733</source>
        <translation>Signature format conforming to ETSI TS 101 733</translation>
    </message>
    <message>
        <location line="-16"/>
        <source>CAdES, CMS w osobnym pliku</source>
        <translation>CAdES, CMS in a separate file</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, S/MIME (norma ETSI TS 101 733)</source>
        <translation>CAdES, S/MIME (ETSI TS 101 733 standard)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>PAdES  (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  (PDF files only) (ETSI TS 102 778 standard)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+10"/>
        <source>Format podpisu zgodny z normą ETSI TS 102 778</source>
        <translation>Signature format conforming to ETSI TS 102 778</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>PAdES  z efektem graficznym (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  with a visible signature (PDF files only) (ETSI TS 102 778 standard)</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Dodaj znacznik czasu</source>
        <translation>Add a time stamp</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Algorytm skrótu</source>
        <translation>Hash algorithm</translation>
    </message>
    <message>
        <location filename="../settings/SettingsSealWidget.cpp" line="+301"/>
        <source>Wystąpił błąd podczas zapisu ustawień.</source>
        <translation>An error occurred while saving the settings.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Wystąpił błąd podczas zapisu ustawień pieczętowania!</source>
        <translation>An error occurred while saving the seal settings!</translation>
    </message>
</context>
<context>
    <name>SettingsSignatureDialog</name>
    <message>
        <location filename="../settings/SettingsSignatureDialog.ui" line="+100"/>
        <location filename="../settings/SettingsSignatureDialog.cpp" line="+210"/>
        <source>Ustawienia</source>
        <translation>Settings</translation>
    </message>
    <message>
        <location filename="../settings/SettingsSignatureDialog.cpp" line="-134"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SettingsSignatureWidget</name>
    <message>
        <location filename="../settings/SettingsSignatureWidget.ui" line="+42"/>
        <source>Format i typ podpisu </source>
        <translation>Signature format and type </translation>
    </message>
    <message>
        <location line="+30"/>
        <location line="+339"/>
        <source>Rozszerzenie</source>
        <translation>Extension</translation>
    </message>
    <message>
        <location line="-314"/>
        <source>Dodaj rozszerzenie</source>
        <translation>Add extension</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Usuń rozszerzenie</source>
        <translation>Remove extension</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Opcje rozszerzenia</source>
        <translation>Extension options</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Format podpisu</source>
        <translation>Signature format</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>XAdES (norma ETSI TS 101 903)</source>
        <translation>XAdES (ETSI TS 101 903 standard)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+34"/>
        <location line="+17"/>
        <source>Format podpisu zgodny z normą ETSI TS 101 903</source>
        <translation>Signature format conforming to ETSI TS 101 903</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>XAdES otaczający</source>
        <translation>XAdES enveloping</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>XAdES w osobnym pliku</source>
        <translation>XAdES in a separate file</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>XAdES otoczony (tylko dla plików XML)</source>
        <translation>XAdES enveloped (XML files only)</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, CMS  (norma ETSI TS 101 733)</source>
        <translation>CAdES, CMS  (ETSI TS 101 733 standard)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+44"/>
        <source>Format podpisu zgodny z normą ETSI TS 101 733</source>
        <translation>Signature format conforming to ETSI TS 101 733</translation>
    </message>
    <message>
        <location line="-16"/>
        <source>CAdES, CMS w osobnym pliku</source>
        <translation>CAdES, CMS in a separate file</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, S/MIME (norma ETSI TS 101 733)</source>
        <translation>CAdES, S/MIME (ETSI TS 101 733 standard)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>PAdES  (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  (PDF files only) (ETSI TS 102 778 standard)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+10"/>
        <source>Format podpisu zgodny z normą ETSI TS 102 778</source>
        <translation>Signature format conforming to ETSI TS 102 778</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>PAdES  z efektem graficznym (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  with a visible signature (PDF files only) (ETSI TS 102 778 standard)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>ASiC (norma ETSI TS 102 918)</source>
        <translation>ASiC (ETSI TS 102 918 standard)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Format podpisu zgodny z normą ETSI TS 102 918</source>
        <translation>Signature format conforming to ETSI TS 102 918</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Dodaj znacznik czasu</source>
        <translation>Add a time stamp</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Dodaj odpowiedź OCSP</source>
        <translation>Add the OCSP response</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Zakoduj base64 dokumenty xml podczas składania podpisu otaczającego XAdES</source>
        <translation>Encode XML documents in Base64 when making an enveloping XAdES signature</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Użyj atrybutu &quot;Wskazanie na certyfikat podpisującego&quot; (ang. Signing Certificate) w wersji 2</source>
        <translation>Use version 2 of the &quot;Signing Certificate&quot; attribute</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Dodaj rodzaj zobowiązania </source>
        <translation>Add the commitment type </translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Algorytmy kryptograficzne</source>
        <translation>Cryptographic algorithms</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Algorytm skrótu</source>
        <translation>Hash algorithm</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Algorytm szyfrowania</source>
        <translation>Encryption algorithm</translation>
    </message>
    <message>
        <location filename="../settings/SettingsSignatureWidget.cpp" line="+157"/>
        <source>potwierdzenie pochodzenia (proof of origin)</source>
        <translation>proof of origin</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie otrzymania (proof of receipt)</source>
        <translation>proof of receipt</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie dostarczenia (proof of delivery)</source>
        <translation>proof of delivery</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie wysłania/nadania (proof of sender)</source>
        <translation>proof of sender</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>formalne zatwierdzenie (proof of aproval)</source>
        <translation>proof of approval</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie utworzenia (proof of creation)</source>
        <translation>proof of creation</translation>
    </message>
    <message>
        <location line="+218"/>
        <source>Wystąpił błąd podczas zapisu ustawień.</source>
        <translation>An error occurred while saving the settings.</translation>
    </message>
</context>
<context>
    <name>SettingsTSLListWidget</name>
    <message>
        <location filename="../settings/SettingsTSLListWidget.cpp" line="+157"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Listy TSL:</source>
        <translation>Trusted lists:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobierz Listy TSL</source>
        <translation>Download trusted lists</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobieranie ...</source>
        <translation>Downloading ...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Nie udało się pobrać listy TSL UE.
%1 (%2)</source>
        <translation>The EU trusted list could not be downloaded.
%1 (%2)</translation>
    </message>
</context>
<context>
    <name>SettingsTabWidget</name>
    <message>
        <location filename="../settings/SettingsTabWidget.ui" line="+7"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+71"/>
        <source>TabWidget</source>
        <translation>TabWidget</translation>
    </message>
    <message>
        <location line="+38"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+5"/>
        <source>Podpisywanie</source>
        <translation>Signing</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>Pieczętowanie</source>
        <translation>Sealing</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>mrvSeal</source>
        <translation>mrvSeal</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>Pliki</source>
        <translation>Files</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>PIN</source>
        <translation>PIN</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>Certyfikaty</source>
        <translation>Certificates</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>Listy TSL</source>
        <translation>TSL lists</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>Ogólne</source>
        <translation>General</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>Aktualizacje</source>
        <translation>Updates</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>Import danych</source>
        <translation>Data import</translation>
    </message>
</context>
<context>
    <name>SettingsUserCertificateWidget</name>
    <message>
        <location filename="../settings/SettingsUserCertificateWidget.ui" line="+6"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Certyfikaty użytkownika</source>
        <translation>User certificates</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Ustaw domyślny</source>
        <translation>Set as default</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Resetuj domyślny</source>
        <translation>Reset default</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Zarejestruj</source>
        <translation>Register</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Wczytaj</source>
        <translation>Load</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Eksportuj</source>
        <translation>Export</translation>
    </message>
    <message>
        <location line="+10"/>
        <location filename="../settings/SettingsUserCertificateWidget.cpp" line="+64"/>
        <source>Certyfikat urzędu</source>
        <translation>Authority certificate</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wczytaj certyfikat urzędu do bazy danych programu.</source>
        <translation>Load an authority certificate into the program&apos;s database.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Wskaż certyfikat...</source>
        <translation>Choose a certificate...</translation>
    </message>
    <message>
        <location filename="../settings/SettingsUserCertificateWidget.cpp" line="-1"/>
        <source>Wczytaj certyfikat urzędu do bazy danych programu</source>
        <translation>Load an authority certificate into the program&apos;s database</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>The settings could not be saved.
%1</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>%1
Kod błędu: %2</source>
        <translation>%1
Error code: %2</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Nie wybrano certyfikatu do eksportowania.</source>
        <translation>No certificate was selected for export.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Zapisz plik</source>
        <translation>Save file</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+22"/>
        <location line="+8"/>
        <source>Wystapił błąd podczas zapisywania pliku</source>
        <translation>An error occurred while saving the file</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>The file %1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>
Brak praw do zapisu</source>
        <translation>
No permission to write</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Certyfikat został porawnie zapisany do pliku.</source>
        <translation>The certificate has been saved to the file.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nie wybrano certyfikatu do ustawienia jako domyślny.</source>
        <translation>No certificate was selected to be set as the default.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Błąd podczas pobierania ID certyfikatu.</source>
        <translation>Error while reading the certificate&apos;s ID.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Ten certyfikat jest już ustawiony jako domyślny.</source>
        <translation>This certificate is already the default.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Błąd podczas ustawiania domyślnego certyfikatu w rejestrze.</source>
        <translation>Error while storing the default certificate in the registry.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Certyfikat został ustawiony jako domyślny.</source>
        <translation>The certificate has been set as the default.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+10"/>
        <source>Proszę ponownie uruchomić program</source>
        <translation>Please restart the program</translation>
    </message>
    <message>
        <location line="-4"/>
        <source>Błąd podczas resetowania domyślnego certyfikatu.</source>
        <translation>Error while resetting the default certificate.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Domyślny certyfikat został zresetowany.</source>
        <translation>The default certificate has been reset.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Wybierz plik</source>
        <translation>Choose a file</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>&lt;p&gt;Liczba wczytanych certyfikatów: </source>
        <translation>&lt;p&gt;Certificates loaded: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&lt;p&gt;Wystąpiły błędy podczas instalacji certyfikatów do bazy danych:&lt;/p&gt;</source>
        <translation>&lt;p&gt;Errors occurred while installing the certificates into the database:&lt;/p&gt;</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>  ( kod błądu </source>
        <translation>  ( error code </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  ( błąd odczytu lub błędny format pliku )</source>
        <translation>  ( read error or wrong file format )</translation>
    </message>
</context>
<context>
    <name>SettingsXmlDocsConfigDialog</name>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigDialog.ui" line="+153"/>
        <source>Konfiguracja podpisu xml</source>
        <translation>XML signature configuration</translation>
    </message>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigDialog.cpp" line="+26"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nie udało się zapisać konfiguracji podpisu xml w pliku:
%1</source>
        <translation>The XML signature configuration could not be saved to the file:
%1</translation>
    </message>
</context>
<context>
    <name>SettingsXmlDocsConfigWidget</name>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigWidget.ui" line="+47"/>
        <source>Zdefiniowane miejsca złożenia podpisu w dokumencie xml:</source>
        <translation>Defined signature locations in the XML document:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Dodaj do konfiguracji</source>
        <translation>Add to the configuration</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Usuń z konfiguracji</source>
        <translation>Remove from the configuration</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Dodawanie nowej konfiguracji</source>
        <translation>Adding a new configuration</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nazwa wyświetlana</source>
        <translation>Display name</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nazwa:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Xpointer:</source>
        <translation>Xpointer:</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Opis:</source>
        <translation>Description:</translation>
    </message>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigWidget.cpp" line="-89"/>
        <source>Dodaj</source>
        <translation>Add</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SignatureAttributesDialog</name>
    <message>
        <location filename="../documents/SignatureAttributesDialog.ui" line="+49"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="+91"/>
        <source>Atrybuty podpisu</source>
        <translation>Signature attributes</translation>
    </message>
    <message>
        <location line="+44"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="+4"/>
        <source>Ostrzeżenie</source>
        <translation>Warning</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="-2"/>
        <source>Dane zawarte w atrybutach podpisu elektronicznego nie mogą być jednoznacznie interpretowane przez aplikację weryfikującą podpis. Ich interpretacja należy do użytkownika.</source>
        <translation>The data contained in the attributes of an electronic signature cannot be interpreted unambiguously by the application verifying the signature. Their interpretation is up to the user.</translation>
    </message>
    <message>
        <location line="+24"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="+3"/>
        <source>Atrybuty podpisane</source>
        <translation>Signed attributes</translation>
    </message>
</context>
<context>
    <name>SignatureInfoDialog</name>
    <message>
        <location filename="../documents/SignatureInfoDialog.ui" line="+53"/>
        <source>Informacje o podpisie</source>
        <translation>Signature information</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Zamknij</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>SystemViewer</name>
    <message>
        <location filename="../mainwindow/SystemViewer.cpp" line="+172"/>
        <source>Nie znaleziono programu, który otworzy folder:
%1</source>
        <translation>No program was found to open the folder:
%1</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie znaleziono programu, który otworzy plik:
%1</source>
        <translation>No program was found to open the file:
%1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Kopiuj ścieżkę</source>
        <translation>Copy path</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Otwórz folder</source>
        <translation>Open folder</translation>
    </message>
</context>
<context>
    <name>TSLUtils</name>
    <message>
        <location filename="../settings/TSLUtils.cpp" line="+44"/>
        <source>Unia Europejska</source>
        <translation>European Union</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Austria</source>
        <translation>Austria</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Belgia</source>
        <translation>Belgium</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bułgaria</source>
        <translation>Bulgaria</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cypr</source>
        <translation>Cyprus</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czechy</source>
        <translation>Czechia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niemcy</source>
        <translation>Germany</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dania</source>
        <translation>Denmark</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Estonia</source>
        <translation>Estonia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Grecja</source>
        <translation>Greece</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hiszpania</source>
        <translation>Spain</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Finlandia</source>
        <translation>Finland</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Francja</source>
        <translation>France</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chorwacja</source>
        <translation>Croatia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Węgry</source>
        <translation>Hungary</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Irlandia</source>
        <translation>Ireland</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Islandia</source>
        <translation>Iceland</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włochy</source>
        <translation>Italy</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liechtenstein</source>
        <translation>Liechtenstein</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Litwa</source>
        <translation>Lithuania</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Luksemburg</source>
        <translation>Luxembourg</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Łotwa</source>
        <translation>Latvia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Malta</source>
        <translation>Malta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Holandia</source>
        <translation>Netherlands</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Norwegia</source>
        <translation>Norway</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Polska</source>
        <translation>Poland</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Portugalia</source>
        <translation>Portugal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rumunia</source>
        <translation>Romania</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szwecja</source>
        <translation>Sweden</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowenia</source>
        <translation>Slovenia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowacja</source>
        <translation>Slovakia</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anglia</source>
        <translation>England</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Brak listy</source>
        <translation>No list</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Załadowana</source>
        <translation>Loaded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niezaładowana</source>
        <translation>Not loaded</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany</source>
        <translation>Unknown</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Ostatnio pobrana</source>
        <translation>Last downloaded</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Adres listy</source>
        <translation>List address</translation>
    </message>
</context>
<context>
    <name>TokenDetailsWidget</name>
    <message>
        <location filename="../documents/TokenDetailsWidget.cpp" line="+22"/>
        <source>Nazwa: </source>
        <translation>Name: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Numer seryjny: </source>
        <translation>Serial number: </translation>
    </message>
</context>
<context>
    <name>TolvoAcceptOnDeviceDialog</name>
    <message>
        <location filename="../tolvo/TolvoAcceptOnDeviceDialog.cpp" line="+19"/>
        <source>Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację.</source>
        <translation>Start the tolvo application on your phone and confirm the operation.</translation>
    </message>
</context>
<context>
    <name>TolvoAcceptOnDeviceDialogClass</name>
    <message>
        <location filename="../tolvo/TolvoAcceptOnDeviceDialog.ui" line="+59"/>
        <source>Uruchom aplikację tolvo na swoim
telefonie i zatwierdź operację.</source>
        <translation>Start the tolvo application on your
phone and approve the operation.</translation>
    </message>
</context>
<context>
    <name>TolvoActivationDialogClass</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoActivationDialogForm.cpp" line="+100"/>
        <source>MORVELAN Aktywacja tolvo</source>
        <translation>MORVELAN tolvo activation</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przyjazna nazwa komputera</source>
        <translation>Friendly computer name</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator klucza tolvo 
 (z telefonu komórkowego) </source>
        <translation>tolvo key identifier 
 (from the mobile phone) </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opis </source>
        <translation>Description </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aktywuj</source>
        <translation>Activate</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TolvoConfigurationDialog</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoConfigurationDialog.cpp" line="+83"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>The settings could not be saved.
%1</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Wystąpił błąd odczytu konfiguracji!!! </source>
        <translation>An error occurred while reading the configuration!!! </translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie certyfikatu!!!</source>
        <translation>An error occurred while starting MORVELAN Certificate renewal!!!</translation>
    </message>
    <message>
        <location line="-62"/>
        <source>Nie ma jeszcze pliku konfiguracji usługi podpisu zdalnego %1: zainstaluj pakiet usługi, który umieszcza wzór tego pliku w katalogu etc programu, albo zapisz tam plik otrzymany od dostawcy usługi.</source>
        <translation>There is no configuration file %1 of the remote-signing service yet: install the service&apos;s package, which puts this file&apos;s template into the program&apos;s etc folder, or save there the file you received from the service provider.</translation>
    </message>
</context>
<context>
    <name>TolvoConfigurationDialogClass</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoConfigurationDialogForm.cpp" line="+95"/>
        <source>MORVELAN Konfiguracja tolvo</source>
        <translation>MORVELAN tolvo configuration</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Aktywacja</source>
        <translation>Activation</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Instalacja certyfikatu odnowionego 
 na innym komputerze</source>
        <translation>Installing a certificate renewed 
 on another computer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuwanie tokenu</source>
        <translation>Token deletion</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odnowienie certyfikatu</source>
        <translation>Certificate renewal</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Język:</source>
        <translation>Language:</translation>
    </message>
</context>
<context>
    <name>TolvoDeleteTokenMainWindow</name>
    <message>
        <location filename="../tolvo/TolvoDeleteTokenMainWindow.cpp" line="-257"/>
        <source>Brak karty</source>
        <translation>No card</translation>
    </message>
    <message>
        <location line="+191"/>
        <source>Błąd podczas pobierania ID certyfikatu.</source>
        <translation>Error while reading the certificate&apos;s ID.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Błąd podczas resetowania domyślnego certyfikatu.</source>
        <translation>Error while resetting the default certificate.</translation>
    </message>
    <message>
        <location line="+66"/>
        <location line="+37"/>
        <source>Nie znaleziono wybranego tokenu w pliku konfiguracyjnym.</source>
        <translation>The selected token was not found in the configuration file.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Nie udało się zapisać pliku konfiguracyjnego. Token nie został usunięty.</source>
        <translation>The configuration file could not be saved. The token was not deleted.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Certyfikat został usunięty oraz zresetowano ustawienia domyślnego certyfikatu. Proszę ponownie uruchomić program MORVELAN Signature, aby zmiany zostały zastosowane.</source>
        <translation>The certificate has been deleted and the default certificate settings have been reset. Please restart MORVELAN Signature for the changes to take effect.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Certyfikat został usunięty.</source>
        <translation>The certificate has been deleted.</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoDeleteTokenMainWindowForm.cpp" line="+76"/>
        <source>PKCS#11</source>
        <translation>PKCS#11</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Certyfikat</source>
        <translation>Certificate</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Certyfikat jest zarejestrowany w systemie.</source>
        <translation>The certificate is registered in the system.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Token</source>
        <translation>Token</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+23"/>
        <source>Nazwa:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <location line="-21"/>
        <location line="+24"/>
        <source>Producent:</source>
        <translation>Manufacturer:</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>Model:</source>
        <translation>Model:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Czytnik</source>
        <translation>Reader</translation>
    </message>
</context>
<context>
    <name>TolvoDeleteTokenToolBar</name>
    <message>
        <location filename="../tolvo/TolvoDeleteTokenToolBar.cpp" line="+17"/>
        <source>Odśwież widok</source>
        <translation>Refresh view</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Skasuj token</source>
        <translation>Delete token</translation>
    </message>
</context>
<context>
    <name>TolvoInstallCertDialog</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoInstallCertDialogForm.cpp" line="+87"/>
        <source>MORVELAN Konfiguracja tolvo</source>
        <translation>MORVELAN tolvo configuration</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Instalacja certyfikatu odnowionego na innym komputerze</source>
        <translation>Installing a certificate renewed on another computer</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Identyfikator klucza</source>
        <translation>Key identifier</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobierz i zainstaluj</source>
        <translation>Download and install</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TolvoPinDialog</name>
    <message>
        <location filename="../tolvo/TolvoPinDialog.ui" line="+48"/>
        <location filename="../tolvo/TolvoPinDialog.cpp" line="+53"/>
        <source>Wprowadź PIN podpisu</source>
        <translation>Enter the signature PIN</translation>
    </message>
    <message>
        <location line="+13"/>
        <location filename="../tolvo/TolvoPinDialog.cpp" line="+2"/>
        <source>Uruchom aplikację tolvo na swoim telefonie
i wprowadź PIN podpisu wyświetlany na ekranie.</source>
        <translation>Start the tolvo application on your phone
and enter the signature PIN shown on its screen.</translation>
    </message>
</context>
<context>
    <name>UpdateWidget</name>
    <message>
        <location filename="../settings/UpdateWidget.ui" line="+6"/>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <location line="+17"/>
        <location filename="../settings/UpdateWidget.cpp" line="+80"/>
        <source>Informacje o programie</source>
        <translation>About the program</translation>
    </message>
    <message>
        <location line="+15"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>wersja </source>
        <translation>version </translation>
    </message>
    <message>
        <location line="+21"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>kompilacja </source>
        <translation>build </translation>
    </message>
    <message>
        <location line="+19"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>Morvelan sp. z o.o.</source>
        <translation>Morvelan sp. z o.o.</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>Automatycznie sprawdzaj podczas uruchamiania programu</source>
        <translation>Check automatically when the program starts</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>Sprawdź aktualizacje</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <location filename="../settings/UpdateWidget.cpp" line="-27"/>
        <source>Aktualizacja nie została sprawdzona, ponieważ nie skonfigurowano adresu serwera</source>
        <translation>Updates were not checked because no server address is configured</translation>
    </message>
</context>
<context>
    <name>UserSelectDetachedFilesDialog</name>
    <message>
        <location filename="../documents/UserSelectDetachedFilesDialog.cpp" line="+154"/>
        <source>Wskaż położenie dokumentów</source>
        <translation>Point to the documents</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie wszystkie dokumenty odłączone zostały odnalezione. Wskaż położenie dokumentów umieszczonych na poniższej liście.</source>
        <translation>Not all detached documents were found. Point to where the documents in the list below are.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Dokument</source>
        <translation>Document</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Położenie dokumentu</source>
        <translation>Document location</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie znaleziono...</source>
        <translation>Not found...</translation>
    </message>
</context>
<context>
    <name>UserSelectDetachedFilesTreeWidget</name>
    <message>
        <location line="-124"/>
        <source>Wybierz plik</source>
        <translation>Choose file</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Wskaż dokument</source>
        <translation>Select document</translation>
    </message>
</context>
<context>
    <name>UserSelectLongConvertDocumentsDialog</name>
    <message>
        <location filename="../documents/UserSelectLongConvertDocumentsDialog.cpp" line="+61"/>
        <source>Przekształcanie do postaci LONG</source>
        <translation>Conversion to the LONG form</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista dokumentów zweryfikowanych poprawnie.</source>
        <translation>List of correctly verified documents.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik</source>
        <translation>File</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie wybrano żadnego dokumentu.</source>
        <translation>No document selected.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Debug Message : To wywołanie nie powinno sie zdarzyc!</source>
        <translation>Debug Message : This call should not happen!</translation>
    </message>
</context>
<context>
    <name>VerifyResultWizardPage</name>
    <message>
        <location filename="../documents/VerifyResultWizardPage.cpp" line="+85"/>
        <source>Błąd weryfikacji podpisu: </source>
        <translation>Signature verification error: </translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Brak podpisów, do których można dodać kontrasygnatę.</source>
        <translation>There are no signatures a countersignature can be added to.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Składanie kontrasygnaty :</source>
        <translation>Countersigning :</translation>
    </message>
    <message>
        <location line="+101"/>
        <source>Uwaga!!!</source>
        <translation>Warning!!!</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Co najmniej jeden z weryfikowanych podpisów nie został oznakowany czasem. Podpisy oznaczone jako poprawnie zweryfikowane mają wartość dowodową, o ile potrafimy udowodnić, że zostały złożone przed określonym czasem.</source>
        <translation>At least one of the verified signatures has no time-stamp. Signatures shown as correctly verified have evidential value provided we can prove that they were made before a given time.</translation>
    </message>
</context>
<context>
    <name>VerifySignatureWizard</name>
    <message>
        <location filename="../documents/VerifySignatureWizard.cpp" line="+66"/>
        <source>Lista plików</source>
        <translation>File list</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Weryfikacja zakończona</source>
        <translation>Verification finished</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Żaden z podpisów nie został poprawnie zweryfikowany.
Przekształcone do postaci LONG mogą zostać tylko poprawnie zweryfikowane podpisy.</source>
        <translation>None of the signatures was verified correctly.
Only correctly verified signatures can be converted to the LONG form.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Odszyfruj i zweryfikuj</source>
        <translation>Decrypt and verify</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Weryfikacja podpisu</source>
        <translation>Signature verification</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Utwórz postać LONG</source>
        <translation>Create the LONG form</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Utwórz postać archiwalną</source>
        <translation>Create the archive form</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Dodawanie postaci archiwalnej</source>
        <translation>Adding the archive form</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Przekształcanie do postaci LONG</source>
        <translation>Conversion to the LONG form</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Lista plików z podpisami</source>
        <translation>List of signed files</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Zakończono dodawanie postaci archiwalnej</source>
        <translation>Adding the archive form finished</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończono konwertowanie do postaci LONG</source>
        <translation>Conversion to the LONG form finished</translation>
    </message>
</context>
<context>
    <name>XmlDocumentTypeComboBox</name>
    <message>
        <location filename="../settings/XmlDocumentTypeComboBox.cpp" line="+41"/>
        <source>Dodaj nowy ...</source>
        <translation>Add new ...</translation>
    </message>
</context>
</TS>
