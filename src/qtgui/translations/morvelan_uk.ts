<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA" sourcelanguage="pl_PL">
<context>
    <name>AcceptRezedeificationParametersDialog</name>
    <message>
        <location filename="../../rezede/AcceptRezedeificationParametersDialog.cpp" line="+342"/>
        <source>od</source>
        <translation>з</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>do</source>
        <translation>до</translation>
    </message>
    <message>
        <location line="-153"/>
        <location line="+158"/>
        <source>na karcie</source>
        <translation>на картці</translation>
    </message>
    <message>
        <location line="-166"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Potwierdzenie parametrów odnowienia</source>
        <translation>Підтвердження параметрів поновлення</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odnawiasz certyfikat:</source>
        <translation>Ви поновлюєте сертифікат:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Na certyfikat:</source>
        <translation>На сертифікат:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Okres ważności:</source>
        <translation>Термін дії:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>od .. do ..</source>
        <translation>з .. до ..</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisany:</source>
        <translation>Збережений:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Dane użytkownika:</source>
        <translation>Дані користувача:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Imię:</source>
        <translation>Ім&apos;я:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwisko:</source>
        <translation>Прізвище:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pseudonim:</source>
        <translation>Псевдонім:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa powszechna:</source>
        <translation>Загальне ім&apos;я:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny:</source>
        <translation>Серійний номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kraj:</source>
        <translation>Країна:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Województwo:</source>
        <translation>Воєводство:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lokalizacja:</source>
        <translation>Місцевість:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Organizacja:</source>
        <translation>Організація:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jednostka organizacyjna:</source>
        <translation>Організаційний підрозділ:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dane kontaktowe</source>
        <translation>Контактні дані</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Twój mail:</source>
        <translation>Ваша електронна пошта:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu komórkowego:</source>
        <translation>Номер мобільного телефону:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Popraw dane kontaktowe</source>
        <translation>Виправити контактні дані</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
    <message>
        <location line="+141"/>
        <source>w chmurze (tolvo)</source>
        <translation>у хмарі (tolvo)</translation>
    </message>
    <message>
        <location line="-157"/>
        <location line="+161"/>
        <location line="+4"/>
        <source>na dotychczasowym nośniku</source>
        <translation>на поточному носії</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>na nowej karcie</source>
        <translation>на новій картці</translation>
    </message>
</context>
<context>
    <name>ActivateCardDialog</name>
    <message>
        <location filename="../activation/ActivationCode.cpp" line="+23"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (błędna liczba tokenów)</source>
        <translation>Неправильний формат файлу з кодом активації (неправильна кількість токенів)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (pusty iv)</source>
        <translation>Неправильний формат файлу з кодом активації (порожній iv)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (pusty certyfikat)</source>
        <translation>Неправильний формат файлу з кодом активації (порожній сертифікат)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (błąd deszyfrowania)</source>
        <translation>Неправильний формат файлу з кодом активації (помилка розшифрування)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (błędna długość PIN&apos;u)</source>
        <translation>Неправильний формат файлу з кодом активації (неправильна довжина PIN-коду)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Konfiguracja: Brak klucza kodów aktywacyjnych (ustawienie GuiActivationCodeKey). Nie można odczytać kodu.</source>
        <translation>Конфігурація: Відсутній ключ кодів активації (параметр GuiActivationCodeKey). Неможливо прочитати код.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (nie można odszyfrować PIN&apos;u)</source>
        <translation>Неправильний формат файлу з кодом активації (не вдається розшифрувати PIN-код)</translation>
    </message>
    <message>
        <location filename="../activation/ActivateCardDialog.cpp" line="+399"/>
        <location filename="../activation/ActivateCardDialogForm.h" line="+181"/>
        <source>Potwierdzenie PUK-a</source>
        <translation>Підтвердження PUK</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../activation/ActivateCardDialogForm.h" line="-1"/>
        <source>Kod PUK:</source>
        <translation>Код PUK:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../activation/ActivateCardDialogForm.h" line="-5"/>
        <location line="+3"/>
        <source>Kod PIN:</source>
        <translation>Код PIN:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../activation/ActivateCardDialogForm.h" line="-2"/>
        <location line="+3"/>
        <source>Potwierdzenie PIN-u:</source>
        <translation>Підтвердження PIN:</translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>від %1 до %n символу</numerusform>
            <numerusform>від %1 до %n символів</numerusform>
            <numerusform>від %1 до %n символів</numerusform>
        </translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+3"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не вдалося зберегти налаштування.
%1</translation>
    </message>
    <message>
        <location line="+431"/>
        <source>Kod PIN zawiera nieprawidłowe znaki.</source>
        <translation>Код PIN містить неприпустимі символи.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Kod PIN2 zawiera nieprawidłowe znaki.</source>
        <translation>Код PIN2 містить неприпустимі символи.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Kod PUK zawiera nieprawidłowe znaki.</source>
        <translation>Код PUK містить неприпустимі символи.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie wszystkie wymagane pola zostały uzupełnione.</source>
        <translation>Не всі обов&apos;язкові поля заповнено.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Niepoprawnie powtórzony kod.</source>
        <translation>Код повторено неправильно.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nieprawidłowy kod aktywacyjny</source>
        <translation>Неправильний код активації</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd!
</source>
        <translation>Сталася помилка!
</translation>
    </message>
    <message>
        <location line="+36"/>
        <location line="+132"/>
        <source>Nie znaleziono tokenu o określonej nazwie!
</source>
        <translation>Не знайдено токен із зазначеною назвою!
</translation>
    </message>
    <message>
        <location line="-106"/>
        <location line="+165"/>
        <location line="+23"/>
        <source>Karta aktywowana.</source>
        <translation>Картку активовано.</translation>
    </message>
    <message>
        <location line="-188"/>
        <source>Karta została aktywowana ale nie udało się zainstalować certyfikatu.</source>
        <translation>Картку активовано, але не вдалося встановити сертифікат.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Wystąpił błąd podczas instalacji certyfikatu na karcie.
Czy chcesz spróbować ponownie?</source>
        <translation>Під час встановлення сертифіката на картку сталася помилка.
Бажаєте спробувати ще раз?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd</source>
        <translation>Помилка</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Błędny PIN do podpisu</source>
        <translation>Неправильний PIN для підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+13"/>
        <location line="+94"/>
        <location line="+2"/>
        <location line="+3"/>
        <source>Wystąpił bład podczas logowania</source>
        <translation>Під час входу сталася помилка</translation>
    </message>
    <message>
        <location line="-100"/>
        <source>Błędny PIN do karty</source>
        <translation>Неправильний PIN картки</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Certyfikat został nagrany.</source>
        <translation>Сертифікат записано.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nie udało się zainstalować certyfikatu.</source>
        <translation>Не вдалося встановити сертифікат.</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Czy chcesz zainstalować certyfikat?</source>
        <translation>Бажаєте встановити сертифікат?</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Karta została zainicjalizowana ale nie udało się zainstalować certyfikatu.</source>
        <translation>Картку ініціалізовано, але не вдалося встановити сертифікат.</translation>
    </message>
    <message>
        <location filename="../activation/ActivateCardDialogForm.h" line="-8"/>
        <source>Aktywacja karty</source>
        <translation>Активація картки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Status pinu użytkownika:</source>
        <translation>Стан PIN користувача:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>nieznany</source>
        <translation>невідомий</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token 1:</source>
        <translation>Токен 1:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Token 2:</source>
        <translation>Токен 2:</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Pokaż PIN</source>
        <translation>Показати PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pokaż PUK</source>
        <translation>Показати PUK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacje o karcie</source>
        <translation>Інформація про картку</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token:</source>
        <translation>Токен:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny:</source>
        <translation>Серійний номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik:</source>
        <translation>Зчитувач:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty:</source>
        <translation>Тип картки:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat użytkownika:</source>
        <translation>Сертифікат користувача:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>nie został wczytany</source>
        <translation>не завантажено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odśwież</source>
        <translation>Оновити</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Język</source>
        <translation>Мова</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aktywuj</source>
        <translation>Активувати</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zamknij</source>
        <translation>Закрити</translation>
    </message>
</context>
<context>
    <name>ActivateKarvenPinDialog</name>
    <message>
        <location filename="../../rezede/ActivateKarvenPinDialog.cpp" line="+81"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Aktywacja nowej karty</source>
        <translation>Активація нової картки</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nadaj nowe kody PIN i PUK do nowej karty</source>
        <translation>Установіть нові коди PIN і PUK для нової картки</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Kod PIN:</source>
        <translation>PIN-код:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Potwierdzenie PIN-u:</source>
        <translation>Підтвердження PIN-коду:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ograniczenia</source>
        <translation>обмеження</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Token1:</source>
        <translation>Токен1:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Token2:</source>
        <translation>Токен2:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Kod PUK:</source>
        <translation>PUK-код:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Potwierdzenie PUK-a</source>
        <translation>Підтвердження PUK-коду</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Przerwij recertyfikację</source>
        <translation>Перервати повторну сертифікацію</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
    <message numerus="yes">
        <location line="+63"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>від %1 до %n символу</numerusform>
            <numerusform>від %1 до %n символів</numerusform>
            <numerusform>від %1 до %n символів</numerusform>
        </translation>
    </message>
    <message>
        <location line="+130"/>
        <source>Czy chcesz anulować recertyfikację?</source>
        <translation>Бажаєте скасувати повторну сертифікацію?</translation>
    </message>
</context>
<context>
    <name>ActivationCodeDialog</name>
    <message>
        <location filename="../cardservice/ActivationCodeDialog.ui" line="+98"/>
        <source>Sprawdzanie karty</source>
        <translation>Перевірка картки</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Zawartość karty można odczytać dopiero po podaniu kodu aktywacyjnego. Podaj kod aktywacyjny do karty otrzymany w wiadomości e-mail lub wskaż plik z otrzymanym kodem.</source>
        <translation>Вміст картки можна прочитати лише після введення коду активації. Введіть код активації картки, отриманий електронною поштою, або вкажіть файл з отриманим кодом.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Kod aktywacyjny:</source>
        <translation>Код активації:</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Ścieżka do pliku z kodem aktywacyjnym:</source>
        <translation>Шлях до файлу з кодом активації:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Wskaż...</source>
        <translation>Вибрати...</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Aktywuj</source>
        <translation>Активувати</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <location filename="../cardservice/ActivationCodeDialog.cpp" line="+54"/>
        <source>Zawartość karty można odczytać dopiero po podaniu kodu aktywacyjnego.</source>
        <translation>Вміст картки можна прочитати лише після введення коду активації.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Import certyfikatu</source>
        <translation>Імпорт сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podaj kod aktywacyjny, z którego zostanie zaimportowany certyfikat.</source>
        <translation>Введіть код активації, з якого буде імпортовано сертифікат.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Importuj certyfikat</source>
        <translation>Імпортувати сертифікат</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Błąd otwarcia pliku z kodem aktywacyjnym</source>
        <translation>Помилка відкриття файлу з кодом активації</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowa zawartość pliku z kodem aktywacyjnym</source>
        <translation>Неправильний вміст файлу з кодом активації</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym</source>
        <translation>Неправильний формат файлу з кодом активації</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Kod aktywacyjny (*.cac)</source>
        <translation>Код активації (*.cac)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Wybierz plik z kodem aktywacyjnym</source>
        <translation>Виберіть файл з кодом активації</translation>
    </message>
</context>
<context>
    <name>AtomicFileWriter</name>
    <message>
        <location filename="../mainwindow/AtomicFileWriter.h" line="+101"/>
        <source>Brak miejsca na dysku.</source>
        <translation>Недостатньо місця на диску.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczono limit miejsca na dysku.</source>
        <translation>Перевищено ліміт місця на диску.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>System plików jest tylko do odczytu.</source>
        <translation>Файлова система доступна лише для читання.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak praw do zapisu.</source>
        <translation>Немає прав на запис.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Folder docelowy nie istnieje.</source>
        <translation>Цільова папка не існує.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazana ścieżka jest folderem.</source>
        <translation>Вказаний шлях є папкою.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wejścia/wyjścia.</source>
        <translation>Помилка введення/виведення.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik jest zajęty przez inny program. Spróbuj ponownie.</source>
        <translation>Файл використовується іншою програмою. Спробуйте ще раз.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd systemu: %1</source>
        <translation>Системна помилка: %1</translation>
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
        <translation>Вихідні каталоги</translation>
    </message>
</context>
<context>
    <name>CardActivatedDialog</name>
    <message>
        <location filename="../../rezede/CardActivatedDialog.cpp" line="+94"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Twoja nowa karta została aktywowana już wcześniej, w tym posiada nadane już kody PIN, PUK. Jeśli to Ty nadałeś kody PIN, PUK (przy wcześniejszym uruchomieniu programu), wprowadź poniżej kod PIN do karty i wciśnij „Dalej&quot;</source>
        <translation>Вашу нову картку вже було активовано раніше, тобто коди PIN і PUK уже задано. Якщо це Ви задали коди PIN і PUK (під час попереднього запуску програми), введіть нижче PIN-код картки та натисніть „Далі&quot;</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Jeśli jednak to nie Ty nadałeś kody PIN, PUK do tej karty, NIE może być ona użyta do odnowienia certyfikatu (bo inna osoba miała możliwość wykonania podpisu tą kartą). W takim przypadku zakończ program i skontaktuj się z infolinią Dalvon.</source>
        <translation>Якщо ж це не Ви задали коди PIN і PUK цієї картки, її НЕ можна використовувати для поновлення сертифіката (бо інша особа мала змогу підписувати цією карткою). У такому разі завершіть програму та зверніться на гарячу лінію Dalvon.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Podaj kod PIN do nowej karty:</source>
        <translation>Введіть PIN-код нової картки:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podaj kod PIN do podpisu na nowej karcie</source>
        <translation>Введіть PIN-код для підпису на новій картці</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opcje zaawansowane</source>
        <translation>Додаткові параметри</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończ program</source>
        <translation>Завершити програму</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
</context>
<context>
    <name>CardDiagnosticMainWindow</name>
    <message>
        <location filename="../cards/CardDiagnosticMainWindow.cpp" line="+107"/>
        <source>Brak karty</source>
        <translation>Немає картки</translation>
    </message>
    <message>
        <location line="+141"/>
        <location line="+33"/>
        <source>Brak czytnika</source>
        <translation>Немає зчитувача</translation>
    </message>
    <message>
        <location line="+249"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Файли сертифікатів (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Zapisz plik</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 вже існує.
Замінити його?</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>Під час відкриття файлу сталася помилка:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Немає прав на запис</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Wystapił błąd podczas zapisywania pliku:
</source>
        <translation>Під час запису файлу сталася помилка:
</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Certyfikat został poprawnie zapisany do pliku:
</source>
        <translation>Сертифікат успішно збережено у файл:
</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>widok pcsc</source>
        <translation>вигляд PC/SC</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>widok pkcs#11</source>
        <translation>вигляд PKCS#11</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Wystąpił błąd!</source>
        <translation>Сталася помилка!</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Autoryzacja zakończona niepowodzeniem.</source>
        <translation>Авторизація не вдалася.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Twój PIN administratora to:</source>
        <translation>Ваш PIN адміністратора:</translation>
    </message>
    <message>
        <location filename="../cards/CardDiagnosticMainWindowForm.cpp" line="+79"/>
        <source>Widok</source>
        <translation>Вигляд</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Wykryta karta</source>
        <translation>Виявлена картка</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Model</source>
        <translation>Модель</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nr seryjny:</source>
        <translation>Серійний №:</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Certyfikat</source>
        <translation>Сертифікат</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Certyfikat jest zarejestrowany w systemie.</source>
        <translation>Сертифікат зареєстровано в системі.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Token</source>
        <translation>Токен</translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+35"/>
        <source>Nazwa:</source>
        <translation>Назва:</translation>
    </message>
    <message>
        <location line="-34"/>
        <source>Numer seryjny:</source>
        <translation>Серійний номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+34"/>
        <source>Producent:</source>
        <translation>Виробник:</translation>
    </message>
    <message>
        <location line="-33"/>
        <source>Model:</source>
        <translation>Модель:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Minimalna długość PIN-u:</source>
        <translation>Мінімальна довжина PIN-коду:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Maksymalna długość PIN-u:</source>
        <translation>Максимальна довжина PIN-коду:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Całkowita pamięć na obiekty prywatne:</source>
        <translation>Загальна пам&apos;ять для приватних об&apos;єктів:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wolna pamięć na obiekty prywatne:</source>
        <translation>Вільна пам&apos;ять для приватних об&apos;єктів:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Całkowita pamięć na obiekty publiczne:</source>
        <translation>Загальна пам&apos;ять для публічних об&apos;єктів:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wolna pamięć na obiekty publiczne:</source>
        <translation>Вільна пам&apos;ять для публічних об&apos;єктів:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Czytnik</source>
        <translation>Зчитувач</translation>
    </message>
</context>
<context>
    <name>CardDiagnosticToolBar</name>
    <message>
        <location filename="../cards/CardDiagnosticToolBar.cpp" line="+25"/>
        <source>Odśwież widok</source>
        <translation>Оновити вигляд</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zarejestruj certyfikat w systemie</source>
        <translation>Зареєструвати сертифікат у системі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz certyfikat na dysku</source>
        <translation>Зберегти сертифікат на диск</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobierz PIN Administratora</source>
        <translation>Завантажити PIN адміністратора</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włącz logowanie</source>
        <translation>Увімкнути журналювання</translation>
    </message>
</context>
<context>
    <name>CardServiceManager</name>
    <message>
        <location filename="../cardservice/CardServiceManager.cpp" line="+663"/>
        <source>Błąd podczas inicjowania bibliotek PKCS#11!</source>
        <translation>Помилка під час ініціалізації бібліотек PKCS#11!</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+14"/>
        <location line="+8"/>
        <source>Nie udało się przeszukać dostępnych certyfikatów!</source>
        <translation>Не вдалося переглянути доступні сертифікати!</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nie można zmienić PIN&apos;u jeżeli nie ma na karcie żadnego certyfikatu.</source>
        <translation>Неможливо змінити PIN, якщо на картці немає жодного сертифіката.</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>W celu autoryzacji zostaniesz teraz poproszony o podanie PIN&apos;u do podpisu.</source>
        <translation>Для авторизації вас зараз попросять ввести PIN для підпису.</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+81"/>
        <source>Anulowano operację.</source>
        <translation>Операцію скасовано.</translation>
    </message>
    <message>
        <location line="-42"/>
        <source>Nie udało się pobrać z serwera PUK&apos;u do karty.</source>
        <translation>Не вдалося отримати з сервера PUK картки.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Autoryzacja zakończona niepowodzeniem.</source>
        <translation>Авторизація завершилася невдало.</translation>
    </message>
</context>
<context>
    <name>CertDialog</name>
    <message>
        <location filename="../viewers/CertDialog.ui" line="+69"/>
        <location filename="../viewers/CertDialog.cpp" line="+87"/>
        <source>Szczegóły certyfikatu</source>
        <translation>Відомості про сертифікат</translation>
    </message>
    <message>
        <location filename="../viewers/CertDialog.cpp" line="-34"/>
        <source>Eksportuj</source>
        <translation>Експортувати</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Zamknij</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Файли сертифікатів (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zapisz plik</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 вже існує.
Замінити його?</translation>
    </message>
</context>
<context>
    <name>CertExtensionsQTreeWidgetItem</name>
    <message>
        <location filename="../viewers/CertExtensionsQTreeWidgetItem.cpp" line="+55"/>
        <source>Błąd odczytu rozszerzenia QcType</source>
        <translation>Помилка читання розширення QcType</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+791"/>
        <source>Podpis elektroniczny</source>
        <translation>Електронний підпис</translation>
    </message>
    <message>
        <location line="-789"/>
        <source>Pieczęć elektroniczna</source>
        <translation>Електронна печатка</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Uwierzytelnianie witryn</source>
        <translation>Автентифікація вебсайтів</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Lokalizacja polityki kwalifikowanych usług zaufania. Język: %1, URL: %2
</source>
        <translation>Розташування політики кваліфікованих довірчих послуг. Мова: %1, URL: %2
</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Waluta nieznana</source>
        <translation>Невідома валюта</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nieznana waluta (kod waluty: %1)</source>
        <translation>Невідома валюта (код валюти: %1)</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+26"/>
        <location line="+28"/>
        <source>brak informacji!</source>
        <translation>немає інформації!</translation>
    </message>
    <message>
        <location line="-51"/>
        <location line="+27"/>
        <location line="+28"/>
        <source>błąd odczytu wartości!</source>
        <translation>помилка читання значення!</translation>
    </message>
    <message>
        <location line="-34"/>
        <source>Wskazanie w czyim imieniu działa podmiot składając podpis: </source>
        <translation>Зазначення, від чийого імені діє суб’єкт, що ставить підпис: </translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Podmiot składając podpis działa w imieniu własnym</source>
        <translation>Суб’єкт, що ставить підпис, діє від власного імені</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podmiot składając podpis działa jako przedstawiciel innej osoby fizycznej, osoby prawnej, albo jednostki organizacyjnej nie posiadającej osobowości prawnej</source>
        <translation>Суб’єкт, що ставить підпис, діє як представник іншої фізичної особи, юридичної особи або організаційної одиниці, яка не має статусу юридичної особи</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Podmiot składając podpis działa w charakterze członka organu albo organu osoby prawnej, albo jednostki organizacyjnej nie posiadającej osobowości prawnej</source>
        <translation>Суб’єкт, що ставить підпис, діє як член органу або орган юридичної особи чи організаційної одиниці, яка не має статусу юридичної особи</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Podmiot składając podpis działa jako organ władzy publicznej</source>
        <translation>Суб’єкт, що ставить підпис, діє як орган державної влади</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nierozpoznane wskazanie w czyim imieniu działa podmiot składając podpis</source>
        <translation>Нерозпізнане зазначення, від чийого імені діє суб’єкт, що ставить підпис</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Okres przechowywania: </source>
        <translation>Строк зберігання: </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Certyfikat wystawiony dla osoby fizycznej</source>
        <translation>Сертифікат виданий фізичній особі</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nierozpoznany typ informacji semantycznych: %1</source>
        <translation>Нерозпізнаний тип семантичної інформації: %1</translation>
    </message>
    <message>
        <location line="+167"/>
        <source>Atrybuty katalogu podmiotu (SubjectDirectoryAttributes)</source>
        <translation>Атрибути каталогу суб&apos;єкта (SubjectDirectoryAttributes)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Identyfikator klucza podmiotu (SubjectKeyIdentifier)</source>
        <translation>Ідентифікатор ключа суб&apos;єкта (SubjectKeyIdentifier)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zastosowanie klucza (KeyUsage)</source>
        <translation>Використання ключа (KeyUsage)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Okres stosowania klucza prywatnego (PrivateKeyUsagePeriod)</source>
        <translation>Період використання закритого ключа (PrivateKeyUsagePeriod)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nazwa alternatywna podmiotu (SubjectAltName)</source>
        <translation>Альтернативне ім&apos;я суб&apos;єкта (SubjectAltName)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nazwa alternatywna wystawcy (IssuerAltName)</source>
        <translation>Альтернативне ім&apos;я видавця (IssuerAltName)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podstawowe ograniczenia (BasicConstraints)</source>
        <translation>Основні обмеження (BasicConstraints)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wystawca certyfikatu (CertificateIssuer)</source>
        <translation>Видавець сертифіката (CertificateIssuer)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ograniczenia nazw (NameConstraints)</source>
        <translation>Обмеження імен (NameConstraints)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Polityki certyfikatu (CertificatePolicies)</source>
        <translation>Політики сертифіката (CertificatePolicies)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator klucza wystawcy (AuthorityKeyIdentifier)</source>
        <translation>Ідентифікатор ключа видавця (AuthorityKeyIdentifier)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ograniczenia polityk (PolicyConstraints)</source>
        <translation>Обмеження політик (PolicyConstraints)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Rozszerzone zastosowania klucza (ExtendedKeyUsage)</source>
        <translation>Розширене використання ключа (ExtendedKeyUsage)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>InhibitAnyPolicy (zabronione używanie identyfikatora ANY POLICY)</source>
        <translation>InhibitAnyPolicy (заборонено використання ідентифікатора ANY POLICY)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Punkt dystrybucji list CRL (CrlDistibutionPoint)</source>
        <translation>Точка розповсюдження списків CRL (CrlDistibutionPoint)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Punkt dystrybucji najnowszej listy CRL (Freshest CRL)</source>
        <translation>Точка розповсюдження найновішого списку CRL (Freshest CRL)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Dostęp do informacji o wystawcy (AuthorityInfoAccess)</source>
        <translation>Доступ до інформації про видавця (AuthorityInfoAccess)</translation>
    </message>
    <message>
        <location line="+64"/>
        <source>do podpisów,</source>
        <translation>для підписів,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>niezaprzeczalność,</source>
        <translation>неспростовність,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania kluczy,</source>
        <translation>для шифрування ключів,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania danych,</source>
        <translation>для шифрування даних,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do uzgadniania kluczy,</source>
        <translation>для узгодження ключів,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania certyfikatów,</source>
        <translation>для підписування сертифікатів,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania CRL-i,</source>
        <translation>для підписування списків CRL,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do szyfrowania,</source>
        <translation>лише для шифрування,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do deszyfrowania,</source>
        <translation>лише для розшифрування,</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>nierozpoznany typ zastosowania</source>
        <translation>нерозпізнаний тип використання</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Od</source>
        <translation>Від</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Do</source>
        <translation>До</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Certyfikat użytkownika końcowego</source>
        <translation>Сертифікат кінцевого користувача</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Certyfikat urzędu</source>
        <translation>Сертифікат центру сертифікації</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Maksymalna długość ścieżki certyfikacji </source>
        <translation>Максимальна довжина шляху сертифікації </translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Kwalifikator typu CPS</source>
        <translation>Кваліфікатор типу CPS</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Kwalifikator typu UserNotice (powiadomienie użytkownika)</source>
        <translation>Кваліфікатор типу UserNotice (повідомлення користувача)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Kwalifikator o identyfikatorze: </source>
        <translation>Кваліфікатор з ідентифікатором: </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Organizacja: </source>
        <translation>Організація: </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Numery referencyjne: </source>
        <translation>Довідкові номери: </translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+2"/>
        <source>Tekst powiadomienia:</source>
        <translation>Текст повідомлення:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Mapowanie polityki </source>
        <translation>Відображення політики </translation>
    </message>
    <message>
        <location line="+0"/>
        <source> na politykę </source>
        <translation> на політику </translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Parametry certyfikatu wystawcy:</source>
        <translation>Параметри сертифіката видавця:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Numer seryjny: </source>
        <translation>Серійний номер: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa wystawcy</source>
        <translation>Ім&apos;я видавця</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Włączone wymuszanie obecności akceptowanych polityk na ścieżce począwszy od certyfikatu nr </source>
        <translation>Увімкнено вимогу наявності прийнятних політик на шляху, починаючи з сертифіката № </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Włączony zakaz mapowania polityk na ścieżce począwszy od certyfikatu nr </source>
        <translation>Увімкнено заборону відображення політик на шляху, починаючи з сертифіката № </translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Włączony zakaz używania identyfikatora ANY POLICY począwszy od certyfikatu nr </source>
        <translation>Увімкнено заборону використання ідентифікатора ANY POLICY, починаючи з сертифіката № </translation>
    </message>
    <message>
        <location line="+18"/>
        <source>nieużywane</source>
        <translation>не використовується</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>kompromitacja klucza</source>
        <translation>компрометація ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>kompromitacja klucza urzędu</source>
        <translation>компрометація ключа центру сертифікації</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>zmiana przynależności użytkownika</source>
        <translation>зміна приналежності користувача</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>wymiana klucza</source>
        <translation>заміна ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>zakończenie działalności</source>
        <translation>припинення діяльності</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>zawieszenie certyfikatu</source>
        <translation>призупинення сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>cofnięcie przywileju zawartego w certyfikacie</source>
        <translation>відкликання привілею, що міститься в сертифікаті</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>kompromitacja urzędu certyfikacji atrybutów</source>
        <translation>компрометація центру сертифікації атрибутів</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Punkt dystrybucji CRL</source>
        <translation>Точка розповсюдження CRL</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nazwa punktu dystrybucji (pełna nazwa)</source>
        <translation>Ім&apos;я точки розповсюдження (повне ім&apos;я)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nazwa punktu dystrybucji (nazwa względna)</source>
        <translation>Ім&apos;я точки розповсюдження (відносне ім&apos;я)</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Przyczyny unieważnień w dystrybuowanych listach CRL</source>
        <translation>Причини відкликання в розповсюджуваних списках CRL</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Wystawca dystrybuowanych list CRL</source>
        <translation>Видавець розповсюджуваних списків CRL</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Metoda dostępu: OCSP</source>
        <translation>Метод доступу: OCSP</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: wystawcy certyfikatów urzędu</source>
        <translation>Метод доступу: видавці сертифікатів центру</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: repozytorium urzędu</source>
        <translation>Метод доступу: репозиторій центру</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: sygnatura czasowa</source>
        <translation>Метод доступу: позначка часу</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: nieznana</source>
        <translation>Метод доступу: невідомий</translation>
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
        <translation>Інше ім&apos;я</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Adres poczty elektronicznej (e-mail)</source>
        <translation>Адреса електронної пошти (e-mail)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nazwa domeny internetowej DNS</source>
        <translation>Доменне ім&apos;я DNS</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Adres X.400</source>
        <translation>Адреса X.400</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator wyróżniający</source>
        <translation>Відмітне ім&apos;я</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nazwa strony EDI</source>
        <translation>Ім&apos;я сторони EDI</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator URI</source>
        <translation>Ідентифікатор URI</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Adres IP</source>
        <translation>IP-адреса</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zarejestrowany identyfikator</source>
        <translation>Зареєстрований ідентифікатор</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nieznany typ</source>
        <translation>Невідомий тип</translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Certyfikat jest certyfikatem kwalifikowanym</source>
        <translation>Сертифікат є кваліфікованим сертифікатом</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Klucz publiczny znajduje się na QSCD</source>
        <translation>Відкритий ключ знаходиться на QSCD</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator semantyki: Natural</source>
        <translation>Ідентифікатор семантики: Natural</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Identyfikator semantyki: Legal</source>
        <translation>Ідентифікатор семантики: Legal</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Kwota limitu transakcji, którą można potwierdzić za pomocą certyfikatu: </source>
        <translation>Граничний розмір транзакції, яку можна підтвердити за допомогою сертифіката: </translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements):</source>
        <translation>Декларації видавця кваліфікованого сертифіката (QcStatements):</translation>
    </message>
    <message>
        <location line="-489"/>
        <source>Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements)</source>
        <translation>Декларації видавця кваліфікованого сертифіката (QcStatements)</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>krytyczne</source>
        <translation>критичне</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>niekrytyczne</source>
        <translation>некритичне</translation>
    </message>
</context>
<context>
    <name>CertificateDetailsWidget</name>
    <message>
        <location filename="../viewers/CertificateDetailsWidget.cpp" line="+42"/>
        <source>Kraj</source>
        <translation>Країна</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Miejscowość</source>
        <translation>Населений пункт</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Województwo</source>
        <translation>Область</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Organizacja</source>
        <translation>Організація</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jednostka organizacyjna</source>
        <translation>Організаційний підрозділ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa powszechna</source>
        <translation>Загальне ім&apos;я</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tytuł</source>
        <translation>Посада</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres</source>
        <translation>Адреса</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>E - mail</source>
        <translation>Ел. пошта</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwisko</source>
        <translation>Прізвище</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Imię</source>
        <translation>Ім&apos;я</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unikalny identyfikator</source>
        <translation>Унікальний ідентифікатор</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+212"/>
        <source>Numer seryjny</source>
        <translation>Серійний номер</translation>
    </message>
    <message>
        <location line="-211"/>
        <source>Opis</source>
        <translation>Опис</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu</source>
        <translation>Номер телефону</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu ISDN</source>
        <translation>Номер ISDN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa domeny</source>
        <translation>Компонент домену</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pseudonim</source>
        <translation>Псевдонім</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres ulicy</source>
        <translation>Вулиця</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa niestrukturalna</source>
        <translation>Неструктуроване ім&apos;я</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres niestrukturalny</source>
        <translation>Неструктурована адреса</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod pocztowy</source>
        <translation>Поштовий індекс</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kwalifikator DN</source>
        <translation>Кваліфікатор DN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator użytkownika</source>
        <translation>Ідентифікатор користувача</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator organizacji</source>
        <translation>Ідентифікатор організації</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>do podpisów, </source>
        <translation>для підписів, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>niezaprzeczalność, </source>
        <translation>неспростовність, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania kluczy, </source>
        <translation>для шифрування ключів, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania danych, </source>
        <translation>для шифрування даних, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do uzgadniania kluczy, </source>
        <translation>для узгодження ключів, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania certyfikatów, </source>
        <translation>для підписування сертифікатів, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania CRL-i, </source>
        <translation>для підписування CRL, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do szyfrowania, </source>
        <translation>лише для шифрування, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do deszyfrowania, </source>
        <translation>лише для розшифрування, </translation>
    </message>
    <message>
        <location line="+106"/>
        <source>Podmiot</source>
        <translation>Суб&apos;єкт</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Wystawca</source>
        <translation>Видавець</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Okres ważności</source>
        <translation>Термін дії</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>nie określone</source>
        <translation>не визначено</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Szczegóły</source>
        <translation>Подробиці</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Przeznaczenie klucza</source>
        <translation>Призначення ключа</translation>
    </message>
</context>
<context>
    <name>CertificateListWidget</name>
    <message>
        <location filename="../viewers/CertificateListWidget.cpp" line="+56"/>
        <source>Wystawiony dla: %1
Wystawiony przez: %2
Ważny od %3 do %4</source>
        <translation>Виданий для: %1
Видавець: %2
Дійсний з %3 до %4</translation>
    </message>
</context>
<context>
    <name>CertificateTreeWidget</name>
    <message>
        <location filename="../viewers/CertificateTreeWidget.cpp" line="+56"/>
        <source>&lt;nieznany algorytm klucza&gt;</source>
        <translation>&lt;невідомий алгоритм ключа&gt;</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>bit</source>
        <translation>біт</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>bity</source>
        <translation>біти</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>bitów</source>
        <translation>бітів</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>krzywa standardowa: %1</source>
        <translation>стандартна крива: %1</translation>
    </message>
    <message>
        <location line="+171"/>
        <source>Certyfikat nr </source>
        <translation>Сертифікат № </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>domyślny</source>
        <translation>типовий</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Wystawca:</source>
        <translation>Видавець:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podmiot:</source>
        <translation>Суб’єкт:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ważność:</source>
        <translation>Строк дії:</translation>
    </message>
    <message>
        <location line="-82"/>
        <location line="+83"/>
        <source>ważny od : </source>
        <translation>дійсний з : </translation>
    </message>
    <message>
        <location line="-82"/>
        <location line="+83"/>
        <source>ważny do : </source>
        <translation>дійсний до : </translation>
    </message>
    <message>
        <location line="-85"/>
        <source>Ważność</source>
        <translation>Чинність</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Klucz publiczny:</source>
        <translation>Відкритий ключ:</translation>
    </message>
    <message>
        <location line="-82"/>
        <source>Klucz publiczny</source>
        <translation>Відкритий ключ</translation>
    </message>
    <message>
        <location line="+84"/>
        <source>Wersja certyfikatu:</source>
        <translation>Версія сертифіката:</translation>
    </message>
    <message>
        <location line="-83"/>
        <source>Wersja certyfikatu</source>
        <translation>Версія сертифіката</translation>
    </message>
    <message>
        <location line="+85"/>
        <source>Numer seryjny:</source>
        <translation>Серійний номер:</translation>
    </message>
    <message>
        <location line="-84"/>
        <source>Numer seryjny</source>
        <translation>Серійний номер</translation>
    </message>
    <message>
        <location line="-12"/>
        <source>Wystawca</source>
        <translation>Видавець</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podmiot</source>
        <translation>Суб’єкт</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Rozszerzenia</source>
        <translation>Розширення</translation>
    </message>
</context>
<context>
    <name>ChangePinDialog</name>
    <message>
        <location filename="../cards/ChangePinDialog.cpp" line="+189"/>
        <source>Token:</source>
        <translation>Токен:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny:</source>
        <translation>Серійний номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik:</source>
        <translation>Зчитувач:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty:</source>
        <translation>Тип картки:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacje o karcie</source>
        <translation>Інформація про картку</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pozostała liczba prób: XX</source>
        <translation>Залишилося спроб: XX</translation>
    </message>
    <message>
        <location line="+146"/>
        <source>Nowy PIN</source>
        <translation>Новий PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Powtórzenie PIN-u</source>
        <translation>Повтор PIN-коду</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PIN-u</source>
        <translation>Довжина PIN-коду</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Zmiana PIN-u</source>
        <translation>Зміна PIN-коду</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aktualny PIN</source>
        <translation>Поточний PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zmień</source>
        <translation>Змінити</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Kod PUK</source>
        <translation>Код PUK</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <location line="+36"/>
        <location line="+291"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Не вдається отримати інформацію про токен.</translation>
    </message>
    <message>
        <location line="-287"/>
        <location line="+291"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Зчитувач не знайдено.</translation>
    </message>
    <message>
        <location line="-272"/>
        <location line="+127"/>
        <source>Nie znaleziono tokenu.</source>
        <translation>Токен не знайдено.</translation>
    </message>
    <message>
        <location line="-95"/>
        <location line="+41"/>
        <source>PIN użytkownika nie jest zainicjalizowany.</source>
        <translation>PIN користувача не ініціалізовано.</translation>
    </message>
    <message>
        <location line="-40"/>
        <source>Status PIN&apos;u użytkownika jest nieznany.</source>
        <translation>Стан PIN-коду користувача невідомий.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN użytkownika nie jest zablokowany.</source>
        <translation>PIN користувача не заблоковано.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+316"/>
        <source>Pozostała liczba prób: </source>
        <translation>Залишилося спроб: </translation>
    </message>
    <message>
        <location line="-307"/>
        <source>PIN użytkownika jest zablokowany.</source>
        <translation>PIN користувача заблоковано.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Liczba pozostałych prób : </source>
        <translation>Кількість спроб, що залишилися : </translation>
    </message>
    <message numerus="yes">
        <location line="+338"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>від %1 до %n символу</numerusform>
            <numerusform>від %1 до %n символів</numerusform>
            <numerusform>від %1 до %n символів</numerusform>
        </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>(wymóg profilu karty)</source>
        <translation>(вимога профілю картки)</translation>
    </message>
    <message>
        <location line="-295"/>
        <source>PIN do podpisu</source>
        <translation>PIN для підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN do karty</source>
        <translation>PIN картки</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Kod PIN zawiera nieprawidłowe znaki.</source>
        <translation>PIN-код містить неприпустимі символи.</translation>
    </message>
    <message>
        <location line="+62"/>
        <location line="+15"/>
        <source>Nie udało się pobrać z serwera PUK&apos;u do karty.</source>
        <translation>Не вдалося отримати з сервера PUK для картки.</translation>
    </message>
    <message>
        <location line="+27"/>
        <location line="+107"/>
        <source>Wystąpił błąd!
</source>
        <translation>Сталася помилка!
</translation>
    </message>
    <message>
        <location line="-107"/>
        <source>Podany PIN jest taki sam jak poprzedni. Proszę wprowadzić inny PIN!</source>
        <translation>Введений PIN збігається з попереднім. Введіть інший PIN!</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>
Pozostaw podłączoną jedynie kartę, którą chcesz odblokować.</source>
        <translation>
Залиште підключеною лише картку, яку потрібно розблокувати.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>
Pozostaw podłączoną jedynie kartę, dla której chcesz przeprowadzić zmianę kodu PIN.</source>
        <translation>
Залиште підключеною лише картку, PIN-код якої потрібно змінити.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nie znaleziono oczekiwanej karty!</source>
        <translation>Очікувану картку не знайдено!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nazwa tokenu</source>
        <translation>Назва токена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny karty</source>
        <translation>Серійний номер картки</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Czytnik</source>
        <translation>Зчитувач</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty</source>
        <translation>Тип картки</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie wszystkie wymagane pola zostały uzupełnione.</source>
        <translation>Не всі обов’язкові поля заповнено.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Niepoprawnie powtórzone hasło.</source>
        <translation>Пароль повторено неправильно.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Karta odblokowana.</source>
        <translation>Картку розблоковано.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PIN zmieniony.</source>
        <translation>PIN змінено.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nieprawidłowy kod PUK.</source>
        <translation>Неправильний код PUK.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Stan PIN&apos;u nieznany.</source>
        <translation>Стан PIN-коду невідомий.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>PIN zablokowany.</source>
        <translation>PIN заблоковано.</translation>
    </message>
    <message>
        <location line="-419"/>
        <source>Odblokuj kartę</source>
        <translation>Розблокувати картку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Odblokuj</source>
        <translation>Розблокувати</translation>
    </message>
    <message>
        <location line="+24"/>
        <source> Dla biblioteki: </source>
        <translation> Для бібліотеки: </translation>
    </message>
    <message>
        <location line="+15"/>
        <location line="+291"/>
        <source>Nie znaleziono karty.</source>
        <translation>Картку не знайдено.</translation>
    </message>
</context>
<context>
    <name>ChangePinToolBar</name>
    <message>
        <location filename="../cards/ChangeTokenPinWindow.cpp" line="+365"/>
        <source>Odśwież</source>
        <translation>Оновити</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odśwież widok</source>
        <translation>Оновити вигляд</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Zmień PIN</source>
        <translation>Змінити PIN</translation>
    </message>
</context>
<context>
    <name>ChangeTokenPinWindow</name>
    <message>
        <location line="-74"/>
        <source>Wybierz token, w którym chcesz zmienić PIN</source>
        <translation>Виберіть токен, у якому потрібно змінити PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat</source>
        <translation>Сертифікат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat jest zarejestrowany w systemie.</source>
        <translation>Сертифікат зареєстровано в системі.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token</source>
        <translation>Токен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik</source>
        <translation>Зчитувач</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+12"/>
        <source>Nazwa:</source>
        <translation>Назва:</translation>
    </message>
    <message>
        <location line="-11"/>
        <source>Numer seryjny:</source>
        <translation>Серійний номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+11"/>
        <source>Producent:</source>
        <translation>Виробник:</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Model:</source>
        <translation>Модель:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Minimalna długość PIN-u:</source>
        <translation>Мінімальна довжина PIN-коду:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Maksymalna długość PIN-u:</source>
        <translation>Максимальна довжина PIN-коду:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Całkowita pamięć na obiekty prywatne:</source>
        <translation>Загальна пам’ять для приватних об’єктів:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wolna pamięć na obiekty prywatne:</source>
        <translation>Вільна пам’ять для приватних об’єктів:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Całkowita pamięć na obiekty publiczne:</source>
        <translation>Загальна пам’ять для публічних об’єктів:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wolna pamięć na obiekty publiczne:</source>
        <translation>Вільна пам’ять для публічних об’єктів:</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>toolBar</source>
        <translation>Панель інструментів</translation>
    </message>
    <message>
        <location line="+113"/>
        <source>Zmiana PIN w tokenie</source>
        <translation>Зміна PIN у токені</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Brak karty</source>
        <translation>Немає картки</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Brak czytnika</source>
        <translation>Немає зчитувача</translation>
    </message>
    <message>
        <location line="+75"/>
        <source>widok pkcs#11</source>
        <translation>вигляд pkcs#11</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Nie znaleziono odpowiedniej biblioteki!</source>
        <translation>Відповідну бібліотеку не знайдено!</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Jeśli nie użyłeś opcji „zaawansowanych” przy aktywacji karty, to oba PINy są takie same. Jeśli chcesz, aby tak pozostało kliknij TAK.</source>
        <translation>Якщо під час активації картки ви не використовували «розширені» параметри, обидва PIN-коди однакові. Якщо хочете, щоб так і залишилося, натисніть ТАК.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Zmieniłeś PIN do podpisu. Czy chcesz też zmienić PIN do karty?</source>
        <translation>Ви змінили PIN для підпису. Змінити також PIN картки?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zmieniłeś PIN do karty. Czy chcesz też zmienić PIN do podpisu?</source>
        <translation>Ви змінили PIN картки. Змінити також PIN для підпису?</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zmieniono PIN do podpisu. Karta jest zabezpieczona również PINem do karty, który nie został zmieniony.</source>
        <translation>PIN для підпису змінено. Картку також захищає PIN картки, який не змінено.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zmieniono PIN do karty. Karta jest zabezpieczona również PINem do podpisu, który nie został zmieniony.</source>
        <translation>PIN картки змінено. Картку також захищає PIN для підпису, який не змінено.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Wystąpił błąd podczas wybierania tokenu!</source>
        <translation>Під час вибору токена сталася помилка!</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>PIN&apos;y do podpisu i karty zostały zmienione</source>
        <translation>PIN-коди для підпису та картки змінено</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zmień PIN</source>
        <translation>Змінити PIN</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nie zmieniono PINu do karty, ponieważ ma on inną wartość niż PIN do podpisu. Jeśli znasz PIN do karty, możesz go zmienić poprzez klawisz </source>
        <translation>PIN картки не змінено, бо він відрізняється від PIN для підпису. Якщо ви знаєте PIN картки, змініть його кнопкою </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nie zmieniono PINu do podpisu, ponieważ ma on inną wartość niż PIN do karty. Jeśli znasz PIN do podpisu, możesz go zmienić poprzez klawisz </source>
        <translation>PIN для підпису не змінено, бо він відрізняється від PIN картки. Якщо ви знаєте PIN для підпису, змініть його кнопкою </translation>
    </message>
</context>
<context>
    <name>ContrSignResultWizardPage</name>
    <message>
        <location filename="../actions/ContrSignResultWizardPage.cpp" line="+15"/>
        <source>Zakończono dodawanie kontrasygnaty</source>
        <translation>Додавання контрпідпису завершено</translation>
    </message>
</context>
<context>
    <name>ContrSignatureWizard</name>
    <message>
        <location filename="../actions/ContrSignatureWizard.cpp" line="+36"/>
        <source>Składanie kontrasygnaty</source>
        <translation>Накладання контрпідпису</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Lista plików</source>
        <translation>Список файлів</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Weryfikacja zakończona</source>
        <translation>Перевірку завершено</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Dalej &gt;</source>
        <translation>&amp;Далі &gt;</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Dodaj kontrasygnatę</source>
        <translation>Додати контрпідпис</translation>
    </message>
</context>
<context>
    <name>ConvertLongStartWizardPage</name>
    <message>
        <location filename="../actions/ConvertLongStartWizardPage.cpp" line="+56"/>
        <source>Nie wybrano żadnego dokumentu.</source>
        <translation>Не вибрано жодного документа.</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Dodawanie postaci archiwalnej :</source>
        <translation>Додавання архівної форми:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Konwertowanie do postaci LONG :</source>
        <translation>Перетворення у форму LONG:</translation>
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
        <translation>Додавання підпису</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Lista plików</source>
        <translation>Список файлів</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Pliki z podpisami</source>
        <translation>Файли з підписами</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie wskazano żadnych plików.</source>
        <translation>Не вказано жодного файлу.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Dodawanie podpisu :</source>
        <translation>Додавання підпису :</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Przerwano operację dodawania podpisu</source>
        <translation>Операцію додавання підпису перервано</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zakończono operację dodawania podpisu</source>
        <translation>Операцію додавання підпису завершено</translation>
    </message>
</context>
<context>
    <name>DialogSign</name>
    <message>
        <location filename="../actions/DialogSign.cpp" line="+64"/>
        <source>Pieczęć elektroniczna</source>
        <translation>Електронна печатка</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpis elektroniczny</source>
        <translation>Електронний підпис</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Dokumenty xml (*.xml)</source>
        <translation>Документи XML (*.xml)</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+25"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>Lista dokumentów XML oraz załączników</source>
        <translation>Список документів XML і вкладень</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Lista plików</source>
        <translation>Список файлів</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Dokumenty XML (*.xml)</source>
        <translation>Документи XML (*.xml)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Pieczętowanie:</source>
        <translation>Накладання печатки:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpisywanie:</source>
        <translation>Підписування:</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Plik o nazwie &lt;b&gt;%1&lt;/b&gt; występuje na liście kilka razy.
Nie można umieścić pliku z podpisem w katalogu wskazanym przez użytkownika.
Aby kontynuować operację podpisywania ze wskazanymi dokumentami, zaznacz opcję &quot;Zapisz plik z podpisem w katalogu z oryginalnym dokumentem&quot;.</source>
        <translation>Файл з назвою &lt;b&gt;%1&lt;/b&gt; зустрічається у списку кілька разів.
Неможливо зберегти підписаний файл у каталозі, вказаному користувачем.
Щоб продовжити підписування вказаних документів, виберіть опцію &quot;Зберегти підписаний файл у каталозі з оригінальним документом&quot;.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Błąd!</source>
        <translation>Помилка!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie zdefiniowano miejsca, w którym mają zostać złożone podpisy.</source>
        <translation>Не визначено місце, в якому мають бути розміщені підписи.</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Nie wskazano żadnych plików do podpisania.</source>
        <translation>Не вказано жодного файлу для підписування.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie można ustawić proxy.</source>
        <translation>Неможливо встановити проксі.</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>Nie można opieczętować pliku %1: %2.</source>
        <translation>Не вдалося скріпити печаткою файл %1: %2.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie można podpisać pliku %1: %2.</source>
        <translation>Не вдалося підписати файл %1: %2.</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Nie wybrano pliku</source>
        <translation>Файл не вибрано</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wybierz plik na rzecz którego chcesz zmienić opcje pieczęci.</source>
        <translation>Виберіть файл, для якого потрібно змінити параметри печатки.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wybierz plik na rzecz którego chcesz zmienić opcje podpisu.</source>
        <translation>Виберіть файл, для якого потрібно змінити параметри підпису.</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Zakończono operację pieczętowania</source>
        <translation>Операцію накладання печатки завершено</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Zakończono operację podpisywania</source>
        <translation>Операцію підписування завершено</translation>
    </message>
</context>
<context>
    <name>DialogTimestamp</name>
    <message>
        <location filename="../actions/DialogTimestamp.cpp" line="+30"/>
        <source>Pliki z podpisami (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice)</source>
        <translation>Файли з підписами (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pliki XML (*.xml)</source>
        <translation>Файли XML (*.xml)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
</context>
<context>
    <name>DocumentViewDialog</name>
    <message>
        <location filename="../viewers/DocumentViewDialog.ui" line="+42"/>
        <source>Informacje o podpisanym dokumencie</source>
        <translation>Відомості про підписаний документ</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Plik z podpisem:</source>
        <translation>Файл із підписом:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Format podpisu:</source>
        <translation>Формат підпису:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Typ podpisu :</source>
        <translation>Тип підпису:</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Zapisz dokument</source>
        <translation>Зберегти документ</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Plik z dokumentem:</source>
        <translation>Файл із документом:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Prezentuj dokument</source>
        <translation>Показати документ</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Zamknij</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <location filename="../viewers/DocumentViewDialog.cpp" line="+59"/>
        <source>Błąd podczas przygotowania profilu dla aplikacji.</source>
        <translation>Помилка під час підготовки профілю програми.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Plik nie zawiera poprawnego podpisu.</source>
        <translation>Файл не містить коректного підпису.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas analizy pliku z podpisem.</source>
        <translation>Помилка під час аналізу файлу з підписом.</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Podpisane dokumenty:</source>
        <translation>Підписані документи:</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Dokument wskazany w podpisie nie leży w folderze podpisu:
%1
Prezentacja nie zostanie wykonana.</source>
        <translation>Документ, зазначений у підписі, не лежить у теці підпису:
%1
Документ не буде показано.</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Zapisz plik</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
</context>
<context>
    <name>GetAdminPinWorker</name>
    <message>
        <location filename="../cards/GetAdminPinWorker.cpp" line="+34"/>
        <source>Nie znaleziono biblioteki IdPrimePkcs11!</source>
        <translation>Бібліотеку IdPrimePkcs11 не знайдено!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>. Proszę zainstalować oprogramowanie SAC ze strony </source>
        <translation>. Будь ласка, встановіть програмне забезпечення SAC зі сторінки </translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Wystąpił błąd podczas pobierania PIN&apos;u!</source>
        <translation>Під час завантаження PIN-коду сталася помилка!</translation>
    </message>
</context>
<context>
    <name>GraphicalSignature</name>
    <message>
        <location filename="../actions/GraphicalSignature.cpp" line="+193"/>
        <source>Strona nie została wygenerowana: anulowano generowanie obrazu strony.</source>
        <translation>Сторінку не згенеровано: генерування зображення сторінки скасовано.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Informacje jak poruszać się po pliku PDF</source>
        <translation>Як переміщатися по файлу PDF</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Zaznacz myszą obszar podpisu graficznego: co najmniej %1 × %2 mm.</source>
        <translation>Виділіть мишею область графічного підпису: щонайменше %1 × %2 мм.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Nie znaleziono programu wyświetlającego strony dokumentu PDF (%1). Nie można wskazać miejsca podpisu graficznego: podpis nie zostanie złożony.</source>
        <translation>Не знайдено програму відображення сторінок документа PDF (%1). Неможливо вказати місце графічного підпису: підпис не буде накладено.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie ma plików do podpisania</source>
        <translation>Немає файлів для підписання</translation>
    </message>
    <message>
        <location line="+804"/>
        <source>Nie wskazano miejsca podpisu graficznego na stronie dokumentu. Zaznacz obszar na wyświetlonej stronie albo pomiń dodawanie efektu graficznego.</source>
        <translation>Не вказано місце графічного підпису на сторінці документа. Виділіть область на показаній сторінці або відмовтеся від додавання графічного зображення.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Dla pliku: %1 nie udało się zastosować domyślnej lokalizacji efektu graficznego podpisu.</source>
        <translation>Для файлу %1 не вдалося застосувати типове розташування графічного підпису.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę wskazać odpowiednie miejsce</source>
        <translation>Будь ласка, вкажіть відповідне місце</translation>
    </message>
</context>
<context>
    <name>GraphicalSignatureClass</name>
    <message>
        <location filename="../actions/GraphicalSignature.ui" line="+99"/>
        <source>Proszę zaznaczyć obszar w którym zostanie umieszczony podpis</source>
        <translation>Будь ласка, виділіть область, у якій буде розміщено підпис</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Pierwsza strona</source>
        <translation>Перша сторінка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;&lt;</source>
        <translation>&lt;&lt;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Poprzednia strona</source>
        <translation>Попередня сторінка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Następna strona</source>
        <translation>Наступна сторінка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Ostatnia strona</source>
        <translation>Остання сторінка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&gt;&gt;</source>
        <translation>&gt;&gt;</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zastosuj dla pozostałych</source>
        <translation>Застосувати до решти</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pomiń</source>
        <translation>Пропустити</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>GraphicalSignatureOptions</name>
    <message>
        <location filename="../actions/GraphicalSignatureOptions.ui" line="+14"/>
        <source>GraphicalSignatureOptions</source>
        <translation>Параметри вигляду</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Dodaj logo</source>
        <translation>Додати логотип</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Dodaj napis &quot;Podpisany elektronicznie przez ...&quot;</source>
        <translation>Додати напис &quot;Електронно підписав ...&quot;</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Wybierz obraz</source>
        <translation>Вибрати зображення</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <location filename="../actions/GraphicalSignatureOptions.cpp" line="+121"/>
        <source>Nie można użyć prywatnego folderu programu na ustawienia wyglądu podpisu (folder &quot;MORVELAN&quot; dostępny tylko dla bieżącego użytkownika). Podpisy nie zostaną złożone.</source>
        <translation>Неможливо використати приватну папку програми для параметрів вигляду підпису (папка &quot;MORVELAN&quot;, доступна лише поточному користувачеві). Підписи не буде створено.</translation>
    </message>
    <message>
        <location line="+140"/>
        <source>&lt;nazwa właściciela pieczęci&gt;</source>
        <translation>&lt;назва власника печатки&gt;</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;imię i nazwisko podpisującego&gt;</source>
        <translation>&lt;ім’я та прізвище підписувача&gt;</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>Select File</source>
        <translation>Вибрати файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Files (*.png *.jpg *.jpeg, *.svg)</source>
        <translation>Файли (*.png *.jpg *.jpeg, *.svg)</translation>
    </message>
    <message>
        <location line="+66"/>
        <source>Czy chcesz anulować wszystkie podpisy?</source>
        <translation>Скасувати всі підписи?</translation>
    </message>
</context>
<context>
    <name>GuiCtx</name>
    <message>
        <location filename="../rezedeification/GuiCtx.cpp" line="+50"/>
        <source>Brak zdefiniowanego serwera znakowania czasem</source>
        <translation>Не визначено сервер позначок часу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie zawiera prawidłowego podpisu</source>
        <translation>Вибраний файл не містить дійсного підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proszę włożyć kartę do czytnika</source>
        <translation>Вставте картку в зчитувач</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas komunikacji z kartą</source>
        <translation>Помилка під час обміну даними з карткою</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie jest plikiem XML.</source>
        <translation>Вибраний файл не є файлом XML.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokument pominięty na żądanie użytkownika</source>
        <translation>Документ пропущено на вимогу користувача</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak dokumentu do weryfikacji podpisu odłączonego</source>
        <translation>Немає документа для перевірки відокремленого підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można złożyć podpisu równoległego pod dokumentem</source>
        <translation>Неможливо додати паралельний підпис до документа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można utworzyć pliku tymczasowego</source>
        <translation>Неможливо створити тимчасовий файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można usunąć pliku wejściowego </source>
        <translation>Неможливо видалити вхідний файл </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można zmienić nazwy pliku wyjściowego</source>
        <translation>Неможливо перейменувати вихідний файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja niedostępna dla dokumentu pdf</source>
        <translation>Операція недоступна для документа PDF</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny aplikacji</source>
        <translation>Внутрішня помилка програми</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można otworzyć podpisanego dokumentu</source>
        <translation>Неможливо відкрити підписаний документ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest aktualnie obsługiwane</source>
        <translation>Додавання контрпідпису до підписів у формі LONG або архівній наразі не підтримується</translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+212"/>
        <source>Błąd!</source>
        <translation>Помилка!</translation>
    </message>
    <message>
        <location line="-200"/>
        <source>Błąd konfiguracji.
(</source>
        <translation>Помилка конфігурації.
(</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Błąd podczas kopiowania profilu</source>
        <translation>Помилка під час копіювання профілю</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas odczytu profilu</source>
        <translation>Помилка під час читання профілю</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Konfiguracja pakietu nie zawiera żadnego profilu.</source>
        <translation>Конфігурація пакета не містить жодного профілю.</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Błąd konfiguracji.
(Błąd odczytu profilu : </source>
        <translation>Помилка конфігурації.
(Помилка читання профілю : </translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Błąd odczytu profilu </source>
        <translation>Помилка читання профілю </translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Ten program działa tylko z kartą kryptograficzną, a profil „%1” jej nie używa: dodaj profil karty (PKCS#11) do pliku profili %2, instalując pakiet z obsługą karty.</source>
        <translation>Ця програма працює лише з криптографічною карткою, а профіль «%1» її не використовує: додайте профіль картки (PKCS#11) до файлу профілів %2, встановивши пакет підтримки картки.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Błąd konfiguracji.
Nieobsługiwany typ bazy danych.</source>
        <translation>Помилка конфігурації.
Непідтримуваний тип бази даних.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Błąd konfiguracji.
Nie można utworzyć bazy dla użytkownika. Kod błędu : </source>
        <translation>Помилка конфігурації.
Неможливо створити базу даних користувача. Код помилки : </translation>
    </message>
    <message>
        <location line="+23"/>
        <source>(mrvInitEx kod błędu : </source>
        <translation>(mrvInitEx код помилки : </translation>
    </message>
    <message>
        <location line="+29"/>
        <location line="+7"/>
        <source>Błąd funkcji</source>
        <translation>Помилка функції</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: </source>
        <translation>Помилка завантаження сертифіката TLS з конфігурації. Код помилки: </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Błąd dodawania certyfikatu TLS do punktu zaufania. Kod błędu: </source>
        <translation>Помилка додавання сертифіката TLS до точки довіри. Код помилки: </translation>
    </message>
</context>
<context>
    <name>IdPrimeChangePinDialog</name>
    <message>
        <location filename="../cardservice/IdPrimeChangePinDialog.cpp" line="+141"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <location line="+53"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+213"/>
        <source>Aktywacja karty</source>
        <translation>Активація картки</translation>
    </message>
    <message>
        <location line="+21"/>
        <location line="+363"/>
        <source>Nie znaleziono karty.</source>
        <translation>Картку не знайдено.</translation>
    </message>
    <message>
        <location line="-359"/>
        <location line="+363"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Не вдається отримати інформацію про токен.</translation>
    </message>
    <message>
        <location line="-359"/>
        <location line="+363"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Зчитувач не знайдено.</translation>
    </message>
    <message>
        <location line="-341"/>
        <source>Znaleziono więcej niż 2 tokeny o numerze seryjnym: </source>
        <translation>Знайдено більше ніж 2 токени з серійним номером: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Znaleziono mniej niż 2 tokeny o numerze seryjnym: </source>
        <translation>Знайдено менше ніж 2 токени з серійним номером: </translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Status PIN&apos;u użytkownika jest nieznany.</source>
        <translation>Стан PIN-коду користувача невідомий.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PIN użytkownika jest zablokowany.</source>
        <translation>PIN-код користувача заблоковано.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PIN użytkownika jest zainicjalizowany.</source>
        <translation>PIN-код користувача вже встановлено.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>od %1 do %2 znaków</source>
        <translation>від %1 до %2 символів</translation>
    </message>
    <message>
        <location line="+51"/>
        <location line="+158"/>
        <location line="+23"/>
        <source>Kod PIN zawiera nieprawidłowe znaki.</source>
        <translation>PIN-код містить неприпустимі символи.</translation>
    </message>
    <message>
        <location line="-180"/>
        <location line="+159"/>
        <source>Kod PIN do podpisu zawiera nieprawidłowe znaki.</source>
        <translation>PIN-код для підпису містить неприпустимі символи.</translation>
    </message>
    <message>
        <location line="-158"/>
        <location line="+160"/>
        <location line="+21"/>
        <source>Kod PUK do podpisu zawiera nieprawidłowe znaki.</source>
        <translation>PUK-код для підпису містить неприпустимі символи.</translation>
    </message>
    <message>
        <location line="-154"/>
        <location line="+1"/>
        <source>Kod PIN do karty:</source>
        <translation>PIN-код картки:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Powtórzenie PIN-u do karty:</source>
        <translation>Повторіть PIN-код картки:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PIN-u do karty:</source>
        <translation>Довжина PIN-коду картки:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Kod PUK do podpisu:</source>
        <translation>PUK-код для підпису:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Powtórzenie PUK-u do podpisu:</source>
        <translation>Повторіть PUK-код для підпису:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PUK-u do podpisu:</source>
        <translation>Довжина PUK-коду для підпису:</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <location line="+1"/>
        <source>Kod PIN:</source>
        <translation>PIN-код:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Powtórzenie PIN-u:</source>
        <translation>Повторіть PIN-код:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Długość PIN-u:</source>
        <translation>Довжина PIN-коду:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+9"/>
        <source>Kod PUK:</source>
        <translation>PUK-код:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Powtórzenie PUK-u:</source>
        <translation>Повторіть PUK-код:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Długość PUK-u:</source>
        <translation>Довжина PUK-коду:</translation>
    </message>
    <message>
        <location line="+110"/>
        <location line="+21"/>
        <source>Nie wszystkie wymagane pola zostały uzupełnione.</source>
        <translation>Не всі обов&apos;язкові поля заповнено.</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Niepoprawnie powtórzony kod PIN do karty.</source>
        <translation>PIN-код картки повторено неправильно.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niepoprawnie powtórzony kod PIN do podpisu.</source>
        <translation>PIN-код для підпису повторено неправильно.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+19"/>
        <source>Niepoprawnie powtórzony kod PUK.</source>
        <translation>PUK-код повторено неправильно.</translation>
    </message>
    <message>
        <location line="-17"/>
        <source>Proszę podać inny kod PIN do karty.</source>
        <translation>Введіть інший PIN-код картки.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę podać inny kod PIN do podpisu.</source>
        <translation>Введіть інший PIN-код для підпису.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+17"/>
        <source>Proszę podać inny kod PUK.</source>
        <translation>Введіть інший PUK-код.</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>Niepoprawnie powtórzony kod PIN.</source>
        <translation>PIN-код повторено неправильно.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Proszę podać inny kod PIN.</source>
        <translation>Введіть інший PIN-код.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>
Pozostaw podłączoną jedynie kartę, którą chcesz aktywować.</source>
        <translation>
Залиште підключеною лише картку, яку потрібно активувати.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie znaleziono oczekiwanej karty!</source>
        <translation>Очікувану картку не знайдено!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nazwa tokenu</source>
        <translation>Назва токена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny karty</source>
        <translation>Серійний номер картки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik</source>
        <translation>Зчитувач</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty</source>
        <translation>Тип картки</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Błąd ładowania biblioteki %1. </source>
        <translation>Помилка завантаження бібліотеки %1. </translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+24"/>
        <source>Wystąpił błąd!
</source>
        <translation>Сталася помилка!
</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Czy chcesz przerwać proces?</source>
        <translation>Бажаєте перервати процес?</translation>
    </message>
    <message>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="-10"/>
        <location line="+6"/>
        <source>Pokaż PIN</source>
        <translation>Показати PIN-код</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>Kod PIN do podpisu</source>
        <translation>PIN-код для підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod PIN do podpisu:</source>
        <translation>PIN-код для підпису:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Powtórzenie PIN-u do podpisu:</source>
        <translation>Повторіть PIN-код для підпису:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PIN-u do podpisu:</source>
        <translation>Довжина PIN-коду для підпису:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Kod PUK</source>
        <translation>PUK-код</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pokaż PUK</source>
        <translation>Показати PUK-код</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ustawienie innego PIN-u do karty i innego do podpisu może utrudniać codzienne używanie karty. Wybierz tę opcję, jeśli jesteś użytkownikiem zaawansowanym, zamierzasz używać tę kartę do różnych zastosowań (nie tylko do podpisu kwalifikowanego) i zależy Ci na kontroli, która część karty jest w danym momencie uaktywniana.</source>
        <translation>Встановлення окремого PIN-коду для картки та окремого для підпису може ускладнити щоденне використання картки. Виберіть цю опцію, якщо ви досвідчений користувач, плануєте використовувати цю картку для різних цілей (не лише для кваліфікованого підпису) і хочете контролювати, яка частина картки активується в певний момент.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Opcje zaawansowane</source>
        <translation>Додаткові параметри</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacje o karcie</source>
        <translation>Інформація про картку</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token niekwalifikowany</source>
        <translation>Некваліфікований токен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token kwalifikowany</source>
        <translation>Кваліфікований токен</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Token:</source>
        <translation>Токен:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Numer seryjny:</source>
        <translation>Серійний номер:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Czytnik:</source>
        <translation>Зчитувач:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Typ karty:</source>
        <translation>Тип картки:</translation>
    </message>
</context>
<context>
    <name>InformationDialog</name>
    <message>
        <location filename="../cardservice/InformationDialog.ui" line="+20"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Title</source>
        <translation>Заголовок</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+67"/>
        <source>Przerwij recertyfikację</source>
        <translation>Перервати повторну сертифікацію</translation>
    </message>
    <message>
        <location line="+33"/>
        <location filename="../cardservice/InformationDialog.cpp" line="+88"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
    <message>
        <location filename="../cardservice/InformationDialog.cpp" line="+1"/>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończ</source>
        <translation>Завершити</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Spróbuj ponownie</source>
        <translation>Спробувати ще раз</translation>
    </message>
</context>
<context>
    <name>KarvenLoggingSwitch</name>
    <message>
        <location filename="../cards/KarvenLoggingSwitch.cpp" line="+88"/>
        <location line="+34"/>
        <source>Wystąpił błąd podczas włączania logowania</source>
        <translation>Під час увімкнення журналювання сталася помилка</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>Wystąpił błąd podczas czytania konfiguracji biblioteki KARVEN</source>
        <translation>Під час читання конфігурації бібліотеки KARVEN сталася помилка</translation>
    </message>
    <message>
        <location line="+15"/>
        <location line="+41"/>
        <source>Wyłącz logowanie</source>
        <translation>Вимкнути журналювання</translation>
    </message>
    <message>
        <location line="-41"/>
        <location line="+41"/>
        <source>Włącz logowanie</source>
        <translation>Увімкнути журналювання</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę ponownie uruchomić program</source>
        <translation>Будь ласка, перезапустіть програму</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Logowanie dla biblioteki Karven zostało włączone i logi będą tworzyły się w katalogu domowym użytkownika.</source>
        <translation>Журналювання для бібліотеки Karven увімкнено, журнали створюватимуться в домашньому каталозі користувача.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Logowanie dla biblioteki Karven zostało wyłączone</source>
        <translation>Журналювання для бібліотеки Karven вимкнено</translation>
    </message>
</context>
<context>
    <name>MVToolBar</name>
    <message>
        <location filename="../actions/MVToolBar.cpp" line="+24"/>
        <source>Dodaj plik</source>
        <translation>Додати файл</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj katalog</source>
        <translation>Додати теку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuń zaznaczony plik z listy</source>
        <translation>Вилучити вибраний файл зі списку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuń wszystkie pliki z listy</source>
        <translation>Вилучити всі файли зі списку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj załącznik</source>
        <translation>Додати вкладення</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż pomoc</source>
        <translation>Показати довідку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Prezentuj dokument</source>
        <translation>Переглянути документ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Prezentuj podpis</source>
        <translation>Переглянути підпис</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż certyfikat</source>
        <translation>Показати сертифікат</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Konwertuj podpisy do postaci long</source>
        <translation>Перетворити підписи на форму LONG</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż raport</source>
        <translation>Показати звіт</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż raport zbiorczy</source>
        <translation>Показати зведений звіт</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Otwórz katalog zawierający plik</source>
        <translation>Відкрити теку, що містить файл</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Utwórz raport PDF</source>
        <translation>Створити звіт PDF</translation>
    </message>
</context>
<context>
    <name>MailDialog</name>
    <message>
        <location filename="../../rezede/MailDialog.cpp" line="+33"/>
        <source>Polska</source>
        <translation>Польща</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Afganistan</source>
        <translation>Афганістан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Albania</source>
        <translation>Албанія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Algieria</source>
        <translation>Алжир</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Andora</source>
        <translation>Андорра</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Angola</source>
        <translation>Ангола</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anguilla</source>
        <translation>Ангілья</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Antiqua i Barbuda</source>
        <translation>Антигуа і Барбуда</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Arabia Saudyjska</source>
        <translation>Саудівська Аравія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Argentyna</source>
        <translation>Аргентина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Armenia</source>
        <translation>Вірменія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aruba</source>
        <translation>Аруба</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Australia</source>
        <translation>Австралія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Austria</source>
        <translation>Австрія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Azerbejdżan</source>
        <translation>Азербайджан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bahama Wyspy</source>
        <translation>Багамські Острови</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bahrajn</source>
        <translation>Бахрейн</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bangladesz</source>
        <translation>Бангладеш</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Barbados</source>
        <translation>Барбадос</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Belgia</source>
        <translation>Бельгія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Belize</source>
        <translation>Беліз</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Benin</source>
        <translation>Бенін</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bermudy</source>
        <translation>Бермудські Острови</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Białoruś</source>
        <translation>Білорусь</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Boliwia</source>
        <translation>Болівія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Botswana</source>
        <translation>Ботсвана</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bośnia i Hercegowina</source>
        <translation>Боснія і Герцеговина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brunei</source>
        <translation>Бруней</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Burkina Faso</source>
        <translation>Буркіна-Фасо</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Burundi</source>
        <translation>Бурунді</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bułgaria</source>
        <translation>Болгарія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chile</source>
        <translation>Чилі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chiny</source>
        <translation>Китай</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chorwacja</source>
        <translation>Хорватія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cypr</source>
        <translation>Кіпр</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czad</source>
        <translation>Чад</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czechy</source>
        <translation>Чехія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dania</source>
        <translation>Данія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dominika</source>
        <translation>Домініка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dominikana</source>
        <translation>Домініканська Республіка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dżibuti</source>
        <translation>Джибуті</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Egipt</source>
        <translation>Єгипет</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ekwador</source>
        <translation>Еквадор</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Erytrea</source>
        <translation>Еритрея</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Estonia</source>
        <translation>Естонія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Etiopia</source>
        <translation>Ефіопія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Falklandy</source>
        <translation>Фолклендські Острови</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Fidżi</source>
        <translation>Фіджі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Finlandia</source>
        <translation>Фінляндія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Francja</source>
        <translation>Франція</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gambia</source>
        <translation>Гамбія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Grecja</source>
        <translation>Греція</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gruzja</source>
        <translation>Грузія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gujana</source>
        <translation>Гаяна</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwatemala</source>
        <translation>Гватемала</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwinea Bissau</source>
        <translation>Гвінея-Бісау</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwinea Rep.</source>
        <translation>Гвінея</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwinea Równik.</source>
        <translation>Екваторіальна Гвінея</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Haiti</source>
        <translation>Гаїті</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hiszpania</source>
        <translation>Іспанія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Holandia</source>
        <translation>Нідерланди</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Honduras</source>
        <translation>Гондурас</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hong-Kong</source>
        <translation>Гонконг</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Indie</source>
        <translation>Індія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Indonezja</source>
        <translation>Індонезія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Irak</source>
        <translation>Ірак</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Iran</source>
        <translation>Іран</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Irlandia</source>
        <translation>Ірландія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Islandia</source>
        <translation>Ісландія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Izrael</source>
        <translation>Ізраїль</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jamajka</source>
        <translation>Ямайка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Japonia</source>
        <translation>Японія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kambodża</source>
        <translation>Камбоджа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kanada</source>
        <translation>Канада</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kazachstan</source>
        <translation>Казахстан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kenia</source>
        <translation>Кенія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kirgistan</source>
        <translation>Киргизстан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kolumbia</source>
        <translation>Колумбія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kongo</source>
        <translation>Конго</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Korea Płd.</source>
        <translation>Південна Корея</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Koreańska R.L.D.</source>
        <translation>КНДР</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kostaryka</source>
        <translation>Коста-Рика</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kuba</source>
        <translation>Куба</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kuwejt</source>
        <translation>Кувейт</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liban</source>
        <translation>Ліван</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liberia</source>
        <translation>Ліберія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Libia</source>
        <translation>Лівія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lichtenstein</source>
        <translation>Ліхтенштейн</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Litwa</source>
        <translation>Литва</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Luksemburg</source>
        <translation>Люксембург</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Łotwa</source>
        <translation>Латвія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Macedonia</source>
        <translation>Північна Македонія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Malta</source>
        <translation>Мальта</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Maroko</source>
        <translation>Марокко</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Meksyk</source>
        <translation>Мексика</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mongolia</source>
        <translation>Монголія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mołdawia</source>
        <translation>Молдова</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nepal</source>
        <translation>Непал</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niemcy</source>
        <translation>Німеччина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nigeria</source>
        <translation>Нігерія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nikaragua</source>
        <translation>Нікарагуа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Norwegia</source>
        <translation>Норвегія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nowa Zelandia</source>
        <translation>Нова Зеландія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pakistan</source>
        <translation>Пакистан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Palau (Belau)</source>
        <translation>Палау (Белау)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Palestyna</source>
        <translation>Палестина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Panama</source>
        <translation>Панама</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Paragwaj</source>
        <translation>Парагвай</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Peru</source>
        <translation>Перу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Portugalia</source>
        <translation>Португалія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Republika Płd. Afryki</source>
        <translation>Південно-Африканська Республіка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rosja</source>
        <translation>Росія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rumunia</source>
        <translation>Румунія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>San Marino</source>
        <translation>Сан-Марино</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Senegal</source>
        <translation>Сенегал</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Seszele</source>
        <translation>Сейшельські Острови</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Singapur</source>
        <translation>Сінгапур</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>St.Zj.A.P.-Alaska</source>
        <translation>США - Аляска</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>St.Zj.A.P.-Dziewicze Wyspy</source>
        <translation>США - Віргінські Острови</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>St.Zj.A.P.-Hawaje</source>
        <translation>США - Гаваї</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stany Zjedn. Am. Płn.</source>
        <translation>Сполучені Штати Америки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sudan</source>
        <translation>Судан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Syria</source>
        <translation>Сирія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szwajcaria</source>
        <translation>Швейцарія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szwecja</source>
        <translation>Швеція</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowacja</source>
        <translation>Словаччина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowenia</source>
        <translation>Словенія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tajlandia</source>
        <translation>Таїланд</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tajwan</source>
        <translation>Тайвань</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tanzania</source>
        <translation>Танзанія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tunezja</source>
        <translation>Туніс</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Turcja</source>
        <translation>Туреччина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ukraina</source>
        <translation>Україна</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Urugwaj</source>
        <translation>Уругвай</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Uzbekistan</source>
        <translation>Узбекистан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Watykan</source>
        <translation>Ватикан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wenezuela</source>
        <translation>Венесуела</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wielka Brytania</source>
        <translation>Велика Британія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wietnam</source>
        <translation>В&apos;єтнам</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włochy</source>
        <translation>Італія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Węgry</source>
        <translation>Угорщина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zambia</source>
        <translation>Замбія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zimbabwe</source>
        <translation>Зімбабве</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zjedn. Emiraty Arabskie</source>
        <translation>Об&apos;єднані Арабські Емірати</translation>
    </message>
    <message>
        <location line="+115"/>
        <location line="+141"/>
        <location line="+5"/>
        <location line="+11"/>
        <location line="+11"/>
        <location line="+18"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="-185"/>
        <source>Podaj Twój adres mail (aktualizacja):</source>
        <translation>Вкажіть свою адресу електронної пошти (оновлення):</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Na ten adres będziemy przesyłać komunikaty związane z obsługą Twojego certyfikatu kwalifikowanego.</source>
        <translation>На цю адресу ми надсилатимемо повідомлення щодо обслуговування вашого кваліфікованого сертифіката.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podaj nr Twojego telefonu komórkowego:</source>
        <translation>Вкажіть номер свого мобільного телефону:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon mojego adresu e-mail w celu przesyłania mi drogą elektroniczną informacji handlowych o produktach i usługach oferowanych przez Dalvon.</source>
        <translation>Я погоджуюся на обробку компанією Dalvon моєї адреси електронної пошти з метою надсилання мені електронними засобами комерційної інформації про продукти та послуги, які пропонує Dalvon.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pełny tekst zgody </source>
        <translation>Повний текст згоди </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon mojego numeru telefonu w celu marketingu bezpośredniego.</source>
        <translation>Я погоджуюся на обробку компанією Dalvon мого номера телефону з метою прямого маркетингу.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pełny tekst zgody</source>
        <translation>Повний текст згоди</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacja o przetwarzaniu danych osobowych </source>
        <translation>Інформація про обробку персональних даних </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
    <message>
        <location line="+116"/>
        <source>Wprowadzono niepoprawny mail!</source>
        <translation>Введено неправильну адресу електронної пошти!</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+5"/>
        <source>Błędny lub pusty numer telefonu!</source>
        <translation>Неправильний або порожній номер телефону!</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon S.A. z siedzibą w Warszawie moich danych osobowych w postaci adresu e-mail w celu przesyłania mi informacji handlowych za pomocą środków komunikacji elektronicznej, w rozumieniu ustawy z dnia 18 lipca 2002 r. o świadczeniu usług drogą elektroniczną (t.j. Dz.U. z 2020 r. poz. 344), dotyczących produktów i usług oferowanych przez Dalvon S.A.</source>
        <translation>Я погоджуюся на обробку компанією Dalvon S.A. з місцезнаходженням у Варшаві моїх персональних даних, а саме адреси електронної пошти, з метою надсилання мені комерційної інформації засобами електронного зв&apos;язку у розумінні Закону від 18 липня 2002 р. про надання послуг електронними засобами (консолідований текст Dz.U. 2020 р. поз. 344) щодо продуктів і послуг, які пропонує Dalvon S.A.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon S.A. z siedzibą w Warszawie mojego numeru telefonu w celu marketingu bezpośredniego prowadzonego przy użyciu telekomunikacyjnych urządzeń końcowych (telefonu) i automatycznych systemów wywołujących, zgodnie z art. 172 ustawy z dnia 16 lipca 2004 r. Prawo telekomunikacyjne (t.j. Dz.U. z 2022 r. poz. 1648).</source>
        <translation>Я погоджуюся на обробку компанією Dalvon S.A. з місцезнаходженням у Варшаві мого номера телефону з метою прямого маркетингу із застосуванням телекомунікаційного кінцевого обладнання (телефону) та автоматичних систем виклику відповідно до ст. 172 Закону від 16 липня 2004 р. «Телекомунікаційне право» (консолідований текст Dz.U. 2022 р. поз. 1648).</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Administratorem Twoich danych osobowych jest Dalvon S.A. z siedzibą w Warszawie.

Zgodę możesz wycofać w dowolnym momencie za pomocą formularza na stronie internetowej centrum certyfikacji Dalvon: %1. Wycofanie zgody nie wpływa na zgodność z prawem przetwarzania, którego dokonano przed jej wycofaniem.

Masz prawo żądać dostępu do swoich danych, ich sprostowania, usunięcia lub ograniczenia przetwarzania, a także prawo do przenoszenia danych oraz prawo wniesienia skargi do Prezesa Urzędu Ochrony Danych Osobowych.

Więcej informacji znajdziesz w polityce prywatności na stronie internetowej centrum certyfikacji Dalvon: %2.</source>
        <translation>Адміністратором ваших персональних даних є Dalvon S.A. з осідком у Варшаві.

Ви можете відкликати згоду в будь-який момент за допомогою форми на вебсайті центру сертифікації Dalvon: %1. Відкликання згоди не впливає на законність обробки, здійсненої до її відкликання.

Ви маєте право вимагати доступу до своїх даних, їх виправлення, видалення або обмеження обробки, а також право на перенесення даних і право подати скаргу Голові Управління захисту персональних даних.

Більше інформації ви знайдете в політиці конфіденційності на вебсайті центру сертифікації Dalvon: %2.</translation>
    </message>
</context>
<context>
    <name>MorvelanAbstractActionDialog</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionDialog.ui" line="+106"/>
        <location filename="../actions/MorvelanAbstractActionDialog.cpp" line="+575"/>
        <source>Podpis elektroniczny</source>
        <translation>Електронний підпис</translation>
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
        <translation>Вихідні каталоги</translation>
    </message>
</context>
<context>
    <name>MorvelanAbstractActionWizard</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionWizard.cpp" line="+108"/>
        <source>Podpis elektroniczny</source>
        <translation>Електронний підпис</translation>
    </message>
</context>
<context>
    <name>MorvelanMainDialog</name>
    <message>
        <location filename="../mainwindow/MorvelanMainDialog.cpp" line="+85"/>
        <source>Funkcje podstawowe</source>
        <translation>Основні функції</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcje zaawansowane</source>
        <translation>Розширені функції</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta</source>
        <translation>Картка</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не вдалося зберегти налаштування.
%1</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Zamknij</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ustawienia...</source>
        <translation>Налаштування...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wersja: </source>
        <translation>Версія: </translation>
    </message>
</context>
<context>
    <name>MorvelanMainGBox</name>
    <message>
        <location filename="../mainwindow/MorvelanMainGBox.ui" line="+37"/>
        <source>Podpisz</source>
        <translation>Підписати</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pieczętuj</source>
        <translation>Опечатати</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Weryfikuj</source>
        <translation>Перевірити</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Kontrasygnata</source>
        <translation>Контрпідпис</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Znakuj
czasem</source>
        <translation>Позначка
часу</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zmień PIN</source>
        <translation>Змінити PIN</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Odblokuj kartę</source>
        <translation>Розблокувати картку</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pobierz dane do
 logowania do serwera 
 znakowania czasem</source>
        <translation>Отримати дані
 для входу на сервер 
 позначок часу</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Podpisz dokument 
XML z załącznikami</source>
        <translation>Підписати документ 
XML з вкладеннями</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Diagnostyka</source>
        <translation>Діагностика</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Odnowienie certyfikatu</source>
        <translation>Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Konfiguracja tolvo</source>
        <translation>Налаштування tolvo</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanMainGBox.cpp" line="+237"/>
        <source>Pieczęć zdalna nie jest skonfigurowana. Jeśli chcesz skonfigurować pieczęć zdalną naciśnij przycisk „Anuluj”, a później wejdź do ustawień programu i w zakładce „mrvSeal” wprowadź dane konfiguracyjne.</source>
        <translation>Віддалену печатку не налаштовано. Щоб налаштувати віддалену печатку, натисніть «Скасувати», потім відкрийте налаштування програми й на вкладці «mrvSeal» введіть дані конфігурації.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Jeśli masz pieczęć na karcie użyj klawisza Podpisz.</source>
        <translation>Якщо ваша печатка на картці, скористайтеся кнопкою «Підписати».</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>Opcje karty są dostępne tylko dla profilu używającego urządzenia PKCS#11.</source>
        <translation>Параметри картки доступні лише для профілю, що використовує пристрій PKCS#11.</translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Błąd!</source>
        <translation>Помилка!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Błąd konfiguracji.
(mrvGetProfileAttr : </source>
        <translation>Помилка конфігурації.
(mrvGetProfileAttr : </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Proszę zainstalować oprogramowanie SAC ze strony Dalvon </source>
        <translation>Установіть програмне забезпечення SAC зі сторінки Dalvon </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę zainstalować oprogramowanie KARVEN ze strony </source>
        <translation>Установіть програмне забезпечення KARVEN зі сторінки </translation>
    </message>
    <message>
        <location line="+3"/>
        <source> i uruchomić ponownie MORVELAN Signature.</source>
        <translation> і перезапустіть MORVELAN Signature.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak instalacji tego oprogramowania może spowodować, że karta nie będzie widoczna.</source>
        <translation>Без цього програмного забезпечення картка може бути невидимою.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Nie można ustawić proxy.</source>
        <translation>Не вдається встановити проксі.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie znaleziono karty.</source>
        <translation>Картку не знайдено.</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+5"/>
        <source> Dla biblioteki </source>
        <translation> Для бібліотеки </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Не вдається отримати інформацію про токен.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie znaleziono żadnej biblioteki. Proszę zainstalować oprogramowanie SAC i KARVEN ze strony </source>
        <translation>Не знайдено жодної бібліотеки. Установіть програмне забезпечення SAC і KARVEN зі сторінки </translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie Certyfikatu!!!</source>
        <translation>Під час запуску MORVELAN Поновлення сертифіката сталася помилка!!!</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Wystąpił błąd podczas uruchamiania MORVELAN Tolvo Konfiguracja!!!</source>
        <translation>Під час запуску MORVELAN Налаштування Tolvo сталася помилка!!!</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Wystąpił błąd podczas wyboru certyfikatu!</source>
        <translation>Під час вибору сертифіката сталася помилка!</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Dane do logowania do serwera znakowania czasem: </source>
        <translation>Дані для входу на сервер позначок часу: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Adres: </source>
        <translation>Адреса: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Login: </source>
        <translation>Логін: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Hasło: </source>
        <translation>Пароль: </translation>
    </message>
</context>
<context>
    <name>MorvelanMainWindow</name>
    <message>
        <location filename="../mainwindow/MorvelanMainWindow.ui" line="+68"/>
        <location line="+33"/>
        <source>Funkcje podstawowe</source>
        <translation>Основні функції</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Funkcje zaawansowane</source>
        <translation>Розширені функції</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Karta</source>
        <translation>Картка</translation>
    </message>
    <message>
        <location line="+136"/>
        <source>Wersja</source>
        <translation>Версія</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Ustawienia...</source>
        <translation>Налаштування...</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zamknij</source>
        <translation>Закрити</translation>
    </message>
</context>
<context>
    <name>MorvelanSignatureGui</name>
    <message>
        <location filename="../mainwindow/MorvelanSignatureGui.cpp" line="+350"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не вдалося зберегти налаштування.
%1</translation>
    </message>
</context>
<context>
    <name>MrvGuiCtx</name>
    <message>
        <location filename="../engine/MrvGuiCtx.cpp" line="+458"/>
        <source>Błąd podczas kopiowania profilu</source>
        <translation>Помилка під час копіювання профілю</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas odczytu profilu</source>
        <translation>Помилка під час читання профілю</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Błąd konfiguracji.
Nie ma utworzonych żadnych profili. </source>
        <translation>Помилка конфігурації.
Не створено жодного профілю. </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Konfiguracja pakietu nie zawiera żadnego profilu.</source>
        <translation>Конфігурація пакета не містить жодного профілю.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Błąd konfiguracji.
(Błąd odczytu profilu : </source>
        <translation>Помилка конфігурації.
(Помилка читання профілю : </translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Błąd odczytu profilu </source>
        <translation>Помилка читання профілю </translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Błąd konfiguracji.
Nieobsługiwany typ bazy danych.</source>
        <translation>Помилка конфігурації.
Непідтримуваний тип бази даних.</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>Błąd usuwania serwera DAT_DALVON: </source>
        <translation>Помилка видалення сервера DAT_DALVON: </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Błąd dodawania serwera DAT_DALVON: </source>
        <translation>Помилка додавання сервера DAT_DALVON: </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Błąd zapisu profilu: </source>
        <translation>Помилка запису профілю: </translation>
    </message>
    <message>
        <location line="+22"/>
        <source> kod błędu : </source>
        <translation> код помилки : </translation>
    </message>
    <message>
        <location line="-568"/>
        <location line="+15"/>
        <location line="+565"/>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="+32"/>
        <source>Błąd!</source>
        <translation>Помилка!</translation>
    </message>
    <message>
        <location line="-560"/>
        <source>Błąd konfiguracji.
(</source>
        <translation>Помилка конфігурації.
(</translation>
    </message>
    <message>
        <location line="+561"/>
        <source>Podpisy tolvo nie są wspierane w bieżącej bibliotece PKCS#11. Aby skorzystać z podpisów tolvo pobierz najnowszą wersję oprogramowania KARVEN ze strony </source>
        <translation>Підписи tolvo не підтримуються поточною бібліотекою PKCS#11. Щоб скористатися підписами tolvo, завантажте найновішу версію програмного забезпечення KARVEN зі сторінки </translation>
    </message>
    <message>
        <location line="+64"/>
        <source>Błąd ustawienia opcji: </source>
        <translation>Помилка встановлення параметра: </translation>
    </message>
    <message numerus="yes">
        <location line="+150"/>
        <source>Certyfikat straci ważność za %n dni.</source>
        <translation>
            <numerusform>Строк дії сертифіката мине через %n день.</numerusform>
            <numerusform>Строк дії сертифіката мине через %n дні.</numerusform>
            <numerusform>Строк дії сертифіката мине через %n днів.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+107"/>
        <location line="+541"/>
        <location line="+350"/>
        <source>Błąd inicjalizacji biblioteki PKCS#11.
Kod błędu: %1</source>
        <translation>Помилка ініціалізації бібліотеки PKCS#11.
Код помилки: %1</translation>
    </message>
    <message>
        <location line="-735"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не вдалося зберегти налаштування.
%1</translation>
    </message>
    <message>
        <location line="+13"/>
        <location line="+262"/>
        <source>Błąd serwera: </source>
        <translation>Помилка сервера: </translation>
    </message>
    <message>
        <location line="-264"/>
        <location line="+272"/>
        <location line="+47"/>
        <source>Błąd usługi podpisującej tolvo.</source>
        <translation>Помилка служби підписування tolvo.</translation>
    </message>
    <message>
        <location line="-185"/>
        <location line="+7"/>
        <location line="+590"/>
        <source>Nie znaleziono karty.</source>
        <translation>Картку не знайдено.</translation>
    </message>
    <message>
        <location line="-501"/>
        <source>Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację.</source>
        <translation>Запустіть застосунок tolvo на своєму телефоні та підтвердьте операцію.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+306"/>
        <source>Rozpoczynanie podpisywania.</source>
        <translation>Початок підписування.</translation>
    </message>
    <message>
        <location line="-255"/>
        <source>Wprowadzono nieprawidłowe hasło</source>
        <translation>Введено неправильний пароль</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzono nieprawidłowy aktywny PIN podpisu z aplikacji mobilnej</source>
        <translation>Введено неправильний активний PIN підпису з мобільного застосунку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzono nieprawidłowe hasło do pieczęci</source>
        <translation>Введено неправильний пароль до печатки</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzono nieprawidłowy PIN</source>
        <translation>Введено неправильний PIN</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Karta zablokowana !!!</source>
        <translation>Картку заблоковано !!!</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowe hasło do pliku z punktami zaufania</source>
        <translation>Неправильний пароль до файлу з точками довіри</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowe hasło do klucza do podpisywania</source>
        <translation>Неправильний пароль до ключа для підписування</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Brak uprawnień do klucza</source>
        <translation>Немає прав доступу до ключа</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Błąd połączenia z usługą podpisującą tolvo.</source>
        <translation>Помилка з’єднання зі службою підписування tolvo.</translation>
    </message>
    <message>
        <location line="+81"/>
        <source>Błędny Pin!</source>
        <translation>Неправильний PIN!</translation>
    </message>
    <message>
        <location line="+219"/>
        <source>
Nie można kontynuować operacji składania podpisu.</source>
        <translation>
Неможливо продовжити операцію підписування.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie można wczytać certyfikatu użytkownika.</source>
        <translation>Неможливо завантажити сертифікат користувача.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie można zweryfikować certyfikatu użytkownika.</source>
        <translation>Неможливо перевірити сертифікат користувача.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie można pobrać ścieżki weryfikacji dla certyfikatu użytkownika.</source>
        <translation>Неможливо отримати шлях перевірки для сертифіката користувача.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie można pobrać certyfikatu użytkownika ze ścieżki weryfikacji.</source>
        <translation>Неможливо отримати сертифікат користувача зі шляху перевірки.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Certyfikat użytkownika został unieważniony.</source>
        <translation>Сертифікат користувача відкликано.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Certyfikatu użytkownika jest poza okresem ważności.</source>
        <translation>Сертифікат користувача поза строком дії.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Błąd mrvSetVerifyTime </source>
        <translation>Помилка mrvSetVerifyTime </translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Неможливо отримати інформацію про токен.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Зчитувач не знайдено.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Nie można ustawić proxy.</source>
        <translation>Неможливо встановити проксі.</translation>
    </message>
    <message>
        <location line="+245"/>
        <source>Błąd konfiguracji.
Nie można utworzyć bazy dla użytkownika. Kod błędu : </source>
        <translation>Помилка конфігурації.
Неможливо створити базу для користувача. Код помилки : </translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Nie można utworzyć pliku logu:
</source>
        <translation>Неможливо створити файл журналу:
</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Немає прав на запис</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxImage.cpp" line="+316"/>
        <source>Pieczęć elektroniczna złożona przez</source>
        <translation>Електронну печатку поставив</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpisany elektronicznie przez</source>
        <translation>Електронно підписав</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="+113"/>
        <source>Nieznany błąd</source>
        <translation>Невідома помилка</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>initMrvTls() Błąd funkcji mrvCreateProfile</source>
        <translation>initMrvTls() Помилка функції mrvCreateProfile</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>initMrvTls() Błąd funkcji mrvSetProfileAttr (MRVPROFILE_ATTR_DB_TYPE): </source>
        <translation>initMrvTls() Помилка функції mrvSetProfileAttr (MRVPROFILE_ATTR_DB_TYPE): </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>initMrvTls() Błąd funkcji mrvGetProxy(): </source>
        <translation>initMrvTls() Помилка функції mrvGetProxy(): </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>initMrvTls() Błąd funkcji mrvSetUseSystemProxySettings(): </source>
        <translation>initMrvTls() Помилка функції mrvSetUseSystemProxySettings(): </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>initMrvTls() Błąd funkcji mrvAddProxy(): </source>
        <translation>initMrvTls() Помилка функції mrvAddProxy(): </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>initMrvTls() Błąd funkcji mrvInitEx: </source>
        <translation>initMrvTls() Помилка функції mrvInitEx: </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>initMrvTls() Błąd funkcji mrvAuthenticateEx: </source>
        <translation>initMrvTls() Помилка функції mrvAuthenticateEx: </translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: </source>
        <translation>Помилка завантаження сертифіката TLS з конфігурації. Код помилки: </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Błąd dodawania certyfikatu TLS do punktu zaufania. Kod błędu: </source>
        <translation>Помилка додавання сертифіката TLS до точки довіри. Код помилки: </translation>
    </message>
</context>
<context>
    <name>OverwriteExtQuestionDialog</name>
    <message>
        <location filename="../actions/OverwriteExtQuestionDialog.ui" line="+99"/>
        <source>Uwaga</source>
        <translation>Увага</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Plik</source>
        <translation>Файл</translation>
    </message>
    <message>
        <location line="+31"/>
        <location line="+6"/>
        <source>Zastąp</source>
        <translation>Замінити</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+15"/>
        <source>Kontynuuj nadpisując ten plik</source>
        <translation>Продовжити, перезаписавши цей файл</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Zastąp wszystkie</source>
        <translation>Замінити всі</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+15"/>
        <source>Kontunuuj nadpisując wszystkie pliki</source>
        <translation>Продовжити, перезаписавши всі файли</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Nie zastępuj</source>
        <translation>Не замінювати</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+9"/>
        <source>Pomiń ten dokument</source>
        <translation>Пропустити цей документ</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Zmień nazwę</source>
        <translation>Перейменувати</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+9"/>
        <source>Wprowadź nową nazwę dokumentu</source>
        <translation>Введіть нову назву документа</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Przerwij</source>
        <translation>Перервати</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+9"/>
        <source>Pomiń wszystkie dokumenty</source>
        <translation>Пропустити всі документи</translation>
    </message>
</context>
<context>
    <name>PdfRaportGenerator</name>
    <message>
        <location filename="../viewers/PdfRaportGenerator.cpp" line="+105"/>
        <source>KONIEC RAPORTU</source>
        <translation>КІНЕЦЬ ЗВІТУ</translation>
    </message>
    <message>
        <location filename="../viewers/PdfRaportProtection.cpp" line="+100"/>
        <source>Lista odbiorców:</source>
        <translation>Список одержувачів:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>• Nieznany odbiorca</source>
        <translation>• Невідомий одержувач</translation>
    </message>
    <message>
        <location line="+13"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+81"/>
        <location line="+27"/>
        <source>Data wygenerowania raportu: </source>
        <translation>Дата створення звіту: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Użytkownik generujący raport: </source>
        <translation>Користувач, що створив звіт: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szyfrowany plik: </source>
        <translation>Зашифрований файл: </translation>
    </message>
</context>
<context>
    <name>PinDialog</name>
    <message>
        <location filename="../cards/PinDialog.ui" line="+110"/>
        <source>Wprowadź PIN</source>
        <translation>Введіть PIN</translation>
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
        <translation>Введення PIN-коду</translation>
    </message>
    <message>
        <location line="-9"/>
        <source>Podaj PIN chroniący klucz do podpisywania</source>
        <translation>Введіть PIN, що захищає ключ для підписування</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+2"/>
        <source>Wprowadzanie hasła</source>
        <translation>Введення пароля</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Podaj hasło chroniące klucz do podpisywania</source>
        <translation>Введіть пароль, що захищає ключ для підписування</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podaj hasło chroniące klucz do szyfrowania</source>
        <translation>Введіть пароль, що захищає ключ для шифрування</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podaj hasło chroniące nośnik punktów zaufania</source>
        <translation>Введіть пароль, що захищає носій точок довіри</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podaj dodatkowy PIN chroniący klucz do podpisywania</source>
        <translation>Введіть додатковий PIN, що захищає ключ для підписування</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podaj PIN#1 (PIN do karty). Jest on taki sam jak PIN do podpisu jeżeli podczas aktywacji karty użyto ustawień domyślnych.</source>
        <translation>Введіть PIN#1 (PIN картки). Він збігається з PIN-кодом підпису, якщо під час активації картки було використано стандартні налаштування.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzanie hasła do pieczęci</source>
        <translation>Введення пароля до печатки</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podaj hasło do pieczęci.</source>
        <translation>Введіть пароль до печатки.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>Pkcs11Utils</name>
    <message>
        <location filename="../cards/Pkcs11Utils.cpp" line="+799"/>
        <source>Token PKCS#11 nie został odnaleziony. Sprawdź, czy urządzenie jest podłączone do komputera.</source>
        <translation>Токен PKCS#11 не знайдено. Перевірте, чи пристрій підключено до комп’ютера.</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Nie znaleziono karty lub tokenu PKCS#11</source>
        <translation>Не знайдено картки або токена PKCS#11</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>PIN użytkownika nie został aktywowany!</source>
        <translation>PIN користувача не активовано!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można użyć karty, dopóki nie zostanie przeprowadzona aktywacja za pomocą PINu trasportowego.</source>
        <translation>Картку не можна використовувати, доки її не буде активовано транспортним PIN-кодом.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>W celu aktywacji karty wybierz przycisk &quot;Aktywuj kartę&quot; z zakładki &quot;Karta&quot;.</source>
        <translation>Щоб активувати картку, натисніть кнопку &quot;Активувати картку&quot; на вкладці &quot;Картка&quot;.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Dla biblioteki: </source>
        <translation>Для бібліотеки: </translation>
    </message>
    <message>
        <location line="-128"/>
        <source>Wprowadzono niepoprawny PIN</source>
        <translation>Введено неправильний PIN</translation>
    </message>
    <message>
        <location line="-57"/>
        <source>PIN użytkownika nie jest zainicjalizowany.</source>
        <translation>PIN користувача не ініціалізовано.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Status PIN&apos;u użytkownika jest nieznany.</source>
        <translation>Стан PIN-коду користувача невідомий.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>PIN użytkownika nie jest zablokowany.</source>
        <translation>PIN користувача не заблоковано.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liczba pozostałych prób : </source>
        <translation>Кількість спроб, що залишилися : </translation>
    </message>
    <message numerus="yes">
        <location line="+41"/>
        <location line="+4"/>
        <source>%n bajtów</source>
        <translation>
            <numerusform>%n байт</numerusform>
            <numerusform>%n байти</numerusform>
            <numerusform>%n байтів</numerusform>
        </translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+105"/>
        <source>PIN zablokowany.</source>
        <translation>PIN заблоковано.</translation>
    </message>
    <message>
        <location line="-104"/>
        <source>Karta została już wcześniej zainicjowana.</source>
        <translation>Картку вже ініціалізовано раніше.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta nie została zainicjowana.</source>
        <translation>Картку не ініціалізовано.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+112"/>
        <source>Błąd podczas sprawdzania stanu karty. Nieznany status PIN&apos;u użytkownika.</source>
        <translation>Помилка під час перевірки стану картки. Невідомий стан PIN-коду користувача.</translation>
    </message>
    <message>
        <location line="-111"/>
        <location line="+42"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Зчитувач не знайдено.</translation>
    </message>
    <message>
        <location line="-40"/>
        <source>Brak pamięci.</source>
        <translation>Недостатньо пам’яті.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja nie jest dostępna dla danej biblioteki PKCS#11.</source>
        <translation>Операція недоступна для цієї бібліотеки PKCS#11.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas inicjowania biblioteki PKCS#11.</source>
        <translation>Помилка під час ініціалізації бібліотеки PKCS#11.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można wczytać certyfikatu użytkownika.</source>
        <translation>Не вдається прочитати сертифікат користувача.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Znaleziono więcej niż jedną kartę.</source>
        <translation>Знайдено більше ніж одну картку.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+73"/>
        <source>Karta nie została aktywowana.</source>
        <translation>Картку не активовано.</translation>
    </message>
    <message>
        <location line="-72"/>
        <source>Błąd podczas wykonywania operacji na urządzeniu pkcs11.</source>
        <translation>Помилка під час виконання операції на пристрої PKCS#11.</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>Nie znaleziono karty.</source>
        <translation>Картку не знайдено.</translation>
    </message>
    <message>
        <location filename="../cards/Pkcs11UtilsDiagnostics.cpp" line="+101"/>
        <location filename="../tolvo/TolvoDeleteTokenMainWindow.cpp" line="+387"/>
        <source>Certyfikat : </source>
        <translation>Сертифікат : </translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Brak karty</source>
        <translation>Немає картки</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Karta : </source>
        <translation>Картка : </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Numer seryjny : </source>
        <translation>Серійний номер : </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>ATR : </source>
        <translation>ATR : </translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Token: </source>
        <translation>Токен: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>niezainicjowany</source>
        <translation>не ініціалізований</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>PIN do podpisu dla tokenu: </source>
        <translation>PIN для підпису для токена: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN do karty dla tokenu: </source>
        <translation>PIN картки для токена: </translation>
    </message>
</context>
<context>
    <name>PleaseWaitDialog</name>
    <message>
        <location filename="../cardservice/PleaseWaitDialog.cpp" line="+32"/>
        <source>Proszę czekać...</source>
        <translation>Будь ласка, зачекайте...</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+176"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>ProtectionResultPage</name>
    <message>
        <location filename="../actions/ProtectionResultPage.cpp" line="+135"/>
        <source>Twój certyfikat do szyfrowania nie został odnaleziony.</source>
        <translation>Ваш сертифікат для шифрування не знайдено.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można wczytać twojego certyfikatu do szyfrowania.</source>
        <translation>Не вдається завантажити ваш сертифікат для шифрування.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+90"/>
        <source>Dokument zostanie zaszyfrowany tylko do wskazanych wcześniej odbiorców.</source>
        <translation>Документ буде зашифровано лише для раніше вказаних одержувачів.</translation>
    </message>
    <message>
        <location line="-10"/>
        <location line="+67"/>
        <source>Nieznany odbiorca</source>
        <translation>Невідомий одержувач</translation>
    </message>
    <message>
        <location line="-66"/>
        <source>Nie można dodać odbiorcy do listy odbiorców:</source>
        <translation>Не вдається додати одержувача до списку одержувачів:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokumenty nie zostaną podpisane ani zaszyfrowane.</source>
        <translation>Документи не буде ні підписано, ні зашифровано.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nie można dodać twojego certyfikatu do szyfrowania do listy odbiorców.</source>
        <translation>Не вдається додати ваш сертифікат для шифрування до списку одержувачів.</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Lista odbiorców:</source>
        <translation>Список одержувачів:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Wystawca: </source>
        <translation>Видавець: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;i&gt;Wystawca&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Видавець&lt;/i&gt;: </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nr seryjny certyfikatu: </source>
        <translation>Серійний номер сертифіката: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;i&gt;Nr seryjny certyfikatu&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Серійний номер сертифіката&lt;/i&gt;: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Początek okresu ważności certyfikatu: </source>
        <translation>Початок терміну дії сертифіката: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;i&gt;Początek okresu ważności certyfikatu&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Початок терміну дії сертифіката&lt;/i&gt;: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Koniec okresu ważności certyfikatu: </source>
        <translation>Кінець терміну дії сертифіката: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;i&gt;Koniec okresu ważności certyfikatu&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Кінець терміну дії сертифіката&lt;/i&gt;: </translation>
    </message>
</context>
<context>
    <name>QDialog</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionDialog.cpp" line="-430"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionQThread.cpp" line="+54"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+169"/>
        <source>Dokument pominięty na żądanie użytkownika</source>
        <translation>Документ пропущено на вимогу користувача</translation>
    </message>
    <message>
        <location line="+32"/>
        <location filename="../actions/MorvelanActionThreads.cpp" line="+102"/>
        <source>Błąd weryfikacji podpisu: </source>
        <translation>Помилка перевірки підпису: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd tworzenia postaci LONG: </source>
        <translation>Помилка створення форми LONG: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd tworzenia postaci archiwalnej: </source>
        <translation>Помилка створення архівної форми: </translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Brak Pinu tokenu do podpisu!</source>
        <translation>Немає PIN-коду токена для підпису!</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błędny Pin!</source>
        <translation>Неправильний PIN!</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtx.cpp" line="+140"/>
        <source>Kod błędu: </source>
        <translation>Код помилки: </translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxModel.cpp" line="+60"/>
        <source>Skrót wiadomości (Message digest)</source>
        <translation>Дайджест повідомлення (Message digest)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ zawartości (Content type)</source>
        <translation>Тип вмісту (Content type)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Deklarowany czas złożenia podpisu (Signing time)</source>
        <translation>Заявлений час створення підпису (Signing time)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Certyfikat klucza podpisującego (Signing certificate)</source>
        <translation>Сертифікат ключа підписування (Signing certificate)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Polityka podpisu</source>
        <translation>Політика підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Random nonce</source>
        <translation>Випадкове число (Random nonce)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer kolejny (Sequence number)</source>
        <translation>Порядковий номер (Sequence number)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Content hint</source>
        <translation>Підказка щодо вмісту (Content hint)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Issuer and Serial Number</source>
        <translation>Видавець і серійний номер (Issuer and Serial Number)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Signed file name</source>
        <translation>Ім’я підписаного файлу (Signed file name)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Rodzaj zobowiązania (Commitment type)</source>
        <translation>Тип зобов’язання (Commitment type)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Signature production place</source>
        <translation>Місце створення підпису (Signature production place)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rola, w której występuje podpisujący (Signer Role)</source>
        <translation>Роль, у якій виступає підписувач (Signer Role)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Data object format</source>
        <translation>Формат об’єкта даних (Data object format)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany typ atrybutu</source>
        <translation>Невідомий тип атрибута</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Dokument</source>
        <translation>Документ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Plik z podpisem</source>
        <translation>Файл із підписом</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Format podpisu</source>
        <translation>Формат підпису</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Typ podpisu</source>
        <translation>Тип підпису</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dokumenty odłączone</source>
        <translation>Відокремлені документи</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Plik nie zawiera poprawnego podpisu.</source>
        <translation>Файл не містить коректного підпису.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-7"/>
        <source>Błąd podczas analizy pliku z podpisem.</source>
        <translation>Помилка під час аналізу файлу з підписом.</translation>
    </message>
    <message>
        <location line="+53"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+323"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+27"/>
        <source>Brak podpisów</source>
        <translation>Немає підписів</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+130"/>
        <location filename="../viewers/ReportSections.cpp" line="+215"/>
        <source>Podpis</source>
        <translation>Підпис</translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+52"/>
        <source>Certyfikat podpisującego</source>
        <translation>Сертифікат підписувача</translation>
    </message>
    <message>
        <location line="-46"/>
        <location line="+52"/>
        <source>Podpisane atrybuty</source>
        <translation>Підписані атрибути</translation>
    </message>
    <message>
        <location line="-45"/>
        <source>Forma podpisu</source>
        <translation>Форма підпису</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Kontrpodpisy zagnieżdżone głębiej niż %1 poziomy nie zostały pokazane.
</source>
        <translation>Контрпідписи, вкладені глибше ніж на %1 рівні, не показано.
</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Kontrpodpis</source>
        <translation>Контрпідпис</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxTasks.cpp" line="+153"/>
        <source>wskazana ścieżka jest katalogiem, a nie plikiem</source>
        <translation>вказаний шлях є каталогом, а не файлом</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>plik nie istnieje</source>
        <translation>файл не існує</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtx.cpp" line="-18"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-43"/>
        <source>Nie można zweryfikować pliku %1: %2</source>
        <translation>Неможливо перевірити файл %1: %2</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxTasks.cpp" line="+3"/>
        <location line="+10"/>
        <location line="+51"/>
        <source>nie można odczytać pliku</source>
        <translation>не вдається прочитати файл</translation>
    </message>
    <message>
        <location line="-59"/>
        <source>plik jest pusty</source>
        <translation>файл порожній</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+61"/>
        <source>plik nie jest dokumentem PDF</source>
        <translation>файл не є документом PDF</translation>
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
        <translation>файл PDF пошкоджено</translation>
    </message>
    <message>
        <location line="-90"/>
        <location line="+65"/>
        <source>plik PDF jest uszkodzony (nie ma w nim stron)</source>
        <translation>файл PDF пошкоджено (у ньому немає сторінок)</translation>
    </message>
    <message>
        <location line="-52"/>
        <location line="+72"/>
        <source>plik PDF jest uszkodzony (błąd odczytu przy bajcie %1)</source>
        <translation>файл PDF пошкоджено (помилка читання в байті %1)</translation>
    </message>
    <message>
        <location line="+162"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="-123"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+48"/>
        <source>Liczba podpisów: </source>
        <translation>Кількість підписів: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podpis numer: </source>
        <translation>Підпис номер: </translation>
    </message>
    <message>
        <location line="+12"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="-232"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-83"/>
        <source>Rodzaj pieczęci: kwalifikowana</source>
        <translation>Вид печатки: кваліфікована</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+0"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+0"/>
        <source>Rodzaj podpisu: kwalifikowany</source>
        <translation>Вид підпису: кваліфікований</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+2"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+2"/>
        <source>Rodzaj pieczęci: zaawansowana, weryfikowana kwalifikowanym certyfikatem</source>
        <translation>Вид печатки: удосконалена, перевірена кваліфікованим сертифікатом</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+1"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+1"/>
        <source>Rodzaj podpisu: zaawansowany, weryfikowany kwalifikowanym certyfikatem</source>
        <translation>Вид підпису: удосконалений, перевірений кваліфікованим сертифікатом</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+2"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+1"/>
        <source>Rodzaj pieczęci: niekwalifikowana</source>
        <translation>Вид печатки: некваліфікована</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+0"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+0"/>
        <source>Rodzaj podpisu: niekwalifikowany</source>
        <translation>Вид підпису: некваліфікований</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+92"/>
        <source>Typ podpisu: </source>
        <translation>Тип підпису: </translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxTrees.cpp" line="+106"/>
        <location filename="../viewers/ReportSections.cpp" line="-151"/>
        <source>Znaczniki czasu: </source>
        <translation>Позначки часу: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Znacznik czasu</source>
        <translation>Позначка часу</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Znacznik czasu. Nie można pobrać informacji o znaczniku.</source>
        <translation>Позначка часу. Неможливо отримати інформацію про позначку.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Znacznik czasu. Nie można pobrać informacji o statusie znacznika.</source>
        <translation>Позначка часу. Неможливо отримати інформацію про статус позначки.</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../viewers/ReportSections.cpp" line="+6"/>
        <source>Archiwalne znaczniki czasu: </source>
        <translation>Архівні позначки часу: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Archiwalny znacznik czasu</source>
        <translation>Архівна позначка часу</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Archiwalny znacznik czasu. Nie można pobrać informacji o znaczniku.</source>
        <translation>Архівна позначка часу. Неможливо отримати інформацію про позначку.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Archiwalny znacznik czasu. Nie można pobrać informacji o statusie znacznika.</source>
        <translation>Архівна позначка часу. Неможливо отримати інформацію про статус позначки.</translation>
    </message>
    <message>
        <location line="+54"/>
        <source>Wystawiony przez:</source>
        <translation>Видавець:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nie można uzyskać informacji o wystawcy znacznika. Brak identyfikatora wyróżniającego.</source>
        <translation>Неможливо отримати інформацію про видавця позначки. Відсутній розрізнювальний ідентифікатор.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+107"/>
        <source>Nie został uwzględniony przy weryfikacji podpisu</source>
        <translation>Не враховано під час перевірки підпису</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../viewers/ReportSections.cpp" line="+6"/>
        <source> nieweryfikowalny</source>
        <translation> не піддається перевірці</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+4"/>
        <source> niepoprawny</source>
        <translation> некоректна</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+5"/>
        <source> nie w pełni zweryfikowany</source>
        <translation> перевірена не повністю</translation>
    </message>
    <message>
        <location line="+110"/>
        <source>Kontrasygnaty zagnieżdżone głębiej niż %1 poziomy nie zostały pokazane ani zweryfikowane (pominięto: %2).</source>
        <translation>Контрасигнатури, вкладені глибше ніж на %1 рівні, не показано й не перевірено (пропущено: %2).</translation>
    </message>
    <message>
        <location line="+9"/>
        <location filename="../viewers/ReportSections.cpp" line="-75"/>
        <source>Kontrasygnaty: </source>
        <translation>Контрасигнатури: </translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+2"/>
        <source>Kontrasygnata </source>
        <translation>Контрасигнатура </translation>
    </message>
    <message>
        <location line="+11"/>
        <location filename="../viewers/ReportSections.cpp" line="+7"/>
        <source>Certyfikat jest certyfikatem kwalifikowanym</source>
        <translation>Сертифікат є кваліфікованим сертифікатом</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Certyfikat NIE jest certyfikatem kwalifikowanym</source>
        <translation>Сертифікат НЕ є кваліфікованим сертифікатом</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Podpisana przez:</source>
        <translation>Підписано:</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="-162"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK, klucze na karcie procesorowej</source>
        <translation>OK, ключі на мікропроцесорній картці</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK, klucze na karcie kryptoptocesorowej</source>
        <translation>OK, ключі на криптопроцесорній картці</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK, klucze na Tessarin Vorta</source>
        <translation>OK, ключі на Tessarin Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpiły ostrzeżenia: użyj mrvGetWarnings aby je pobrać !!!</source>
        <translation>Виникли попередження: скористайтеся mrvGetWarnings, щоб їх отримати !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny parametr wywołania funkcji API !!!</source>
        <translation>Неправильний параметр виклику функції API !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny kontekst podany funkcji API !!!</source>
        <translation>Неправильний контекст, переданий функції API !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>API nie zainicjowane !!!</source>
        <translation>API не ініціалізовано !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontekst nie jest uwierzytelniony: zapisz PIN (mrvStorePIN) i wywołaj mrvAuthenticateEx !!!</source>
        <translation>Контекст не автентифіковано: збережіть PIN (mrvStorePIN) і викличте mrvAuthenticateEx !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak poprawnej konfiguracji w rejestrze !!!</source>
        <translation>Немає правильної конфігурації в реєстрі !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze lub certyfikaty użytkownika nie zainstalowane !!!</source>
        <translation>Ключі або сертифікати користувача не встановлено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieustawiona zmienna środowiskowa MRV_HOME !!!</source>
        <translation>Не встановлено змінну середовища MRV_HOME !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd inicjowania biblioteki Windows Socket !!!</source>
        <translation>Помилка ініціалізації бібліотеки Windows Socket !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak możliwości zbudowania ścieżki certyfikacji dla klucza podpisującego !!!</source>
        <translation>Неможливо побудувати шлях сертифікації для ключа підписування !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz lub certyfikat do szyfrowania niezainstalowany !!!</source>
        <translation>Ключ або сертифікат для шифрування не встановлено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz lub certyfikat do podpisywania niezainstalowany !!!</source>
        <translation>Ключ або сертифікат для підписування не встановлено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak ziarna !!!</source>
        <translation>Немає початкового значення (seed) !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak konfiguracji !!!</source>
        <translation>Немає конфігурації !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt wiele kluczy pasujących do profilu użytkownika !!!</source>
        <translation>Забагато ключів, що відповідають профілю користувача !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt wiele kart TMR pasujących do profilu użytkownika !!!</source>
        <translation>Забагато карток TMR, що відповідають профілю користувача !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu tokena zawierającego klucz do podpisywania !!!</source>
        <translation>Немає PIN-коду токена з ключем для підписування !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu tokena zawierającego klucz do deszyfrowania !!!</source>
        <translation>Немає PIN-коду токена з ключем для розшифрування !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznaleziona biblioteka urządzenia Tessarin Vorta !!!</source>
        <translation>Не знайдено бібліотеку пристрою Tessarin Vorta !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznaleziono zainicjowanego urządzenia Tessarin Vorta !!!</source>
        <translation>Не знайдено ініціалізованого пристрою Tessarin Vorta !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Urządzenie Tessarin Vorta zwróciło błąd nr %X !!!</source>
        <translation>Пристрій Tessarin Vorta повернув помилку № %X !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta TMR nie została znaleziona !!!</source>
        <translation>Картку TMR не знайдено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie zdefiniowano biblioteki PKCS#11 !!!</source>
        <translation>Не визначено бібліотеку PKCS#11 !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd inicjowania biblioteki PKCS#11 !!!</source>
        <translation>Помилка ініціалізації бібліотеки PKCS#11 !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta nie została znaleziona !!!</source>
        <translation>Картку не знайдено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd komunikacji z kartą !!!</source>
        <translation>Помилка зв’язку з карткою !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta zablokowana !!!</source>
        <translation>Картку заблоковано !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne hasło/PIN lub naruszona integralność pliku bezpieczeństwa !!!</source>
        <translation>Неправильний пароль/PIN або порушено цілісність файлу безпеки !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku wejściowego !!!</source>
        <translation>Помилка відкриття вхідного файлу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik wejściowy jest pusty</source>
        <translation>Вхідний файл порожній</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku wyjściowego !!!</source>
        <translation>Помилка відкриття вихідного файлу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku tymczasowego !!!</source>
        <translation>Помилка відкриття тимчасового файлу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd odczytu pliku wejściowego !!!</source>
        <translation>Помилка читання вхідного файлу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd odczytu pliku tymczasowego !!!</source>
        <translation>Помилка читання тимчасового файлу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd zapisu pliku tymczasowego !!!</source>
        <translation>Помилка запису тимчасового файлу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd zapisu pliku wyjściowego !!!</source>
        <translation>Помилка запису вихідного файлу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat nie jest autocertyfikatem CCK</source>
        <translation>Сертифікат не є самопідписаним сертифікатом CCK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowany certyfikat !!!</source>
        <translation>Строк дії сертифіката минув !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat przed okresem ważności !!!</source>
        <translation>Строк дії сертифіката ще не настав !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm wewnątrz certyfikatu !!!</source>
        <translation>Невідомий алгоритм у сертифікаті !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć certyfikatu do weryfikacji scieżki !!!</source>
        <translation>Не можу знайти сертифікат для перевірки шляху !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unieważniony certyfikat !!!</source>
        <translation>Сертифікат відкликано !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zawieszony certyfikat !!!</source>
        <translation>Сертифікат призупинено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny podpis pod certyfikatem !!!</source>
        <translation>Неправильний підпис під сертифікатом !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat na ścieżce nie zawiera akceptowanych polityk</source>
        <translation>Сертифікат у шляху не містить прийнятних політик</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć certyfikatu użytkownika !!!</source>
        <translation>Не можу знайти сертифікат користувача !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+78"/>
        <source>Błędny format certyfikatu</source>
        <translation>Неправильний формат сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Profil wskazanego certyfikatu jest niezgodny z wymaganiami pakietu !!!</source>
        <translation>Профіль зазначеного сертифіката не відповідає вимогам пакета !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany certyfikat nie jest podpisany przez urząd ds. certyfikatów, którego klucz użytkownik posiada !!!</source>
        <translation>Зазначений сертифікат не підписаний центром сертифікації, ключ якого має користувач !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Użytkownik nie posiada klucza prywatnego, który jest do pary ze wskazanym certyfikatem !!!</source>
        <translation>Користувач не має закритого ключа, що відповідає зазначеному сертифікату !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format klucza sesyjnego !!!</source>
        <translation>Неправильний формат сеансового ключа !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd dopełnienia DES !!!</source>
        <translation>Помилка доповнення DES !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość zaszyfrowanego DES-em pliku nie jest wielokrotnością 8 bajtów !!!</source>
        <translation>Довжина зашифрованого DES файлу не кратна 8 байтам !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd szyfrowania RSA !!!</source>
        <translation>Помилка шифрування RSA !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz publiczny w przekształceniu RSA bądź ECDSA!!!</source>
        <translation>Неправильний відкритий ключ у перетворенні RSA або ECDSA!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz prywatny w przekształceniu RSA bądź ECDSA!!!</source>
        <translation>Неправильний закритий ключ у перетворенні RSA або ECDSA!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku bezpieczeństwa !!!</source>
        <translation>Помилка відкриття файлу безпеки !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format pliku bezpieczeństwa !!!</source>
        <translation>Неправильний формат файлу безпеки !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd odczytu pliku bezpieczeństwa !!!</source>
        <translation>Помилка читання файлу безпеки !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd zapisu pliku bezpieczeństwa !!!</source>
        <translation>Помилка запису файлу безпеки !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Próba odbioru przeterminowanej wiadomości CRL !!!</source>
        <translation>Спроба отримати прострочене повідомлення CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format listy CRL !!!</source>
        <translation>Неправильний формат списку CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format wiadomości MORVELAN !!!</source>
        <translation>Неправильний формат повідомлення MORVELAN !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik wejściowy nie jest w formacie MORVELAN !!!</source>
        <translation>Вхідний файл не у форматі MORVELAN !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć ważnego certyfikatu odbiorcy wiadomości !!!</source>
        <translation>Не можу знайти чинний сертифікат одержувача повідомлення !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm skrótu !!!</source>
        <translation>Невідомий алгоритм геш-функції !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm szyfrowania !!!</source>
        <translation>Невідомий алгоритм шифрування !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny podpis pod wiadomością !!!</source>
        <translation>Неправильний підпис під повідомленням !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wiadomość nie jest adresowana do danego użytkownika !!!</source>
        <translation>Повідомлення не адресоване цьому користувачеві !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć certyfikatu odbiorcy !!!</source>
        <translation>Не можу знайти сертифікат одержувача !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas zapisu wiadomości DUD !!!</source>
        <translation>Помилка під час запису повідомлення DUD !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji plikowej !!!</source>
        <translation>Помилка файлової операції !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd blokady pliku !!!</source>
        <translation>Помилка блокування файлу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak pamięci !!!</source>
        <translation>Недостатньо пам’яті !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak aktualnej wiadomości CRL !!!</source>
        <translation>Немає актуального повідомлення CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista CRL nie znaleziona !!!</source>
        <translation>Список CRL не знайдено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd nawiązywania połączenia TCP/IP z serwerem certyfikatów i CRL !!!</source>
        <translation>Помилка встановлення з’єднання TCP/IP із сервером сертифікатів і CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd gniazdka TCP/IP !!!</source>
        <translation>Помилка сокета TCP/IP !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer certyfikatów i list CRL zamknął połączenie TCP/IP !!!</source>
        <translation>Сервер сертифікатів і списків CRL закрив з’єднання TCP/IP !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił timeout w komunikacji TCP/IP !!!</source>
        <translation>Перевищено час очікування в обміні TCP/IP !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odebrano niepoprawne dane z serwera !!!</source>
        <translation>Отримано некоректні дані від сервера !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak skonfigurowanego serwera !!!</source>
        <translation>Немає налаштованого сервера !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer CRL nalezy do niewlasciwego urzedu !!!</source>
        <translation>Сервер CRL належить не тому центру !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak listy CRL na serwerze !!!</source>
        <translation>На сервері немає списку CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format listy CRL otrzymanej z vessor DC !!!</source>
        <translation>Некоректний формат списку CRL, отриманого з vessor DC !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista nie może zostać odbezpieczona przy pomocy posiadanego klucza urzędu !!!</source>
        <translation>Список неможливо розблокувати наявним ключем центру !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy tryb pracy !!!</source>
        <translation>Неправильний режим роботи !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nośnik klucza nie umożliwia jego importu !!!</source>
        <translation>Носій ключа не дозволяє його імпорт !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format importowanego klucza !!!</source>
        <translation>Некоректний формат імпортованого ключа !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawne hasło chroniące importowany klucz !!!</source>
        <translation>Неправильний пароль, що захищає імпортований ключ !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm ochrony importowanego klucza !!!</source>
        <translation>Невідомий алгоритм захисту імпортованого ключа !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa logu nie została uruchomiona !!!</source>
        <translation>Службу журналу не запущено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna struktura podpisu pod wiadomością !!!</source>
        <translation>Некоректна структура підпису під повідомленням !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt krótki bufor !!!</source>
        <translation>Закороткий буфер !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak certyfikatu autora podpisu !!!</source>
        <translation>Немає сертифіката автора підпису !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator wyróżniający jest nieobecny !!!</source>
        <translation>Відсутній розрізнювальний ідентифікатор !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd przy podpisywaniu żądania znacznika czasu !!!</source>
        <translation>Помилка під час підписування запиту позначки часу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak zdefiniowanego serwera znakowania czasu !!!</source>
        <translation>Не визначено сервер позначок часу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd przy pobieraniu znacznika czasu z sieci !!!</source>
        <translation>Помилка під час отримання позначки часу з мережі !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Weryfikacja znacznika czasu nie powiodła sie !!!</source>
        <translation>Перевірка позначки часу не вдалася !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Z żadnego serwera nie udało się pobrać znacznika czasu !!!</source>
        <translation>Не вдалося отримати позначку часу з жодного сервера !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie załadowano profilu !!!</source>
        <translation>Профіль не завантажено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas inicjowania biblioteki PKCS#11 !!!</source>
        <translation>Помилка під час ініціалізації бібліотеки PKCS#11 !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak klucza odpowiadającego profilowi !!!</source>
        <translation>Немає ключа, що відповідає профілю !!!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>w profilu nie wskazano żadnego klucza</source>
        <translation>у профілі не вказано жодного ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>w slocie wskazanym w profilu nie ma tokenu</source>
        <translation>у слоті, вказаному в профілі, немає токена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>token klucza do podpisywania jest w innym slocie niż wskazany w profilu</source>
        <translation>токен ключа для підписування знаходиться в іншому слоті, ніж вказаний у профілі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>token klucza do odszyfrowywania jest w innym slocie niż wskazany w profilu</source>
        <translation>токен ключа для розшифрування знаходиться в іншому слоті, ніж вказаний у профілі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>na tokenie nie ma klucza do podpisywania wskazanego w profilu</source>
        <translation>на токені немає ключа для підписування, вказаного в профілі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>na tokenie nie ma klucza do odszyfrowywania wskazanego w profilu</source>
        <translation>на токені немає ключа для розшифрування, вказаного в профілі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Punkt zaufania istnieje w innej grupie !!!</source>
        <translation>Точка довіри існує в іншій групі !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Atrybut profilu ma wartość domyślną</source>
        <translation>Атрибут профілю має значення за замовчуванням</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Atrybut profilu nie ma wartości</source>
        <translation>Атрибут профілю не має значення</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie jest wspierana przez Vortę !!!</source>
        <translation>Довжина ключа не підтримується пристроєм Vorta !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wartość poza zakresem stosowanych typów danych !!!</source>
        <translation>Значення поза діапазоном використовуваних типів даних !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność niedostępna dla aktualnego nośnika !!!</source>
        <translation>Функція недоступна для поточного носія !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność jest niedostępna dla aktualnego formatu pliku !!!</source>
        <translation>Функція недоступна для поточного формату файлу !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny wskaźnik XPointer lub wyrażenie zwraca więcej niż 1 węzeł !!!</source>
        <translation>Неправильний вказівник XPointer або вираз повертає більше ніж 1 вузол !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transformacja XML zwróciła puste dane !!!</source>
        <translation>Перетворення XML повернуло порожні дані !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transformacja XML nie powiodła się !!!</source>
        <translation>Перетворення XML не вдалося !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd Morvelan !!!</source>
        <translation>Внутрішня помилка Morvelan !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu do nośnika punktów zaufania !!!</source>
        <translation>Немає PIN-коду до носія точок довіри !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas ładowania funkcji z biblioteki urządzenia Tessarin Vorta !!!</source>
        <translation>Помилка під час завантаження функції з бібліотеки пристрою Tessarin Vorta !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne hasło lub naruszona integralność nośnika punktów zaufania !!!</source>
        <translation>Неправильний пароль або порушено цілісність носія точок довіри !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt wiele tokenów pasujących do profilu użytkownika !!!</source>
        <translation>Забагато токенів, що відповідають профілю користувача !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat do tego zastosowania już istnieje !!!</source>
        <translation>Сертифікат для цього призначення вже існує !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz do tego zastosowania już istnieje !!!</source>
        <translation>Ключ для цього призначення вже існує !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu klucza do podpisywania !!!</source>
        <translation>Немає PIN-коду ключа для підписування !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny PIN klucza do podpisywania !!!</source>
        <translation>Неправильний PIN-код ключа для підписування !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer o takiej nazwie jest już skonfigurowany !!!</source>
        <translation>Сервер із такою назвою вже налаштовано !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Próba utworzenia zbyt dużej liczby kontekstów kryptograficznych !!!</source>
        <translation>Спроба створити забагато криптографічних контекстів !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wykryto klucz recertyfikowany dla różnych identyfikatorów wyróżniających !!!</source>
        <translation>Виявлено ключ, повторно сертифікований для різних розрізнювальних ідентифікаторів !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji ścieżki !!!</source>
        <translation>Помилка перевірки шляху !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd tworzenia archiwalnej formy podpisu !!!</source>
        <translation>Помилка створення архівної форми підпису !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd bazy danych !!!</source>
        <translation>Помилка бази даних !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skonfigurowana funkcja skrótu nie jest wspierana z aktualnym algorytmem klucza asymetrycznego !!!</source>
        <translation>Налаштована геш-функція не підтримується з поточним алгоритмом асиметричного ключа !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna wersja bazy danych</source>
        <translation>Некоректна версія бази даних</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany wyjątek</source>
        <translation>Невідомий виняток</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność nie zaimplementowana w okrojonej wersji oprogramowania</source>
        <translation>Функція не реалізована в урізаній версії програмного забезпечення</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd przy ładowaniu profilu profilu MORVELAN</source>
        <translation>Помилка під час завантаження профілю MORVELAN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd konwersji znaków z jednego systemu na inny</source>
        <translation>Помилка перетворення символів з одного кодування в інше</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Użytkownik anulował akcję</source>
        <translation>Користувач скасував дію</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak uprawnień do bazy danych</source>
        <translation>Немає прав доступу до бази даних</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer nie znaleziony</source>
        <translation>Сервер не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rekurencja : zeby pobrac crl po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać crl</source>
        <translation>Рекурсія : щоб отримати crl через https, треба перевірити сертифікат сервера, а щоб перевірити сертифікат сервера, треба отримати crl</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format listy TSL</source>
        <translation>Неправильний формат списку TSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie zdefiniowano dodatkowego nośnika punktów zaufania</source>
        <translation>Не визначено додатковий носій точок довіри</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontrasygnatę można dodawać tylko do wiadomości podpisanych</source>
        <translation>Контрасигнатуру можна додавати лише до підписаних повідомлень</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Żądanie wystawienia znacznika czasu zostało odrzucone przez serwer</source>
        <translation>Запит на видачу позначки часу відхилено сервером</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd testów poprawności biblioteki kryptograficznej libvelanpp</source>
        <translation>Помилка тестів коректності криптографічної бібліотеки libvelanpp</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu pod biblioteką (Microsoft Authenticode)</source>
        <translation>Помилка перевірки підпису під бібліотекою (Microsoft Authenticode)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Biblioteka nie jest podpisana (Microsoft Authenticode)</source>
        <translation>Бібліотеку не підписано (Microsoft Authenticode)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>W celu złożenia następnego podpisu wybierz &quot;Funkcje zaawansowane\Dodaj podpis&quot;</source>
        <translation>Щоб поставити наступний підпис, виберіть &quot;Розширені функції\Додати підпис&quot;</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie zawiera prawidłowego podpisu</source>
        <translation>Зазначений файл не містить правильного підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proszę włożyć kartę do czytnika</source>
        <translation>Вставте картку в зчитувач</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas komunikacji z kartą</source>
        <translation>Помилка під час зв’язку з карткою</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie jest plikiem XML.</source>
        <translation>Зазначений файл не є файлом XML.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak dokumentu do weryfikacji podpisu odłączonego</source>
        <translation>Немає документа для перевірки відокремленого підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można utworzyć pliku tymczasowego</source>
        <translation>Неможливо створити тимчасовий файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anulowano na żądanie użytkownika. Plik nie został zmieniony.</source>
        <translation>Скасовано на вимогу користувача. Файл не змінено.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik został zmieniony przez inny program w trakcie tej operacji i nie został zastąpiony. Wykonaj operację ponownie.</source>
        <translation>Файл було змінено іншою програмою під час цієї операції, і його не замінено. Виконайте операцію ще раз.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można usunąć pliku wejściowego</source>
        <translation>Неможливо видалити вхідний файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można zmienić nazwy pliku wyjściowego</source>
        <translation>Неможливо перейменувати вихідний файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja niedostępna dla dokumentu pdf</source>
        <translation>Операція недоступна для документа pdf</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny aplikacji</source>
        <translation>Внутрішня помилка застосунку</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można otworzyć podpisanego dokumentu</source>
        <translation>Неможливо відкрити підписаний документ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest aktualnie obsługiwane</source>
        <translation>Додавання контрпідпису до підписів у формі LONG або архівній наразі не підтримується</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista CRL jest przeterminowana</source>
        <translation>Строк дії списку CRL минув</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format listy CRL</source>
        <translation>Некоректний формат списку CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak pamięci</source>
        <translation>Недостатньо пам’яті</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd bazy danych</source>
        <translation>Помилка бази даних</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne parametry wywołania funkcji API</source>
        <translation>Неправильні параметри виклику функції API</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku wejściowego</source>
        <translation>Помилка відкриття вхідного файлу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd Morvelan</source>
        <translation>Внутрішня помилка Morvelan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>API nie zainicjowane</source>
        <translation>API не ініціалізовано</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazana lista CRL nie może być dodana do bazy danych ponieważ czas jej utworzenia jest późniejszy niż czas aktualny, należy sprawdzić aktualny czas i datę ustawione w komputerze</source>
        <translation>Зазначений список CRL неможливо додати до бази даних, оскільки час його створення пізніший за поточний час; перевірте поточні час і дату, встановлені на комп’ютері</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu pod listą CRL</source>
        <translation>Помилка перевірки підпису під списком CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd budowy ścieżki certyfikatów dla listy CRL</source>
        <translation>Помилка побудови шляху сертифікатів для списку CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd weryfikacji listy CRL</source>
        <translation>Виникла помилка перевірки списку CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd pobrania odpowiedzi OCSP</source>
        <translation>Помилка отримання відповіді OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak certyfikatu podpisującego</source>
        <translation>Немає сертифіката підписувача</translation>
    </message>
    <message>
        <location line="+144"/>
        <source>Rekurencja : żeby pobrać CRL po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać CRL</source>
        <translation>Рекурсія: щоб завантажити CRL через https, треба перевірити сертифікат сервера, а щоб перевірити сертифікат сервера, треба завантажити CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontrasygnatę można dodawać do dokumentów wyłącznie podpisanych. Dokument nie może być zaszyfrowany.</source>
        <translation>Контрпідпис можна додавати лише до підписаних документів. Документ не може бути зашифрованим.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Algorytm jest niedostępny w certyfikowanej wersji biblioteki</source>
        <translation>Алгоритм недоступний у сертифікованій версії бібліотеки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze do podpisów i szyfrowania o długości mniejszej niż 2048 bitów nie są wspierane w certyfikowanej wersji pakietu MORVELAN</source>
        <translation>Ключі для підпису та шифрування довжиною менше 2048 біт не підтримуються в сертифікованій версії пакета MORVELAN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd pobierania kontekstu CSP</source>
        <translation>Помилка отримання контексту CSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono zestawu kluczy użytkownika</source>
        <translation>Набір ключів користувача не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd biblioteki PKCS#11</source>
        <translation>Помилка бібліотеки PKCS#11</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd generowania sekretu z wykorzystaniem schematu ECIES</source>
        <translation>Помилка генерування секрету за схемою ECIES</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można wykonać żądanej operacji ze względu na niewłaściwy algorytm klucza użytkownika</source>
        <translation>Неможливо виконати запитану операцію через невідповідний алгоритм ключа користувача</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze do podpisów i szyfrowania o rzędzie ciała krzywej mniejszym niż 160 bitów nie są wspierane w certyfikowanej wersji biblioteki</source>
        <translation>Ключі для підпису та шифрування з порядком поля кривої менше 160 біт не підтримуються в сертифікованій версії бібліотеки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze DSA nie są wspierane w certyfikowanej wersji biblioteki</source>
        <translation>Ключі DSA не підтримуються в сертифікованій версії бібліотеки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podpisy Tolvo nie są wspierane w bieżącej bibliotece PKCS#11. Aby skorzystać z podpisów Tolvo pobierz najnowszą wersję oprogramowania KARVEN ze strony https://www.morvelan.example/</source>
        <translation>Підписи Tolvo не підтримуються поточною бібліотекою PKCS#11. Щоб користуватися підписами Tolvo, завантажте найновішу версію програмного забезпечення KARVEN із сайту https://www.morvelan.example/</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transakcja podpisu nie została potwierdzona w aplikacji Tolvo.</source>
        <translation>Транзакцію підпису не підтверджено в застосунку Tolvo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas utworzenia listy CRL jest późniejszy niż aktualny czas.</source>
        <translation>Час створення списку CRL пізніший за поточний час.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystapił błąd połączenia z serverem Tovlo/Vardo</source>
        <translation>Помилка з&apos;єднання з сервером Tolvo/Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik nie jest plikiem PDF</source>
        <translation>Файл не є файлом PDF</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz publiczny !!!</source>
        <translation>Неправильний відкритий ключ !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz prywatny !!!</source>
        <translation>Неправильний закритий ключ !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak nazwy profilu !!!</source>
        <translation>Немає назви профілю !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny numer strony wizualizacji podpisu PDF !!!</source>
        <translation>Неправильний номер сторінки візуалізації підпису PDF !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny prostokąt wizualizacji podpisu PDF !!!</source>
        <translation>Неправильний прямокутник візуалізації підпису PDF !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik PDF jest zaszyfrowany !!!</source>
        <translation>Файл PDF зашифровано !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format dokumentu XML !!!</source>
        <translation>Неправильний формат документа XML !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie załadowano europejskiej listy zaufanych usług !!!</source>
        <translation>Європейський довірчий список не завантажено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak pliku podpisanego podpisem zewnętrznym !!!</source>
        <translation>Немає файлу, підписаного зовнішнім підписом !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie załadowano polskiej listy zaufanych usług !!!</source>
        <translation>Польський довірчий список не завантажено !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono tokena z kluczem do podpisywania !!!</source>
        <translation>Не знайдено токена з ключем для підпису !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie pasuje do długości skrótu !!!</source>
        <translation>Довжина ключа не відповідає довжині геш-значення !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak możliwości zbudowania ścieżki certyfikacji dla wystawcy listy CRL.</source>
        <translation>Неможливо побудувати шлях сертифікації для видавця списку CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji listy CRL.</source>
        <translation>Помилка перевірки списку CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Koniec listy</source>
        <translation>Кінець списку</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upłynął czas ważności PINu</source>
        <translation>Термін дії PIN-коду минув</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik jest plikiem podpisanym podpisem zewnętrznym</source>
        <translation>Файл підписано зовнішнім підписом</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd uwierzytelnienia</source>
        <translation>Помилка автентифікації</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisu.</source>
        <translation>Помилка служби підпису.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status sesji podpisu</source>
        <translation>Неправильний стан сеансу підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd komunikacji sieciowej</source>
        <translation>Помилка мережевого зв&apos;язку</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd serwera</source>
        <translation>Помилка сервера</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny alias</source>
        <translation>Неправильний псевдонім</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak konfiguracji usługi Vardo</source>
        <translation>Службу Vardo не налаштовано</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieobsługiwany algorytm skrótu</source>
        <translation>Непідтримуваний алгоритм гешування</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono identyfikatora klucza w usłudze Vardo</source>
        <translation>Ідентифікатор ключа не знайдено в службі Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny token uwierzytelniający usługi Vardo</source>
        <translation>Неправильний токен автентифікації служби Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz usługi Vardo użyty poza dozwolonym czasem</source>
        <translation>Ключ служби Vardo використано поза дозволеним часом</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny status certyfikatu klucza usługi Vardo</source>
        <translation>Неправильний стан сертифіката ключа служби Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar grafiki</source>
        <translation>Завеликий розмір зображення</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisu</source>
        <translation>Помилка служби підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd usługi Tolvo</source>
        <translation>Внутрішня помилка служби Tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można odnaleźć adresu serwera</source>
        <translation>Неможливо знайти адресу сервера</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format adresu URL</source>
        <translation>Неправильний формат адреси URL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia SSL z usługą Vardo</source>
        <translation>Помилка з&apos;єднання SSL зі службою Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd certyfikatu SSL usługi Vardo</source>
        <translation>Помилка сертифіката SSL служби Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar pliku wejściowego</source>
        <translation>Завеликий розмір вхідного файлу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji usługi Vardo</source>
        <translation>Сеанс служби Vardo не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sesja usługi Vardo wygasła</source>
        <translation>Сеанс служби Vardo завершився</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa Vardo nie może podpisać dokumentu</source>
        <translation>Служба Vardo не може підписати документ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa Vardo nie może dodać formy długoterminowej podpisu</source>
        <translation>Служба Vardo не може додати довгострокову форму підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa Vardo nie może dodać archiwalnej formy podpisu</source>
        <translation>Служба Vardo не може додати архівну форму підпису</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxSign.cpp" line="+116"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak uprawnień do folderu</source>
        <translation>Немає дозволу на доступ до теки</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Niepoprawna wizualizacja podpisu usługi Vardo</source>
        <translation>Неправильна візуалізація підпису служби Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji usługi Tolvo</source>
        <translation>Сеанс служби Tolvo не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd certyfikatu SSL usługi Tolvo</source>
        <translation>Помилка сертифіката SSL служби Tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia SSL z usługą Tolvo</source>
        <translation>Помилка з&apos;єднання SSL зі службою Tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne wyrażenie XPath lub wyrażenie nie wskazuje żadnego elementu dokumentu XML !!!</source>
        <translation>Неправильний вираз XPath або вираз не вказує на жоден елемент документа XML !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokument PDF jest certyfikowany bez prawa zmian !!!</source>
        <translation>Документ PDF сертифіковано без права змін !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik PDF używa nieobsługiwanej funkcji !!!</source>
        <translation>Файл PDF використовує непідтримувану функцію !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokument zmieniono po podpisaniu</source>
        <translation>Документ змінено після підписання</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sukces</source>
        <translation>Успіх</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji RSA</source>
        <translation>Помилка операції RSA</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format wiadomości CRL</source>
        <translation>Неправильний формат повідомлення CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import przeterminowanej listy CRL</source>
        <translation>Імпорт простроченого списку CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny podpis pod CRL</source>
        <translation>Неправильний підпис CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator wyróżniający wystawcy CRL nie odpowiada certyfikatowi CCK Vorty</source>
        <translation>Відмітне ім&apos;я видавця CRL не відповідає сертифікату CCK Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd urządzenia vorta</source>
        <translation>Помилка пристрою Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka certyfikacji nie znaleziona</source>
        <translation>Шлях сертифікації не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka certyfikacji nie zweryfikowana</source>
        <translation>Шлях сертифікації не перевірено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji na pliku</source>
        <translation>Помилка операції з файлом</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat już istnieje</source>
        <translation>Сертифікат уже існує</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format certyfikatu</source>
        <translation>Неправильний формат сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CRL nie znaleziony</source>
        <translation>CRL не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd nawiązywania połączenia</source>
        <translation>Помилка встановлення з&apos;єднання</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędna nazwa użytkownika lub hasło dostępu do serwera</source>
        <translation>Неправильне ім&apos;я користувача або пароль доступу до сервера</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer zamknął połączenie</source>
        <translation>Сервер закрив з&apos;єднання</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd gniazdka</source>
        <translation>Помилка сокета</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczony limit czasu oczekiwania</source>
        <translation>Перевищено час очікування</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczony limit rozmiaru obiektów</source>
        <translation>Перевищено обмеження розміру об&apos;єктів</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd inicjacji WindowsSocket</source>
        <translation>Помилка ініціалізації WindowsSocket</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja przerwana przez użytkownika</source>
        <translation>Операцію перервано користувачем</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd protokołu</source>
        <translation>Помилка протоколу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można pobrać wskazanego pliku</source>
        <translation>Неможливо завантажити вказаний файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer odrzuca wykonanie polecenia</source>
        <translation>Сервер відмовляється виконати команду</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format danych z sieci</source>
        <translation>Неправильний формат даних із мережі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>W identyfikatorze wyróżniającym brak pola wybranego typu</source>
        <translation>У відмітному імені немає поля вибраного типу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer o podanej nazwie już istnieje</source>
        <translation>Сервер із такою назвою вже існує</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CRL pobrany z sieci należy do niewłaściwego urzędu</source>
        <translation>CRL, завантажений із мережі, належить не тому органу</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Bufor zbyt krótki</source>
        <translation>Буфер закороткий</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany typ ciagu</source>
        <translation>Невідомий тип рядка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany rodzaj atrybutu</source>
        <translation>Невідомий вид атрибута</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wartość domyślna</source>
        <translation>Типове значення</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak wartości</source>
        <translation>Немає значення</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak profilu</source>
        <translation>Немає профілю</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Inny błąd</source>
        <translation>Інша помилка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieobecny PIN</source>
        <translation>PIN-код відсутній</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Obiekt nie znaleziony</source>
        <translation>Об&apos;єкт не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas kopiowania domyślnej bazy danych</source>
        <translation>Помилка під час копіювання типової бази даних</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie jest wspierana przez Vortę</source>
        <translation>Довжина ключа не підтримується Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas utworzenia listy CRL późniejszy niż czas aktualny</source>
        <translation>Час створення списку CRL пізніший за поточний час</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Baza danych nie znaleziona</source>
        <translation>Базу даних не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odpowiedź OCSP zawiera informację o błędzie, jest niepoprawna, lub nie odpowiada certyfikatowi</source>
        <translation>Відповідь OCSP містить інформацію про помилку, є неправильною або не відповідає сертифікату</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wymagane uwierzytelnienie proxy</source>
        <translation>Потрібна автентифікація проксі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna nazwa użytkownika lub hasło dla serwera proxy</source>
        <translation>Неправильне ім&apos;я користувача або пароль для проксі-сервера</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rekurencja: żeby pobrać crl po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać crl po https</source>
        <translation>Рекурсія: щоб завантажити CRL через https, треба перевірити сертифікат сервера, а щоб перевірити сертифікат сервера, треба завантажити CRL через https</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność nie zaimplementowana</source>
        <translation>Функціональність не реалізовано</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>nieznana</source>
        <translation>невідома</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Urządzenie Tessarin Vorta zwróciło błąd</source>
        <translation>Пристрій Tessarin Vorta повернув помилку</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+386"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="-259"/>
        <source>Brak możliwości zbudowania ścieżki certyfikacji</source>
        <translation>Неможливо побудувати шлях сертифікації</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Niepoprawna wartość podpisu RSA/DSA/... (matematycznie)</source>
        <translation>Некоректне значення підпису RSA/DSA/... (математично)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna wartość podpisu RSA/DSA/... (składniowo)</source>
        <translation>Некоректне значення підпису RSA/DSA/... (синтаксично)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niezgodność podpisu ze skrótem wiadomości</source>
        <translation>Невідповідність підпису дайджесту повідомлення</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka zawiera unieważniony certyfikat</source>
        <translation>Шлях містить відкликаний сертифікат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka zawiera certyfikat będący poza okresem ważności</source>
        <translation>Шлях містить сертифікат поза строком дії</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka nie spełnia wymagań polityk użytkownika</source>
        <translation>Шлях не відповідає вимогам політик користувача</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak listy CRL lub odpowiedzi OCSP</source>
        <translation>Немає списку CRL або відповіді OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowana lista CRL lub odpowiedź OCSP</source>
        <translation>Прострочений список CRL або відповідь OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista CRL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu</source>
        <translation>Список CRL або відповідь OCSP раніші за дату створення підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak listy ARL lub odpowiedzi OCSP</source>
        <translation>Немає списку ARL або відповіді OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowana lista ARL lub odpowiedź OCSP</source>
        <translation>Прострочений список ARL або відповідь OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista ARL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu</source>
        <translation>Список ARL або відповідь OCSP раніші за дату створення підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka zawiera zawieszony certyfikat</source>
        <translation>Шлях містить призупинений сертифікат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji ścieżki</source>
        <translation>Помилка перевірки шляху</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie powiodło się pobranie listy CRL niezbędnej do weryfikacji certyfikatu</source>
        <translation>Не вдалося отримати список CRL, потрібний для перевірки сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie powiodło się pobranie listy ARL niezbędnej do weryfikacji certyfikatu</source>
        <translation>Не вдалося отримати список ARL, потрібний для перевірки сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji archiwalnego znacznika czasu</source>
        <translation>Помилка перевірки архівної позначки часу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna struktura podpisu PKCS#7/XAdES/...</source>
        <translation>Некоректна структура підпису PKCS#7/XAdES/...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak ważnej listy CRL dla przeterminowanego certyfikatu podpisującego</source>
        <translation>Немає чинного списку CRL для сертифіката підписувача, строк дії якого минув</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas wystawienia znacznika czasu jest późniejszy od czasu, na który jest weryfikowany</source>
        <translation>Час видачі позначки часу пізніший за час, на який виконується перевірка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podpis matematycznie poprawny ale brak możliwości zbudowania ścieżki certyfikacji</source>
        <translation>Підпис математично коректний, але неможливо побудувати шлях сертифікації</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres</source>
        <translation>Адреса</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod pocztowy</source>
        <translation>Поштовий індекс</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kraj</source>
        <translation>Країна</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opis</source>
        <translation>Опис</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>E-mail</source>
        <translation>Електронна пошта</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu</source>
        <translation>Номер телефону</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kwalifikator DN</source>
        <translation>Кваліфікатор DN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator użytkownika</source>
        <translation>Ідентифікатор користувача</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Imię</source>
        <translation>Ім’я</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unikalny identyfikator</source>
        <translation>Унікальний ідентифікатор</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Miejscowość</source>
        <translation>Населений пункт</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu ISDN</source>
        <translation>Номер телефону ISDN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa powszechna</source>
        <translation>Загальне ім’я</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Organizacja</source>
        <translation>Організація</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres ulicy</source>
        <translation>Вулиця</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres niestrukturalny</source>
        <translation>Неструктурована адреса</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny</source>
        <translation>Серійний номер</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Województwo</source>
        <translation>Область</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tytuł</source>
        <translation>Посада</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jednostka organizacyjna</source>
        <translation>Підрозділ організації</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwisko</source>
        <translation>Прізвище</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa niestrukturalna</source>
        <translation>Неструктуроване ім’я</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pseudonim</source>
        <translation>Псевдонім</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa domeny</source>
        <translation>Доменне ім’я</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator organizacji</source>
        <translation>Ідентифікатор організації</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak tokenu z kluczem do podpisu</source>
        <translation>Немає токена з ключем для підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd protokołu TLS</source>
        <translation>Помилка протоколу TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd socka</source>
        <translation>Помилка сокета</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono konta</source>
        <translation>Обліковий запис не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono urządzenia</source>
        <translation>Пристрій не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd aktywacji</source>
        <translation>Помилка активації</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono transakcji</source>
        <translation>Транзакцію не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd powiadomienia</source>
        <translation>Помилка сповіщення</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny status urządzenia</source>
        <translation>Неправильний статус пристрою</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upłynął okres ważności certyfikatu</source>
        <translation>Строк дії сертифіката минув</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyjątek certyfikatu</source>
        <translation>Виняток сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat nie znaleziony</source>
        <translation>Сертифікат не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono prawidłowego certyfikatu</source>
        <translation>Не знайдено правильного сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator urządzenia został już wygenerowany</source>
        <translation>Ідентифікатор пристрою вже згенеровано</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status transakcji</source>
        <translation>Неправильний статус транзакції</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status konta</source>
        <translation>Неправильний статус облікового запису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Generowanie kodu aktywacyjnego</source>
        <translation>Генерування коду активації</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd generacji QR kodu</source>
        <translation>Помилка генерування QR-коду</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieunikalny identyfikator klucza</source>
        <translation>Неунікальний ідентифікатор ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status sesji podpisywania</source>
        <translation>Неправильний статус сеансу підписування</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji podpisywania</source>
        <translation>Сеанс підписування не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Akcja nie znaleziona</source>
        <translation>Дію не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Osiągnięto limit SMS-ów</source>
        <translation>Досягнуто ліміту SMS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd</source>
        <translation>Внутрішня помилка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd ładowania klucza</source>
        <translation>Помилка завантаження ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne hasło klucza</source>
        <translation>Неправильний пароль ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz zablokowany</source>
        <translation>Ключ заблоковано</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak klucza do podpisu</source>
        <translation>Немає ключа для підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji</source>
        <translation>Сеанс не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprany status certyfikatu</source>
        <translation>Неправильний статус сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak przepustowości</source>
        <translation>Недостатня пропускна здатність</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono klucza</source>
        <translation>Ключ не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne żądanie</source>
        <translation>Неправильний запит</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak certyfikatu</source>
        <translation>Немає сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podpisu</source>
        <translation>Помилка підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędna długość klucza</source>
        <translation>Неправильна довжина ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieprawidłowy status identyfikatora urządzenia</source>
        <translation>Неправильний статус ідентифікатора пристрою</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wiadomość nie została odebrana</source>
        <translation>Повідомлення не отримано</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono wiadomości</source>
        <translation>Повідомлення не знайдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas utworzenia listy CRL jest późniejszy niż aktualny czas</source>
        <translation>Час створення списку CRL пізніший за поточний час</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu pod listą CRL.</source>
        <translation>Помилка перевірки підпису під списком CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd budowy ścieżki certyfikatów dla listy CRL.</source>
        <translation>Помилка побудови шляху сертифікатів для списку CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skrot SHA256 z dokumentu:</source>
        <translation>Геш SHA256 документа:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz użytkownika może służyć do składania bezpiecznych podpisów elektronicznych</source>
        <translation>Ключ користувача може використовуватися для створення захищених електронних підписів</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz użytkownika służy do składania zwykłych podpisów elektronicznych</source>
        <translation>Ключ користувача використовується для створення звичайних електронних підписів</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz użytkownika służy do składania bezpiecznych podpisów elektronicznych</source>
        <translation>Ключ користувача використовується для створення захищених електронних підписів</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka certyfikacyjna zbudowana poprawnie.</source>
        <translation>Шлях сертифікації побудовано правильно.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Budowa ścieżki certyfikacyjnej certyfikatu do podpisywania użytkownika.</source>
        <translation>Побудова шляху сертифікації сертифіката користувача для підписування.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd komunikacji z kartą, biblioteka PKCS#11 zwróciła błąd: %s !!!</source>
        <translation>Помилка зв’язку з карткою, бібліотека PKCS#11 повернула помилку: %s !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia odłączonego pliku</source>
        <translation>Помилка відкриття відокремленого файлу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transakcja podpisu nie została potwierdzona w aplikacji tolvo.</source>
        <translation>Транзакцію підпису не підтверджено в застосунку tolvo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie zgadza się z długością skrótu do podpisania.</source>
        <translation>Довжина ключа не відповідає довжині гешу для підписування.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd połączenia z serwerem tolvo/vardo.</source>
        <translation>Виникла помилка з’єднання із сервером tolvo/vardo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik nie jest plikiem PDF.</source>
        <translation>Файл не є файлом PDF.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd weryfikacji listy CRL.</source>
        <translation>Виникла помилка перевірки списку CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod PIN jest przeterminowany.</source>
        <translation>Строк дії PIN-коду минув.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik został pominięty, ponieważ jest plikiem odłączonym dla innego pliku znajdującego się na liście.</source>
        <translation>Файл пропущено, оскільки він є відокремленим файлом для іншого файлу зі списку.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił problem podczas uwierzytelniania.</source>
        <translation>Виникла проблема під час автентифікації.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił bład podczas połączenia. Proszę skontaktować się z infolinią Dalvon.</source>
        <translation>Під час з’єднання виникла помилка. Зверніться на гарячу лінію Dalvon.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer zwrócił błąd. Proszę skontaktować z infolinią Dalvon.</source>
        <translation>Сервер повернув помилку. Зверніться на гарячу лінію Dalvon.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieistniejący alians certyfikatu</source>
        <translation>Неіснуючий псевдонім сертифіката</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="-161"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak uprawnień do klucza</source>
        <translation>Немає прав доступу до ключа</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak skonfigurowanego serwera do składania pieczęci elektronicznej</source>
        <translation>Немає налаштованого сервера для створення електронної печатки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewspierana funkcja skrótu</source>
        <translation>Непідтримувана геш-функція</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="-6"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak hasła do pieczęci</source>
        <translation>Немає пароля до печатки</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Zbyt duży rozmiar pliku.</source>
        <translation>Завеликий розмір файлу.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się pobrać certyfikatu.</source>
        <translation>Не вдалося отримати сертифікат.</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="+8"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Błędny certyfikat SSL</source>
        <translation>Неправильний сертифікат SSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Błąd połączenia przy pomocy SSL</source>
        <translation>Помилка з’єднання за допомогою SSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Błędny format URL.</source>
        <translation>Неправильний формат URL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Nie udało się rozpoznać adresu serwera.</source>
        <translation>Не вдалося розпізнати адресу сервера.</translation>
    </message>
    <message>
        <location line="-9"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Przekroczony czas oczekiwania.</source>
        <translation>Перевищено час очікування.</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Błędny login lub hasło</source>
        <translation>Неправильний логін або пароль</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+1"/>
        <source>Wystąpił błąd podczas połączenia</source>
        <translation>Під час з’єднання сталася помилка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny identyfikator klucza</source>
        <translation>Неправильний ідентифікатор ключа</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak skonfigurowanego serwera do składania pieczęci</source>
        <translation>Не налаштовано сервер для накладання печаток</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Zbyt duży rozmiar podpisu.</source>
        <translation>Завеликий розмір підпису.</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Sesja nie została znaleziona.</source>
        <translation>Сеанс не знайдено.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny serwera tolvo.</source>
        <translation>Внутрішня помилка сервера tolvo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny status sesji podpisującej.</source>
        <translation>Некоректний статус сеансу підписування.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz zablokowany.</source>
        <translation>Ключ заблоковано.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak klucza vardo o podanym identyfikatorze</source>
        <translation>Немає ключа vardo із зазначеним ідентифікатором</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy token autoryzacyjny vardo.</source>
        <translation>Неправильний токен авторизації vardo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny czas użycia klucza vardo</source>
        <translation>Неправильний час використання ключа vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status certyfikatu klucza vardo.</source>
        <translation>Неправильний статус сертифіката ключа vardo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar podpisu graficznego.</source>
        <translation>Завеликий розмір графічного підпису.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisującej tolvo.</source>
        <translation>Помилка служби підписування tolvo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można połączyć się do wskazanego hosta.</source>
        <translation>Неможливо під’єднатися до зазначеного хоста.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia po ssl.</source>
        <translation>Помилка з’єднання через ssl.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd certyfikatu ssl.</source>
        <translation>Помилка сертифіката ssl.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar pliku do pieczętowania.</source>
        <translation>Завеликий розмір файлу для накладення печатки.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisującej</source>
        <translation>Помилка служби підписування</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak uprawnień do folderu.</source>
        <translation>Немає прав доступу до теки.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono otwartej sesji vardo.</source>
        <translation>Не знайдено відкритого сеансу vardo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer zwrócił błąd podczas próby złożenia pieczęci na dokumencie.</source>
        <translation>Сервер повернув помилку під час спроби накласти печатку на документ.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format pliku PDF !!!</source>
        <translation>Неправильний формат файлу PDF !!!</translation>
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
        <translation>Графічний PAdES</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>podpis otaczający</source>
        <translation>обгортальний підпис</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>podpis odłączony</source>
        <translation>відокремлений підпис</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>podpis otoczony</source>
        <translation>обгорнутий підпис</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>otaczający</source>
        <translation>обгортальний</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>odłączony</source>
        <translation>відокремлений</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>otoczony</source>
        <translation>обгорнутий</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Błąd weryfikacji typu podpisu</source>
        <translation>Помилка перевірки типу підпису</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Typ</source>
        <translation>Тип</translation>
    </message>
    <message>
        <location filename="../actions/MVToolBar.cpp" line="-28"/>
        <source>Dodaj plik</source>
        <translation>Додати файл</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj katalog</source>
        <translation>Додати теку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuń plik z listy</source>
        <translation>Вилучити файл зі списку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wyczyść listę</source>
        <translation>Очистити список</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj załącznik</source>
        <translation>Додати вкладення</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż pomoc</source>
        <translation>Показати довідку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Prezentuj dokument</source>
        <translation>Переглянути документ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Atrybuty podpisu</source>
        <translation>Атрибути підпису</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż certyfikat</source>
        <translation>Показати сертифікат</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Rozszerz podpis</source>
        <translation>Розширити підпис</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż raport</source>
        <translation>Показати звіт</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Raport zbiorczy</source>
        <translation>Зведений звіт</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Otwórz katalog</source>
        <translation>Відкрити теку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Utwórz raport PDF</source>
        <translation>Створити звіт PDF</translation>
    </message>
    <message>
        <location filename="../actions/OverwriteExtQuestionDialog.cpp" line="+12"/>
        <source>Plik o nazwie: </source>
        <translation>Файл з назвою: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source> już istnieje.
</source>
        <translation> уже існує.
</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czy chcesz go zastapić nowym plikiem?</source>
        <translation>Бажаєте замінити його новим файлом?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Położenie pliku : </source>
        <translation>Розташування файлу : </translation>
    </message>
    <message>
        <location filename="../documents/SelectUserCertificateDialog.cpp" line="+198"/>
        <source>Błąd podczas inicjowania bibliotek PKCS#11!</source>
        <translation>Помилка під час ініціалізації бібліотек PKCS#11!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się przeszukać dostępnych certyfikatów!</source>
        <translation>Не вдалося виконати пошук доступних сертифікатів!</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Użytkownik nie posiada ważnego certyfikatu do podpisu!</source>
        <translation>Користувач не має чинного сертифіката для підпису!</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="-153"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+49"/>
        <source>Podpis </source>
        <translation>Підпис </translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Brak certyfikatu wysyłającego</source>
        <translation>Немає сертифіката відправника</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-45"/>
        <source>Funkcja skrótu podpisu: </source>
        <translation>Геш-функція підпису: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Funkcja skrótu dokumentu: </source>
        <translation>Геш-функція документа: </translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Podpisany przez: </source>
        <translation>Підписано: </translation>
    </message>
    <message>
        <location line="+20"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+25"/>
        <source>Ważność podpisu zweryfikowana na dzień </source>
        <translation>Чинність підпису перевірено станом на </translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+4"/>
        <source>Ważność podpisu zweryfikowana na dzień podany w znaczniku czasu.</source>
        <translation>Чинність підпису перевірено станом на дату, зазначену в позначці часу.</translation>
    </message>
    <message>
        <location line="+61"/>
        <location filename="../viewers/ReportSections.cpp" line="+83"/>
        <source>Status weryfikacji podpisu: </source>
        <translation>Статус перевірки підпису: </translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Kontrasygnata</source>
        <translation>Контрасигнатура</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>nieweryfikowalny</source>
        <translation>неперевірюваний</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>niepoprawny</source>
        <translation>недійсний</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>nie w pełni zweryfikowany</source>
        <translation>не повністю перевірений</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>poprawnie zweryfikowany</source>
        <translation>успішно перевірений</translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../viewers/ReportSections.cpp" line="-9"/>
        <source>nieweryfikowalna</source>
        <translation>неперевірювана</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>niepoprawna</source>
        <translation>недійсна</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>nie w pełni zweryfikowana</source>
        <translation>не повністю перевірена</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>poprawnie zweryfikowana</source>
        <translation>успішно перевірена</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../viewers/ReportSections.cpp" line="+6"/>
        <source>Wynik weryfikacji ma wartość dowodową, o ile kontrpodpis został złożony przed </source>
        <translation>Результат перевірки має доказову силу, якщо контрпідпис було створено до </translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Wynik weryfikacji ma wartość dowodową, o ile podpis został złożony przed </source>
        <translation>Результат перевірки має доказову силу, якщо підпис було створено до </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie znaleziono zaufanego certyfikatu głównego dla certyfikatu podpisującego. Aby go dodać, włącz listy TSL (Ustawienia, karta &quot;Listy TSL&quot;) dla wystawców kwalifikowanych albo dodaj certyfikat głównego urzędu certyfikacji do punktów zaufania profilu programem morvelan_trustroot (w katalogu bin programu).</source>
        <translation>Не знайдено довіреного кореневого сертифіката для сертифіката підписувача. Щоб додати його, увімкніть списки TSL (Налаштування, вкладка &quot;Списки TSL&quot;) для кваліфікованих видавців або додайте сертифікат кореневого центру сертифікації до точок довіри профілю програмою morvelan_trustroot (у каталозі bin програми).</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Niepoprawna wartość podpisu pod dokumentem.</source>
        <translation>Некоректне значення підпису під документом.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niezgodne skróty z podpisu i dokumentu.</source>
        <translation>Геші підпису й документа не збігаються.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd weryfikacji ścieżki certyfikatów.</source>
        <translation>Помилка перевірки шляху сертифікатів.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niepoprawna struktura podpisu.</source>
        <translation>Некоректна структура підпису.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Certyfikat użytkownika jest przeterminowany. Do pełnej weryfikacji brakuje listy CRL</source>
        <translation>Строк дії сертифіката користувача минув. Для повної перевірки бракує списку CRL,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source> wystawionej przed upływem terminu ważności certyfikatu.</source>
        <translation> виданого до закінчення строку дії сертифіката.</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVHelp.cpp" line="+45"/>
        <source>Lista wyszukiwanych lokalizacji z plikiem pomocy:</source>
        <translation>Розташування, у яких шукали файл довідки:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Plik z pomocą nie został odnaleziony.</source>
        <translation>Файл довідки не знайдено.</translation>
    </message>
    <message>
        <location filename="../mainwindow/ConfManager.cpp" line="+728"/>
        <source>błąd otwarcia pliku z konfiguracją profili: &apos;</source>
        <translation>помилка відкриття файлу конфігурації профілів: &apos;</translation>
    </message>
    <message>
        <location filename="../settings/XmlSignatureConfig.cpp" line="+124"/>
        <source>Na końcu dokumentu xml</source>
        <translation>У кінці документа XML</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podpis zostanie umieszczony na końcu dokumentu xml, węwnątrz ostatniego znacznika xml.

</source>
        <translation>Підпис буде розміщено в кінці документа XML, усередині останнього елемента XML.

</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Położenie podpisu określone za pomocą wyrażenia xpointer:</source>
        <translation>Розташування підпису, задане виразом xpointer:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przykład:

</source>
        <translation>Приклад:

</translation>
    </message>
    <message>
        <location filename="../actions/DialogTimestamp.cpp" line="-16"/>
        <source>Znakowanie czasem</source>
        <translation>Позначення часом</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Lista plików</source>
        <translation>Список файлів</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Nie wskazano żadnych plików.</source>
        <translation>Не вказано жодного файлу.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Znakowanie czasem :</source>
        <translation>Позначення часом :</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zakończono operację znakowania czasem</source>
        <translation>Операцію позначення часом завершено</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Przerwano operację znakowania czasem</source>
        <translation>Операцію позначення часом перервано</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVGuiUtilsUpdate.cpp" line="+40"/>
        <source>Nie można pobrać informacji o dostępnej aktualizacji oprogramowania.
</source>
        <translation>Не вдалося отримати інформацію про доступне оновлення програмного забезпечення.
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę spróbować później.</source>
        <translation>Будь ласка, спробуйте пізніше.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Serwer odrzucił połączenie.</source>
        <translation>Сервер відхилив з’єднання.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="-40"/>
        <source>Serwer zamknął połączenie.</source>
        <translation>Сервер закрив з’єднання.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Host nie został znaleziony.</source>
        <translation>Хост не знайдено.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Żądanie zostało anulowane.</source>
        <translation>Запит скасовано.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proxy wymaga uwierzytelnienia.</source>
        <translation>Проксі вимагає автентифікації.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer wymaga uwierzytelnienia.</source>
        <translation>Сервер вимагає автентифікації.</translation>
    </message>
    <message>
        <location line="+91"/>
        <source>Błąd połączenia z serwerem.
</source>
        <translation>Помилка з’єднання з сервером.
</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Oryginalna treść błędu zwrócona przez bibliotekę Qt :</source>
        <translation>Оригінальний текст помилки, повернутий бібліотекою Qt:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Odpowiedź otrzymana z serwera nie jest prawidłowa. Brak statusu w odpowiedzi.</source>
        <translation>Відповідь, отримана від сервера, недійсна. У відповіді немає статусу.</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Oprogramowanie aktualne</source>
        <translation>Програмне забезпечення актуальне</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Istnieje już nowsza wersja oprogramowania MORVELAN Signer, można ją pobrać pod adresem</source>
        <translation>Доступна новіша версія програми MORVELAN Signer, її можна завантажити за адресою</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wszystkim użytkownikom certyfikatów Dalvon zalecamy pobranie i instalację najnowszej wersji oprogramowania, ponieważ zawiera ona najlepsze dostępne rozwiązania funkcjonalne.</source>
        <translation>Усім користувачам сертифікатів Dalvon рекомендуємо завантажити та встановити найновішу версію програми, оскільки вона містить найкращі доступні функціональні рішення.</translation>
    </message>
    <message>
        <location filename="../actions/GraphicalSignatureOptions.cpp" line="-132"/>
        <source>Pieczęć elektroniczna złożona przez</source>
        <translation>Електронну печатку накладено</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpisany elektronicznie przez</source>
        <translation>Електронно підписано</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>&lt;hh:mm:ss&gt;</source>
        <translation>&lt;гг:хх:сс&gt;</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;dd.mm.rrrr&gt;</source>
        <translation>&lt;дд.мм.рррр&gt;</translation>
    </message>
    <message>
        <location filename="../actions/GraphicalSignature.cpp" line="-842"/>
        <source>Nie można utworzyć prywatnego katalogu na obrazy stron dokumentu.</source>
        <translation>Не вдається створити приватну папку для зображень сторінок документа.</translation>
    </message>
    <message>
        <location line="+151"/>
        <location line="+22"/>
        <source>Wystąpił błąd podczas czytania pliku PDF. Nie można odczytać liczby stron w pliku.</source>
        <translation>Під час читання файлу PDF сталася помилка. Не вдається прочитати кількість сторінок у файлі.</translation>
    </message>
    <message>
        <location line="+694"/>
        <source>Czy chcesz pominąć dodawanie efektu graficznego dla bieżącego dokumentu?</source>
        <translation>Бажаєте пропустити додавання графічного підпису для поточного документа?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Czy chcesz anulować wszystkie podpisy?</source>
        <translation>Бажаєте скасувати всі підписи?</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Obraz można przybliżać i oddalać za pomocą przycisków w prawym górnym rogu lub scrolla myszy. Przemieszczanie się po obrazie jest możliwe zarówno za pomocą klawiszy strzałek na klawiaturze, jak i przez przesuwanie myszy z wciśniętym prawym przyciskiem.</source>
        <translation>Зображення можна наближати й віддаляти кнопками у правому верхньому куті або коліщатком миші. Переміщатися по зображенню можна як клавішами зі стрілками на клавіатурі, так і рухаючи мишу з натиснутою правою кнопкою.</translation>
    </message>
    <message>
        <location filename="../mainwindow/FileExtListView.cpp" line="+25"/>
        <source>Dodaj rozszerzenie</source>
        <translation>Додати розширення</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Usuń rozszerzenie</source>
        <translation>Видалити розширення</translation>
    </message>
    <message>
        <location filename="../mainwindow/FileExtListViewItemDelegate.cpp" line="+80"/>
        <source>Rozszerzenie już istnieje!</source>
        <translation>Розширення вже існує!</translation>
    </message>
    <message>
        <location filename="../documents/PresentDocument.cpp" line="+110"/>
        <source>Ostrzeżenie!</source>
        <translation>Попередження!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Prezentacja podpisywanych danych odbywa się z wykorzystaniem skojarzenia rozszerzenia pliku z przypisaną do niego w systemie operacyjnym aplikacją. Ponieważ skojarzenia te mogą zostać zmienione bez wiedzy użytkownika oraz z powodu występowania wielu formatów danych, w których aktywna zawartość (np. makra) może zmieniać sposób wyświetlania oprogramowanie MORVELAN nie odpowiada za poprawność prezentacji danych. Użytkownik aplikacji we własnym interesie jest odpowiedzialny za stosowanie takich formatów danych, których prezentacja jest uniezależniona od czasu i miejsca.</source>
        <translation>Підписані дані показуються за допомогою пов’язання розширення файлу з призначеною йому в операційній системі програмою. Оскільки ці пов’язання можуть бути змінені без відома користувача, а також через існування багатьох форматів даних, активний вміст яких (наприклад, макроси) може змінювати спосіб відображення, програмне забезпечення MORVELAN не відповідає за правильність показу даних. Користувач програми у власних інтересах відповідає за використання таких форматів даних, показ яких не залежить від часу та місця.</translation>
    </message>
    <message>
        <location filename="../viewers/DocumentViewDialog.cpp" line="-34"/>
        <source>Brak aplikacji skojarzonej ze wskazanym typem pliku.
Prezentacja nie zostanie wykonana.</source>
        <translation>Немає програми, пов’язаної з цим типом файлу.
Документ не буде показано.</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Błąd!</source>
        <translation>Помилка!</translation>
    </message>
    <message>
        <location filename="../actions/ProtectionResultPage.cpp" line="-68"/>
        <source>Podpisywanie i szyfrowanie dokumentów</source>
        <translation>Підписання та шифрування документів</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Podpisywanie i szyfrowanie dokumentu</source>
        <translation>Підписання та шифрування документа</translation>
    </message>
    <message>
        <location filename="../viewers/CertDialog.cpp" line="+10"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>Під час відкриття файлу сталася помилка:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Немає прав на запис</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../viewers/PdfRaportGenerator.cpp" line="+57"/>
        <source>Wystapił błąd podczas zapisywania pliku:
</source>
        <translation>Під час запису файлу сталася помилка:
</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Certyfikat został poprawnie zapisany do pliku:
</source>
        <translation>Сертифікат успішно збережено у файлі:
</translation>
    </message>
    <message>
        <location filename="../documents/TokenTreeView.cpp" line="+12"/>
        <source>QSharedPointer&lt;SignedCertificate&gt; is not valid</source>
        <translation>QSharedPointer&lt;SignedCertificate&gt; недійсний</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>QSharedPointer&lt;CK_TOKEN_INFO&gt; is not valid</source>
        <translation>QSharedPointer&lt;CK_TOKEN_INFO&gt; недійсний</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>QSharedPointer&lt;CK_SLOT_INFO&gt; is not valid</source>
        <translation>QSharedPointer&lt;CK_SLOT_INFO&gt; недійсний</translation>
    </message>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigWidget.cpp" line="+142"/>
        <source>Wartość pola nazwa nie może być pusta.</source>
        <translation>Поле назви не може бути порожнім.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wartość pola xpointer nie może być pusta.</source>
        <translation>Поле xpointer не може бути порожнім.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wartość pola nazwa musi być unikalna.</source>
        <translation>Поле назви має бути унікальним.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsUserCertificateWidget.cpp" line="+69"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Файли сертифікатів (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-96"/>
        <location line="+27"/>
        <source>Plik: </source>
        <translation>Файл: </translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Skrót SHA256 z pliku: </source>
        <translation>Геш SHA256 файлу: </translation>
    </message>
    <message>
        <location filename="../viewers/ReportSections.cpp" line="-52"/>
        <source>archiwalny znacznik czasu</source>
        <translation>архівна позначка часу</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>znacznik czasu</source>
        <translation>позначка часу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kwalifikowany</source>
        <translation>Кваліфікована</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Niekwalifikowany</source>
        <translation>Некваліфікована</translation>
    </message>
    <message>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+83"/>
        <source>Wystąpił błąd podczas certyfikacji!</source>
        <translation>Під час сертифікації сталася помилка!</translation>
    </message>
    <message>
        <location line="+55"/>
        <location line="+38"/>
        <source>Konfiguracja: Brak zdefiniowanego adresu serwera recertyfikacji.</source>
        <translation>Конфігурація: адресу сервера повторної сертифікації не визначено.</translation>
    </message>
    <message>
        <location line="+47"/>
        <location line="+70"/>
        <location line="+58"/>
        <location line="+19"/>
        <location line="+30"/>
        <location line="+60"/>
        <source>Otrzymano pustą odpowiedź od serwera.</source>
        <translation>Від сервера отримано порожню відповідь.</translation>
    </message>
    <message>
        <location line="-196"/>
        <source>Na serwerze nie ma żadnych parametrów.</source>
        <translation>На сервері немає жодних параметрів.</translation>
    </message>
    <message>
        <location line="+210"/>
        <source>Recertyfikacja została zakończona niepowodzeniem.</source>
        <translation>Повторна сертифікація завершилася невдало.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Na serwerze nie ma informacji o wniosku.</source>
        <translation>На сервері немає інформації про заяву.</translation>
    </message>
    <message>
        <location line="+22"/>
        <location line="+27"/>
        <source>Na serwerze nie czeka na Ciebie żaden nowy certyfikat.</source>
        <translation>На сервері на вас не чекає жоден новий сертифікат.</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Wystąpił błąd podczas pobierania słownika</source>
        <translation>Під час завантаження словника сталася помилка</translation>
    </message>
    <message>
        <location line="+21"/>
        <location line="+21"/>
        <source>Błąd podczas pobierania słownika: </source>
        <translation>Помилка під час завантаження словника: </translation>
    </message>
    <message>
        <location line="-15"/>
        <source>Przekroczono limit czasu pobierania słownika.</source>
        <translation>Перевищено ліміт часу завантаження словника.</translation>
    </message>
    <message>
        <location filename="../mainwindow/GuiConstants.h" line="+24"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+2"/>
        <location filename="../tolvo/TolvoPinDialog.cpp" line="+15"/>
        <location filename="../../rezede/RezedeEntry.cpp" line="+70"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+60"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+53"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MORVELAN Aktywacja Kart</source>
        <translation>MORVELAN Активація карток</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MORVELAN Signature</source>
        <translation>MORVELAN Signature</translation>
    </message>
    <message>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+21"/>
        <source>Słownik jest pusty</source>
        <translation>Словник порожній</translation>
    </message>
    <message>
        <location filename="../../activator/ActivatorEntry.cpp" line="+66"/>
        <location filename="../../rezede/RezedeEntry.cpp" line="+3"/>
        <source>W celu uruchomienia programu należy zamknąć drugą instancję</source>
        <translation>Щоб запустити програму, закрийте інший її екземпляр</translation>
    </message>
    <message>
        <location filename="../cardservice/CardServiceManager.cpp" line="-563"/>
        <source>Skontaktuj się z infolinią Dalvon pod numerem tel. </source>
        <translation>Зверніться на гарячу лінію Dalvon за телефоном </translation>
    </message>
    <message>
        <location line="+1"/>
        <source> lub wysyłając mail na adres </source>
        <translation> або надішліть лист на адресу </translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+142"/>
        <source>Błąd podczas komunikacji z serwerem. </source>
        <translation>Помилка під час зв&apos;язку з сервером. </translation>
    </message>
    <message>
        <location line="-25"/>
        <source>Niepoprawna liczba podpisów</source>
        <translation>Неправильна кількість підписів</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny czas żądania!</source>
        <translation>Неправильний час запиту!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak czasu w żądaniu!</source>
        <translation>У запиті немає часу!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat nie pasuje do karty!</source>
        <translation>Сертифікат не відповідає картці!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny serwera!</source>
        <translation>Внутрішня помилка сервера!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu!</source>
        <translation>Помилка перевірки підпису!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat ma zły format!</source>
        <translation>Сертифікат має неправильний формат!</translation>
    </message>
    <message>
        <location line="+7"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="-548"/>
        <source>Wystąpił błąd podczas recertyfikacji!</source>
        <translation>Під час повторної сертифікації сталася помилка!</translation>
    </message>
    <message>
        <location line="+25"/>
        <location line="+6"/>
        <source>Konfiguracja: Brak zdefiniowanego adresu serwera.</source>
        <translation>Конфігурація: адресу сервера не визначено.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+63"/>
        <source>Konfiguracja: Serwer wymaga połączenia HTTPS (adres zaczyna się od http://).</source>
        <translation>Конфігурація: Сервер вимагає з&apos;єднання HTTPS (адреса починається з http://).</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+3"/>
        <source>Konfiguracja: Adres serwera recertyfikacji jest w niepoprawnym formacie.</source>
        <translation>Конфігурація: адреса сервера повторної сертифікації має неправильний формат.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Błąd inicjowania kontekstu TLS.</source>
        <translation>Помилка ініціалізації контексту TLS.</translation>
    </message>
    <message>
        <location line="+7"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+10"/>
        <source>Konfiguracja: Błąd podczas odczytu ustawień proxy.</source>
        <translation>Конфігурація: помилка читання налаштувань проксі.</translation>
    </message>
    <message>
        <location line="+46"/>
        <location line="+27"/>
        <source>Na serwerze nie ma PUK&apos;u.</source>
        <translation>На сервері немає PUK.</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="-22"/>
        <source>Wymagany jest identyfikator klucza!!!</source>
        <translation>Потрібен ідентифікатор ключа!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono nowszego certyfikatu niż jest w konfiguracji!!! </source>
        <translation>Не знайдено сертифіката, новішого за той, що є в конфігурації!!! </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się zapisać certyfikatu w systemie</source>
        <translation>Не вдалося зберегти сертифікат у системі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat został zainstalowany!</source>
        <translation>Сертифікат встановлено!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proszę czekać</source>
        <translation>Зачекайте</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd: </source>
        <translation>Сталася помилка: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Trwa zapisywanie certyfikatu w sytemie</source>
        <translation>Триває збереження сертифіката в системі</translation>
    </message>
    <message>
        <location filename="../mainwindow/GuiConstants.h" line="-6"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>MORVELAN Konfiguracja tolvo</source>
        <translation>MORVELAN Конфігурація tolvo</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Trwa pobieranie certyfikatu...</source>
        <translation>Триває завантаження сертифіката...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wymagana jest przyjazna nazwa komputera!!!</source>
        <translation>Потрібна зрозуміла назва комп’ютера!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podany klucz został już wcześniej aktywowany na tym urządzeniu!!! </source>
        <translation>Цей ключ уже було активовано на цьому пристрої!!! </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Procedura aktywacji zakończyła się sukcesem.</source>
        <translation>Процедуру активації успішно завершено.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Konfiguracja nie powiodła się!</source>
        <translation>Не вдалося виконати конфігурацію!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił problem z inicjowaniem połączenia z serwerem</source>
        <translation>Виникла проблема з ініціалізацією з’єднання з сервером</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transakcja została odrzucona!</source>
        <translation>Транзакцію відхилено!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upłynął limit czasu oczekiwania na odpowiedź!</source>
        <translation>Минув час очікування відповіді!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błędny certyfikat TLS: </source>
        <translation>Неправильний сертифікат TLS: </translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoConfig.cpp" line="+649"/>
        <source>Brak ścieżki do pliku z konfiguracją!</source>
        <translation>Немає шляху до файлу з конфігурацією!</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Wystąpił błąd odczytu certyfikatu!</source>
        <translation>Сталася помилка читання сертифіката!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wystąpił błąd podczas zamiany certyfikatu w pliku z konfiguracją!</source>
        <translation>Під час заміни сертифіката у файлі з конфігурацією сталася помилка!</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Błąd podczas uzgadniania połączenia TLS:</source>
        <translation>Помилка під час узгодження з’єднання TLS:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji sieciowych.</source>
        <translation>Помилка мережевих операцій.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd funkcji </source>
        <translation>Помилка функції </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>W celu uruchomienia programu należy zamknąć drugą instancję </source>
        <translation>Щоб запустити програму, закрийте її інший екземпляр </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat : </source>
        <translation>Сертифікат : </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd w komunikacji z Microsoft CSP </source>
        <translation>Сталася помилка зв’язку з Microsoft CSP </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Konto o danym identyfikatorze klucza nie zostało znalezione!</source>
        <translation>Обліковий запис із цим ідентифікатором ключа не знайдено!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono urządzenia!</source>
        <translation>Пристрій не знайдено!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono certyfikatu dla konta!</source>
        <translation>Не знайдено сертифіката для облікового запису!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono ważnego certyfikatu!</source>
        <translation>Не знайдено чинного сертифіката!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Żądanie wygenerowania identyfikatora dla urządzenia zostało już potwierdzone!</source>
        <translation>Запит на створення ідентифікатора для пристрою вже підтверджено!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Status konta nie pozwala na wykonanie operacji!</source>
        <translation>Статус облікового запису не дозволяє виконати операцію!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Status identyfikatora urządzenia nie pozwala na wykonanie operacji!</source>
        <translation>Статус ідентифікатора пристрою не дозволяє виконати операцію!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Konto jest obecnie zablokowane, proszę spróbować później!</source>
        <translation>Обліковий запис зараз заблоковано, спробуйте пізніше!</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Informacja o zamknięciu połączenia TLS</source>
        <translation>Повідомлення про закриття з’єднання TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieoczekiwany komunikat TLS</source>
        <translation>Неочікуване повідомлення TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny kod MAC pod ramką protokołu TLS</source>
        <translation>Неправильний код MAC запису протоколу TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+15"/>
        <source>Błąd deszyfrowania danych TLS</source>
        <translation>Помилка розшифрування даних TLS</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>Błędna długość ramki protokołu TLS</source>
        <translation>Неправильна довжина запису протоколу TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd dekompresji danych TLS</source>
        <translation>Помилка розпакування даних TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd negocjowania parametrów połączenia TLS</source>
        <translation>Помилка узгодження параметрів з’єднання TLS</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niewspierany typ certyfikatu</source>
        <translation>Непідтримуваний тип сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unieważniony certyfikat</source>
        <translation>Відкликаний сертифікат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowany certyfikat</source>
        <translation>Прострочений сертифікат</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieznany status certyfikatu. Sprawdź czy zainstalowana jest aktualna lista CRL</source>
        <translation>Невідомий статус сертифіката. Перевірте, чи встановлено актуальний список CRL</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Ograniczenia eksportowe nie pozwalają na nawiązanie sesji TLS</source>
        <translation>Експортні обмеження не дозволяють встановити сеанс TLS</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Niewystarczający poziom bezpieczeństwa parametrów sesji TLS</source>
        <translation>Параметри сеансу TLS недостатньо захищені</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Uzgadnianie połączenia TLS przerwane przez użytkownika</source>
        <translation>Узгодження з&apos;єднання TLS перервано користувачем</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+100"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="-12"/>
        <source>Błędny parametr</source>
        <translation>Неправильний параметр</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+2"/>
        <source>Niezaufany certyfikat urzędu lub błąd budowy ścieżki certyfikatów</source>
        <translation>Недовірений сертифікат центру або помилка побудови шляху сертифікатів</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak dostępu</source>
        <translation>Доступ заборонено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd dekodowania danych TLS</source>
        <translation>Помилка декодування даних TLS</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Błędna wersja protokołu</source>
        <translation>Неправильна версія протоколу</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd wewnętrzny</source>
        <translation>Внутрішня помилка</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Renegocjacja parametrów protokołu TLS jest niemożliwa</source>
        <translation>Повторне узгодження параметрів протоколу TLS неможливе</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Niedozwolony powrót do starszej wersji protokołu TLS</source>
        <translation>Недопустимий перехід на старішу версію протоколу TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak wymaganego rozszerzenia TLS</source>
        <translation>Відсутнє обов&apos;язкове розширення TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieobsługiwane rozszerzenie TLS</source>
        <translation>Непідтримуване розширення TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznana nazwa serwera</source>
        <translation>Невідоме ім&apos;я сервера</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błędna odpowiedź o statusie certyfikatu</source>
        <translation>Хибна відповідь про статус сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany identyfikator klucza PSK</source>
        <translation>Невідомий ідентифікатор ключа PSK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wymagany certyfikat klienta</source>
        <translation>Потрібен сертифікат клієнта</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak wspólnego protokołu aplikacji</source>
        <translation>Немає спільного протоколу застосунку</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Skontaktuj się z infolinią Dalvon pod numerem tel. %1 lub wysyłając mail na adres %2.</source>
        <translation>Зверніться на гарячу лінію Dalvon за телефоном %1 або надішліть лист на адресу %2.</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Ostrzeżenie</source>
        <translation>Попередження</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd krytyczny</source>
        <translation>Критична помилка</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVGuiUtils.cpp" line="+4"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Nieznany</source>
        <translation>Невідомий</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Nieznany błąd</source>
        <translation>Невідома помилка</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Poziom: </source>
        <translation>Рівень: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opis: </source>
        <translation>Опис: </translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeMainWindow.cpp" line="+332"/>
        <location line="+24"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+205"/>
        <source>Wystąpił nieoczekiwany błąd</source>
        <translation>Сталася неочікувана помилка</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationContractDialog.cpp" line="+127"/>
        <source>Zapisz teraz na dysk podpisany Wniosek o wystawienie certyfikatu. Zawiera on m.in. Twoje hasło do unieważnienia certyfikatu oraz informacje dotyczące przetwarzania przez nas Twoich danych osobowych.</source>
        <translation>Збережіть зараз на диск підписану Заяву на видачу сертифіката. Вона містить, зокрема, ваш пароль для відкликання сертифіката та інформацію про обробку нами ваших персональних даних.</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Nie udało się zapisać Wniosku na dysku.</source>
        <translation>Не вдалося зберегти Заяву на диск.</translation>
    </message>
    <message>
        <location filename="../activation/ActivateCardDialog.cpp" line="-890"/>
        <location line="+13"/>
        <source>nieodczytany</source>
        <translation>не прочитано</translation>
    </message>
    <message>
        <location line="-11"/>
        <location line="+12"/>
        <location line="+88"/>
        <source>nieznany</source>
        <translation>невідомий</translation>
    </message>
    <message>
        <location line="-72"/>
        <source>odczytany</source>
        <translation>прочитано</translation>
    </message>
    <message>
        <location line="+76"/>
        <source>dobry, transportowy</source>
        <translation>дійсний, транспортний</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>zablokowany</source>
        <translation>заблоковано</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>dobry, zainicjowany</source>
        <translation>дійсний, ініціалізований</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nieprawidłowy kod aktywacyjny</source>
        <translation>Неправильний код активації</translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Pokaż informacje o karcie ...</source>
        <translation>Показати інформацію про картку ...</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Ukryj informacje o karcie ...</source>
        <translation>Приховати інформацію про картку ...</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Czy chcesz przerwać aktywację?</source>
        <translation>Бажаєте перервати активацію?</translation>
    </message>
    <message>
        <location line="+181"/>
        <source>W konfiguracji profilu nie znajduje się żadna biblioteka PKCS#11</source>
        <translation>Конфігурація профілю не містить жодної бібліотеки PKCS#11</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Nie znaleziono tokenu dla wskazanego kodu! Proszę podłączyć odpowiednią kartę.</source>
        <translation>Не знайдено токен для вказаного коду! Підключіть відповідну картку.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+58"/>
        <source>Pozostaw podłączoną jedynie kartę, którą chcesz aktywować</source>
        <translation>Залиште підключеною лише картку, яку бажаєте активувати</translation>
    </message>
    <message>
        <location line="-38"/>
        <source>Nie znaleziono karty</source>
        <translation>Картку не знайдено</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Не вдається отримати інформацію про токен.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Зчитувач не знайдено.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Brak dwóch tokenów o takim samym numerze seryjnym</source>
        <translation>Немає двох токенів з однаковим серійним номером</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxSign.cpp" line="+160"/>
        <source>Nie wskazano miejsca podpisu graficznego (pusty prostokąt): podpis widoczny nie został złożony.</source>
        <translation>Не вказано місце графічного підпису (порожній прямокутник): видимий підпис не накладено.</translation>
    </message>
    <message>
        <location filename="../mainwindow/GuiConstants.cpp" line="+143"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+20"/>
        <source>Nieznany kod błędu %1 !!!</source>
        <translation>Невідомий код помилки %1 !!!</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxFiles.cpp" line="+405"/>
        <source>Zweryfikuj bez zapisywania treści</source>
        <translation>Перевірити без збереження вмісту</translation>
    </message>
    <message>
        <location filename="../engine/PdfRefusalText.cpp" line="+67"/>
        <source>Plik PDF jest zaszyfrowany hasłem użytkownika: otwiera go tylko to hasło. Zdejmij hasło z pliku i podpisz go ponownie.</source>
        <translation>Файл PDF зашифровано паролем користувача: відкрити його може лише цей пароль. Зніміть пароль із файлу та підпишіть його ще раз.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Plik PDF jest zaszyfrowany metodą, której program nie obsługuje: żadne hasło go tu nie otworzy (&quot;%1&quot;).</source>
        <translation>Файл PDF зашифровано методом, який програма не підтримує: жоден пароль тут його не відкриє (&quot;%1&quot;).</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Plik PDF jest uszkodzony: &quot;%1&quot;.</source>
        <translation>Файл PDF пошкоджено: &quot;%1&quot;.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Plik PDF jest uszkodzony w bajcie %1: &quot;%2&quot;.</source>
        <translation>Файл PDF пошкоджено в байті %1: &quot;%2&quot;.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Dokument PDF jest certyfikowany bez prawa zmian: kolejny podpis unieważniłby certyfikację. Plik nie został zmieniony.</source>
        <translation>Документ PDF сертифіковано без права змін: ще один підпис зробив би сертифікацію недійсною. Файл не змінено.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Plik PDF używa funkcji, której program nie obsługuje: &quot;%1&quot;.</source>
        <translation>Файл PDF використовує функцію, яку програма не підтримує: &quot;%1&quot;.</translation>
    </message>
</context>
<context>
    <name>QtGuiOutputFolderWidget</name>
    <message>
        <location filename="../documents/QtGuiOutputFolderWidget.ui" line="+43"/>
        <source>Wskaż...</source>
        <translation>Огляд...</translation>
    </message>
    <message>
        <location filename="../documents/QtGuiOutputFolderWidget.cpp" line="+46"/>
        <source>Zapisz plik z podpisem w katalogu z oryginalnym dokumentem.</source>
        <translation>Зберегти підписаний файл у теці оригінального документа.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik z podpisem w następującym katalogu:</source>
        <translation>Зберегти підписаний файл у такій теці:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zapisz zabezpieczony plik w katalogu z oryginalnym dokumentem.</source>
        <translation>Зберегти захищений файл у теці оригінального документа.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz zabezpieczony plik w następującym katalogu:</source>
        <translation>Зберегти захищений файл у такій теці:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zapisz plik z pieczęcią w katalogu z oryginalnym dokumentem.</source>
        <translation>Зберегти файл з печаткою у теці оригінального документа.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik z pieczęcią w następującym katalogu:</source>
        <translation>Зберегти файл з печаткою у такій теці:</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zapisz plik z dokumentem w katalogu pliku zawierającym plik z podpisem.</source>
        <translation>Зберегти документ у теці підписаного файлу.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik z dokumentem w następującym katalogu:</source>
        <translation>Зберегти документ у такій теці:</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Niepoprawna nazwa katalogu.</source>
        <translation>Неправильна назва теки.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nie znaleziono katalogu :
</source>
        <translation>Теку не знайдено :
</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Czy chcesz go utworzyć?</source>
        <translation>Бажаєте її створити?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stwórz</source>
        <translation>Створити</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie można utworzyć katalogu:
</source>
        <translation>Не вдається створити теку:
</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Wybierz katalog</source>
        <translation>Виберіть теку</translation>
    </message>
</context>
<context>
    <name>QtGuiProgressDialog</name>
    <message>
        <location filename="../documents/QtGuiProgressDialog.cpp" line="+18"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Anulowanie. Proszę czekać.</source>
        <translation>Скасування. Зачекайте, будь ласка.</translation>
    </message>
</context>
<context>
    <name>QtGuiSelectedFilesTreeWidget</name>
    <message>
        <location filename="../documents/QtGuiSelectedFilesTreeWidget.cpp" line="+196"/>
        <location line="+5"/>
        <location line="+5"/>
        <source>Plik</source>
        <translation>Файл</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Miejsce złożenia podpisu</source>
        <translation>Місце підпису</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Format podpisu</source>
        <translation>Формат підпису</translation>
    </message>
    <message>
        <location line="+161"/>
        <source>Wystąpił błąd odczytu pliku: </source>
        <translation>Сталася помилка читання файлу: </translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Żaden z plików nie został dodany do listy przetwarzania.
Sprawdź, czy pliki nie znajdują sie już na liście.</source>
        <translation>Жоден з файлів не додано до списку обробки.
Перевірте, чи файли вже є у списку.</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>Plik nie istnieje: %1</source>
        <translation>Файл не існує: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak dostępu do pliku: %1</source>
        <translation>Немає доступу до файлу: %1</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>brak pliku</source>
        <translation>файл відсутній</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>brak dostępu do pliku</source>
        <translation>немає доступу до файлу</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Wskazany katalog nie zawiera żadnych plików.</source>
        <translation>Вибрана тека не містить жодних файлів.</translation>
    </message>
    <message>
        <location line="+70"/>
        <location line="+20"/>
        <source>Wybierz pliki</source>
        <translation>Виберіть файли</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Wybierz katalog</source>
        <translation>Виберіть теку</translation>
    </message>
    <message>
        <location line="+46"/>
        <location line="+77"/>
        <source>Podpis został zapisany w pliku: 
</source>
        <translation>Підпис збережено у файлі: 
</translation>
    </message>
    <message>
        <location line="-76"/>
        <location line="+77"/>
        <source>Zabezpieczony dokument został zapisany w pliku: 
</source>
        <translation>Захищений документ збережено у файлі: 
</translation>
    </message>
    <message>
        <location line="-76"/>
        <source>Znacznik czasu został zapisany w pliku: </source>
        <translation>Позначку часу збережено у файлі: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontrpodpisy zostały zapisane w pliku: </source>
        <translation>Контрпідписи збережено у файлі: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Postać LONG została zapisana w pliku: </source>
        <translation>Форму LONG збережено у файлі: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Postać archiwalna została zapisana w pliku: </source>
        <translation>Архівну форму збережено у файлі: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pieczęć została zapisana w pliku: 
</source>
        <translation>Печатку збережено у файлі: 
</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Uwaga!</source>
        <translation>Увага!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  Nie udało się rozszerzyć formy podpisu do postaci </source>
        <translation>  Не вдалося розширити підпис до форми </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>LONG.</source>
        <translation>LONG.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>archiwalnej.</source>
        <translation>архівної.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  Utworzony podpis został oznakowany czasem, ale nie zawiera dodatkowych informacji o unieważnieniach.</source>
        <translation>  Створений підпис має позначку часу, але не містить додаткових відомостей про відкликання.</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+68"/>
        <source>Błąd wykonania podpisu: </source>
        <translation>Помилка підписання: </translation>
    </message>
    <message>
        <location line="-67"/>
        <source>Błąd dodania podpisu: </source>
        <translation>Помилка додавання підпису: </translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+67"/>
        <source>Błąd zabezpieczenia: </source>
        <translation>Помилка захисту: </translation>
    </message>
    <message>
        <location line="-66"/>
        <location line="+69"/>
        <source>Błąd znakowania czasem: </source>
        <translation>Помилка позначення часом: </translation>
    </message>
    <message>
        <location line="-68"/>
        <location line="+69"/>
        <location line="+39"/>
        <source>Błąd dodania kontrpodpisu: </source>
        <translation>Помилка додавання контрпідпису: </translation>
    </message>
    <message>
        <location line="-107"/>
        <source>Błąd tworzenia postaci LONG: </source>
        <translation>Помилка створення форми LONG: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd tworzenia postaci archiwalnej: </source>
        <translation>Помилка створення архівної форми: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wykonania pieczęci: </source>
        <translation>Помилка накладання печатки: </translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Znacznik czasu został zapisany w pliku: 
</source>
        <translation>Позначку часу збережено у файлі: 
</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+50"/>
        <source>Kontrpodpisy zostały zapisane w pliku: 
</source>
        <translation>Контрпідписи збережено у файлі: 
</translation>
    </message>
    <message>
        <location line="-49"/>
        <source>Postać LONG została zapisana w pliku: 
</source>
        <translation>Форму LONG збережено у файлі: 
</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Postać archiwalna została zapisana w pliku: 
</source>
        <translation>Архівну форму збережено у файлі: 
</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+46"/>
        <source>nazwa pliku nieznana</source>
        <translation>назва файлу невідома</translation>
    </message>
    <message>
        <location line="-38"/>
        <source>Błąd weryfikacji podpisu: </source>
        <translation>Помилка перевірки підпису: </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd tworzenia postaci LONG.</source>
        <translation>Помилка створення форми LONG.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd tworzenia postaci archiwalnej.</source>
        <translation>Помилка створення архівної форми.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source> Funkcjonalność niedostępna dla formatu: </source>
        <translation> Функція недоступна для формату: </translation>
    </message>
    <message>
        <location line="+200"/>
        <source>Wyświetl raport przetwarzania</source>
        <translation>Показати звіт обробки</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Prezentuj dokument</source>
        <translation>Показати документ</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pokaż certyfikat</source>
        <translation>Показати сертифікат</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pokaż atrybuty podpisu</source>
        <translation>Показати атрибути підпису</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Brak aplikacji skojarzonej ze wskazanym typem pliku.
Prezentacja nie zostanie wykonana.</source>
        <translation>Немає програми, пов’язаної з цим типом файлу.
Документ не буде показано.</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Nie udało się otworzyć katalogu zawierającego plik.</source>
        <translation>Не вдалося відкрити теку з файлом.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Wystąpił błąd podczas prezentacji dokumentu.</source>
        <translation>Під час показу документа сталася помилка.</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>Wybierz podpis, dla którego chcesz sprawdzić certyfikat.</source>
        <translation>Виберіть підпис, сертифікат якого потрібно перевірити.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Błąd podczas pobierania certyfikatu</source>
        <translation>Помилка під час отримання сертифіката</translation>
    </message>
    <message>
        <location line="+58"/>
        <source>Plik z podpisem</source>
        <translation>Файл із підписом</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Brak możliwości przystąpienia do weryfikacji co najmniej jednego z podpisów.</source>
        <translation>Принаймні один із підписів не вдалося перевірити.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Co najmniej jeden z podpisów został zweryfikowany negatywnie.</source>
        <translation>Принаймні один із підписів перевірено з негативним результатом.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Co najmniej jeden z podpisów został zweryfikowany niekompletnie.</source>
        <translation>Принаймні один із підписів перевірено не повністю.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Wszystkie podpisy zostały zweryfikowane poprawnie.</source>
        <translation>Усі підписи перевірено успішно.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Podpisane dokumenty</source>
        <translation>Підписані документи</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Raport z weryfikacji podpisu elektronicznego</source>
        <translation>Звіт про перевірку електронного підпису</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>raport-morvelan-weryfikacja-</source>
        <translation>zvit-morvelan-perevirka-</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Raport z szyfrowania dokumentu</source>
        <translation>Звіт про шифрування документа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>raport-morvelan-szyfrowanie-</source>
        <translation>zvit-morvelan-shyfruvannia-</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Raport</source>
        <translation>Звіт</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../documents/RaportDialog.cpp" line="+80"/>
        <source>raport-</source>
        <translation>zvit-</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Zapisz plik</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
</context>
<context>
    <name>QtGuiSignDialogButtonBox</name>
    <message>
        <location filename="../documents/QtGuiSignDialogButtonBox.cpp" line="+63"/>
        <source>&amp;Opcje...</source>
        <translation>&amp;Параметри...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Anuluj</source>
        <translation>&amp;Скасувати</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Dalej &gt;</source>
        <translation>&amp;Далі &gt;</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Zamknij</source>
        <translation>&amp;Закрити</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Weryfikuj</source>
        <translation>&amp;Перевірити</translation>
    </message>
</context>
<context>
    <name>RaportDialog</name>
    <message>
        <location filename="../documents/RaportDialog.ui" line="+47"/>
        <location filename="../documents/RaportDialog.cpp" line="+46"/>
        <source>Raport</source>
        <translation>Звіт</translation>
    </message>
    <message>
        <location filename="../documents/RaportDialog.cpp" line="-89"/>
        <source>Zapisz</source>
        <translation>Зберегти</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zamknij</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Pliki tekstowe (*.xml)</source>
        <translation>Текстові файли (*.xml)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Zapisz plik</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 уже існує.
Замінити його?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>Під час відкриття файлу сталася помилка:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Немає прав на запис</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Raport został poprawnie zapisany do pliku:
</source>
        <translation>Звіт успішно збережено у файл:
</translation>
    </message>
</context>
<context>
    <name>RefreshPkcs11DataWorker</name>
    <message>
        <location filename="../cards/RefreshPkcs11DataWorker.cpp" line="+106"/>
        <source>. Proszę zainstalować oprogramowanie SAC ze strony </source>
        <translation>. Будь ласка, встановіть програмне забезпечення SAC зі сторінки </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>. Proszę zainstalować oprogramowanie KARVEN ze strony </source>
        <translation>. Будь ласка, встановіть програмне забезпечення KARVEN зі сторінки </translation>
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
        <translation>Скасувати</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Wskazany plik już istnieje.
Podaj nazwę jeszcze nie istniejącego pliku.</source>
        <translation>Вибраний файл уже існує.
Введіть назву файлу, якого ще немає.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Zapisz plik</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
</context>
<context>
    <name>RenameFileDialogClass</name>
    <message>
        <location filename="../documents/RenameFileDialog.ui" line="+46"/>
        <source>Wprowadź nowa nazwę pliku</source>
        <translation>Введіть нову назву файлу</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Aktualna nazwa pliku:</source>
        <translation>Поточна назва файлу:</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nowa nazwa pliku:</source>
        <translation>Нова назва файлу:</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Wskaż...</source>
        <translation>Огляд...</translation>
    </message>
</context>
<context>
    <name>RezedeMainWindow</name>
    <message>
        <location filename="../../rezede/RezedeMainWindow.cpp" line="-317"/>
        <source>Chcę odnowić mój certyfikat</source>
        <translation>Я хочу поновити свій сертифікат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mój nowy certyfikat czeka na mnie na serwerze,
chcę go zapisać na karcie</source>
        <translation>Мій новий сертифікат чекає на мене на сервері,
я хочу записати його на картку</translation>
    </message>
    <message>
        <location line="+134"/>
        <location line="+61"/>
        <location line="+48"/>
        <location line="+26"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="-134"/>
        <source>Język:</source>
        <translation>Мова:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Co chcesz zrobić?</source>
        <translation>Що ви хочете зробити?</translation>
    </message>
    <message>
        <location line="+58"/>
        <source>Aby móc odnowić swój certyfikat zainstaluj najnowszą wersję MORVELAN Signature ze strony </source>
        <translation>Щоб поновити свій сертифікат, встановіть найновішу версію MORVELAN Signature зі сторінки </translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Trwa procedura odnowienia certyfikatu</source>
        <translation>Триває поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Trwa procedura instalacji certyfikatu</source>
        <translation>Триває встановлення сертифіката</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не вдалося зберегти налаштування.
%1</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Anulowano operację.</source>
        <translation>Операцію скасовано.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Proszę włożyć kartę.</source>
        <translation>Вставте картку.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nie znaleziono żadnego certyfikatu dla obecnych kluczy publicznych. Włóż kartę na którą chcesz nagrać certyfikat!</source>
        <translation>Не знайдено жодного сертифіката для наявних відкритих ключів. Вставте картку, на яку хочете записати сертифікат!</translation>
    </message>
</context>
<context>
    <name>RezedeTolvoActivationDialog</name>
    <message>
        <location filename="../../rezede/RezedeTolvoActivationDialog.cpp" line="+129"/>
        <source>Anulowano operację.</source>
        <translation>Операцію скасовано.</translation>
    </message>
    <message>
        <location line="-41"/>
        <location line="+77"/>
        <location line="+28"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="-103"/>
        <source>Zainstaluj aplikację „tolvo by Dalvon” na swoim telefonie z systemem Android lub iOS, a następnie wczytaj w tej aplikacji QR Kod zapisany we Wniosku (możesz go wyświetlić poniżej).</source>
        <translation>Установіть застосунок «tolvo by Dalvon» на свій телефон з Android або iOS, а потім зчитайте в ньому QR-код із Заяви (ви можете переглянути її нижче).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Przepisz z Twojego telefonu kod instalacji, wyświetlany przez aplikację tolvo</source>
        <translation>Перепишіть із телефону код встановлення, який показує застосунок tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cofnij</source>
        <translation>Назад</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyświetl Wniosek</source>
        <translation>Показати Заяву</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
    <message>
        <location line="+68"/>
        <source>Błędny kod instalacji tolvo.</source>
        <translation>Неправильний код встановлення tolvo.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Nie udało się otworzyć pliku PDF w zewnętrznym programie.</source>
        <translation>Не вдалося відкрити файл PDF у зовнішній програмі.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Czy chcesz anulować recertyfikację?</source>
        <translation>Бажаєте скасувати повторну сертифікацію?</translation>
    </message>
</context>
<context>
    <name>RezedeificationCodeDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationCodeDialogForm.h" line="+127"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podaj kod do odnowienia certyfikatu</source>
        <translation>Вкажіть код для поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod...</source>
        <translation>Код...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod POK (opcjonalnie)</source>
        <translation>Код POK (необов&apos;язково)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod POK...</source>
        <translation>Код POK...</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>RezedeificationContractDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationContractDialog.cpp" line="-65"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wniosek o wystawienie certyfikatu</source>
        <translation>Заява на видачу сертифіката</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Możesz teraz wyświetlić Wniosek o wystawienie certyfikatu. Zawiera on m.in. Twoje hasło do unieważnienia certyfikatu oraz informacje dotyczące przetwarzania przez nas Twoich danych osobowych.</source>
        <translation>Тепер ви можете переглянути Заяву на видачу сертифіката. Вона містить, зокрема, ваш пароль для відкликання сертифіката та інформацію про обробку нами ваших персональних даних.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Przy wyświetlaniu wniosku PDF aplikacja Acrobat może zgłaszać problem z niektórymi podpisami. Jest to sytuacja normalna.</source>
        <translation>Під час перегляду заяви PDF програма Acrobat може повідомляти про проблему з деякими підписами. Це нормально.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Wyświetl wniosek</source>
        <translation>Показати заяву</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz wniosek</source>
        <translation>Зберегти заяву</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz podpisany wniosek recertyfikacyjny</source>
        <translation>Зберегти підписану заяву на повторну сертифікацію</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie udało się otworzyć pliku PDF w zewnętrznym programie.</source>
        <translation>Не вдалося відкрити файл PDF у зовнішній програмі.</translation>
    </message>
</context>
<context>
    <name>RezedeificationForeignCaDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationForeignCaDialog.cpp" line="+77"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskaż ścieżkę do podpisanego wniosku</source>
        <translation>Вкажіть шлях до підписаної заяви</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskaż...</source>
        <translation>Вибрати...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Wszystkie (*.*)</source>
        <translation>Усі (*.*)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wybierz podpisany wniosek</source>
        <translation>Виберіть підписану заяву</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Nie znaleziono pliku</source>
        <translation>Файл не знайдено</translation>
    </message>
</context>
<context>
    <name>RezedeificationManager</name>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+25"/>
        <source>Nie udało sie zainicjować biblioteki PKCS#11</source>
        <translation>Не вдалося ініціалізувати бібліотеку PKCS#11</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationApplicationSigner.cpp" line="+71"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+4"/>
        <location line="+315"/>
        <source>Nie udało się wybrać tokenu. </source>
        <translation>Не вдалося вибрати токен. </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż kartę z certyfikatem do odnowienia i uruchom ponownie program.</source>
        <translation>Вставте картку з сертифікатом для оновлення та перезапустіть програму.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd podczas zapamiętania PIN&apos;u do podpisu</source>
        <translation>Помилка під час збереження PIN-коду для підпису</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nie udało się podpisać Wniosku. </source>
        <translation>Не вдалося підписати заяву. </translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie udało się podpisać wniosku o recertyfikację.</source>
        <translation>Не вдалося підписати заяву на повторну сертифікацію.</translation>
    </message>
    <message>
        <location line="+65"/>
        <source>Na karcie nie ma kluczy.</source>
        <translation>На картці немає ключів.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Za dużo kluczy na karcie</source>
        <translation>Забагато ключів на картці</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Nie udało się stworzyć tymczasowego certyfikatu do podpisu.</source>
        <translation>Не вдалося створити тимчасовий сертифікат для підпису.</translation>
    </message>
    <message>
        <location line="+115"/>
        <source>Nie udało się otworzyć pliku do zapisu.</source>
        <translation>Не вдалося відкрити файл для запису.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="-313"/>
        <source>Włóż nową kartę, na której został rozpoczęty proces odnowienia.</source>
        <translation>Вставте нову картку, на якій було розпочато поновлення.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż kartę z certyfikatem do odnowienia, na której został rozpoczęty proces odnowienia.</source>
        <translation>Вставте картку із сертифікатом для поновлення, на якій було розпочато поновлення.</translation>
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
        <translation>Помилка</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+7"/>
        <source>Wystąpił błąd podczas logowania do karty.
Czy chcesz spróbować ponownie?</source>
        <translation>Під час входу на картку сталася помилка.
Бажаєте спробувати ще раз?</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+1"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+4"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+0"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-366"/>
        <source>Czy chcesz anulować recertyfikację?</source>
        <translation>Бажаєте скасувати повторну сертифікацію?</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+252"/>
        <source>PIN użytkownika jest zablokowany. Odblokuj PIN w programie MORVELAN Signature, a następnie ponownie uruchom proces recertyfikacji.</source>
        <translation>PIN-код користувача заблоковано. Розблокуйте PIN-код у програмі MORVELAN Signature, а потім знову запустіть процес повторної сертифікації.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+10"/>
        <source>Proszę włożyć nową kartę.</source>
        <translation>Вставте нову картку.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż dotychczasową kartę z certyfikatem do odnowienia lub kliknij Dalej w przypadku odnowienia certyfikatu tolvo.</source>
        <translation>Вставте поточну картку із сертифікатом для поновлення або натисніть Далі, щоб поновити сертифікат tolvo.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+198"/>
        <location line="+27"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="-250"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+25"/>
        <location line="+332"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-7"/>
        <source>Anulowano operację.</source>
        <translation>Операцію скасовано.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="-311"/>
        <source>Nie udało się skasować starego certyfikatu z karty.</source>
        <translation>Не вдалося видалити старий сертифікат з картки.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie można zarejestrować certyfikatu w magazynie systemowym.</source>
        <translation>Неможливо зареєструвати сертифікат у системному сховищі.</translation>
    </message>
    <message>
        <location line="+212"/>
        <source>Nie znaleziono certyfikatu. </source>
        <translation>Сертифікат не знайдено. </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż kartę z certyfikatem do odnowienia lub skonfiguruj token tolvo na tym komputerze.</source>
        <translation>Вставте картку із сертифікатом для поновлення або налаштуйте токен tolvo на цьому комп&apos;ютері.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationApplicationSigner.cpp" line="-234"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+17"/>
        <source>Nie udało się zapisać w kontekście wybranego certyfikatu.</source>
        <translation>Не вдалося зберегти вибраний сертифікат у контексті.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+4"/>
        <source>Niepoprawny format certyfikatu.</source>
        <translation>Неправильний формат сертифіката.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Włóż kartę z certyfikatem do odnowienia.</source>
        <translation>Вставте картку із сертифікатом для поновлення.</translation>
    </message>
    <message>
        <location line="+91"/>
        <source>Certyfikat jest przeterminowany. Odnowienie przeterminowanego certyfikatu nie jest możliwe. </source>
        <translation>Термін дії сертифіката минув. Поновити прострочений сертифікат неможливо. </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Certyfikat jest przed terminem ważności. Odnowienie takiego certyfikatu nie jest możliwe. </source>
        <translation>Сертифікат ще не набув чинності. Поновити такий сертифікат неможливо. </translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>Stary certyfikat konczy się poźniej niż %n dni. </source>
        <translation>
            <numerusform>Старий сертифікат закінчується пізніше ніж через %n день. </numerusform>
            <numerusform>Старий сертифікат закінчується пізніше ніж через %n дні. </numerusform>
            <numerusform>Старий сертифікат закінчується пізніше ніж через %n днів. </numerusform>
        </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odnowienie takiego certyfikatu od daty końca poprzedniego nie jest możliwe. </source>
        <translation>Поновити такий сертифікат від дати закінчення попереднього неможливо. </translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Ten model karty nie jest obsługiwany.</source>
        <translation>Ця модель картки не підтримується.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Recertyfikacja na taki okres nie jest możliwa</source>
        <translation>Повторна сертифікація на такий період неможлива</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>, ponieważ data końca ważności nowego certyfikatu jest późniejsza niż data ważności karty.</source>
        <translation>, оскільки дата закінчення дії нового сертифіката пізніша за дату дії картки.</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Nie znaleziono żadnego tokenu dla wybranego wniosku!</source>
        <translation>Не знайдено жодного токена для вибраної заяви!</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+217"/>
        <source>Wystąpił nieznany błąd. </source>
        <translation>Сталася невідома помилка. </translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+2"/>
        <source>Wystąpił nieznany błąd.</source>
        <translation>Сталася невідома помилка.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Certyfikat (*.crt *.cer *.pem)</source>
        <translation>Сертифікат (*.crt *.cer *.pem)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>certyfikat</source>
        <translation>сертифікат</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zapisz certyfikat</source>
        <translation>Зберегти сертифікат</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas wyboru ścieżki pod którą ma być zapisany certyfikat.</source>
        <translation>Помилка під час вибору шляху для збереження сертифіката.</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Wystąpił błąd przy uruchamianiu MORVELAN Tolvo Konfiguracja!!!</source>
        <translation>Під час запуску MORVELAN Tolvo Конфігурація сталася помилка!!!</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationNewCardActivation.cpp" line="+71"/>
        <source>Status PIN&apos;u nieznany!</source>
        <translation>Стан PIN-коду невідомий!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN zablokowany!</source>
        <translation>PIN-код заблоковано!</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Błąd pobrania kodu transpotowego. Nie można aktywować nowej karty.</source>
        <translation>Помилка отримання транспортного коду. Не вдається активувати нову картку.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Błędny kod transportowy. Nie można aktywować nowej karty.</source>
        <translation>Неправильний транспортний код. Не вдається активувати нову картку.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="-413"/>
        <location filename="../../rezede/RezedeificationCardWriter.cpp" line="+113"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-18"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="-106"/>
        <source>Otrzymano błędny format odpowiedzi od serwera.</source>
        <translation>Отримано відповідь сервера в неправильному форматі.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationCardWriter.cpp" line="+24"/>
        <source>Nie udało się zalogować.</source>
        <translation>Не вдалося увійти.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie udało się zainstalować certyfikatu na karcie.</source>
        <translation>Не вдалося встановити сертифікат на картку.</translation>
    </message>
    <message>
        <location line="+28"/>
        <location line="+3"/>
        <source>Nie udało się zapisać nowego certyfikatu.</source>
        <translation>Не вдалося зберегти новий сертифікат.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Wystąpił błąd podczas logowania do karty.</source>
        <translation>Під час входу на картку сталася помилка.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+4"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="-74"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Оновлення сертифіката</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+2"/>
        <source>Znaleziono certyfikat dla klucza publicznego: </source>
        <translation>Знайдено сертифікат для відкритого ключа: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Trwa weryfikacja wniosku. Zostaniesz powiadomiony mailem, gdy weryfikacja się zakończy.</source>
        <translation>Заява перевіряється. Вас буде повідомлено електронною поштою, коли перевірку буде завершено.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+469"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+50"/>
        <source>Certyfikat ulegający procesowi recertyfikacji ma niepoprawny format.</source>
        <translation>Сертифікат, що проходить повторну сертифікацію, має неправильний формат.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+26"/>
        <location line="+9"/>
        <source>Znaleziono certyfikat</source>
        <translation>Сертифікат знайдено</translation>
    </message>
    <message>
        <location line="-8"/>
        <source>
Zostaniesz teraz poproszony o zalogowanie się do karty.</source>
        <translation>
Зараз вам буде запропоновано увійти на картку.</translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+8"/>
        <source>MORVELAN Recertyfikacja</source>
        <translation>Повторна сертифікація</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>Twój nowy certyfikat będzie ważny od %1.

Uruchom program później, gdy nowy certyfikat będzie już ważny - zostanie on wtedy zainstalowany na karcie. Będziesz mógł to zrobić w dowolnym terminie po tej dacie, nawet gdy bieżący certyfikat nie będzie już ważny.

(Opcjonalne) Jeśli chcesz zapisać nowy certyfikat na dysku naciśnij przycisk zachowaj.</source>
        <translation>Ваш новий сертифікат буде дійсним з %1.

Запустіть програму пізніше, коли новий сертифікат стане дійсним, - тоді його буде встановлено на картку. Ви можете зробити це будь-коли після цієї дати, навіть коли поточний сертифікат уже не буде дійсним.

(Необов’язково) Якщо бажаєте зберегти новий сертифікат на диску, натисніть кнопку «Зберегти».</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Certyfikat został poprawnie zapisany do pliku</source>
        <translation>Сертифікат успішно збережено у файл</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-403"/>
        <source>Proszę zainstalować oprogramowanie SAC ze strony Dalvon </source>
        <translation>Встановіть програмне забезпечення SAC із сайту Dalvon </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Proszę zainstalować oprogramowanie KARVEN ze strony </source>
        <translation>Встановіть програмне забезпечення KARVEN із сайту </translation>
    </message>
    <message>
        <location line="+2"/>
        <source> i uruchomić ponownie MORVELAN Odnowienie certyfikatu.</source>
        <translation> і перезапустіть MORVELAN Поновлення сертифіката.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak instalacji tego oprogramowania może spowodować, że karta nie będzie widoczna.</source>
        <translation>Без цього програмного забезпечення картка може бути невидимою.</translation>
    </message>
    <message>
        <location line="+19"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+56"/>
        <source>Certyfikat został nagrany. </source>
        <translation>Сертифікат записано. </translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+0"/>
        <source>Procedura odnowienia certyfikatu zakończyła się sukcesem.</source>
        <translation>Оновлення сертифіката успішно завершено.</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Anulowano operację</source>
        <translation>Операцію скасовано</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Czy kontynuujesz rozpoczęty wcześniej proces przeniesienia certyfikatu i masz już podpisany wniosek o wydanie nowego certyfikatu?</source>
        <translation>Ви продовжуєте розпочатий раніше процес перенесення сертифіката і вже маєте підписану заяву на видачу нового сертифіката?</translation>
    </message>
    <message>
        <location line="+105"/>
        <source>Nie znaleziono karty przygotowanej do nagrania nowego certyfikatu. Włóż odpowiednią kartę!</source>
        <translation>Не знайдено картки, підготовленої для запису нового сертифіката. Вставте відповідну картку!</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Program podpisze teraz Wniosek o wydanie certyfikatu, używając kluczy z nowej karty. Wciśnij klawisz Dalej.</source>
        <translation>Програма зараз підпише заяву на видачу сертифіката ключами з нової картки. Натисніть «Далі».</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Program podpisze teraz Wniosek o wydanie certyfikatu, używając Twojego dotychczasowego certyfikatu. Wciśnij klawisz Dalej.</source>
        <translation>Програма зараз підпише заяву на видачу сертифіката вашим поточним сертифікатом. Натисніть «Далі».</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Podpisz teraz zapisany wniosek w oprogramowaniu, którego używałeś dotychczas.</source>
        <translation>Тепер підпишіть збережену заяву в програмі, якою ви користувалися досі.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Czy chcesz przerwać recertyfikację?</source>
        <translation>Бажаєте перервати повторну сертифікацію?</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+185"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+1"/>
        <source>Możesz wstrzymać bieżący proces i powrócić potem z podpisanym wnioskiem.</source>
        <translation>Ви можете призупинити поточний процес і повернутися пізніше з підписаною заявою.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+5"/>
        <source>Proces został wstrzymany.</source>
        <translation>Процес призупинено.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+231"/>
        <source>Uruchom wtedy program MORVELAN Konfiguracja tolvo i skonfiguruj swój podpis</source>
        <translation>Тоді запустіть програму MORVELAN Конфігурація tolvo і налаштуйте свій підпис</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="-195"/>
        <source>Wystąpił błąd podczas weryfikacji podpisów!</source>
        <translation>Під час перевірки підписів сталася помилка!</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+1"/>
        <source>Uruchom wtedy ponownie program MORVELAN Odnowienie certyfikatu i pobierz swój certyfikat z serwera</source>
        <translation>Тоді знову запустіть програму MORVELAN Поновлення сертифіката і завантажте свій сертифікат із сервера</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+201"/>
        <source>Plik powinien być w formacie PDF!</source>
        <translation>Файл має бути у форматі PDF!</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Rozmiar pliku jest zbyt duży!</source>
        <translation>Файл завеликий!</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Błąd wewnętrzny!</source>
        <translation>Внутрішня помилка!</translation>
    </message>
    <message numerus="yes">
        <location line="+52"/>
        <source>Dokument nie zawiera dokładnie %n podpisów!</source>
        <translation>
            <numerusform>Документ не містить рівно %n підпису!</numerusform>
            <numerusform>Документ не містить рівно %n підписів!</numerusform>
            <numerusform>Документ не містить рівно %n підписів!</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+3"/>
        <source>Wniosek jest w trakcie weryfikacji. Zostaniesz powiadomiony mailem, gdy weryfikacja się zakończy i zostanie wystawiony certyfikat</source>
        <translation>Заява перевіряється. Ви отримаєте повідомлення електронною поштою, коли перевірку буде завершено і сертифікат буде видано</translation>
    </message>
    <message>
        <location line="-72"/>
        <source>Proces recertyfikacji zakończył się sukcesem, jednak nagranie certyfikatu na kartę zostało anulowane. Aby nagrać certyfikat pobierz go z serwera.</source>
        <translation>Повторна сертифікація пройшла успішно, але запис сертифіката на картку скасовано. Щоб записати сертифікат, завантажте його із сервера.</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Nowy certyfikat tolvo został wystawiony.</source>
        <translation>Новий сертифікат tolvo видано.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Teraz możesz skonfigurować program MORVELAN do używania Twojego nowego certyfikatu. Za chwilę zostanie uruchomiony w tym celu program MORVELAN Konfiguracja tolvo, &#xa0;wybierz polecenie&#xa0;Aktywacja i postępuj zgodnie z instrukcją wyświetlaną przez program.</source>
        <translation>Тепер ви можете налаштувати MORVELAN для використання нового сертифіката. Для цього за мить буде запущено програму MORVELAN Конфігурація tolvo, &#xa0;виберіть команду&#xa0;Активація і дотримуйтесь інструкцій програми.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="-272"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-68"/>
        <source>Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie.</source>
        <translation>Новий сертифікат успішно видано і встановлено на вашій картці.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+18"/>
        <source>Błędny format certyfikatu na karcie.</source>
        <translation>Неправильний формат сертифіката на картці.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nowy certyfikat został poprawnie wystawiony i zainstalowany w chmurze (tolvo).</source>
        <translation>Новий сертифікат успішно видано і встановлено в хмарі (tolvo).</translation>
    </message>
</context>
<context>
    <name>RezedeificationParametersDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationParametersDialog.cpp" line="+74"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Potwierdzono uprawnienie do odnowienia certyfikatu</source>
        <translation>Право на поновлення сертифіката підтверджено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Program wymiany kart</source>
        <translation>Програма заміни карток</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Recertyfikacja z obcego urzędu</source>
        <translation>Повторна сертифікація з іншого центру</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Okres ważności:</source>
        <translation>Термін дії:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nośnik klucza:</source>
        <translation>Носій ключа:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opcje dodatkowe:</source>
        <translation>Додаткові параметри:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+26"/>
        <source>Ukryj numer PESEL</source>
        <translation>Приховати номер PESEL</translation>
    </message>
    <message>
        <location line="-25"/>
        <source>Dalej</source>
        <translation>Далі</translation>
    </message>
    <message numerus="yes">
        <location line="+17"/>
        <source>pozostający okres ważności
bieżącego certyfikatu (max %n dni)</source>
        <translation>
            <numerusform>залишок терміну дії
поточного сертифіката (макс. %n день)</numerusform>
            <numerusform>залишок терміну дії
поточного сертифіката (макс. %n дні)</numerusform>
            <numerusform>залишок терміну дії
поточного сертифіката (макс. %n днів)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+34"/>
        <location line="+1"/>
        <source>%n miesięcy</source>
        <translation>
            <numerusform>%n місяць</numerusform>
            <numerusform>%n місяці</numerusform>
            <numerusform>%n місяців</numerusform>
        </translation>
    </message>
    <message>
        <location line="-27"/>
        <source>Przywróć numer PESEL</source>
        <translation>Відновити номер PESEL</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>dotychczasowy nośnik</source>
        <translation>поточний носій</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>nowa karta</source>
        <translation>нова картка</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>chmura (tolvo)</source>
        <translation>хмара (tolvo)</translation>
    </message>
</context>
<context>
    <name>RezedeificationSaveCertificateDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationSaveCertificateDialog.cpp" line="+114"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zapisz certyfikat na dysku</source>
        <translation>Зберегти сертифікат на диск</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończ</source>
        <translation>Завершити</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Nowy certyfikat został poprawnie wystawiony, ale nie udało się odczytać daty początku jego ważności. Zapisz certyfikat na dysku i uruchom ponownie program, gdy stanie się ważny, żeby zainstalować go na Twojej karcie lub w Twojej konfiguracji tolvo.</source>
        <translation>Новий сертифікат успішно видано, але не вдалося прочитати дату початку його дії. Збережіть сертифікат на диск і запустіть програму знову, коли він стане чинним, щоб встановити його на вашу картку або у вашу конфігурацію tolvo.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nowy certyfikat został poprawnie wystawiony, ale będzie ważny od daty: </source>
        <translation>Новий сертифікат успішно видано, але він буде чинним лише з дати: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>. Uruchom ponownie program po tym terminie, żeby zainstalować nowy certyfikat na Twojej karcie lub w Twojej konfiguracji tolvo.</source>
        <translation>. Запустіть програму знову після цієї дати, щоб встановити новий сертифікат на вашу картку або у вашу конфігурацію tolvo.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Файли сертифікатів (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 вже існує.
Бажаєте його замінити?</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>Під час відкриття файлу сталася помилка:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Немає прав на запис</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Wystapił błąd podczas zapisywania pliku:
</source>
        <translation>Під час запису файлу сталася помилка:
</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Certyfikat został poprawnie zapisany do pliku:
</source>
        <translation>Сертифікат успішно збережено у файл:
</translation>
    </message>
</context>
<context>
    <name>RezedeificationTimeDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationTimeDialog.cpp" line="+51"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Od kiedy ma być ważny nowy certyfikat?</source>
        <translation>З якого моменту має діяти новий сертифікат?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Od chwili obecnej</source>
        <translation>Від цього моменту</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Od daty zakończenia 
starego certyfikatu
(aplikację trzeba będzie
uruchomić ponownie za jakiś czas)</source>
        <translation>З дати закінчення 
старого сертифіката
(програму потрібно буде
запустити знову пізніше)</translation>
    </message>
</context>
<context>
    <name>SelectFilesWizardPage</name>
    <message>
        <location filename="../documents/SelectFilesWizardPage.cpp" line="+47"/>
        <source>Dokumenty xml (*.xml)</source>
        <translation>Документи XML (*.xml)</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>Dokumenty pdf (*.pdf)</source>
        <translation>Документи PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="-4"/>
        <location line="+2"/>
        <source>Pliki z podpisami</source>
        <translation>Файли з підписами</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Усі файли (*.*)</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Nie wskazano żadnych plików.</source>
        <translation>Не вибрано жодного файлу.</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>Weryfikowanie podpisów :</source>
        <translation>Перевірка підписів :</translation>
    </message>
</context>
<context>
    <name>SelectItemsTypeWizardPage</name>
    <message>
        <location filename="../documents/SelectItemsTypeWizardPage.cpp" line="+48"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>GroupBox</source>
        <translation>GroupBox</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik</source>
        <translation>Файл</translation>
    </message>
</context>
<context>
    <name>SelectProfileDialogClass</name>
    <message>
        <location filename="../documents/SelectProfileDialog.ui" line="+69"/>
        <source>Wybierz profil</source>
        <translation>Виберіть профіль</translation>
    </message>
</context>
<context>
    <name>SelectTokenDialog</name>
    <message>
        <location filename="../documents/SelectTokenDialog.ui" line="+8"/>
        <location line="+31"/>
        <source>Wybór tokenu</source>
        <translation>Вибір токена</translation>
    </message>
    <message>
        <location filename="../documents/SelectTokenDialog.cpp" line="+33"/>
        <source>Wybierz token</source>
        <translation>Виберіть токен</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie wybrano tokenu</source>
        <translation>Токен не вибрано</translation>
    </message>
</context>
<context>
    <name>SelectTokenWidget</name>
    <message>
        <location filename="../documents/SelectTokenWidget.ui" line="+8"/>
        <source>Wybór tokenu</source>
        <translation>Вибір токена</translation>
    </message>
</context>
<context>
    <name>SelectUserCertificateDialog</name>
    <message>
        <location filename="../documents/SelectUserCertificateDialog.cpp" line="-129"/>
        <source>Wybór certyfikatu użytkownika</source>
        <translation>Вибір сертифіката користувача</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Wybierz certyfikat</source>
        <translation>Виберіть сертифікат</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie wybrano certyfikatu</source>
        <translation>Сертифікат не вибрано</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <location filename="../settings/SettingsDialog.ui" line="+54"/>
        <location filename="../settings/SettingsDialog.cpp" line="+73"/>
        <location line="+40"/>
        <source>Ustawienia</source>
        <translation>Налаштування</translation>
    </message>
    <message>
        <location line="+49"/>
        <location filename="../settings/SettingsDialog.cpp" line="+1"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/SettingsDialog.cpp" line="-39"/>
        <location line="+40"/>
        <source>Zapisz</source>
        <translation>Зберегти</translation>
    </message>
    <message>
        <location filename="../settings/SettingsDialog.cpp" line="-41"/>
        <source>Zamknij</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не вдалося зберегти налаштування.
%1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Ustawienia zostały zapisane</source>
        <translation>Налаштування збережено</translation>
    </message>
</context>
<context>
    <name>SettingsFilesWidget</name>
    <message>
        <location filename="../settings/SettingsFilesWidget.ui" line="+7"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+169"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+16"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+1"/>
        <source>Katalogi wyjściowe</source>
        <translation>Вихідні каталоги</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+1"/>
        <source>Przy składaniu podpisu, umieść dokumenty wynikowe we wskazanym katalogu :</source>
        <translation>Під час підписування зберігати результуючі документи у вказаному каталозі:</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+19"/>
        <location line="+19"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+3"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>Wskaż...</source>
        <translation>Вибрати...</translation>
    </message>
    <message>
        <location line="-31"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="-4"/>
        <source>Umieść weryfikowane dokumenty we wskazanym katalogu :</source>
        <translation>Зберігати перевірені документи у вказаному каталозі:</translation>
    </message>
    <message>
        <location line="+19"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+1"/>
        <source>Przy składaniu pieczęci, umieść dokumenty wynikowe we wskazanym katalogu:</source>
        <translation>Під час накладання печатки зберігати результуючі документи у вказаному каталозі:</translation>
    </message>
    <message>
        <location filename="../settings/SettingsFilesWidget.cpp" line="-76"/>
        <source>Wybierz katalog</source>
        <translation>Виберіть каталог</translation>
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
        <translation>Налаштування інтерфейсу</translation>
    </message>
    <message>
        <location line="+9"/>
        <location filename="../settings/SettingsGeneralWidget.cpp" line="+1"/>
        <source>Język</source>
        <translation>Мова</translation>
    </message>
    <message>
        <location line="+14"/>
        <location filename="../settings/SettingsGeneralWidget.cpp" line="+1"/>
        <source>Użyj wbudowanych okien wyboru pliku</source>
        <translation>Використовувати вбудовані вікна вибору файлу</translation>
    </message>
</context>
<context>
    <name>SettingsImportDataWidget</name>
    <message>
        <location filename="../settings/SettingsImportDataWidget.cpp" line="+151"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import list CRL</source>
        <translation>Імпорт списків CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka do listy CRL</source>
        <translation>Шлях до списку CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+4"/>
        <source>Wskaż...</source>
        <translation>Вказати...</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Dodaj listę CRL</source>
        <translation>Додати список CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import list TSL</source>
        <translation>Імпорт списків TSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka do listy TSL</source>
        <translation>Шлях до списку TSL</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj listę TSL</source>
        <translation>Додати список TSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pamięć podręczna</source>
        <translation>Кеш</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyczyść pamięć podręczną</source>
        <translation>Очистити кеш</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Wybierz listę CRL</source>
        <translation>Виберіть список CRL</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+5"/>
        <source>Wszystkie (*.*)</source>
        <translation>Усі (*.*)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wybierz listę TSL</source>
        <translation>Виберіть список TSL</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Niepoprawna ścieżka do pliku z listą CRL!</source>
        <translation>Неправильний шлях до файлу зі списком CRL!</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Pomyślnie wczytano listę CRL</source>
        <translation>Список CRL успішно завантажено</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd podczas wczytywania listy CRL:</source>
        <translation>Помилка під час завантаження списку CRL:</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Niepoprawna ścieżka do pliku z listą TSL!</source>
        <translation>Неправильний шлях до файлу зі списком TSL!</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pomyślnie wczytano listę TSL</source>
        <translation>Список TSL успішно завантажено</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas wczytywania listy TSL!</source>
        <translation>Помилка під час завантаження списку TSL!</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Pamięć podręczna została wyczyszczona.</source>
        <translation>Кеш очищено.</translation>
    </message>
</context>
<context>
    <name>SettingsMrvSealWidget</name>
    <message>
        <location filename="../settings/SettingsMrvSealWidget.cpp" line="+35"/>
        <source>Połączenie z serwerem pieczęci elektronicznej zostało nawiązane</source>
        <translation>З&apos;єднання з сервером електронної печатки встановлено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak hasła do pieczęci</source>
        <translation>Немає пароля до печатки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny login lub hasło</source>
        <translation>Неправильний логін або пароль</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczony czas oczekiwania.</source>
        <translation>Перевищено час очікування.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Wystąpił błąd podczas połączenia</source>
        <translation>Під час з&apos;єднання сталася помилка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny identyfikator klucza</source>
        <translation>Неправильний ідентифікатор ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak uprawnień do klucza</source>
        <translation>Немає прав до ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny certyfikat SSL</source>
        <translation>Неправильний сертифікат SSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia przy pomocy SSL</source>
        <translation>Помилка з&apos;єднання через SSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format URL.</source>
        <translation>Неправильний формат URL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się rozpoznać adresu serwera.</source>
        <translation>Не вдалося розпізнати адресу сервера.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar podpisu.</source>
        <translation>Завеликий розмір підпису.</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Konfiguracja serwera pieczęci</source>
        <translation>Конфігурація сервера печатки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres serwera MORVELAN Seal:</source>
        <translation>Адреса сервера MORVELAN Seal:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator Pieczęci:</source>
        <translation>Ідентифікатор печатки:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa użytkownika:</source>
        <translation>Ім&apos;я користувача:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przetestuj połączenie</source>
        <translation>Перевірити з&apos;єднання</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyczyść</source>
        <translation>Очистити</translation>
    </message>
    <message>
        <location line="+85"/>
        <source>Nieznany błąd</source>
        <translation>Невідома помилка</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Uzupełnij wszystkie pola konfiguracji serwera</source>
        <translation>Заповніть усі поля конфігурації сервера</translation>
    </message>
</context>
<context>
    <name>SettingsPinWidget</name>
    <message>
        <location filename="../settings/SettingsPinWidget.ui" line="+6"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+97"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+15"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+1"/>
        <source>Wprowadzanie PIN-u</source>
        <translation>Введення PIN-коду</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+1"/>
        <source>Każdorazowo pytaj o PIN</source>
        <translation>Щоразу запитувати PIN-код</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+1"/>
        <source>Zapamiętaj PIN na określony czas</source>
        <translation>Запам’ятати PIN-код на визначений час</translation>
    </message>
    <message>
        <location line="+12"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+3"/>
        <source>min.</source>
        <translation>хв.</translation>
    </message>
    <message>
        <location line="+14"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="-1"/>
        <source>Zapamiętaj PIN na czas składania podpisu dla wszystkich wybranych dokumentów</source>
        <translation>Запам’ятати PIN-код на час підписування всіх вибраних документів</translation>
    </message>
    <message>
        <location line="+16"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+3"/>
        <source>Włączenie opcji zapamiętywania PIN-u spowoduje przechowywanie PIN w pamięci operacyjnej. Może to grozić jego ujawnieniem jeśli aplikacja jest uruchamiana poza bezpiecznym środowiskiem.</source>
        <translation>Увімкнення запам’ятовування PIN-коду зберігатиме PIN в оперативній пам’яті. Це може призвести до його розкриття, якщо програма запущена поза безпечним середовищем.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsPinWidget.cpp" line="-51"/>
        <source>Minimalna wartość to 1</source>
        <translation>Мінімальне значення — 1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Maksymalna wartość to 60</source>
        <translation>Максимальне значення — 60</translation>
    </message>
</context>
<context>
    <name>SettingsProxyWidget</name>
    <message>
        <location filename="../settings/SettingsProxyWidget.cpp" line="+243"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer proxy</source>
        <translation>Проксі-сервер</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Używaj ustawień systemowych</source>
        <translation>Використовувати системні налаштування</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ustawienia proxy</source>
        <translation>Налаштування проксі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skonfiguruj proxy</source>
        <translation>Налаштувати проксі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Konfiguracja proxy</source>
        <translation>Конфігурація проксі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer proxy HTTP:</source>
        <translation>HTTP-проксі-сервер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Port:</source>
        <translation>Порт:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Uwierzytelnianie proxy</source>
        <translation>Автентифікація проксі</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa użytkownika:</source>
        <translation>Ім&apos;я користувача:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hasło:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Niepoprawne ustawienia proxy!</source>
        <translation>Неправильні налаштування проксі!</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Czy zapisać ustawienia również dla tolvo?</source>
        <translation>Зберегти налаштування також для tolvo?</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie zapisano ustawień proxy dla tolvo. Plik z konfiguracją tolvo nie istnieje.</source>
        <translation>Налаштування проксі для tolvo не збережено. Файл конфігурації tolvo не існує.</translation>
    </message>
</context>
<context>
    <name>SettingsSealWidget</name>
    <message>
        <location filename="../settings/SettingsSealWidget.ui" line="+45"/>
        <source>Ustawienia dotyczą pieczęci chmurowej i zdalnej (nie dotyczą pieczęci na kartach).</source>
        <translation>Налаштування стосуються хмарної та віддаленої печатки (не стосуються печаток на картках).</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Format i typ podpisu </source>
        <translation>Формат і тип підпису </translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Rozszerzenie</source>
        <translation>Розширення</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Dodaj rozszerzenie</source>
        <translation>Додати розширення</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Usuń rozszerzenie</source>
        <translation>Видалити розширення</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Opcje rozszerzenia</source>
        <translation>Параметри розширення</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Format podpisu</source>
        <translation>Формат підпису</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>XAdES (norma ETSI TS 101 903)</source>
        <translation>XAdES (стандарт ETSI TS 101 903)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+34"/>
        <location line="+17"/>
        <source>Format podpisu zgodny z normą ETSI TS 101 903</source>
        <translation>Формат підпису відповідно до стандарту ETSI TS 101 903</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>XAdES otaczający</source>
        <translation>XAdES обгортаючий</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>XAdES w osobnym pliku</source>
        <translation>XAdES в окремому файлі</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>XAdES otoczony (tylko dla plików XML)</source>
        <translation>XAdES вкладений (лише для файлів XML)</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, CMS  (norma ETSI TS 101 733)</source>
        <translation>CAdES, CMS  (стандарт ETSI TS 101 733)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+44"/>
        <source>Format podpisu zgodny z normą ETSI TS 101 733</source>
        <translation>Формат підпису відповідно до стандарту ETSI TS 101 733</translation>
    </message>
    <message>
        <location line="-16"/>
        <source>CAdES, CMS w osobnym pliku</source>
        <translation>CAdES, CMS в окремому файлі</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, S/MIME (norma ETSI TS 101 733)</source>
        <translation>CAdES, S/MIME (стандарт ETSI TS 101 733)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>PAdES  (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  (лише для файлів PDF) (стандарт ETSI TS 102 778)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+10"/>
        <source>Format podpisu zgodny z normą ETSI TS 102 778</source>
        <translation>Формат підпису відповідно до стандарту ETSI TS 102 778</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>PAdES  z efektem graficznym (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  з графічним підписом (лише для файлів PDF) (стандарт ETSI TS 102 778)</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Dodaj znacznik czasu</source>
        <translation>Додати позначку часу</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Algorytm skrótu</source>
        <translation>Алгоритм геш-функції</translation>
    </message>
    <message>
        <location filename="../settings/SettingsSealWidget.cpp" line="+301"/>
        <source>Wystąpił błąd podczas zapisu ustawień.</source>
        <translation>Під час збереження налаштувань сталася помилка.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Wystąpił błąd podczas zapisu ustawień pieczętowania!</source>
        <translation>Під час збереження налаштувань печатки сталася помилка!</translation>
    </message>
</context>
<context>
    <name>SettingsSignatureDialog</name>
    <message>
        <location filename="../settings/SettingsSignatureDialog.ui" line="+100"/>
        <location filename="../settings/SettingsSignatureDialog.cpp" line="+210"/>
        <source>Ustawienia</source>
        <translation>Налаштування</translation>
    </message>
    <message>
        <location filename="../settings/SettingsSignatureDialog.cpp" line="-134"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>SettingsSignatureWidget</name>
    <message>
        <location filename="../settings/SettingsSignatureWidget.ui" line="+42"/>
        <source>Format i typ podpisu </source>
        <translation>Формат і тип підпису </translation>
    </message>
    <message>
        <location line="+30"/>
        <location line="+339"/>
        <source>Rozszerzenie</source>
        <translation>Розширення</translation>
    </message>
    <message>
        <location line="-314"/>
        <source>Dodaj rozszerzenie</source>
        <translation>Додати розширення</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Usuń rozszerzenie</source>
        <translation>Видалити розширення</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Opcje rozszerzenia</source>
        <translation>Параметри розширення</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Format podpisu</source>
        <translation>Формат підпису</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>XAdES (norma ETSI TS 101 903)</source>
        <translation>XAdES (стандарт ETSI TS 101 903)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+34"/>
        <location line="+17"/>
        <source>Format podpisu zgodny z normą ETSI TS 101 903</source>
        <translation>Формат підпису відповідно до стандарту ETSI TS 101 903</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>XAdES otaczający</source>
        <translation>XAdES обгортаючий</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>XAdES w osobnym pliku</source>
        <translation>XAdES в окремому файлі</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>XAdES otoczony (tylko dla plików XML)</source>
        <translation>XAdES вкладений (лише для файлів XML)</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, CMS  (norma ETSI TS 101 733)</source>
        <translation>CAdES, CMS  (стандарт ETSI TS 101 733)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+44"/>
        <source>Format podpisu zgodny z normą ETSI TS 101 733</source>
        <translation>Формат підпису відповідно до стандарту ETSI TS 101 733</translation>
    </message>
    <message>
        <location line="-16"/>
        <source>CAdES, CMS w osobnym pliku</source>
        <translation>CAdES, CMS в окремому файлі</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, S/MIME (norma ETSI TS 101 733)</source>
        <translation>CAdES, S/MIME (стандарт ETSI TS 101 733)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>PAdES  (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  (лише для файлів PDF) (стандарт ETSI TS 102 778)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+10"/>
        <source>Format podpisu zgodny z normą ETSI TS 102 778</source>
        <translation>Формат підпису відповідно до стандарту ETSI TS 102 778</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>PAdES  z efektem graficznym (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  з графічним підписом (лише для файлів PDF) (стандарт ETSI TS 102 778)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>ASiC (norma ETSI TS 102 918)</source>
        <translation>ASiC (стандарт ETSI TS 102 918)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Format podpisu zgodny z normą ETSI TS 102 918</source>
        <translation>Формат підпису відповідно до стандарту ETSI TS 102 918</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Dodaj znacznik czasu</source>
        <translation>Додати позначку часу</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Dodaj odpowiedź OCSP</source>
        <translation>Додати відповідь OCSP</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Zakoduj base64 dokumenty xml podczas składania podpisu otaczającego XAdES</source>
        <translation>Кодувати документи XML у base64 під час створення обгортаючого підпису XAdES</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Użyj atrybutu &quot;Wskazanie na certyfikat podpisującego&quot; (ang. Signing Certificate) w wersji 2</source>
        <translation>Використовувати атрибут &quot;Вказівка на сертифікат підписувача&quot; (англ. Signing Certificate) версії 2</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Dodaj rodzaj zobowiązania </source>
        <translation>Додати тип зобов&apos;язання </translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Algorytmy kryptograficzne</source>
        <translation>Криптографічні алгоритми</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Algorytm skrótu</source>
        <translation>Алгоритм геш-функції</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Algorytm szyfrowania</source>
        <translation>Алгоритм шифрування</translation>
    </message>
    <message>
        <location filename="../settings/SettingsSignatureWidget.cpp" line="+157"/>
        <source>potwierdzenie pochodzenia (proof of origin)</source>
        <translation>підтвердження походження (proof of origin)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie otrzymania (proof of receipt)</source>
        <translation>підтвердження отримання (proof of receipt)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie dostarczenia (proof of delivery)</source>
        <translation>підтвердження доставки (proof of delivery)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie wysłania/nadania (proof of sender)</source>
        <translation>підтвердження відправлення (proof of sender)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>formalne zatwierdzenie (proof of aproval)</source>
        <translation>формальне затвердження (proof of aproval)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie utworzenia (proof of creation)</source>
        <translation>підтвердження створення (proof of creation)</translation>
    </message>
    <message>
        <location line="+218"/>
        <source>Wystąpił błąd podczas zapisu ustawień.</source>
        <translation>Під час збереження налаштувань сталася помилка.</translation>
    </message>
</context>
<context>
    <name>SettingsTSLListWidget</name>
    <message>
        <location filename="../settings/SettingsTSLListWidget.cpp" line="+157"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Listy TSL:</source>
        <translation>Списки TSL:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobierz Listy TSL</source>
        <translation>Завантажити списки TSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobieranie ...</source>
        <translation>Завантаження ...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Nie udało się pobrać listy TSL UE.
%1 (%2)</source>
        <translation>Не вдалося завантажити довірчий список ЄС.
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
        <translation>Підписування</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>Pieczętowanie</source>
        <translation>Накладання печатки</translation>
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
        <translation>Файли</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>Proxy</source>
        <translation>Проксі</translation>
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
        <translation>Сертифікати</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>Listy TSL</source>
        <translation>Списки TSL</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>Ogólne</source>
        <translation>Загальні</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>Aktualizacje</source>
        <translation>Оновлення</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>Import danych</source>
        <translation>Імпорт даних</translation>
    </message>
</context>
<context>
    <name>SettingsUserCertificateWidget</name>
    <message>
        <location filename="../settings/SettingsUserCertificateWidget.ui" line="+6"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Certyfikaty użytkownika</source>
        <translation>Сертифікати користувача</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Ustaw domyślny</source>
        <translation>Зробити типовим</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Resetuj domyślny</source>
        <translation>Скинути типовий</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Zarejestruj</source>
        <translation>Зареєструвати</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Wczytaj</source>
        <translation>Завантажити</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Eksportuj</source>
        <translation>Експортувати</translation>
    </message>
    <message>
        <location line="+10"/>
        <location filename="../settings/SettingsUserCertificateWidget.cpp" line="+64"/>
        <source>Certyfikat urzędu</source>
        <translation>Сертифікат центру</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wczytaj certyfikat urzędu do bazy danych programu.</source>
        <translation>Завантажити сертифікат центру до бази даних програми.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Wskaż certyfikat...</source>
        <translation>Вибрати сертифікат...</translation>
    </message>
    <message>
        <location filename="../settings/SettingsUserCertificateWidget.cpp" line="-1"/>
        <source>Wczytaj certyfikat urzędu do bazy danych programu</source>
        <translation>Завантажити сертифікат центру до бази даних програми</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не вдалося зберегти налаштування.
%1</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>%1
Kod błędu: %2</source>
        <translation>%1
Код помилки: %2</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Nie wybrano certyfikatu do eksportowania.</source>
        <translation>Не вибрано сертифікат для експорту.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Zapisz plik</source>
        <translation>Зберегти файл</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+22"/>
        <location line="+8"/>
        <source>Wystapił błąd podczas zapisywania pliku</source>
        <translation>Під час збереження файлу сталася помилка</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 уже існує.
Замінити його?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Немає прав на запис</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Certyfikat został porawnie zapisany do pliku.</source>
        <translation>Сертифікат успішно збережено у файл.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nie wybrano certyfikatu do ustawienia jako domyślny.</source>
        <translation>Не вибрано сертифікат, який слід зробити типовим.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Błąd podczas pobierania ID certyfikatu.</source>
        <translation>Помилка під час отримання ідентифікатора сертифіката.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Ten certyfikat jest już ustawiony jako domyślny.</source>
        <translation>Цей сертифікат уже встановлено як типовий.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Błąd podczas ustawiania domyślnego certyfikatu w rejestrze.</source>
        <translation>Помилка під час встановлення типового сертифіката в реєстрі.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Certyfikat został ustawiony jako domyślny.</source>
        <translation>Сертифікат встановлено як типовий.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+10"/>
        <source>Proszę ponownie uruchomić program</source>
        <translation>Будь ласка, перезапустіть програму</translation>
    </message>
    <message>
        <location line="-4"/>
        <source>Błąd podczas resetowania domyślnego certyfikatu.</source>
        <translation>Помилка під час скидання типового сертифіката.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Domyślny certyfikat został zresetowany.</source>
        <translation>Типовий сертифікат скинуто.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Wybierz plik</source>
        <translation>Виберіть файл</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>&lt;p&gt;Liczba wczytanych certyfikatów: </source>
        <translation>&lt;p&gt;Кількість завантажених сертифікатів: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&lt;p&gt;Wystąpiły błędy podczas instalacji certyfikatów do bazy danych:&lt;/p&gt;</source>
        <translation>&lt;p&gt;Під час встановлення сертифікатів до бази даних сталися помилки:&lt;/p&gt;</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>  ( kod błądu </source>
        <translation>  ( код помилки </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  ( błąd odczytu lub błędny format pliku )</source>
        <translation>  ( помилка читання або неправильний формат файлу )</translation>
    </message>
</context>
<context>
    <name>SettingsXmlDocsConfigDialog</name>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigDialog.ui" line="+153"/>
        <source>Konfiguracja podpisu xml</source>
        <translation>Конфігурація підпису xml</translation>
    </message>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigDialog.cpp" line="+26"/>
        <source>Zamknij</source>
        <translation>Закрити</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nie udało się zapisać konfiguracji podpisu xml w pliku:
%1</source>
        <translation>Не вдалося зберегти конфігурацію підпису xml у файлі:
%1</translation>
    </message>
</context>
<context>
    <name>SettingsXmlDocsConfigWidget</name>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigWidget.ui" line="+47"/>
        <source>Zdefiniowane miejsca złożenia podpisu w dokumencie xml:</source>
        <translation>Визначені місця розміщення підпису в документі xml:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Dodaj do konfiguracji</source>
        <translation>Додати до конфігурації</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Usuń z konfiguracji</source>
        <translation>Видалити з конфігурації</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Dodawanie nowej konfiguracji</source>
        <translation>Додавання нової конфігурації</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nazwa wyświetlana</source>
        <translation>Назва для відображення</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nazwa:</source>
        <translation>Назва:</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Xpointer:</source>
        <translation>Xpointer:</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Opis:</source>
        <translation>Опис:</translation>
    </message>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigWidget.cpp" line="-89"/>
        <source>Dodaj</source>
        <translation>Додати</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>SignatureAttributesDialog</name>
    <message>
        <location filename="../documents/SignatureAttributesDialog.ui" line="+49"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="+91"/>
        <source>Atrybuty podpisu</source>
        <translation>Атрибути підпису</translation>
    </message>
    <message>
        <location line="+44"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="+4"/>
        <source>Ostrzeżenie</source>
        <translation>Попередження</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="-2"/>
        <source>Dane zawarte w atrybutach podpisu elektronicznego nie mogą być jednoznacznie interpretowane przez aplikację weryfikującą podpis. Ich interpretacja należy do użytkownika.</source>
        <translation>Дані, що містяться в атрибутах електронного підпису, не можуть бути однозначно інтерпретовані програмою, яка перевіряє підпис. Їх інтерпретація належить користувачеві.</translation>
    </message>
    <message>
        <location line="+24"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="+3"/>
        <source>Atrybuty podpisane</source>
        <translation>Підписані атрибути</translation>
    </message>
</context>
<context>
    <name>SignatureInfoDialog</name>
    <message>
        <location filename="../documents/SignatureInfoDialog.ui" line="+53"/>
        <source>Informacje o podpisie</source>
        <translation>Відомості про підпис</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Zamknij</source>
        <translation>Закрити</translation>
    </message>
</context>
<context>
    <name>SystemViewer</name>
    <message>
        <location filename="../mainwindow/SystemViewer.cpp" line="+172"/>
        <source>Nie znaleziono programu, który otworzy folder:
%1</source>
        <translation>Не знайдено програми, яка відкриє папку:
%1</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie znaleziono programu, który otworzy plik:
%1</source>
        <translation>Не знайдено програми, яка відкриє файл:
%1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Kopiuj ścieżkę</source>
        <translation>Копіювати шлях</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Otwórz folder</source>
        <translation>Відкрити теку</translation>
    </message>
</context>
<context>
    <name>TSLUtils</name>
    <message>
        <location filename="../settings/TSLUtils.cpp" line="+44"/>
        <source>Unia Europejska</source>
        <translation>Європейський Союз</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Austria</source>
        <translation>Австрія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Belgia</source>
        <translation>Бельгія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bułgaria</source>
        <translation>Болгарія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cypr</source>
        <translation>Кіпр</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czechy</source>
        <translation>Чехія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niemcy</source>
        <translation>Німеччина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dania</source>
        <translation>Данія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Estonia</source>
        <translation>Естонія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Grecja</source>
        <translation>Греція</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hiszpania</source>
        <translation>Іспанія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Finlandia</source>
        <translation>Фінляндія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Francja</source>
        <translation>Франція</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chorwacja</source>
        <translation>Хорватія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Węgry</source>
        <translation>Угорщина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Irlandia</source>
        <translation>Ірландія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Islandia</source>
        <translation>Ісландія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włochy</source>
        <translation>Італія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liechtenstein</source>
        <translation>Ліхтенштейн</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Litwa</source>
        <translation>Литва</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Luksemburg</source>
        <translation>Люксембург</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Łotwa</source>
        <translation>Латвія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Malta</source>
        <translation>Мальта</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Holandia</source>
        <translation>Нідерланди</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Norwegia</source>
        <translation>Норвегія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Polska</source>
        <translation>Польща</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Portugalia</source>
        <translation>Португалія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rumunia</source>
        <translation>Румунія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szwecja</source>
        <translation>Швеція</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowenia</source>
        <translation>Словенія</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowacja</source>
        <translation>Словаччина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anglia</source>
        <translation>Англія</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Brak listy</source>
        <translation>Немає списку</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Załadowana</source>
        <translation>Завантажено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niezaładowana</source>
        <translation>Не завантажено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany</source>
        <translation>Невідомо</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Status</source>
        <translation>Стан</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Ostatnio pobrana</source>
        <translation>Останнє завантаження</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Adres listy</source>
        <translation>Адреса списку</translation>
    </message>
</context>
<context>
    <name>TokenDetailsWidget</name>
    <message>
        <location filename="../documents/TokenDetailsWidget.cpp" line="+22"/>
        <source>Nazwa: </source>
        <translation>Назва: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Numer seryjny: </source>
        <translation>Серійний номер: </translation>
    </message>
</context>
<context>
    <name>TolvoAcceptOnDeviceDialog</name>
    <message>
        <location filename="../tolvo/TolvoAcceptOnDeviceDialog.cpp" line="+19"/>
        <source>Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację.</source>
        <translation>Запустіть застосунок tolvo на своєму телефоні та підтвердьте операцію.</translation>
    </message>
</context>
<context>
    <name>TolvoAcceptOnDeviceDialogClass</name>
    <message>
        <location filename="../tolvo/TolvoAcceptOnDeviceDialog.ui" line="+59"/>
        <source>Uruchom aplikację tolvo na swoim
telefonie i zatwierdź operację.</source>
        <translation>Запустіть застосунок tolvo на своєму
телефоні та підтвердьте операцію.</translation>
    </message>
</context>
<context>
    <name>TolvoActivationDialogClass</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoActivationDialogForm.cpp" line="+100"/>
        <source>MORVELAN Aktywacja tolvo</source>
        <translation>MORVELAN Активація tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przyjazna nazwa komputera</source>
        <translation>Зрозуміла назва комп&apos;ютера</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator klucza tolvo 
 (z telefonu komórkowego) </source>
        <translation>Ідентифікатор ключа tolvo 
 (з мобільного телефону) </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opis </source>
        <translation>Опис </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aktywuj</source>
        <translation>Активувати</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>TolvoConfigurationDialog</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoConfigurationDialog.cpp" line="+83"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не вдалося зберегти налаштування.
%1</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Wystąpił błąd odczytu konfiguracji!!! </source>
        <translation>Сталася помилка читання конфігурації!!! </translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Nie ma jeszcze pliku konfiguracji usługi podpisu zdalnego %1: zainstaluj pakiet usługi, który umieszcza wzór tego pliku w katalogu etc programu, albo zapisz tam plik otrzymany od dostawcy usługi.</source>
        <translation>Файл конфігурації служби віддаленого підпису %1 ще не створено: встановіть пакет служби, який розміщує шаблон цього файлу в каталозі etc програми, або збережіть туди файл, отриманий від постачальника служби.</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie certyfikatu!!!</source>
        <translation>Сталася помилка під час запуску MORVELAN Поновлення сертифіката!!!</translation>
    </message>
</context>
<context>
    <name>TolvoConfigurationDialogClass</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoConfigurationDialogForm.cpp" line="+95"/>
        <source>MORVELAN Konfiguracja tolvo</source>
        <translation>MORVELAN Конфігурація tolvo</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Aktywacja</source>
        <translation>Активація</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Instalacja certyfikatu odnowionego 
 na innym komputerze</source>
        <translation>Встановлення сертифіката, поновленого 
 на іншому комп&apos;ютері</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuwanie tokenu</source>
        <translation>Видалення токена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odnowienie certyfikatu</source>
        <translation>Поновлення сертифіката</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Język:</source>
        <translation>Мова:</translation>
    </message>
</context>
<context>
    <name>TolvoDeleteTokenMainWindow</name>
    <message>
        <location filename="../tolvo/TolvoDeleteTokenMainWindow.cpp" line="-257"/>
        <source>Brak karty</source>
        <translation>Немає картки</translation>
    </message>
    <message>
        <location line="+191"/>
        <source>Błąd podczas pobierania ID certyfikatu.</source>
        <translation>Помилка під час отримання ідентифікатора сертифіката.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Błąd podczas resetowania domyślnego certyfikatu.</source>
        <translation>Помилка під час скидання типового сертифіката.</translation>
    </message>
    <message>
        <location line="+66"/>
        <location line="+37"/>
        <source>Nie znaleziono wybranego tokenu w pliku konfiguracyjnym.</source>
        <translation>Вибраний токен не знайдено у файлі конфігурації.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Nie udało się zapisać pliku konfiguracyjnego. Token nie został usunięty.</source>
        <translation>Не вдалося зберегти файл конфігурації. Токен не видалено.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Certyfikat został usunięty oraz zresetowano ustawienia domyślnego certyfikatu. Proszę ponownie uruchomić program MORVELAN Signature, aby zmiany zostały zastosowane.</source>
        <translation>Сертифікат видалено, а налаштування типового сертифіката скинуто. Перезапустіть програму MORVELAN Signature, щоб зміни набули чинності.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Certyfikat został usunięty.</source>
        <translation>Сертифікат видалено.</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoDeleteTokenMainWindowForm.cpp" line="+76"/>
        <source>PKCS#11</source>
        <translation>PKCS#11</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Certyfikat</source>
        <translation>Сертифікат</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Certyfikat jest zarejestrowany w systemie.</source>
        <translation>Сертифікат зареєстровано в системі.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Token</source>
        <translation>Токен</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+23"/>
        <source>Nazwa:</source>
        <translation>Назва:</translation>
    </message>
    <message>
        <location line="-21"/>
        <location line="+24"/>
        <source>Producent:</source>
        <translation>Виробник:</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>Model:</source>
        <translation>Модель:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Czytnik</source>
        <translation>Зчитувач</translation>
    </message>
</context>
<context>
    <name>TolvoDeleteTokenToolBar</name>
    <message>
        <location filename="../tolvo/TolvoDeleteTokenToolBar.cpp" line="+17"/>
        <source>Odśwież widok</source>
        <translation>Оновити вигляд</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Skasuj token</source>
        <translation>Видалити токен</translation>
    </message>
</context>
<context>
    <name>TolvoInstallCertDialog</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoInstallCertDialogForm.cpp" line="+87"/>
        <source>MORVELAN Konfiguracja tolvo</source>
        <translation>MORVELAN Конфігурація tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Instalacja certyfikatu odnowionego na innym komputerze</source>
        <translation>Встановлення сертифіката, поновленого на іншому комп&apos;ютері</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Identyfikator klucza</source>
        <translation>Ідентифікатор ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobierz i zainstaluj</source>
        <translation>Завантажити та встановити</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Скасувати</translation>
    </message>
</context>
<context>
    <name>TolvoPinDialog</name>
    <message>
        <location filename="../tolvo/TolvoPinDialog.ui" line="+48"/>
        <location filename="../tolvo/TolvoPinDialog.cpp" line="+53"/>
        <source>Wprowadź PIN podpisu</source>
        <translation>Введіть PIN-код підпису</translation>
    </message>
    <message>
        <location line="+13"/>
        <location filename="../tolvo/TolvoPinDialog.cpp" line="+2"/>
        <source>Uruchom aplikację tolvo na swoim telefonie
i wprowadź PIN podpisu wyświetlany na ekranie.</source>
        <translation>Запустіть застосунок tolvo на своєму телефоні
і введіть PIN-код підпису, показаний на екрані.</translation>
    </message>
</context>
<context>
    <name>UpdateWidget</name>
    <message>
        <location filename="../settings/UpdateWidget.ui" line="+6"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+17"/>
        <location filename="../settings/UpdateWidget.cpp" line="+80"/>
        <source>Informacje o programie</source>
        <translation>Про програму</translation>
    </message>
    <message>
        <location line="+15"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>wersja </source>
        <translation>версія </translation>
    </message>
    <message>
        <location line="+21"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>kompilacja </source>
        <translation>збірка </translation>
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
        <translation>Автоматично перевіряти під час запуску програми</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>Sprawdź aktualizacje</source>
        <translation>Перевірити оновлення</translation>
    </message>
    <message>
        <location filename="../settings/UpdateWidget.cpp" line="-27"/>
        <source>Aktualizacja nie została sprawdzona, ponieważ nie skonfigurowano adresu serwera</source>
        <translation>Оновлення не перевірено, оскільки не налаштовано адресу сервера</translation>
    </message>
</context>
<context>
    <name>UserSelectDetachedFilesDialog</name>
    <message>
        <location filename="../documents/UserSelectDetachedFilesDialog.cpp" line="+154"/>
        <source>Wskaż położenie dokumentów</source>
        <translation>Вкажіть розташування документів</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie wszystkie dokumenty odłączone zostały odnalezione. Wskaż położenie dokumentów umieszczonych na poniższej liście.</source>
        <translation>Не всі відокремлені документи знайдено. Вкажіть розташування документів зі списку нижче.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Dokument</source>
        <translation>Документ</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Położenie dokumentu</source>
        <translation>Розташування документа</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie znaleziono...</source>
        <translation>Не знайдено...</translation>
    </message>
</context>
<context>
    <name>UserSelectDetachedFilesTreeWidget</name>
    <message>
        <location line="-124"/>
        <source>Wybierz plik</source>
        <translation>Виберіть файл</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Wskaż dokument</source>
        <translation>Вкажіть документ</translation>
    </message>
</context>
<context>
    <name>UserSelectLongConvertDocumentsDialog</name>
    <message>
        <location filename="../documents/UserSelectLongConvertDocumentsDialog.cpp" line="+61"/>
        <source>Przekształcanie do postaci LONG</source>
        <translation>Перетворення у форму LONG</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista dokumentów zweryfikowanych poprawnie.</source>
        <translation>Список успішно перевірених документів.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik</source>
        <translation>Файл</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie wybrano żadnego dokumentu.</source>
        <translation>Не вибрано жодного документа.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Debug Message : To wywołanie nie powinno sie zdarzyc!</source>
        <translation>Debug Message : Цей виклик не повинен відбуватися!</translation>
    </message>
</context>
<context>
    <name>VerifyResultWizardPage</name>
    <message>
        <location filename="../documents/VerifyResultWizardPage.cpp" line="+85"/>
        <source>Błąd weryfikacji podpisu: </source>
        <translation>Помилка перевірки підпису: </translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Brak podpisów, do których można dodać kontrasygnatę.</source>
        <translation>Немає підписів, до яких можна додати контрпідпис.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Składanie kontrasygnaty :</source>
        <translation>Накладання контрпідпису :</translation>
    </message>
    <message>
        <location line="+101"/>
        <source>Uwaga!!!</source>
        <translation>Увага!!!</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Co najmniej jeden z weryfikowanych podpisów nie został oznakowany czasem. Podpisy oznaczone jako poprawnie zweryfikowane mają wartość dowodową, o ile potrafimy udowodnić, że zostały złożone przed określonym czasem.</source>
        <translation>Щонайменше один із перевірених підписів не має позначки часу. Підписи, позначені як успішно перевірені, мають доказову силу, якщо ми можемо довести, що їх було створено до певного часу.</translation>
    </message>
</context>
<context>
    <name>VerifySignatureWizard</name>
    <message>
        <location filename="../documents/VerifySignatureWizard.cpp" line="+66"/>
        <source>Lista plików</source>
        <translation>Список файлів</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Weryfikacja zakończona</source>
        <translation>Перевірку завершено</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Żaden z podpisów nie został poprawnie zweryfikowany.
Przekształcone do postaci LONG mogą zostać tylko poprawnie zweryfikowane podpisy.</source>
        <translation>Жоден із підписів не перевірено успішно.
У форму LONG можна перетворити лише успішно перевірені підписи.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Odszyfruj i zweryfikuj</source>
        <translation>Розшифрувати й перевірити</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Weryfikacja podpisu</source>
        <translation>Перевірка підпису</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Utwórz postać LONG</source>
        <translation>Створити форму LONG</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Utwórz postać archiwalną</source>
        <translation>Створити архівну форму</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Dodawanie postaci archiwalnej</source>
        <translation>Додавання архівної форми</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Przekształcanie do postaci LONG</source>
        <translation>Перетворення у форму LONG</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Lista plików z podpisami</source>
        <translation>Список файлів із підписами</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Zakończono dodawanie postaci archiwalnej</source>
        <translation>Додавання архівної форми завершено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończono konwertowanie do postaci LONG</source>
        <translation>Перетворення у форму LONG завершено</translation>
    </message>
</context>
<context>
    <name>XmlDocumentTypeComboBox</name>
    <message>
        <location filename="../settings/XmlDocumentTypeComboBox.cpp" line="+41"/>
        <source>Dodaj nowy ...</source>
        <translation>Додати новий ...</translation>
    </message>
</context>
</TS>
