<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="pl_PL">
<context>
    <name>AcceptRezedeificationParametersDialog</name>
    <message>
        <location filename="../../rezede/AcceptRezedeificationParametersDialog.cpp" line="+342"/>
        <source>od</source>
        <translation>с</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>do</source>
        <translation>по</translation>
    </message>
    <message>
        <location line="-153"/>
        <location line="+158"/>
        <source>na karcie</source>
        <translation>на карте</translation>
    </message>
    <message>
        <location line="-166"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Potwierdzenie parametrów odnowienia</source>
        <translation>Подтверждение параметров обновления</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odnawiasz certyfikat:</source>
        <translation>Вы обновляете сертификат:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Na certyfikat:</source>
        <translation>На сертификат:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Okres ważności:</source>
        <translation>Срок действия:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>od .. do ..</source>
        <translation>с .. по ..</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisany:</source>
        <translation>Хранится:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Dane użytkownika:</source>
        <translation>Данные пользователя:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Imię:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwisko:</source>
        <translation>Фамилия:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pseudonim:</source>
        <translation>Псевдоним:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa powszechna:</source>
        <translation>Общее имя:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny:</source>
        <translation>Серийный номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kraj:</source>
        <translation>Страна:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Województwo:</source>
        <translation>Воеводство:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lokalizacja:</source>
        <translation>Местность:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Organizacja:</source>
        <translation>Организация:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jednostka organizacyjna:</source>
        <translation>Организационное подразделение:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dane kontaktowe</source>
        <translation>Контактные данные</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Twój mail:</source>
        <translation>Ваша электронная почта:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu komórkowego:</source>
        <translation>Номер мобильного телефона:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Popraw dane kontaktowe</source>
        <translation>Исправить контактные данные</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
    <message>
        <location line="+141"/>
        <source>w chmurze (tolvo)</source>
        <translation>в облаке (tolvo)</translation>
    </message>
    <message>
        <location line="-157"/>
        <location line="+161"/>
        <location line="+4"/>
        <source>na dotychczasowym nośniku</source>
        <translation>на текущем носителе</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>na nowej karcie</source>
        <translation>на новой карте</translation>
    </message>
</context>
<context>
    <name>ActivateCardDialog</name>
    <message>
        <location filename="../activation/ActivationCode.cpp" line="+23"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (błędna liczba tokenów)</source>
        <translation>Неверный формат файла с кодом активации (неверное количество токенов)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (pusty iv)</source>
        <translation>Неверный формат файла с кодом активации (пустой iv)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (pusty certyfikat)</source>
        <translation>Неверный формат файла с кодом активации (пустой сертификат)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (błąd deszyfrowania)</source>
        <translation>Неверный формат файла с кодом активации (ошибка расшифровки)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (błędna długość PIN&apos;u)</source>
        <translation>Неверный формат файла с кодом активации (неверная длина PIN-кода)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Konfiguracja: Brak klucza kodów aktywacyjnych (ustawienie GuiActivationCodeKey). Nie można odczytać kodu.</source>
        <translation>Конфигурация: Отсутствует ключ кодов активации (параметр GuiActivationCodeKey). Невозможно прочитать код.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym (nie można odszyfrować PIN&apos;u)</source>
        <translation>Неверный формат файла с кодом активации (не удается расшифровать PIN-код)</translation>
    </message>
    <message>
        <location filename="../activation/ActivateCardDialog.cpp" line="+399"/>
        <location filename="../activation/ActivateCardDialogForm.h" line="+181"/>
        <source>Potwierdzenie PUK-a</source>
        <translation>Подтверждение PUK</translation>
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
        <translation>Подтверждение PIN:</translation>
    </message>
    <message numerus="yes">
        <location line="+4"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>от %1 до %n символа</numerusform>
            <numerusform>от %1 до %n символов</numerusform>
            <numerusform>от %1 до %n символов</numerusform>
        </translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+3"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не удалось сохранить настройки.
%1</translation>
    </message>
    <message>
        <location line="+431"/>
        <source>Kod PIN zawiera nieprawidłowe znaki.</source>
        <translation>Код PIN содержит недопустимые символы.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Kod PIN2 zawiera nieprawidłowe znaki.</source>
        <translation>Код PIN2 содержит недопустимые символы.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Kod PUK zawiera nieprawidłowe znaki.</source>
        <translation>Код PUK содержит недопустимые символы.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie wszystkie wymagane pola zostały uzupełnione.</source>
        <translation>Не все обязательные поля заполнены.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Niepoprawnie powtórzony kod.</source>
        <translation>Код повторён неправильно.</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nieprawidłowy kod aktywacyjny</source>
        <translation>Неверный код активации</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd!
</source>
        <translation>Произошла ошибка!
</translation>
    </message>
    <message>
        <location line="+36"/>
        <location line="+132"/>
        <source>Nie znaleziono tokenu o określonej nazwie!
</source>
        <translation>Не найден токен с указанным именем!
</translation>
    </message>
    <message>
        <location line="-106"/>
        <location line="+165"/>
        <location line="+23"/>
        <source>Karta aktywowana.</source>
        <translation>Карта активирована.</translation>
    </message>
    <message>
        <location line="-188"/>
        <source>Karta została aktywowana ale nie udało się zainstalować certyfikatu.</source>
        <translation>Карта активирована, но не удалось установить сертификат.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Wystąpił błąd podczas instalacji certyfikatu na karcie.
Czy chcesz spróbować ponownie?</source>
        <translation>При установке сертификата на карту произошла ошибка.
Хотите попробовать снова?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Błędny PIN do podpisu</source>
        <translation>Неверный PIN для подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+13"/>
        <location line="+94"/>
        <location line="+2"/>
        <location line="+3"/>
        <source>Wystąpił bład podczas logowania</source>
        <translation>При входе произошла ошибка</translation>
    </message>
    <message>
        <location line="-100"/>
        <source>Błędny PIN do karty</source>
        <translation>Неверный PIN карты</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Certyfikat został nagrany.</source>
        <translation>Сертификат записан.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nie udało się zainstalować certyfikatu.</source>
        <translation>Не удалось установить сертификат.</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Czy chcesz zainstalować certyfikat?</source>
        <translation>Хотите установить сертификат?</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Karta została zainicjalizowana ale nie udało się zainstalować certyfikatu.</source>
        <translation>Карта инициализирована, но не удалось установить сертификат.</translation>
    </message>
    <message>
        <location filename="../activation/ActivateCardDialogForm.h" line="-8"/>
        <source>Aktywacja karty</source>
        <translation>Активация карты</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Status pinu użytkownika:</source>
        <translation>Состояние PIN пользователя:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>nieznany</source>
        <translation>неизвестен</translation>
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
        <translation>Показать PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pokaż PUK</source>
        <translation>Показать PUK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacje o karcie</source>
        <translation>Информация о карте</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token:</source>
        <translation>Токен:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny:</source>
        <translation>Серийный номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik:</source>
        <translation>Считыватель:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty:</source>
        <translation>Тип карты:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat użytkownika:</source>
        <translation>Сертификат пользователя:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>nie został wczytany</source>
        <translation>не загружен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odśwież</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Język</source>
        <translation>Язык</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aktywuj</source>
        <translation>Активировать</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zamknij</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>ActivateKarvenPinDialog</name>
    <message>
        <location filename="../../rezede/ActivateKarvenPinDialog.cpp" line="+81"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Aktywacja nowej karty</source>
        <translation>Активация новой карты</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nadaj nowe kody PIN i PUK do nowej karty</source>
        <translation>Задайте новые коды PIN и PUK для новой карты</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Kod PIN:</source>
        <translation>PIN-код:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Potwierdzenie PIN-u:</source>
        <translation>Подтверждение PIN-кода:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>ograniczenia</source>
        <translation>ограничения</translation>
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
        <translation>Подтверждение PUK-кода</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Przerwij recertyfikację</source>
        <translation>Прервать повторную сертификацию</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
    <message numerus="yes">
        <location line="+63"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>от %1 до %n символа</numerusform>
            <numerusform>от %1 до %n символов</numerusform>
            <numerusform>от %1 до %n символов</numerusform>
        </translation>
    </message>
    <message>
        <location line="+130"/>
        <source>Czy chcesz anulować recertyfikację?</source>
        <translation>Вы хотите отменить повторную сертификацию?</translation>
    </message>
</context>
<context>
    <name>ActivationCodeDialog</name>
    <message>
        <location filename="../cardservice/ActivationCodeDialog.ui" line="+98"/>
        <source>Sprawdzanie karty</source>
        <translation>Проверка карты</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Zawartość karty można odczytać dopiero po podaniu kodu aktywacyjnego. Podaj kod aktywacyjny do karty otrzymany w wiadomości e-mail lub wskaż plik z otrzymanym kodem.</source>
        <translation>Содержимое карты можно прочитать только после ввода кода активации. Введите код активации карты, полученный по электронной почте, или укажите файл с полученным кодом.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Kod aktywacyjny:</source>
        <translation>Код активации:</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Ścieżka do pliku z kodem aktywacyjnym:</source>
        <translation>Путь к файлу с кодом активации:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Wskaż...</source>
        <translation>Выбрать...</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Aktywuj</source>
        <translation>Активировать</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location filename="../cardservice/ActivationCodeDialog.cpp" line="+54"/>
        <source>Zawartość karty można odczytać dopiero po podaniu kodu aktywacyjnego.</source>
        <translation>Содержимое карты можно прочитать только после ввода кода активации.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Import certyfikatu</source>
        <translation>Импорт сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podaj kod aktywacyjny, z którego zostanie zaimportowany certyfikat.</source>
        <translation>Введите код активации, из которого будет импортирован сертификат.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Importuj certyfikat</source>
        <translation>Импортировать сертификат</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Błąd otwarcia pliku z kodem aktywacyjnym</source>
        <translation>Ошибка открытия файла с кодом активации</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowa zawartość pliku z kodem aktywacyjnym</source>
        <translation>Неверное содержимое файла с кодом активации</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Nieprawidłowy format pliku z kodem aktywacyjnym</source>
        <translation>Неверный формат файла с кодом активации</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Kod aktywacyjny (*.cac)</source>
        <translation>Код активации (*.cac)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Wybierz plik z kodem aktywacyjnym</source>
        <translation>Выберите файл с кодом активации</translation>
    </message>
</context>
<context>
    <name>AtomicFileWriter</name>
    <message>
        <location filename="../mainwindow/AtomicFileWriter.h" line="+101"/>
        <source>Brak miejsca na dysku.</source>
        <translation>Недостаточно места на диске.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczono limit miejsca na dysku.</source>
        <translation>Превышен лимит места на диске.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>System plików jest tylko do odczytu.</source>
        <translation>Файловая система доступна только для чтения.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak praw do zapisu.</source>
        <translation>Нет прав на запись.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Folder docelowy nie istnieje.</source>
        <translation>Целевая папка не существует.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazana ścieżka jest folderem.</source>
        <translation>Указанный путь является папкой.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wejścia/wyjścia.</source>
        <translation>Ошибка ввода/вывода.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik jest zajęty przez inny program. Spróbuj ponownie.</source>
        <translation>Файл занят другой программой. Повторите попытку.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd systemu: %1</source>
        <translation>Системная ошибка: %1</translation>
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
        <translation>Выходные каталоги</translation>
    </message>
</context>
<context>
    <name>CardActivatedDialog</name>
    <message>
        <location filename="../../rezede/CardActivatedDialog.cpp" line="+94"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Twoja nowa karta została aktywowana już wcześniej, w tym posiada nadane już kody PIN, PUK. Jeśli to Ty nadałeś kody PIN, PUK (przy wcześniejszym uruchomieniu programu), wprowadź poniżej kod PIN do karty i wciśnij „Dalej&quot;</source>
        <translation>Ваша новая карта уже была активирована ранее, то есть коды PIN и PUK уже заданы. Если это Вы задали коды PIN и PUK (при предыдущем запуске программы), введите ниже PIN-код карты и нажмите „Далее&quot;</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Jeśli jednak to nie Ty nadałeś kody PIN, PUK do tej karty, NIE może być ona użyta do odnowienia certyfikatu (bo inna osoba miała możliwość wykonania podpisu tą kartą). W takim przypadku zakończ program i skontaktuj się z infolinią Dalvon.</source>
        <translation>Если же это не Вы задали коды PIN и PUK этой карты, её НЕЛЬЗЯ использовать для обновления сертификата (так как другое лицо имело возможность подписывать этой картой). В таком случае завершите программу и обратитесь на горячую линию Dalvon.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Podaj kod PIN do nowej karty:</source>
        <translation>Введите PIN-код новой карты:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podaj kod PIN do podpisu na nowej karcie</source>
        <translation>Введите PIN-код для подписи на новой карте</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opcje zaawansowane</source>
        <translation>Дополнительные параметры</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończ program</source>
        <translation>Завершить программу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
</context>
<context>
    <name>CardDiagnosticMainWindow</name>
    <message>
        <location filename="../cards/CardDiagnosticMainWindow.cpp" line="+107"/>
        <source>Brak karty</source>
        <translation>Нет карты</translation>
    </message>
    <message>
        <location line="+141"/>
        <location line="+33"/>
        <source>Brak czytnika</source>
        <translation>Нет считывателя</translation>
    </message>
    <message>
        <location line="+249"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Файлы сертификатов (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Zapisz plik</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 уже существует.
Заменить его?</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>При открытии файла произошла ошибка:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Нет прав на запись</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Wystapił błąd podczas zapisywania pliku:
</source>
        <translation>При записи файла произошла ошибка:
</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Certyfikat został poprawnie zapisany do pliku:
</source>
        <translation>Сертификат успешно сохранён в файл:
</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>widok pcsc</source>
        <translation>вид PC/SC</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>widok pkcs#11</source>
        <translation>вид PKCS#11</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Wystąpił błąd!</source>
        <translation>Произошла ошибка!</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Autoryzacja zakończona niepowodzeniem.</source>
        <translation>Авторизация не удалась.</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Twój PIN administratora to:</source>
        <translation>Ваш PIN администратора:</translation>
    </message>
    <message>
        <location filename="../cards/CardDiagnosticMainWindowForm.cpp" line="+79"/>
        <source>Widok</source>
        <translation>Вид</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Wykryta karta</source>
        <translation>Обнаруженная карта</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Model</source>
        <translation>Модель</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nr seryjny:</source>
        <translation>Серийный №:</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Certyfikat</source>
        <translation>Сертификат</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Certyfikat jest zarejestrowany w systemie.</source>
        <translation>Сертификат зарегистрирован в системе.</translation>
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
        <translation>Название:</translation>
    </message>
    <message>
        <location line="-34"/>
        <source>Numer seryjny:</source>
        <translation>Серийный номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+34"/>
        <source>Producent:</source>
        <translation>Производитель:</translation>
    </message>
    <message>
        <location line="-33"/>
        <source>Model:</source>
        <translation>Модель:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Minimalna długość PIN-u:</source>
        <translation>Минимальная длина PIN-кода:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Maksymalna długość PIN-u:</source>
        <translation>Максимальная длина PIN-кода:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Całkowita pamięć na obiekty prywatne:</source>
        <translation>Общая память для закрытых объектов:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wolna pamięć na obiekty prywatne:</source>
        <translation>Свободная память для закрытых объектов:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Całkowita pamięć na obiekty publiczne:</source>
        <translation>Общая память для открытых объектов:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wolna pamięć na obiekty publiczne:</source>
        <translation>Свободная память для открытых объектов:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Czytnik</source>
        <translation>Считыватель</translation>
    </message>
</context>
<context>
    <name>CardDiagnosticToolBar</name>
    <message>
        <location filename="../cards/CardDiagnosticToolBar.cpp" line="+25"/>
        <source>Odśwież widok</source>
        <translation>Обновить вид</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zarejestruj certyfikat w systemie</source>
        <translation>Зарегистрировать сертификат в системе</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz certyfikat na dysku</source>
        <translation>Сохранить сертификат на диск</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobierz PIN Administratora</source>
        <translation>Загрузить PIN администратора</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włącz logowanie</source>
        <translation>Включить журналирование</translation>
    </message>
</context>
<context>
    <name>CardServiceManager</name>
    <message>
        <location filename="../cardservice/CardServiceManager.cpp" line="+663"/>
        <source>Błąd podczas inicjowania bibliotek PKCS#11!</source>
        <translation>Ошибка при инициализации библиотек PKCS#11!</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+14"/>
        <location line="+8"/>
        <source>Nie udało się przeszukać dostępnych certyfikatów!</source>
        <translation>Не удалось просмотреть доступные сертификаты!</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nie można zmienić PIN&apos;u jeżeli nie ma na karcie żadnego certyfikatu.</source>
        <translation>Невозможно изменить PIN, если на карте нет ни одного сертификата.</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>W celu autoryzacji zostaniesz teraz poproszony o podanie PIN&apos;u do podpisu.</source>
        <translation>Для авторизации вас сейчас попросят ввести PIN для подписи.</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+81"/>
        <source>Anulowano operację.</source>
        <translation>Операция отменена.</translation>
    </message>
    <message>
        <location line="-42"/>
        <source>Nie udało się pobrać z serwera PUK&apos;u do karty.</source>
        <translation>Не удалось получить с сервера PUK карты.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Autoryzacja zakończona niepowodzeniem.</source>
        <translation>Авторизация завершилась неудачно.</translation>
    </message>
</context>
<context>
    <name>CertDialog</name>
    <message>
        <location filename="../viewers/CertDialog.ui" line="+69"/>
        <location filename="../viewers/CertDialog.cpp" line="+87"/>
        <source>Szczegóły certyfikatu</source>
        <translation>Сведения о сертификате</translation>
    </message>
    <message>
        <location filename="../viewers/CertDialog.cpp" line="-34"/>
        <source>Eksportuj</source>
        <translation>Экспортировать</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Zamknij</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Файлы сертификатов (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zapisz plik</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 уже существует.
Заменить его?</translation>
    </message>
</context>
<context>
    <name>CertExtensionsQTreeWidgetItem</name>
    <message>
        <location filename="../viewers/CertExtensionsQTreeWidgetItem.cpp" line="+55"/>
        <source>Błąd odczytu rozszerzenia QcType</source>
        <translation>Ошибка чтения расширения QcType</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+791"/>
        <source>Podpis elektroniczny</source>
        <translation>Электронная подпись</translation>
    </message>
    <message>
        <location line="-789"/>
        <source>Pieczęć elektroniczna</source>
        <translation>Электронная печать</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Uwierzytelnianie witryn</source>
        <translation>Аутентификация веб-сайтов</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Lokalizacja polityki kwalifikowanych usług zaufania. Język: %1, URL: %2
</source>
        <translation>Расположение политики квалифицированных доверенных услуг. Язык: %1, URL: %2
</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Waluta nieznana</source>
        <translation>Неизвестная валюта</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nieznana waluta (kod waluty: %1)</source>
        <translation>Неизвестная валюта (код валюты: %1)</translation>
    </message>
    <message>
        <location line="+7"/>
        <location line="+26"/>
        <location line="+28"/>
        <source>brak informacji!</source>
        <translation>нет информации!</translation>
    </message>
    <message>
        <location line="-51"/>
        <location line="+27"/>
        <location line="+28"/>
        <source>błąd odczytu wartości!</source>
        <translation>ошибка чтения значения!</translation>
    </message>
    <message>
        <location line="-34"/>
        <source>Wskazanie w czyim imieniu działa podmiot składając podpis: </source>
        <translation>Указание, от чьего имени действует субъект, ставящий подпись: </translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Podmiot składając podpis działa w imieniu własnym</source>
        <translation>Субъект, ставящий подпись, действует от собственного имени</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podmiot składając podpis działa jako przedstawiciel innej osoby fizycznej, osoby prawnej, albo jednostki organizacyjnej nie posiadającej osobowości prawnej</source>
        <translation>Субъект, ставящий подпись, действует как представитель другого физического лица, юридического лица или организационной единицы, не являющейся юридическим лицом</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Podmiot składając podpis działa w charakterze członka organu albo organu osoby prawnej, albo jednostki organizacyjnej nie posiadającej osobowości prawnej</source>
        <translation>Субъект, ставящий подпись, действует в качестве члена органа или органа юридического лица либо организационной единицы, не являющейся юридическим лицом</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Podmiot składając podpis działa jako organ władzy publicznej</source>
        <translation>Субъект, ставящий подпись, действует как орган государственной власти</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nierozpoznane wskazanie w czyim imieniu działa podmiot składając podpis</source>
        <translation>Нераспознанное указание, от чьего имени действует субъект, ставящий подпись</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Okres przechowywania: </source>
        <translation>Срок хранения: </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Certyfikat wystawiony dla osoby fizycznej</source>
        <translation>Сертификат выдан физическому лицу</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nierozpoznany typ informacji semantycznych: %1</source>
        <translation>Нераспознанный тип семантической информации: %1</translation>
    </message>
    <message>
        <location line="+167"/>
        <source>Atrybuty katalogu podmiotu (SubjectDirectoryAttributes)</source>
        <translation>Атрибуты каталога субъекта (SubjectDirectoryAttributes)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Identyfikator klucza podmiotu (SubjectKeyIdentifier)</source>
        <translation>Идентификатор ключа субъекта (SubjectKeyIdentifier)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zastosowanie klucza (KeyUsage)</source>
        <translation>Использование ключа (KeyUsage)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Okres stosowania klucza prywatnego (PrivateKeyUsagePeriod)</source>
        <translation>Период использования закрытого ключа (PrivateKeyUsagePeriod)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nazwa alternatywna podmiotu (SubjectAltName)</source>
        <translation>Альтернативное имя субъекта (SubjectAltName)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nazwa alternatywna wystawcy (IssuerAltName)</source>
        <translation>Альтернативное имя издателя (IssuerAltName)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podstawowe ograniczenia (BasicConstraints)</source>
        <translation>Основные ограничения (BasicConstraints)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wystawca certyfikatu (CertificateIssuer)</source>
        <translation>Издатель сертификата (CertificateIssuer)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ograniczenia nazw (NameConstraints)</source>
        <translation>Ограничения имён (NameConstraints)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Polityki certyfikatu (CertificatePolicies)</source>
        <translation>Политики сертификата (CertificatePolicies)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator klucza wystawcy (AuthorityKeyIdentifier)</source>
        <translation>Идентификатор ключа издателя (AuthorityKeyIdentifier)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ograniczenia polityk (PolicyConstraints)</source>
        <translation>Ограничения политик (PolicyConstraints)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Rozszerzone zastosowania klucza (ExtendedKeyUsage)</source>
        <translation>Расширенное использование ключа (ExtendedKeyUsage)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>InhibitAnyPolicy (zabronione używanie identyfikatora ANY POLICY)</source>
        <translation>InhibitAnyPolicy (запрещено использование идентификатора ANY POLICY)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Punkt dystrybucji list CRL (CrlDistibutionPoint)</source>
        <translation>Точка распространения списков CRL (CrlDistibutionPoint)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Punkt dystrybucji najnowszej listy CRL (Freshest CRL)</source>
        <translation>Точка распространения новейшего списка CRL (Freshest CRL)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Dostęp do informacji o wystawcy (AuthorityInfoAccess)</source>
        <translation>Доступ к информации об издателе (AuthorityInfoAccess)</translation>
    </message>
    <message>
        <location line="+64"/>
        <source>do podpisów,</source>
        <translation>для подписей,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>niezaprzeczalność,</source>
        <translation>неотрекаемость,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania kluczy,</source>
        <translation>для шифрования ключей,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania danych,</source>
        <translation>для шифрования данных,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do uzgadniania kluczy,</source>
        <translation>для согласования ключей,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania certyfikatów,</source>
        <translation>для подписи сертификатов,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania CRL-i,</source>
        <translation>для подписи списков CRL,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do szyfrowania,</source>
        <translation>только для шифрования,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do deszyfrowania,</source>
        <translation>только для расшифрования,</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>nierozpoznany typ zastosowania</source>
        <translation>нераспознанный тип использования</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Od</source>
        <translation>С</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Do</source>
        <translation>По</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Certyfikat użytkownika końcowego</source>
        <translation>Сертификат конечного пользователя</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Certyfikat urzędu</source>
        <translation>Сертификат удостоверяющего центра</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Maksymalna długość ścieżki certyfikacji </source>
        <translation>Максимальная длина пути сертификации </translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Kwalifikator typu CPS</source>
        <translation>Квалификатор типа CPS</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Kwalifikator typu UserNotice (powiadomienie użytkownika)</source>
        <translation>Квалификатор типа UserNotice (уведомление пользователя)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Kwalifikator o identyfikatorze: </source>
        <translation>Квалификатор с идентификатором: </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Organizacja: </source>
        <translation>Организация: </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Numery referencyjne: </source>
        <translation>Справочные номера: </translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+2"/>
        <source>Tekst powiadomienia:</source>
        <translation>Текст уведомления:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Mapowanie polityki </source>
        <translation>Отображение политики </translation>
    </message>
    <message>
        <location line="+0"/>
        <source> na politykę </source>
        <translation> на политику </translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Parametry certyfikatu wystawcy:</source>
        <translation>Параметры сертификата издателя:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Numer seryjny: </source>
        <translation>Серийный номер: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa wystawcy</source>
        <translation>Имя издателя</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Włączone wymuszanie obecności akceptowanych polityk na ścieżce począwszy od certyfikatu nr </source>
        <translation>Включено требование наличия приемлемых политик на пути, начиная с сертификата № </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Włączony zakaz mapowania polityk na ścieżce począwszy od certyfikatu nr </source>
        <translation>Включён запрет отображения политик на пути, начиная с сертификата № </translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Włączony zakaz używania identyfikatora ANY POLICY począwszy od certyfikatu nr </source>
        <translation>Включён запрет использования идентификатора ANY POLICY, начиная с сертификата № </translation>
    </message>
    <message>
        <location line="+18"/>
        <source>nieużywane</source>
        <translation>не используется</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>kompromitacja klucza</source>
        <translation>компрометация ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>kompromitacja klucza urzędu</source>
        <translation>компрометация ключа удостоверяющего центра</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>zmiana przynależności użytkownika</source>
        <translation>изменение принадлежности пользователя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>wymiana klucza</source>
        <translation>замена ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>zakończenie działalności</source>
        <translation>прекращение деятельности</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>zawieszenie certyfikatu</source>
        <translation>приостановление сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>cofnięcie przywileju zawartego w certyfikacie</source>
        <translation>отзыв привилегии, содержащейся в сертификате</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>kompromitacja urzędu certyfikacji atrybutów</source>
        <translation>компрометация центра сертификации атрибутов</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Punkt dystrybucji CRL</source>
        <translation>Точка распространения CRL</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nazwa punktu dystrybucji (pełna nazwa)</source>
        <translation>Имя точки распространения (полное имя)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nazwa punktu dystrybucji (nazwa względna)</source>
        <translation>Имя точки распространения (относительное имя)</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Przyczyny unieważnień w dystrybuowanych listach CRL</source>
        <translation>Причины отзыва в распространяемых списках CRL</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Wystawca dystrybuowanych list CRL</source>
        <translation>Издатель распространяемых списков CRL</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Metoda dostępu: OCSP</source>
        <translation>Метод доступа: OCSP</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: wystawcy certyfikatów urzędu</source>
        <translation>Метод доступа: издатели сертификатов центра</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: repozytorium urzędu</source>
        <translation>Метод доступа: репозиторий центра</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: sygnatura czasowa</source>
        <translation>Метод доступа: метка времени</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Metoda dostępu: nieznana</source>
        <translation>Метод доступа: неизвестный</translation>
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
        <translation>Другое имя</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Adres poczty elektronicznej (e-mail)</source>
        <translation>Адрес электронной почты (e-mail)</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nazwa domeny internetowej DNS</source>
        <translation>Доменное имя DNS</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Adres X.400</source>
        <translation>Адрес X.400</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator wyróżniający</source>
        <translation>Отличительное имя</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nazwa strony EDI</source>
        <translation>Имя стороны EDI</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator URI</source>
        <translation>Идентификатор URI</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Adres IP</source>
        <translation>IP-адрес</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zarejestrowany identyfikator</source>
        <translation>Зарегистрированный идентификатор</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nieznany typ</source>
        <translation>Неизвестный тип</translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Certyfikat jest certyfikatem kwalifikowanym</source>
        <translation>Сертификат является квалифицированным сертификатом</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Klucz publiczny znajduje się na QSCD</source>
        <translation>Открытый ключ находится на QSCD</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Identyfikator semantyki: Natural</source>
        <translation>Идентификатор семантики: Natural</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Identyfikator semantyki: Legal</source>
        <translation>Идентификатор семантики: Legal</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Kwota limitu transakcji, którą można potwierdzić za pomocą certyfikatu: </source>
        <translation>Лимит суммы транзакции, которую можно подтвердить с помощью сертификата: </translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements):</source>
        <translation>Декларации издателя квалифицированного сертификата (QcStatements):</translation>
    </message>
    <message>
        <location line="-489"/>
        <source>Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements)</source>
        <translation>Декларации издателя квалифицированного сертификата (QcStatements)</translation>
    </message>
    <message>
        <location line="+47"/>
        <source>krytyczne</source>
        <translation>критическое</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>niekrytyczne</source>
        <translation>некритическое</translation>
    </message>
</context>
<context>
    <name>CertificateDetailsWidget</name>
    <message>
        <location filename="../viewers/CertificateDetailsWidget.cpp" line="+42"/>
        <source>Kraj</source>
        <translation>Страна</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Miejscowość</source>
        <translation>Населённый пункт</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Województwo</source>
        <translation>Область</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Organizacja</source>
        <translation>Организация</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jednostka organizacyjna</source>
        <translation>Подразделение</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa powszechna</source>
        <translation>Общее имя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tytuł</source>
        <translation>Должность</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>E - mail</source>
        <translation>Эл. почта</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwisko</source>
        <translation>Фамилия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Imię</source>
        <translation>Имя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unikalny identyfikator</source>
        <translation>Уникальный идентификатор</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+212"/>
        <source>Numer seryjny</source>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <location line="-211"/>
        <source>Opis</source>
        <translation>Описание</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu</source>
        <translation>Номер телефона</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu ISDN</source>
        <translation>Номер ISDN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa domeny</source>
        <translation>Компонент домена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pseudonim</source>
        <translation>Псевдоним</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres ulicy</source>
        <translation>Улица</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa niestrukturalna</source>
        <translation>Неструктурированное имя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres niestrukturalny</source>
        <translation>Неструктурированный адрес</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod pocztowy</source>
        <translation>Почтовый индекс</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kwalifikator DN</source>
        <translation>Квалификатор DN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator użytkownika</source>
        <translation>Идентификатор пользователя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator organizacji</source>
        <translation>Идентификатор организации</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>do podpisów, </source>
        <translation>для подписей, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>niezaprzeczalność, </source>
        <translation>неотрекаемость, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania kluczy, </source>
        <translation>для шифрования ключей, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do szyfrowania danych, </source>
        <translation>для шифрования данных, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do uzgadniania kluczy, </source>
        <translation>для согласования ключей, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania certyfikatów, </source>
        <translation>для подписи сертификатов, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>do podpisywania CRL-i, </source>
        <translation>для подписи CRL, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do szyfrowania, </source>
        <translation>только для шифрования, </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>tylko do deszyfrowania, </source>
        <translation>только для расшифрования, </translation>
    </message>
    <message>
        <location line="+106"/>
        <source>Podmiot</source>
        <translation>Субъект</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Wystawca</source>
        <translation>Издатель</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Okres ważności</source>
        <translation>Срок действия</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>nie określone</source>
        <translation>не определено</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Szczegóły</source>
        <translation>Подробности</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Przeznaczenie klucza</source>
        <translation>Назначение ключа</translation>
    </message>
</context>
<context>
    <name>CertificateListWidget</name>
    <message>
        <location filename="../viewers/CertificateListWidget.cpp" line="+56"/>
        <source>Wystawiony dla: %1
Wystawiony przez: %2
Ważny od %3 do %4</source>
        <translation>Выдан для: %1
Издатель: %2
Действителен с %3 по %4</translation>
    </message>
</context>
<context>
    <name>CertificateTreeWidget</name>
    <message>
        <location filename="../viewers/CertificateTreeWidget.cpp" line="+56"/>
        <source>&lt;nieznany algorytm klucza&gt;</source>
        <translation>&lt;неизвестный алгоритм ключа&gt;</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>bit</source>
        <translation>бит</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>bity</source>
        <translation>бита</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>bitów</source>
        <translation>бит</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>krzywa standardowa: %1</source>
        <translation>стандартная кривая: %1</translation>
    </message>
    <message>
        <location line="+171"/>
        <source>Certyfikat nr </source>
        <translation>Сертификат № </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>domyślny</source>
        <translation>по умолчанию</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Wystawca:</source>
        <translation>Издатель:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podmiot:</source>
        <translation>Субъект:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Ważność:</source>
        <translation>Срок действия:</translation>
    </message>
    <message>
        <location line="-82"/>
        <location line="+83"/>
        <source>ważny od : </source>
        <translation>действителен с : </translation>
    </message>
    <message>
        <location line="-82"/>
        <location line="+83"/>
        <source>ważny do : </source>
        <translation>действителен по : </translation>
    </message>
    <message>
        <location line="-85"/>
        <source>Ważność</source>
        <translation>Срок действия</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Klucz publiczny:</source>
        <translation>Открытый ключ:</translation>
    </message>
    <message>
        <location line="-82"/>
        <source>Klucz publiczny</source>
        <translation>Открытый ключ</translation>
    </message>
    <message>
        <location line="+84"/>
        <source>Wersja certyfikatu:</source>
        <translation>Версия сертификата:</translation>
    </message>
    <message>
        <location line="-83"/>
        <source>Wersja certyfikatu</source>
        <translation>Версия сертификата</translation>
    </message>
    <message>
        <location line="+85"/>
        <source>Numer seryjny:</source>
        <translation>Серийный номер:</translation>
    </message>
    <message>
        <location line="-84"/>
        <source>Numer seryjny</source>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <location line="-12"/>
        <source>Wystawca</source>
        <translation>Издатель</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podmiot</source>
        <translation>Субъект</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Rozszerzenia</source>
        <translation>Расширения</translation>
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
        <translation>Серийный номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik:</source>
        <translation>Считыватель:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty:</source>
        <translation>Тип карты:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacje o karcie</source>
        <translation>Информация о карте</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pozostała liczba prób: XX</source>
        <translation>Осталось попыток: XX</translation>
    </message>
    <message>
        <location line="+146"/>
        <source>Nowy PIN</source>
        <translation>Новый PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Powtórzenie PIN-u</source>
        <translation>Повтор PIN-кода</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PIN-u</source>
        <translation>Длина PIN-кода</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Zmiana PIN-u</source>
        <translation>Смена PIN-кода</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aktualny PIN</source>
        <translation>Текущий PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zmień</source>
        <translation>Изменить</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Kod PUK</source>
        <translation>Код PUK</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+36"/>
        <location line="+291"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Не удаётся получить информацию о токене.</translation>
    </message>
    <message>
        <location line="-287"/>
        <location line="+291"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Считыватель не найден.</translation>
    </message>
    <message>
        <location line="-272"/>
        <location line="+127"/>
        <source>Nie znaleziono tokenu.</source>
        <translation>Токен не найден.</translation>
    </message>
    <message>
        <location line="-95"/>
        <location line="+41"/>
        <source>PIN użytkownika nie jest zainicjalizowany.</source>
        <translation>PIN пользователя не инициализирован.</translation>
    </message>
    <message>
        <location line="-40"/>
        <source>Status PIN&apos;u użytkownika jest nieznany.</source>
        <translation>Состояние PIN-кода пользователя неизвестно.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN użytkownika nie jest zablokowany.</source>
        <translation>PIN пользователя не заблокирован.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+316"/>
        <source>Pozostała liczba prób: </source>
        <translation>Осталось попыток: </translation>
    </message>
    <message>
        <location line="-307"/>
        <source>PIN użytkownika jest zablokowany.</source>
        <translation>PIN пользователя заблокирован.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Liczba pozostałych prób : </source>
        <translation>Количество оставшихся попыток : </translation>
    </message>
    <message numerus="yes">
        <location line="+338"/>
        <source>od %1 do %n znaków</source>
        <translation>
            <numerusform>от %1 до %n символа</numerusform>
            <numerusform>от %1 до %n символов</numerusform>
            <numerusform>от %1 до %n символов</numerusform>
        </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>(wymóg profilu karty)</source>
        <translation>(требование профиля карты)</translation>
    </message>
    <message>
        <location line="-295"/>
        <source>PIN do podpisu</source>
        <translation>PIN для подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN do karty</source>
        <translation>PIN карты</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Kod PIN zawiera nieprawidłowe znaki.</source>
        <translation>PIN-код содержит недопустимые символы.</translation>
    </message>
    <message>
        <location line="+62"/>
        <location line="+15"/>
        <source>Nie udało się pobrać z serwera PUK&apos;u do karty.</source>
        <translation>Не удалось получить с сервера PUK для карты.</translation>
    </message>
    <message>
        <location line="+27"/>
        <location line="+107"/>
        <source>Wystąpił błąd!
</source>
        <translation>Произошла ошибка!
</translation>
    </message>
    <message>
        <location line="-107"/>
        <source>Podany PIN jest taki sam jak poprzedni. Proszę wprowadzić inny PIN!</source>
        <translation>Введённый PIN совпадает с предыдущим. Введите другой PIN!</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>
Pozostaw podłączoną jedynie kartę, którą chcesz odblokować.</source>
        <translation>
Оставьте подключённой только карту, которую нужно разблокировать.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>
Pozostaw podłączoną jedynie kartę, dla której chcesz przeprowadzić zmianę kodu PIN.</source>
        <translation>
Оставьте подключённой только карту, PIN-код которой нужно изменить.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nie znaleziono oczekiwanej karty!</source>
        <translation>Ожидаемая карта не найдена!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nazwa tokenu</source>
        <translation>Имя токена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny karty</source>
        <translation>Серийный номер карты</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Czytnik</source>
        <translation>Считыватель</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty</source>
        <translation>Тип карты</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie wszystkie wymagane pola zostały uzupełnione.</source>
        <translation>Не все обязательные поля заполнены.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Niepoprawnie powtórzone hasło.</source>
        <translation>Пароль повторён неверно.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Karta odblokowana.</source>
        <translation>Карта разблокирована.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PIN zmieniony.</source>
        <translation>PIN изменён.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nieprawidłowy kod PUK.</source>
        <translation>Неверный код PUK.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Stan PIN&apos;u nieznany.</source>
        <translation>Состояние PIN-кода неизвестно.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>PIN zablokowany.</source>
        <translation>PIN заблокирован.</translation>
    </message>
    <message>
        <location line="-419"/>
        <source>Odblokuj kartę</source>
        <translation>Разблокировать карту</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Odblokuj</source>
        <translation>Разблокировать</translation>
    </message>
    <message>
        <location line="+24"/>
        <source> Dla biblioteki: </source>
        <translation> Для библиотеки: </translation>
    </message>
    <message>
        <location line="+15"/>
        <location line="+291"/>
        <source>Nie znaleziono karty.</source>
        <translation>Карта не найдена.</translation>
    </message>
</context>
<context>
    <name>ChangePinToolBar</name>
    <message>
        <location filename="../cards/ChangeTokenPinWindow.cpp" line="+365"/>
        <source>Odśwież</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odśwież widok</source>
        <translation>Обновить вид</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Zmień PIN</source>
        <translation>Изменить PIN</translation>
    </message>
</context>
<context>
    <name>ChangeTokenPinWindow</name>
    <message>
        <location line="-74"/>
        <source>Wybierz token, w którym chcesz zmienić PIN</source>
        <translation>Выберите токен, в котором нужно изменить PIN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat</source>
        <translation>Сертификат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat jest zarejestrowany w systemie.</source>
        <translation>Сертификат зарегистрирован в системе.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token</source>
        <translation>Токен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik</source>
        <translation>Считыватель</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+12"/>
        <source>Nazwa:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <location line="-11"/>
        <source>Numer seryjny:</source>
        <translation>Серийный номер:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+11"/>
        <source>Producent:</source>
        <translation>Производитель:</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Model:</source>
        <translation>Модель:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Minimalna długość PIN-u:</source>
        <translation>Минимальная длина PIN-кода:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Maksymalna długość PIN-u:</source>
        <translation>Максимальная длина PIN-кода:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Całkowita pamięć na obiekty prywatne:</source>
        <translation>Общая память для закрытых объектов:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wolna pamięć na obiekty prywatne:</source>
        <translation>Свободная память для закрытых объектов:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Całkowita pamięć na obiekty publiczne:</source>
        <translation>Общая память для открытых объектов:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wolna pamięć na obiekty publiczne:</source>
        <translation>Свободная память для открытых объектов:</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>toolBar</source>
        <translation>Панель инструментов</translation>
    </message>
    <message>
        <location line="+113"/>
        <source>Zmiana PIN w tokenie</source>
        <translation>Смена PIN в токене</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Brak karty</source>
        <translation>Нет карты</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Brak czytnika</source>
        <translation>Нет считывателя</translation>
    </message>
    <message>
        <location line="+75"/>
        <source>widok pkcs#11</source>
        <translation>вид pkcs#11</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Nie znaleziono odpowiedniej biblioteki!</source>
        <translation>Подходящая библиотека не найдена!</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Jeśli nie użyłeś opcji „zaawansowanych” przy aktywacji karty, to oba PINy są takie same. Jeśli chcesz, aby tak pozostało kliknij TAK.</source>
        <translation>Если при активации карты вы не использовали «расширенные» параметры, оба PIN-кода одинаковы. Если хотите, чтобы так и осталось, нажмите ДА.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Zmieniłeś PIN do podpisu. Czy chcesz też zmienić PIN do karty?</source>
        <translation>Вы изменили PIN для подписи. Изменить также PIN карты?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zmieniłeś PIN do karty. Czy chcesz też zmienić PIN do podpisu?</source>
        <translation>Вы изменили PIN карты. Изменить также PIN для подписи?</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zmieniono PIN do podpisu. Karta jest zabezpieczona również PINem do karty, który nie został zmieniony.</source>
        <translation>PIN для подписи изменён. Карта защищена также PIN-кодом карты, который не изменён.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zmieniono PIN do karty. Karta jest zabezpieczona również PINem do podpisu, który nie został zmieniony.</source>
        <translation>PIN карты изменён. Карта защищена также PIN-кодом для подписи, который не изменён.</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Wystąpił błąd podczas wybierania tokenu!</source>
        <translation>При выборе токена произошла ошибка!</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>PIN&apos;y do podpisu i karty zostały zmienione</source>
        <translation>PIN-коды для подписи и карты изменены</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zmień PIN</source>
        <translation>Изменить PIN</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nie zmieniono PINu do karty, ponieważ ma on inną wartość niż PIN do podpisu. Jeśli znasz PIN do karty, możesz go zmienić poprzez klawisz </source>
        <translation>PIN карты не изменён, так как он отличается от PIN для подписи. Если вы знаете PIN карты, измените его кнопкой </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nie zmieniono PINu do podpisu, ponieważ ma on inną wartość niż PIN do karty. Jeśli znasz PIN do podpisu, możesz go zmienić poprzez klawisz </source>
        <translation>PIN для подписи не изменён, так как он отличается от PIN карты. Если вы знаете PIN для подписи, измените его кнопкой </translation>
    </message>
</context>
<context>
    <name>ContrSignResultWizardPage</name>
    <message>
        <location filename="../actions/ContrSignResultWizardPage.cpp" line="+15"/>
        <source>Zakończono dodawanie kontrasygnaty</source>
        <translation>Добавление контрподписи завершено</translation>
    </message>
</context>
<context>
    <name>ContrSignatureWizard</name>
    <message>
        <location filename="../actions/ContrSignatureWizard.cpp" line="+36"/>
        <source>Składanie kontrasygnaty</source>
        <translation>Наложение контрподписи</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Lista plików</source>
        <translation>Список файлов</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Weryfikacja zakończona</source>
        <translation>Проверка завершена</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>&amp;Dalej &gt;</source>
        <translation>&amp;Далее &gt;</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Dodaj kontrasygnatę</source>
        <translation>Добавить контрподпись</translation>
    </message>
</context>
<context>
    <name>ConvertLongStartWizardPage</name>
    <message>
        <location filename="../actions/ConvertLongStartWizardPage.cpp" line="+56"/>
        <source>Nie wybrano żadnego dokumentu.</source>
        <translation>Не выбрано ни одного документа.</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Dodawanie postaci archiwalnej :</source>
        <translation>Добавление архивной формы:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Konwertowanie do postaci LONG :</source>
        <translation>Преобразование в форму LONG:</translation>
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
        <translation>Добавление подписи</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Lista plików</source>
        <translation>Список файлов</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Pliki z podpisami</source>
        <translation>Файлы с подписями</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie wskazano żadnych plików.</source>
        <translation>Не выбрано ни одного файла.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Dodawanie podpisu :</source>
        <translation>Добавление подписи :</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Przerwano operację dodawania podpisu</source>
        <translation>Операция добавления подписи прервана</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zakończono operację dodawania podpisu</source>
        <translation>Операция добавления подписи завершена</translation>
    </message>
</context>
<context>
    <name>DialogSign</name>
    <message>
        <location filename="../actions/DialogSign.cpp" line="+64"/>
        <source>Pieczęć elektroniczna</source>
        <translation>Электронная печать</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpis elektroniczny</source>
        <translation>Электронная подпись</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Dokumenty xml (*.xml)</source>
        <translation>Документы XML (*.xml)</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+25"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>Lista dokumentów XML oraz załączników</source>
        <translation>Список документов XML и вложений</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Lista plików</source>
        <translation>Список файлов</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Dokumenty XML (*.xml)</source>
        <translation>Документы XML (*.xml)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Pieczętowanie:</source>
        <translation>Наложение печати:</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpisywanie:</source>
        <translation>Подписание:</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Plik o nazwie &lt;b&gt;%1&lt;/b&gt; występuje na liście kilka razy.
Nie można umieścić pliku z podpisem w katalogu wskazanym przez użytkownika.
Aby kontynuować operację podpisywania ze wskazanymi dokumentami, zaznacz opcję &quot;Zapisz plik z podpisem w katalogu z oryginalnym dokumentem&quot;.</source>
        <translation>Файл с именем &lt;b&gt;%1&lt;/b&gt; встречается в списке несколько раз.
Невозможно сохранить подписанный файл в каталоге, указанном пользователем.
Чтобы продолжить подписание указанных документов, выберите опцию &quot;Сохранить подписанный файл в каталоге с оригинальным документом&quot;.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Błąd!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie zdefiniowano miejsca, w którym mają zostać złożone podpisy.</source>
        <translation>Не определено место, в котором должны быть размещены подписи.</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Nie wskazano żadnych plików do podpisania.</source>
        <translation>Не указано ни одного файла для подписания.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie można ustawić proxy.</source>
        <translation>Невозможно установить прокси.</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>Nie można opieczętować pliku %1: %2.</source>
        <translation>Не удалось скрепить печатью файл %1: %2.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie można podpisać pliku %1: %2.</source>
        <translation>Не удалось подписать файл %1: %2.</translation>
    </message>
    <message>
        <location line="+86"/>
        <source>Nie wybrano pliku</source>
        <translation>Файл не выбран</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wybierz plik na rzecz którego chcesz zmienić opcje pieczęci.</source>
        <translation>Выберите файл, для которого нужно изменить параметры печати.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wybierz plik na rzecz którego chcesz zmienić opcje podpisu.</source>
        <translation>Выберите файл, для которого нужно изменить параметры подписи.</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Zakończono operację pieczętowania</source>
        <translation>Операция наложения печати завершена</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Zakończono operację podpisywania</source>
        <translation>Операция подписания завершена</translation>
    </message>
</context>
<context>
    <name>DialogTimestamp</name>
    <message>
        <location filename="../actions/DialogTimestamp.cpp" line="+30"/>
        <source>Pliki z podpisami (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice)</source>
        <translation>Файлы с подписями (*.pem *.sig *.xades *.p7s *.eml *.asics *.asice)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pliki XML (*.xml)</source>
        <translation>Файлы XML (*.xml)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
</context>
<context>
    <name>DocumentViewDialog</name>
    <message>
        <location filename="../viewers/DocumentViewDialog.ui" line="+42"/>
        <source>Informacje o podpisanym dokumencie</source>
        <translation>Сведения о подписанном документе</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Plik z podpisem:</source>
        <translation>Файл с подписью:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Format podpisu:</source>
        <translation>Формат подписи:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Typ podpisu :</source>
        <translation>Тип подписи:</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Zapisz dokument</source>
        <translation>Сохранить документ</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Plik z dokumentem:</source>
        <translation>Файл с документом:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Prezentuj dokument</source>
        <translation>Показать документ</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Zamknij</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <location filename="../viewers/DocumentViewDialog.cpp" line="+59"/>
        <source>Błąd podczas przygotowania profilu dla aplikacji.</source>
        <translation>Ошибка при подготовке профиля приложения.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Plik nie zawiera poprawnego podpisu.</source>
        <translation>Файл не содержит корректной подписи.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas analizy pliku z podpisem.</source>
        <translation>Ошибка при анализе файла с подписью.</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Podpisane dokumenty:</source>
        <translation>Подписанные документы:</translation>
    </message>
    <message>
        <location line="+45"/>
        <source>Dokument wskazany w podpisie nie leży w folderze podpisu:
%1
Prezentacja nie zostanie wykonana.</source>
        <translation>Документ, указанный в подписи, не находится в папке подписи:
%1
Документ не будет показан.</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Zapisz plik</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
</context>
<context>
    <name>GetAdminPinWorker</name>
    <message>
        <location filename="../cards/GetAdminPinWorker.cpp" line="+34"/>
        <source>Nie znaleziono biblioteki IdPrimePkcs11!</source>
        <translation>Библиотека IdPrimePkcs11 не найдена!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>. Proszę zainstalować oprogramowanie SAC ze strony </source>
        <translation>. Пожалуйста, установите программное обеспечение SAC со страницы </translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Wystąpił błąd podczas pobierania PIN&apos;u!</source>
        <translation>При загрузке PIN-кода произошла ошибка!</translation>
    </message>
</context>
<context>
    <name>GraphicalSignature</name>
    <message>
        <location filename="../actions/GraphicalSignature.cpp" line="+193"/>
        <source>Strona nie została wygenerowana: anulowano generowanie obrazu strony.</source>
        <translation>Страница не сформирована: формирование изображения страницы отменено.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Informacje jak poruszać się po pliku PDF</source>
        <translation>Как перемещаться по файлу PDF</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Zaznacz myszą obszar podpisu graficznego: co najmniej %1 × %2 mm.</source>
        <translation>Выделите мышью область графической подписи: не менее %1 × %2 мм.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Nie znaleziono programu wyświetlającego strony dokumentu PDF (%1). Nie można wskazać miejsca podpisu graficznego: podpis nie zostanie złożony.</source>
        <translation>Не найдена программа отображения страниц документа PDF (%1). Невозможно указать место графической подписи: подпись не будет поставлена.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie ma plików do podpisania</source>
        <translation>Нет файлов для подписания</translation>
    </message>
    <message>
        <location line="+804"/>
        <source>Nie wskazano miejsca podpisu graficznego na stronie dokumentu. Zaznacz obszar na wyświetlonej stronie albo pomiń dodawanie efektu graficznego.</source>
        <translation>Не указано место графической подписи на странице документа. Выделите область на показанной странице или откажитесь от добавления графического изображения.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Dla pliku: %1 nie udało się zastosować domyślnej lokalizacji efektu graficznego podpisu.</source>
        <translation>Для файла %1 не удалось применить расположение графической подписи по умолчанию.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę wskazać odpowiednie miejsce</source>
        <translation>Пожалуйста, укажите подходящее место</translation>
    </message>
</context>
<context>
    <name>GraphicalSignatureClass</name>
    <message>
        <location filename="../actions/GraphicalSignature.ui" line="+99"/>
        <source>Proszę zaznaczyć obszar w którym zostanie umieszczony podpis</source>
        <translation>Пожалуйста, выделите область, в которой будет размещена подпись</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Pierwsza strona</source>
        <translation>Первая страница</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;&lt;</source>
        <translation>&lt;&lt;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Poprzednia strona</source>
        <translation>Предыдущая страница</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;</source>
        <translation>&lt;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Następna strona</source>
        <translation>Следующая страница</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&gt;</source>
        <translation>&gt;</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Ostatnia strona</source>
        <translation>Последняя страница</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&gt;&gt;</source>
        <translation>&gt;&gt;</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zastosuj dla pozostałych</source>
        <translation>Применить к остальным</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pomiń</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>GraphicalSignatureOptions</name>
    <message>
        <location filename="../actions/GraphicalSignatureOptions.ui" line="+14"/>
        <source>GraphicalSignatureOptions</source>
        <translation>Параметры внешнего вида</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Dodaj logo</source>
        <translation>Добавить логотип</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Dodaj napis &quot;Podpisany elektronicznie przez ...&quot;</source>
        <translation>Добавить надпись &quot;Электронно подписал ...&quot;</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Wybierz obraz</source>
        <translation>Выбрать изображение</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <location filename="../actions/GraphicalSignatureOptions.cpp" line="+121"/>
        <source>Nie można użyć prywatnego folderu programu na ustawienia wyglądu podpisu (folder &quot;MORVELAN&quot; dostępny tylko dla bieżącego użytkownika). Podpisy nie zostaną złożone.</source>
        <translation>Невозможно использовать личную папку программы для параметров внешнего вида подписи (папка &quot;MORVELAN&quot;, доступная только текущему пользователю). Подписи не будут созданы.</translation>
    </message>
    <message>
        <location line="+140"/>
        <source>&lt;nazwa właściciela pieczęci&gt;</source>
        <translation>&lt;название владельца печати&gt;</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;imię i nazwisko podpisującego&gt;</source>
        <translation>&lt;имя и фамилия подписывающего&gt;</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>Select File</source>
        <translation>Выбрать файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Files (*.png *.jpg *.jpeg, *.svg)</source>
        <translation>Файлы (*.png *.jpg *.jpeg, *.svg)</translation>
    </message>
    <message>
        <location line="+66"/>
        <source>Czy chcesz anulować wszystkie podpisy?</source>
        <translation>Отменить все подписи?</translation>
    </message>
</context>
<context>
    <name>GuiCtx</name>
    <message>
        <location filename="../rezedeification/GuiCtx.cpp" line="+50"/>
        <source>Brak zdefiniowanego serwera znakowania czasem</source>
        <translation>Не задан сервер меток времени</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie zawiera prawidłowego podpisu</source>
        <translation>Выбранный файл не содержит действительной подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proszę włożyć kartę do czytnika</source>
        <translation>Вставьте карту в считыватель</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas komunikacji z kartą</source>
        <translation>Ошибка при обмене данными с картой</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie jest plikiem XML.</source>
        <translation>Выбранный файл не является файлом XML.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokument pominięty na żądanie użytkownika</source>
        <translation>Документ пропущен по запросу пользователя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak dokumentu do weryfikacji podpisu odłączonego</source>
        <translation>Нет документа для проверки отделённой подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można złożyć podpisu równoległego pod dokumentem</source>
        <translation>Невозможно добавить параллельную подпись к документу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można utworzyć pliku tymczasowego</source>
        <translation>Невозможно создать временный файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można usunąć pliku wejściowego </source>
        <translation>Невозможно удалить входной файл </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można zmienić nazwy pliku wyjściowego</source>
        <translation>Невозможно переименовать выходной файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja niedostępna dla dokumentu pdf</source>
        <translation>Операция недоступна для документа PDF</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny aplikacji</source>
        <translation>Внутренняя ошибка приложения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można otworzyć podpisanego dokumentu</source>
        <translation>Невозможно открыть подписанный документ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest aktualnie obsługiwane</source>
        <translation>Добавление контрподписи к подписям в форме LONG или архивной в настоящее время не поддерживается</translation>
    </message>
    <message>
        <location line="+10"/>
        <location line="+212"/>
        <source>Błąd!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <location line="-200"/>
        <source>Błąd konfiguracji.
(</source>
        <translation>Ошибка конфигурации.
(</translation>
    </message>
    <message>
        <location line="+38"/>
        <source>Błąd podczas kopiowania profilu</source>
        <translation>Ошибка при копировании профиля</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas odczytu profilu</source>
        <translation>Ошибка при чтении профиля</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Konfiguracja pakietu nie zawiera żadnego profilu.</source>
        <translation>Конфигурация пакета не содержит ни одного профиля.</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Błąd konfiguracji.
(Błąd odczytu profilu : </source>
        <translation>Ошибка конфигурации.
(Ошибка чтения профиля : </translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Błąd odczytu profilu </source>
        <translation>Ошибка чтения профиля </translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Ten program działa tylko z kartą kryptograficzną, a profil „%1” jej nie używa: dodaj profil karty (PKCS#11) do pliku profili %2, instalując pakiet z obsługą karty.</source>
        <translation>Эта программа работает только с криптографической картой, а профиль «%1» её не использует: добавьте профиль карты (PKCS#11) в файл профилей %2, установив пакет поддержки карты.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Błąd konfiguracji.
Nieobsługiwany typ bazy danych.</source>
        <translation>Ошибка конфигурации.
Неподдерживаемый тип базы данных.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Błąd konfiguracji.
Nie można utworzyć bazy dla użytkownika. Kod błędu : </source>
        <translation>Ошибка конфигурации.
Невозможно создать базу данных пользователя. Код ошибки : </translation>
    </message>
    <message>
        <location line="+23"/>
        <source>(mrvInitEx kod błędu : </source>
        <translation>(mrvInitEx код ошибки : </translation>
    </message>
    <message>
        <location line="+29"/>
        <location line="+7"/>
        <source>Błąd funkcji</source>
        <translation>Ошибка функции</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: </source>
        <translation>Ошибка загрузки сертификата TLS из конфигурации. Код ошибки: </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Błąd dodawania certyfikatu TLS do punktu zaufania. Kod błędu: </source>
        <translation>Ошибка добавления сертификата TLS в точку доверия. Код ошибки: </translation>
    </message>
</context>
<context>
    <name>IdPrimeChangePinDialog</name>
    <message>
        <location filename="../cardservice/IdPrimeChangePinDialog.cpp" line="+141"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+53"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+213"/>
        <source>Aktywacja karty</source>
        <translation>Активация карты</translation>
    </message>
    <message>
        <location line="+21"/>
        <location line="+363"/>
        <source>Nie znaleziono karty.</source>
        <translation>Карта не найдена.</translation>
    </message>
    <message>
        <location line="-359"/>
        <location line="+363"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Не удаётся получить информацию о токене.</translation>
    </message>
    <message>
        <location line="-359"/>
        <location line="+363"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Считыватель не найден.</translation>
    </message>
    <message>
        <location line="-341"/>
        <source>Znaleziono więcej niż 2 tokeny o numerze seryjnym: </source>
        <translation>Найдено больше 2 токенов с серийным номером: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Znaleziono mniej niż 2 tokeny o numerze seryjnym: </source>
        <translation>Найдено меньше 2 токенов с серийным номером: </translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Status PIN&apos;u użytkownika jest nieznany.</source>
        <translation>Состояние PIN-кода пользователя неизвестно.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PIN użytkownika jest zablokowany.</source>
        <translation>PIN-код пользователя заблокирован.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>PIN użytkownika jest zainicjalizowany.</source>
        <translation>PIN-код пользователя уже установлен.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>od %1 do %2 znaków</source>
        <translation>от %1 до %2 символов</translation>
    </message>
    <message>
        <location line="+51"/>
        <location line="+158"/>
        <location line="+23"/>
        <source>Kod PIN zawiera nieprawidłowe znaki.</source>
        <translation>PIN-код содержит недопустимые символы.</translation>
    </message>
    <message>
        <location line="-180"/>
        <location line="+159"/>
        <source>Kod PIN do podpisu zawiera nieprawidłowe znaki.</source>
        <translation>PIN-код для подписи содержит недопустимые символы.</translation>
    </message>
    <message>
        <location line="-158"/>
        <location line="+160"/>
        <location line="+21"/>
        <source>Kod PUK do podpisu zawiera nieprawidłowe znaki.</source>
        <translation>PUK-код для подписи содержит недопустимые символы.</translation>
    </message>
    <message>
        <location line="-154"/>
        <location line="+1"/>
        <source>Kod PIN do karty:</source>
        <translation>PIN-код карты:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Powtórzenie PIN-u do karty:</source>
        <translation>Повторите PIN-код карты:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PIN-u do karty:</source>
        <translation>Длина PIN-кода карты:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Kod PUK do podpisu:</source>
        <translation>PUK-код для подписи:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Powtórzenie PUK-u do podpisu:</source>
        <translation>Повторите PUK-код для подписи:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PUK-u do podpisu:</source>
        <translation>Длина PUK-кода для подписи:</translation>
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
        <translation>Повторите PIN-код:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Długość PIN-u:</source>
        <translation>Длина PIN-кода:</translation>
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
        <translation>Повторите PUK-код:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="+1"/>
        <source>Długość PUK-u:</source>
        <translation>Длина PUK-кода:</translation>
    </message>
    <message>
        <location line="+110"/>
        <location line="+21"/>
        <source>Nie wszystkie wymagane pola zostały uzupełnione.</source>
        <translation>Не все обязательные поля заполнены.</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Niepoprawnie powtórzony kod PIN do karty.</source>
        <translation>PIN-код карты повторён неверно.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niepoprawnie powtórzony kod PIN do podpisu.</source>
        <translation>PIN-код для подписи повторён неверно.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+19"/>
        <source>Niepoprawnie powtórzony kod PUK.</source>
        <translation>PUK-код повторён неверно.</translation>
    </message>
    <message>
        <location line="-17"/>
        <source>Proszę podać inny kod PIN do karty.</source>
        <translation>Введите другой PIN-код карты.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę podać inny kod PIN do podpisu.</source>
        <translation>Введите другой PIN-код для подписи.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+17"/>
        <source>Proszę podać inny kod PUK.</source>
        <translation>Введите другой PUK-код.</translation>
    </message>
    <message>
        <location line="-6"/>
        <source>Niepoprawnie powtórzony kod PIN.</source>
        <translation>PIN-код повторён неверно.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Proszę podać inny kod PIN.</source>
        <translation>Введите другой PIN-код.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>
Pozostaw podłączoną jedynie kartę, którą chcesz aktywować.</source>
        <translation>
Оставьте подключённой только карту, которую нужно активировать.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie znaleziono oczekiwanej karty!</source>
        <translation>Ожидаемая карта не найдена!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nazwa tokenu</source>
        <translation>Название токена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny karty</source>
        <translation>Серийный номер карты</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czytnik</source>
        <translation>Считыватель</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ karty</source>
        <translation>Тип карты</translation>
    </message>
    <message>
        <location line="+46"/>
        <source>Błąd ładowania biblioteki %1. </source>
        <translation>Ошибка загрузки библиотеки %1. </translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+24"/>
        <source>Wystąpił błąd!
</source>
        <translation>Произошла ошибка!
</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Czy chcesz przerwać proces?</source>
        <translation>Хотите прервать процесс?</translation>
    </message>
    <message>
        <location filename="../cardservice/IdPrimeChangePinDialogForm.h" line="-10"/>
        <location line="+6"/>
        <source>Pokaż PIN</source>
        <translation>Показать PIN-код</translation>
    </message>
    <message>
        <location line="-5"/>
        <source>Kod PIN do podpisu</source>
        <translation>PIN-код для подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod PIN do podpisu:</source>
        <translation>PIN-код для подписи:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Powtórzenie PIN-u do podpisu:</source>
        <translation>Повторите PIN-код для подписи:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość PIN-u do podpisu:</source>
        <translation>Длина PIN-кода для подписи:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Kod PUK</source>
        <translation>PUK-код</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pokaż PUK</source>
        <translation>Показать PUK-код</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ustawienie innego PIN-u do karty i innego do podpisu może utrudniać codzienne używanie karty. Wybierz tę opcję, jeśli jesteś użytkownikiem zaawansowanym, zamierzasz używać tę kartę do różnych zastosowań (nie tylko do podpisu kwalifikowanego) i zależy Ci na kontroli, która część karty jest w danym momencie uaktywniana.</source>
        <translation>Установка отдельного PIN-кода для карты и отдельного для подписи может затруднить ежедневное использование карты. Выберите этот вариант, если вы опытный пользователь, собираетесь использовать эту карту для разных целей (не только для квалифицированной подписи) и хотите контролировать, какая часть карты активируется в данный момент.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Opcje zaawansowane</source>
        <translation>Дополнительные параметры</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacje o karcie</source>
        <translation>Информация о карте</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token niekwalifikowany</source>
        <translation>Неквалифицированный токен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Token kwalifikowany</source>
        <translation>Квалифицированный токен</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Token:</source>
        <translation>Токен:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Numer seryjny:</source>
        <translation>Серийный номер:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Czytnik:</source>
        <translation>Считыватель:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Typ karty:</source>
        <translation>Тип карты:</translation>
    </message>
</context>
<context>
    <name>InformationDialog</name>
    <message>
        <location filename="../cardservice/InformationDialog.ui" line="+20"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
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
        <translation>Прервать повторную сертификацию</translation>
    </message>
    <message>
        <location line="+33"/>
        <location filename="../cardservice/InformationDialog.cpp" line="+88"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
    <message>
        <location filename="../cardservice/InformationDialog.cpp" line="+1"/>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończ</source>
        <translation>Завершить</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Spróbuj ponownie</source>
        <translation>Попробовать снова</translation>
    </message>
</context>
<context>
    <name>KarvenLoggingSwitch</name>
    <message>
        <location filename="../cards/KarvenLoggingSwitch.cpp" line="+88"/>
        <location line="+34"/>
        <source>Wystąpił błąd podczas włączania logowania</source>
        <translation>При включении журналирования произошла ошибка</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>Wystąpił błąd podczas czytania konfiguracji biblioteki KARVEN</source>
        <translation>При чтении конфигурации библиотеки KARVEN произошла ошибка</translation>
    </message>
    <message>
        <location line="+15"/>
        <location line="+41"/>
        <source>Wyłącz logowanie</source>
        <translation>Выключить журналирование</translation>
    </message>
    <message>
        <location line="-41"/>
        <location line="+41"/>
        <source>Włącz logowanie</source>
        <translation>Включить журналирование</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę ponownie uruchomić program</source>
        <translation>Пожалуйста, перезапустите программу</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Logowanie dla biblioteki Karven zostało włączone i logi będą tworzyły się w katalogu domowym użytkownika.</source>
        <translation>Журналирование для библиотеки Karven включено, журналы будут создаваться в домашнем каталоге пользователя.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Logowanie dla biblioteki Karven zostało wyłączone</source>
        <translation>Журналирование для библиотеки Karven выключено</translation>
    </message>
</context>
<context>
    <name>MVToolBar</name>
    <message>
        <location filename="../actions/MVToolBar.cpp" line="+24"/>
        <source>Dodaj plik</source>
        <translation>Добавить файл</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj katalog</source>
        <translation>Добавить папку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuń zaznaczony plik z listy</source>
        <translation>Удалить выбранный файл из списка</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuń wszystkie pliki z listy</source>
        <translation>Удалить все файлы из списка</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj załącznik</source>
        <translation>Добавить вложение</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż pomoc</source>
        <translation>Показать справку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Prezentuj dokument</source>
        <translation>Просмотреть документ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Prezentuj podpis</source>
        <translation>Просмотреть подпись</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż certyfikat</source>
        <translation>Показать сертификат</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Konwertuj podpisy do postaci long</source>
        <translation>Преобразовать подписи в форму LONG</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż raport</source>
        <translation>Показать отчёт</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż raport zbiorczy</source>
        <translation>Показать сводный отчёт</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Otwórz katalog zawierający plik</source>
        <translation>Открыть папку, содержащую файл</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Utwórz raport PDF</source>
        <translation>Создать отчёт PDF</translation>
    </message>
</context>
<context>
    <name>MailDialog</name>
    <message>
        <location filename="../../rezede/MailDialog.cpp" line="+33"/>
        <source>Polska</source>
        <translation>Польша</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Afganistan</source>
        <translation>Афганистан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Albania</source>
        <translation>Албания</translation>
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
        <translation>Ангилья</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Antiqua i Barbuda</source>
        <translation>Антигуа и Барбуда</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Arabia Saudyjska</source>
        <translation>Саудовская Аравия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Argentyna</source>
        <translation>Аргентина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Armenia</source>
        <translation>Армения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aruba</source>
        <translation>Аруба</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Australia</source>
        <translation>Австралия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Austria</source>
        <translation>Австрия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Azerbejdżan</source>
        <translation>Азербайджан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bahama Wyspy</source>
        <translation>Багамские Острова</translation>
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
        <translation>Бельгия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Belize</source>
        <translation>Белиз</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Benin</source>
        <translation>Бенин</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bermudy</source>
        <translation>Бермудские Острова</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Białoruś</source>
        <translation>Беларусь</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Boliwia</source>
        <translation>Боливия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Botswana</source>
        <translation>Ботсвана</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bośnia i Hercegowina</source>
        <translation>Босния и Герцеговина</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brunei</source>
        <translation>Бруней</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Burkina Faso</source>
        <translation>Буркина-Фасо</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Burundi</source>
        <translation>Бурунди</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bułgaria</source>
        <translation>Болгария</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chile</source>
        <translation>Чили</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chiny</source>
        <translation>Китай</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chorwacja</source>
        <translation>Хорватия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cypr</source>
        <translation>Кипр</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czad</source>
        <translation>Чад</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czechy</source>
        <translation>Чехия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dania</source>
        <translation>Дания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dominika</source>
        <translation>Доминика</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dominikana</source>
        <translation>Доминиканская Республика</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dżibuti</source>
        <translation>Джибути</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Egipt</source>
        <translation>Египет</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ekwador</source>
        <translation>Эквадор</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Erytrea</source>
        <translation>Эритрея</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Estonia</source>
        <translation>Эстония</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Etiopia</source>
        <translation>Эфиопия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Falklandy</source>
        <translation>Фолклендские Острова</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Fidżi</source>
        <translation>Фиджи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Finlandia</source>
        <translation>Финляндия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Francja</source>
        <translation>Франция</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gambia</source>
        <translation>Гамбия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Grecja</source>
        <translation>Греция</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gruzja</source>
        <translation>Грузия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gujana</source>
        <translation>Гайана</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwatemala</source>
        <translation>Гватемала</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwinea Bissau</source>
        <translation>Гвинея-Бисау</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwinea Rep.</source>
        <translation>Гвинея</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Gwinea Równik.</source>
        <translation>Экваториальная Гвинея</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Haiti</source>
        <translation>Гаити</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hiszpania</source>
        <translation>Испания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Holandia</source>
        <translation>Нидерланды</translation>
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
        <translation>Индия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Indonezja</source>
        <translation>Индонезия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Irak</source>
        <translation>Ирак</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Iran</source>
        <translation>Иран</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Irlandia</source>
        <translation>Ирландия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Islandia</source>
        <translation>Исландия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Izrael</source>
        <translation>Израиль</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jamajka</source>
        <translation>Ямайка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Japonia</source>
        <translation>Япония</translation>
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
        <translation>Кения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kirgistan</source>
        <translation>Киргизия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kolumbia</source>
        <translation>Колумбия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kongo</source>
        <translation>Конго</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Korea Płd.</source>
        <translation>Южная Корея</translation>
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
        <translation>Ливан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liberia</source>
        <translation>Либерия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Libia</source>
        <translation>Ливия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lichtenstein</source>
        <translation>Лихтенштейн</translation>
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
        <translation>Латвия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Macedonia</source>
        <translation>Северная Македония</translation>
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
        <translation>Монголия</translation>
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
        <translation>Германия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nigeria</source>
        <translation>Нигерия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nikaragua</source>
        <translation>Никарагуа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Norwegia</source>
        <translation>Норвегия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nowa Zelandia</source>
        <translation>Новая Зеландия</translation>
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
        <translation>Португалия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Republika Płd. Afryki</source>
        <translation>Южно-Африканская Республика</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rosja</source>
        <translation>Россия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rumunia</source>
        <translation>Румыния</translation>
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
        <translation>Сейшельские Острова</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Singapur</source>
        <translation>Сингапур</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>St.Zj.A.P.-Alaska</source>
        <translation>США - Аляска</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>St.Zj.A.P.-Dziewicze Wyspy</source>
        <translation>США - Виргинские Острова</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>St.Zj.A.P.-Hawaje</source>
        <translation>США - Гавайи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stany Zjedn. Am. Płn.</source>
        <translation>Соединённые Штаты Америки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sudan</source>
        <translation>Судан</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Syria</source>
        <translation>Сирия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szwajcaria</source>
        <translation>Швейцария</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szwecja</source>
        <translation>Швеция</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowacja</source>
        <translation>Словакия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowenia</source>
        <translation>Словения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tajlandia</source>
        <translation>Таиланд</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tajwan</source>
        <translation>Тайвань</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tanzania</source>
        <translation>Танзания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tunezja</source>
        <translation>Тунис</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Turcja</source>
        <translation>Турция</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ukraina</source>
        <translation>Украина</translation>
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
        <translation>Венесуэла</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wielka Brytania</source>
        <translation>Великобритания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wietnam</source>
        <translation>Вьетнам</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włochy</source>
        <translation>Италия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Węgry</source>
        <translation>Венгрия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zambia</source>
        <translation>Замбия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zimbabwe</source>
        <translation>Зимбабве</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zjedn. Emiraty Arabskie</source>
        <translation>Объединённые Арабские Эмираты</translation>
    </message>
    <message>
        <location line="+115"/>
        <location line="+141"/>
        <location line="+5"/>
        <location line="+11"/>
        <location line="+11"/>
        <location line="+18"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="-185"/>
        <source>Podaj Twój adres mail (aktualizacja):</source>
        <translation>Укажите свой адрес электронной почты (обновление):</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Na ten adres będziemy przesyłać komunikaty związane z obsługą Twojego certyfikatu kwalifikowanego.</source>
        <translation>На этот адрес мы будем отправлять сообщения, связанные с обслуживанием вашего квалифицированного сертификата.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podaj nr Twojego telefonu komórkowego:</source>
        <translation>Укажите номер своего мобильного телефона:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon mojego adresu e-mail w celu przesyłania mi drogą elektroniczną informacji handlowych o produktach i usługach oferowanych przez Dalvon.</source>
        <translation>Я согласен на обработку компанией Dalvon моего адреса электронной почты с целью отправки мне электронными средствами коммерческой информации о продуктах и услугах, предлагаемых Dalvon.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pełny tekst zgody </source>
        <translation>Полный текст согласия </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon mojego numeru telefonu w celu marketingu bezpośredniego.</source>
        <translation>Я согласен на обработку компанией Dalvon моего номера телефона в целях прямого маркетинга.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pełny tekst zgody</source>
        <translation>Полный текст согласия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Informacja o przetwarzaniu danych osobowych </source>
        <translation>Информация об обработке персональных данных </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
    <message>
        <location line="+116"/>
        <source>Wprowadzono niepoprawny mail!</source>
        <translation>Введён неверный адрес электронной почты!</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+5"/>
        <source>Błędny lub pusty numer telefonu!</source>
        <translation>Неверный или пустой номер телефона!</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon S.A. z siedzibą w Warszawie moich danych osobowych w postaci adresu e-mail w celu przesyłania mi informacji handlowych za pomocą środków komunikacji elektronicznej, w rozumieniu ustawy z dnia 18 lipca 2002 r. o świadczeniu usług drogą elektroniczną (t.j. Dz.U. z 2020 r. poz. 344), dotyczących produktów i usług oferowanych przez Dalvon S.A.</source>
        <translation>Я согласен на обработку компанией Dalvon S.A. с местонахождением в Варшаве моих персональных данных, а именно адреса электронной почты, с целью отправки мне коммерческой информации средствами электронной связи в понимании Закона от 18 июля 2002 г. об оказании услуг электронным способом (консолидированный текст Dz.U. 2020 г. поз. 344) о продуктах и услугах, предлагаемых Dalvon S.A.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Wyrażam zgodę na przetwarzanie przez Dalvon S.A. z siedzibą w Warszawie mojego numeru telefonu w celu marketingu bezpośredniego prowadzonego przy użyciu telekomunikacyjnych urządzeń końcowych (telefonu) i automatycznych systemów wywołujących, zgodnie z art. 172 ustawy z dnia 16 lipca 2004 r. Prawo telekomunikacyjne (t.j. Dz.U. z 2022 r. poz. 1648).</source>
        <translation>Я согласен на обработку компанией Dalvon S.A. с местонахождением в Варшаве моего номера телефона в целях прямого маркетинга с использованием телекоммуникационного оконечного оборудования (телефона) и автоматических вызывных систем в соответствии со ст. 172 Закона от 16 июля 2004 г. «Телекоммуникационное право» (консолидированный текст Dz.U. 2022 г. поз. 1648).</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Administratorem Twoich danych osobowych jest Dalvon S.A. z siedzibą w Warszawie.

Zgodę możesz wycofać w dowolnym momencie za pomocą formularza na stronie internetowej centrum certyfikacji Dalvon: %1. Wycofanie zgody nie wpływa na zgodność z prawem przetwarzania, którego dokonano przed jej wycofaniem.

Masz prawo żądać dostępu do swoich danych, ich sprostowania, usunięcia lub ograniczenia przetwarzania, a także prawo do przenoszenia danych oraz prawo wniesienia skargi do Prezesa Urzędu Ochrony Danych Osobowych.

Więcej informacji znajdziesz w polityce prywatności na stronie internetowej centrum certyfikacji Dalvon: %2.</source>
        <translation>Администратором ваших персональных данных является Dalvon S.A. с местонахождением в Варшаве.

Вы можете отозвать согласие в любой момент с помощью формы на веб-сайте центра сертификации Dalvon: %1. Отзыв согласия не влияет на законность обработки, осуществлённой до его отзыва.

Вы имеете право требовать доступа к своим данным, их исправления, удаления или ограничения обработки, а также право на перенос данных и право подать жалобу Председателю Управления по защите персональных данных.

Больше информации вы найдёте в политике конфиденциальности на веб-сайте центра сертификации Dalvon: %2.</translation>
    </message>
</context>
<context>
    <name>MorvelanAbstractActionDialog</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionDialog.ui" line="+106"/>
        <location filename="../actions/MorvelanAbstractActionDialog.cpp" line="+575"/>
        <source>Podpis elektroniczny</source>
        <translation>Электронная подпись</translation>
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
        <translation>Выходные каталоги</translation>
    </message>
</context>
<context>
    <name>MorvelanAbstractActionWizard</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionWizard.cpp" line="+108"/>
        <source>Podpis elektroniczny</source>
        <translation>Электронная подпись</translation>
    </message>
</context>
<context>
    <name>MorvelanMainDialog</name>
    <message>
        <location filename="../mainwindow/MorvelanMainDialog.cpp" line="+85"/>
        <source>Funkcje podstawowe</source>
        <translation>Основные функции</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcje zaawansowane</source>
        <translation>Расширенные функции</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta</source>
        <translation>Карта</translation>
    </message>
    <message>
        <location line="+55"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не удалось сохранить настройки.
%1</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Zamknij</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ustawienia...</source>
        <translation>Настройки...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wersja: </source>
        <translation>Версия: </translation>
    </message>
</context>
<context>
    <name>MorvelanMainGBox</name>
    <message>
        <location filename="../mainwindow/MorvelanMainGBox.ui" line="+37"/>
        <source>Podpisz</source>
        <translation>Подписать</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pieczętuj</source>
        <translation>Опечатать</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Weryfikuj</source>
        <translation>Проверить</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Kontrasygnata</source>
        <translation>Контрподпись</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Znakuj
czasem</source>
        <translation>Метка
времени</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zmień PIN</source>
        <translation>Изменить PIN</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Odblokuj kartę</source>
        <translation>Разблокировать карту</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pobierz dane do
 logowania do serwera 
 znakowania czasem</source>
        <translation>Получить данные
 для входа на сервер 
 меток времени</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Podpisz dokument 
XML z załącznikami</source>
        <translation>Подписать документ 
XML с вложениями</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Diagnostyka</source>
        <translation>Диагностика</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Odnowienie certyfikatu</source>
        <translation>Обновление сертификата</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Konfiguracja tolvo</source>
        <translation>Настройка tolvo</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanMainGBox.cpp" line="+237"/>
        <source>Pieczęć zdalna nie jest skonfigurowana. Jeśli chcesz skonfigurować pieczęć zdalną naciśnij przycisk „Anuluj”, a później wejdź do ustawień programu i w zakładce „mrvSeal” wprowadź dane konfiguracyjne.</source>
        <translation>Удалённая печать не настроена. Чтобы настроить удалённую печать, нажмите «Отмена», затем откройте настройки программы и на вкладке «mrvSeal» введите данные конфигурации.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Jeśli masz pieczęć na karcie użyj klawisza Podpisz.</source>
        <translation>Если ваша печать на карте, используйте кнопку «Подписать».</translation>
    </message>
    <message>
        <location line="+49"/>
        <source>Opcje karty są dostępne tylko dla profilu używającego urządzenia PKCS#11.</source>
        <translation>Параметры карты доступны только для профиля, использующего устройство PKCS#11.</translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Błąd!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Błąd konfiguracji.
(mrvGetProfileAttr : </source>
        <translation>Ошибка конфигурации.
(mrvGetProfileAttr : </translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Proszę zainstalować oprogramowanie SAC ze strony Dalvon </source>
        <translation>Установите программное обеспечение SAC со страницы Dalvon </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę zainstalować oprogramowanie KARVEN ze strony </source>
        <translation>Установите программное обеспечение KARVEN со страницы </translation>
    </message>
    <message>
        <location line="+3"/>
        <source> i uruchomić ponownie MORVELAN Signature.</source>
        <translation> и перезапустите MORVELAN Signature.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak instalacji tego oprogramowania może spowodować, że karta nie będzie widoczna.</source>
        <translation>Без этого программного обеспечения карта может быть не видна.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Nie można ustawić proxy.</source>
        <translation>Не удаётся установить прокси.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie znaleziono karty.</source>
        <translation>Карта не найдена.</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+5"/>
        <source> Dla biblioteki </source>
        <translation> Для библиотеки </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Не удаётся получить информацию о токене.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie znaleziono żadnej biblioteki. Proszę zainstalować oprogramowanie SAC i KARVEN ze strony </source>
        <translation>Не найдено ни одной библиотеки. Установите программное обеспечение SAC и KARVEN со страницы </translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie Certyfikatu!!!</source>
        <translation>При запуске MORVELAN Обновление сертификата произошла ошибка!!!</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Wystąpił błąd podczas uruchamiania MORVELAN Tolvo Konfiguracja!!!</source>
        <translation>При запуске MORVELAN Настройка Tolvo произошла ошибка!!!</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Wystąpił błąd podczas wyboru certyfikatu!</source>
        <translation>При выборе сертификата произошла ошибка!</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Dane do logowania do serwera znakowania czasem: </source>
        <translation>Данные для входа на сервер меток времени: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Adres: </source>
        <translation>Адрес: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Login: </source>
        <translation>Логин: </translation>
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
        <translation>Основные функции</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Funkcje zaawansowane</source>
        <translation>Расширенные функции</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Karta</source>
        <translation>Карта</translation>
    </message>
    <message>
        <location line="+136"/>
        <source>Wersja</source>
        <translation>Версия</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Ustawienia...</source>
        <translation>Настройки...</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zamknij</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>MorvelanSignatureGui</name>
    <message>
        <location filename="../mainwindow/MorvelanSignatureGui.cpp" line="+350"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не удалось сохранить настройки.
%1</translation>
    </message>
</context>
<context>
    <name>MrvGuiCtx</name>
    <message>
        <location filename="../engine/MrvGuiCtx.cpp" line="+458"/>
        <source>Błąd podczas kopiowania profilu</source>
        <translation>Ошибка при копировании профиля</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas odczytu profilu</source>
        <translation>Ошибка при чтении профиля</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Błąd konfiguracji.
Nie ma utworzonych żadnych profili. </source>
        <translation>Ошибка конфигурации.
Не создано ни одного профиля. </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Konfiguracja pakietu nie zawiera żadnego profilu.</source>
        <translation>Конфигурация пакета не содержит ни одного профиля.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Błąd konfiguracji.
(Błąd odczytu profilu : </source>
        <translation>Ошибка конфигурации.
(Ошибка чтения профиля : </translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Błąd odczytu profilu </source>
        <translation>Ошибка чтения профиля </translation>
    </message>
    <message>
        <location line="+32"/>
        <source>Błąd konfiguracji.
Nieobsługiwany typ bazy danych.</source>
        <translation>Ошибка конфигурации.
Неподдерживаемый тип базы данных.</translation>
    </message>
    <message>
        <location line="+52"/>
        <source>Błąd usuwania serwera DAT_DALVON: </source>
        <translation>Ошибка удаления сервера DAT_DALVON: </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Błąd dodawania serwera DAT_DALVON: </source>
        <translation>Ошибка добавления сервера DAT_DALVON: </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Błąd zapisu profilu: </source>
        <translation>Ошибка записи профиля: </translation>
    </message>
    <message>
        <location line="+22"/>
        <source> kod błędu : </source>
        <translation> код ошибки : </translation>
    </message>
    <message>
        <location line="-568"/>
        <location line="+15"/>
        <location line="+565"/>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="+32"/>
        <source>Błąd!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <location line="-560"/>
        <source>Błąd konfiguracji.
(</source>
        <translation>Ошибка конфигурации.
(</translation>
    </message>
    <message>
        <location line="+561"/>
        <source>Podpisy tolvo nie są wspierane w bieżącej bibliotece PKCS#11. Aby skorzystać z podpisów tolvo pobierz najnowszą wersję oprogramowania KARVEN ze strony </source>
        <translation>Подписи tolvo не поддерживаются текущей библиотекой PKCS#11. Чтобы воспользоваться подписями tolvo, загрузите последнюю версию программного обеспечения KARVEN со страницы </translation>
    </message>
    <message>
        <location line="+64"/>
        <source>Błąd ustawienia opcji: </source>
        <translation>Ошибка установки параметра: </translation>
    </message>
    <message numerus="yes">
        <location line="+150"/>
        <source>Certyfikat straci ważność za %n dni.</source>
        <translation>
            <numerusform>Срок действия сертификата истечёт через %n день.</numerusform>
            <numerusform>Срок действия сертификата истечёт через %n дня.</numerusform>
            <numerusform>Срок действия сертификата истечёт через %n дней.</numerusform>
        </translation>
    </message>
    <message>
        <location line="+107"/>
        <location line="+541"/>
        <location line="+350"/>
        <source>Błąd inicjalizacji biblioteki PKCS#11.
Kod błędu: %1</source>
        <translation>Ошибка инициализации библиотеки PKCS#11.
Код ошибки: %1</translation>
    </message>
    <message>
        <location line="-735"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не удалось сохранить настройки.
%1</translation>
    </message>
    <message>
        <location line="+13"/>
        <location line="+262"/>
        <source>Błąd serwera: </source>
        <translation>Ошибка сервера: </translation>
    </message>
    <message>
        <location line="-264"/>
        <location line="+272"/>
        <location line="+47"/>
        <source>Błąd usługi podpisującej tolvo.</source>
        <translation>Ошибка службы подписания tolvo.</translation>
    </message>
    <message>
        <location line="-185"/>
        <location line="+7"/>
        <location line="+590"/>
        <source>Nie znaleziono karty.</source>
        <translation>Карта не найдена.</translation>
    </message>
    <message>
        <location line="-501"/>
        <source>Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację.</source>
        <translation>Запустите приложение tolvo на своём телефоне и подтвердите операцию.</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+306"/>
        <source>Rozpoczynanie podpisywania.</source>
        <translation>Начало подписания.</translation>
    </message>
    <message>
        <location line="-255"/>
        <source>Wprowadzono nieprawidłowe hasło</source>
        <translation>Введён неверный пароль</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzono nieprawidłowy aktywny PIN podpisu z aplikacji mobilnej</source>
        <translation>Введён неверный активный PIN подписи из мобильного приложения</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzono nieprawidłowe hasło do pieczęci</source>
        <translation>Введён неверный пароль к печати</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzono nieprawidłowy PIN</source>
        <translation>Введён неверный PIN</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Karta zablokowana !!!</source>
        <translation>Карта заблокирована !!!</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowe hasło do pliku z punktami zaufania</source>
        <translation>Неверный пароль к файлу с точками доверия</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nieprawidłowe hasło do klucza do podpisywania</source>
        <translation>Неверный пароль к ключу для подписания</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Brak uprawnień do klucza</source>
        <translation>Нет прав доступа к ключу</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Błąd połączenia z usługą podpisującą tolvo.</source>
        <translation>Ошибка соединения со службой подписания tolvo.</translation>
    </message>
    <message>
        <location line="+81"/>
        <source>Błędny Pin!</source>
        <translation>Неверный PIN!</translation>
    </message>
    <message>
        <location line="+219"/>
        <source>
Nie można kontynuować operacji składania podpisu.</source>
        <translation>
Невозможно продолжить операцию подписания.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie można wczytać certyfikatu użytkownika.</source>
        <translation>Невозможно загрузить сертификат пользователя.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie można zweryfikować certyfikatu użytkownika.</source>
        <translation>Невозможно проверить сертификат пользователя.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie można pobrać ścieżki weryfikacji dla certyfikatu użytkownika.</source>
        <translation>Невозможно получить путь проверки для сертификата пользователя.</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie można pobrać certyfikatu użytkownika ze ścieżki weryfikacji.</source>
        <translation>Невозможно получить сертификат пользователя из пути проверки.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Certyfikat użytkownika został unieważniony.</source>
        <translation>Сертификат пользователя отозван.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Certyfikatu użytkownika jest poza okresem ważności.</source>
        <translation>Сертификат пользователя вне срока действия.</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Błąd mrvSetVerifyTime </source>
        <translation>Ошибка mrvSetVerifyTime </translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Невозможно получить информацию о токене.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Считыватель не найден.</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Nie można ustawić proxy.</source>
        <translation>Невозможно установить прокси.</translation>
    </message>
    <message>
        <location line="+245"/>
        <source>Błąd konfiguracji.
Nie można utworzyć bazy dla użytkownika. Kod błędu : </source>
        <translation>Ошибка конфигурации.
Невозможно создать базу для пользователя. Код ошибки : </translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Nie można utworzyć pliku logu:
</source>
        <translation>Невозможно создать файл журнала:
</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Нет прав на запись</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxImage.cpp" line="+316"/>
        <source>Pieczęć elektroniczna złożona przez</source>
        <translation>Электронную печать поставил</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpisany elektronicznie przez</source>
        <translation>Электронно подписал</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="+113"/>
        <source>Nieznany błąd</source>
        <translation>Неизвестная ошибка</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>initMrvTls() Błąd funkcji mrvCreateProfile</source>
        <translation>initMrvTls() Ошибка функции mrvCreateProfile</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>initMrvTls() Błąd funkcji mrvSetProfileAttr (MRVPROFILE_ATTR_DB_TYPE): </source>
        <translation>initMrvTls() Ошибка функции mrvSetProfileAttr (MRVPROFILE_ATTR_DB_TYPE): </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>initMrvTls() Błąd funkcji mrvGetProxy(): </source>
        <translation>initMrvTls() Ошибка функции mrvGetProxy(): </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>initMrvTls() Błąd funkcji mrvSetUseSystemProxySettings(): </source>
        <translation>initMrvTls() Ошибка функции mrvSetUseSystemProxySettings(): </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>initMrvTls() Błąd funkcji mrvAddProxy(): </source>
        <translation>initMrvTls() Ошибка функции mrvAddProxy(): </translation>
    </message>
    <message>
        <location line="+8"/>
        <source>initMrvTls() Błąd funkcji mrvInitEx: </source>
        <translation>initMrvTls() Ошибка функции mrvInitEx: </translation>
    </message>
    <message>
        <location line="+5"/>
        <source>initMrvTls() Błąd funkcji mrvAuthenticateEx: </source>
        <translation>initMrvTls() Ошибка функции mrvAuthenticateEx: </translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Błąd wczytywania certyfikatu TLS z konfiguracji. Kod błędu: </source>
        <translation>Ошибка загрузки сертификата TLS из конфигурации. Код ошибки: </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Błąd dodawania certyfikatu TLS do punktu zaufania. Kod błędu: </source>
        <translation>Ошибка добавления сертификата TLS в точку доверия. Код ошибки: </translation>
    </message>
</context>
<context>
    <name>OverwriteExtQuestionDialog</name>
    <message>
        <location filename="../actions/OverwriteExtQuestionDialog.ui" line="+99"/>
        <source>Uwaga</source>
        <translation>Внимание</translation>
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
        <translation>Заменить</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+15"/>
        <source>Kontynuuj nadpisując ten plik</source>
        <translation>Продолжить, перезаписав этот файл</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Zastąp wszystkie</source>
        <translation>Заменить все</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+15"/>
        <source>Kontunuuj nadpisując wszystkie pliki</source>
        <translation>Продолжить, перезаписав все файлы</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Nie zastępuj</source>
        <translation>Не заменять</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+9"/>
        <source>Pomiń ten dokument</source>
        <translation>Пропустить этот документ</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Zmień nazwę</source>
        <translation>Переименовать</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+9"/>
        <source>Wprowadź nową nazwę dokumentu</source>
        <translation>Введите новое имя документа</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+6"/>
        <source>Przerwij</source>
        <translation>Прервать</translation>
    </message>
    <message>
        <location line="-3"/>
        <location line="+9"/>
        <source>Pomiń wszystkie dokumenty</source>
        <translation>Пропустить все документы</translation>
    </message>
</context>
<context>
    <name>PdfRaportGenerator</name>
    <message>
        <location filename="../viewers/PdfRaportGenerator.cpp" line="+105"/>
        <source>KONIEC RAPORTU</source>
        <translation>КОНЕЦ ОТЧЁТА</translation>
    </message>
    <message>
        <location filename="../viewers/PdfRaportProtection.cpp" line="+100"/>
        <source>Lista odbiorców:</source>
        <translation>Список получателей:</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>• Nieznany odbiorca</source>
        <translation>• Неизвестный получатель</translation>
    </message>
    <message>
        <location line="+13"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+81"/>
        <location line="+27"/>
        <source>Data wygenerowania raportu: </source>
        <translation>Дата создания отчёта: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Użytkownik generujący raport: </source>
        <translation>Пользователь, создавший отчёт: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szyfrowany plik: </source>
        <translation>Зашифрованный файл: </translation>
    </message>
</context>
<context>
    <name>PinDialog</name>
    <message>
        <location filename="../cards/PinDialog.ui" line="+110"/>
        <source>Wprowadź PIN</source>
        <translation>Введите PIN</translation>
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
        <translation>Ввод PIN-кода</translation>
    </message>
    <message>
        <location line="-9"/>
        <source>Podaj PIN chroniący klucz do podpisywania</source>
        <translation>Введите PIN, защищающий ключ для подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <location line="+2"/>
        <source>Wprowadzanie hasła</source>
        <translation>Ввод пароля</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Podaj hasło chroniące klucz do podpisywania</source>
        <translation>Введите пароль, защищающий ключ для подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podaj hasło chroniące klucz do szyfrowania</source>
        <translation>Введите пароль, защищающий ключ для шифрования</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podaj hasło chroniące nośnik punktów zaufania</source>
        <translation>Введите пароль, защищающий носитель точек доверия</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podaj dodatkowy PIN chroniący klucz do podpisywania</source>
        <translation>Введите дополнительный PIN, защищающий ключ для подписи</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podaj PIN#1 (PIN do karty). Jest on taki sam jak PIN do podpisu jeżeli podczas aktywacji karty użyto ustawień domyślnych.</source>
        <translation>Введите PIN#1 (PIN карты). Он совпадает с PIN-кодом подписи, если при активации карты использовались настройки по умолчанию.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wprowadzanie hasła do pieczęci</source>
        <translation>Ввод пароля к печати</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podaj hasło do pieczęci.</source>
        <translation>Введите пароль к печати.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>Pkcs11Utils</name>
    <message>
        <location filename="../cards/Pkcs11Utils.cpp" line="+799"/>
        <source>Token PKCS#11 nie został odnaleziony. Sprawdź, czy urządzenie jest podłączone do komputera.</source>
        <translation>Токен PKCS#11 не найден. Проверьте, подключено ли устройство к компьютеру.</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Nie znaleziono karty lub tokenu PKCS#11</source>
        <translation>Не найдена карта или токен PKCS#11</translation>
    </message>
    <message>
        <location line="+61"/>
        <source>PIN użytkownika nie został aktywowany!</source>
        <translation>PIN пользователя не активирован!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można użyć karty, dopóki nie zostanie przeprowadzona aktywacja za pomocą PINu trasportowego.</source>
        <translation>Карту нельзя использовать, пока она не будет активирована транспортным PIN-кодом.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>W celu aktywacji karty wybierz przycisk &quot;Aktywuj kartę&quot; z zakładki &quot;Karta&quot;.</source>
        <translation>Чтобы активировать карту, нажмите кнопку &quot;Активировать карту&quot; на вкладке &quot;Карта&quot;.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Dla biblioteki: </source>
        <translation>Для библиотеки: </translation>
    </message>
    <message>
        <location line="-128"/>
        <source>Wprowadzono niepoprawny PIN</source>
        <translation>Введён неверный PIN</translation>
    </message>
    <message>
        <location line="-57"/>
        <source>PIN użytkownika nie jest zainicjalizowany.</source>
        <translation>PIN пользователя не инициализирован.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Status PIN&apos;u użytkownika jest nieznany.</source>
        <translation>Состояние PIN-кода пользователя неизвестно.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>PIN użytkownika nie jest zablokowany.</source>
        <translation>PIN пользователя не заблокирован.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liczba pozostałych prób : </source>
        <translation>Количество оставшихся попыток : </translation>
    </message>
    <message numerus="yes">
        <location line="+41"/>
        <location line="+4"/>
        <source>%n bajtów</source>
        <translation>
            <numerusform>%n байт</numerusform>
            <numerusform>%n байта</numerusform>
            <numerusform>%n байт</numerusform>
        </translation>
    </message>
    <message>
        <location line="+8"/>
        <location line="+105"/>
        <source>PIN zablokowany.</source>
        <translation>PIN заблокирован.</translation>
    </message>
    <message>
        <location line="-104"/>
        <source>Karta została już wcześniej zainicjowana.</source>
        <translation>Карта уже была инициализирована ранее.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta nie została zainicjowana.</source>
        <translation>Карта не инициализирована.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+112"/>
        <source>Błąd podczas sprawdzania stanu karty. Nieznany status PIN&apos;u użytkownika.</source>
        <translation>Ошибка при проверке состояния карты. Неизвестный статус PIN-кода пользователя.</translation>
    </message>
    <message>
        <location line="-111"/>
        <location line="+42"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Считыватель не найден.</translation>
    </message>
    <message>
        <location line="-40"/>
        <source>Brak pamięci.</source>
        <translation>Недостаточно памяти.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja nie jest dostępna dla danej biblioteki PKCS#11.</source>
        <translation>Операция недоступна для данной библиотеки PKCS#11.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas inicjowania biblioteki PKCS#11.</source>
        <translation>Ошибка при инициализации библиотеки PKCS#11.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można wczytać certyfikatu użytkownika.</source>
        <translation>Не удаётся прочитать сертификат пользователя.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Znaleziono więcej niż jedną kartę.</source>
        <translation>Найдено более одной карты.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+73"/>
        <source>Karta nie została aktywowana.</source>
        <translation>Карта не активирована.</translation>
    </message>
    <message>
        <location line="-72"/>
        <source>Błąd podczas wykonywania operacji na urządzeniu pkcs11.</source>
        <translation>Ошибка при выполнении операции на устройстве PKCS#11.</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>Nie znaleziono karty.</source>
        <translation>Карта не найдена.</translation>
    </message>
    <message>
        <location filename="../cards/Pkcs11UtilsDiagnostics.cpp" line="+101"/>
        <location filename="../tolvo/TolvoDeleteTokenMainWindow.cpp" line="+387"/>
        <source>Certyfikat : </source>
        <translation>Сертификат : </translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Brak karty</source>
        <translation>Нет карты</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Karta : </source>
        <translation>Карта : </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Numer seryjny : </source>
        <translation>Серийный номер : </translation>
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
        <translation>не инициализирован</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>PIN do podpisu dla tokenu: </source>
        <translation>PIN для подписи для токена: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN do karty dla tokenu: </source>
        <translation>PIN карты для токена: </translation>
    </message>
</context>
<context>
    <name>PleaseWaitDialog</name>
    <message>
        <location filename="../cardservice/PleaseWaitDialog.cpp" line="+32"/>
        <source>Proszę czekać...</source>
        <translation>Пожалуйста, подождите...</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+176"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>ProtectionResultPage</name>
    <message>
        <location filename="../actions/ProtectionResultPage.cpp" line="+135"/>
        <source>Twój certyfikat do szyfrowania nie został odnaleziony.</source>
        <translation>Ваш сертификат для шифрования не найден.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można wczytać twojego certyfikatu do szyfrowania.</source>
        <translation>Не удается загрузить ваш сертификат для шифрования.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+90"/>
        <source>Dokument zostanie zaszyfrowany tylko do wskazanych wcześniej odbiorców.</source>
        <translation>Документ будет зашифрован только для ранее указанных получателей.</translation>
    </message>
    <message>
        <location line="-10"/>
        <location line="+67"/>
        <source>Nieznany odbiorca</source>
        <translation>Неизвестный получатель</translation>
    </message>
    <message>
        <location line="-66"/>
        <source>Nie można dodać odbiorcy do listy odbiorców:</source>
        <translation>Не удается добавить получателя в список получателей:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokumenty nie zostaną podpisane ani zaszyfrowane.</source>
        <translation>Документы не будут ни подписаны, ни зашифрованы.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nie można dodać twojego certyfikatu do szyfrowania do listy odbiorców.</source>
        <translation>Не удается добавить ваш сертификат для шифрования в список получателей.</translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Lista odbiorców:</source>
        <translation>Список получателей:</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Wystawca: </source>
        <translation>Издатель: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;i&gt;Wystawca&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Издатель&lt;/i&gt;: </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nr seryjny certyfikatu: </source>
        <translation>Серийный номер сертификата: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;i&gt;Nr seryjny certyfikatu&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Серийный номер сертификата&lt;/i&gt;: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Początek okresu ważności certyfikatu: </source>
        <translation>Начало срока действия сертификата: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;i&gt;Początek okresu ważności certyfikatu&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Начало срока действия сертификата&lt;/i&gt;: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Koniec okresu ważności certyfikatu: </source>
        <translation>Конец срока действия сертификата: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&lt;i&gt;Koniec okresu ważności certyfikatu&lt;/i&gt;: </source>
        <translation>&lt;i&gt;Конец срока действия сертификата&lt;/i&gt;: </translation>
    </message>
</context>
<context>
    <name>QDialog</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionDialog.cpp" line="-430"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <location filename="../actions/MorvelanAbstractActionQThread.cpp" line="+54"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+169"/>
        <source>Dokument pominięty na żądanie użytkownika</source>
        <translation>Документ пропущен по требованию пользователя</translation>
    </message>
    <message>
        <location line="+32"/>
        <location filename="../actions/MorvelanActionThreads.cpp" line="+102"/>
        <source>Błąd weryfikacji podpisu: </source>
        <translation>Ошибка проверки подписи: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd tworzenia postaci LONG: </source>
        <translation>Ошибка создания формы LONG: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd tworzenia postaci archiwalnej: </source>
        <translation>Ошибка создания архивной формы: </translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Brak Pinu tokenu do podpisu!</source>
        <translation>Нет PIN-кода токена для подписи!</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błędny Pin!</source>
        <translation>Неверный PIN!</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtx.cpp" line="+140"/>
        <source>Kod błędu: </source>
        <translation>Код ошибки: </translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxModel.cpp" line="+60"/>
        <source>Skrót wiadomości (Message digest)</source>
        <translation>Дайджест сообщения (Message digest)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Typ zawartości (Content type)</source>
        <translation>Тип содержимого (Content type)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Deklarowany czas złożenia podpisu (Signing time)</source>
        <translation>Заявленное время создания подписи (Signing time)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Certyfikat klucza podpisującego (Signing certificate)</source>
        <translation>Сертификат ключа подписания (Signing certificate)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Polityka podpisu</source>
        <translation>Политика подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Random nonce</source>
        <translation>Случайное число (Random nonce)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer kolejny (Sequence number)</source>
        <translation>Порядковый номер (Sequence number)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Content hint</source>
        <translation>Подсказка о содержимом (Content hint)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Issuer and Serial Number</source>
        <translation>Издатель и серийный номер (Issuer and Serial Number)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Signed file name</source>
        <translation>Имя подписанного файла (Signed file name)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Rodzaj zobowiązania (Commitment type)</source>
        <translation>Тип обязательства (Commitment type)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Signature production place</source>
        <translation>Место создания подписи (Signature production place)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rola, w której występuje podpisujący (Signer Role)</source>
        <translation>Роль, в которой выступает подписант (Signer Role)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Data object format</source>
        <translation>Формат объекта данных (Data object format)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany typ atrybutu</source>
        <translation>Неизвестный тип атрибута</translation>
    </message>
    <message>
        <location line="+40"/>
        <source>Dokument</source>
        <translation>Документ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Plik z podpisem</source>
        <translation>Файл с подписью</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Format podpisu</source>
        <translation>Формат подписи</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Typ podpisu</source>
        <translation>Тип подписи</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dokumenty odłączone</source>
        <translation>Отсоединённые документы</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Plik nie zawiera poprawnego podpisu.</source>
        <translation>Файл не содержит корректной подписи.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-7"/>
        <source>Błąd podczas analizy pliku z podpisem.</source>
        <translation>Ошибка при анализе файла с подписью.</translation>
    </message>
    <message>
        <location line="+53"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+323"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+27"/>
        <source>Brak podpisów</source>
        <translation>Нет подписей</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+130"/>
        <location filename="../viewers/ReportSections.cpp" line="+215"/>
        <source>Podpis</source>
        <translation>Подпись</translation>
    </message>
    <message>
        <location line="+14"/>
        <location line="+52"/>
        <source>Certyfikat podpisującego</source>
        <translation>Сертификат подписанта</translation>
    </message>
    <message>
        <location line="-46"/>
        <location line="+52"/>
        <source>Podpisane atrybuty</source>
        <translation>Подписанные атрибуты</translation>
    </message>
    <message>
        <location line="-45"/>
        <source>Forma podpisu</source>
        <translation>Форма подписи</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Kontrpodpisy zagnieżdżone głębiej niż %1 poziomy nie zostały pokazane.
</source>
        <translation>Контрподписи, вложенные глубже %1 уровней, не показаны.
</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Kontrpodpis</source>
        <translation>Контрподпись</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxTasks.cpp" line="+153"/>
        <source>wskazana ścieżka jest katalogiem, a nie plikiem</source>
        <translation>указанный путь является каталогом, а не файлом</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>plik nie istnieje</source>
        <translation>файл не существует</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtx.cpp" line="-18"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-43"/>
        <source>Nie można zweryfikować pliku %1: %2</source>
        <translation>Невозможно проверить файл %1: %2</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxTasks.cpp" line="+3"/>
        <location line="+10"/>
        <location line="+51"/>
        <source>nie można odczytać pliku</source>
        <translation>не удаётся прочитать файл</translation>
    </message>
    <message>
        <location line="-59"/>
        <source>plik jest pusty</source>
        <translation>файл пуст</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+61"/>
        <source>plik nie jest dokumentem PDF</source>
        <translation>файл не является документом PDF</translation>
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
        <translation>файл PDF повреждён</translation>
    </message>
    <message>
        <location line="-90"/>
        <location line="+65"/>
        <source>plik PDF jest uszkodzony (nie ma w nim stron)</source>
        <translation>файл PDF повреждён (в нём нет страниц)</translation>
    </message>
    <message>
        <location line="-52"/>
        <location line="+72"/>
        <source>plik PDF jest uszkodzony (błąd odczytu przy bajcie %1)</source>
        <translation>файл PDF повреждён (ошибка чтения в байте %1)</translation>
    </message>
    <message>
        <location line="+162"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="-123"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+48"/>
        <source>Liczba podpisów: </source>
        <translation>Количество подписей: </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podpis numer: </source>
        <translation>Подпись номер: </translation>
    </message>
    <message>
        <location line="+12"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="-232"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-83"/>
        <source>Rodzaj pieczęci: kwalifikowana</source>
        <translation>Вид печати: квалифицированная</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+0"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+0"/>
        <source>Rodzaj podpisu: kwalifikowany</source>
        <translation>Вид подписи: квалифицированная</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+2"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+2"/>
        <source>Rodzaj pieczęci: zaawansowana, weryfikowana kwalifikowanym certyfikatem</source>
        <translation>Вид печати: усиленная, проверенная квалифицированным сертификатом</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+1"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+1"/>
        <source>Rodzaj podpisu: zaawansowany, weryfikowany kwalifikowanym certyfikatem</source>
        <translation>Вид подписи: усиленная, проверенная квалифицированным сертификатом</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+2"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+1"/>
        <source>Rodzaj pieczęci: niekwalifikowana</source>
        <translation>Вид печати: неквалифицированная</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+0"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+0"/>
        <source>Rodzaj podpisu: niekwalifikowany</source>
        <translation>Вид подписи: неквалифицированная</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+92"/>
        <source>Typ podpisu: </source>
        <translation>Тип подписи: </translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxTrees.cpp" line="+106"/>
        <location filename="../viewers/ReportSections.cpp" line="-151"/>
        <source>Znaczniki czasu: </source>
        <translation>Метки времени: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Znacznik czasu</source>
        <translation>Метка времени</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Znacznik czasu. Nie można pobrać informacji o znaczniku.</source>
        <translation>Метка времени. Невозможно получить информацию о метке.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Znacznik czasu. Nie można pobrać informacji o statusie znacznika.</source>
        <translation>Метка времени. Невозможно получить информацию о статусе метки.</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../viewers/ReportSections.cpp" line="+6"/>
        <source>Archiwalne znaczniki czasu: </source>
        <translation>Архивные метки времени: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Archiwalny znacznik czasu</source>
        <translation>Архивная метка времени</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Archiwalny znacznik czasu. Nie można pobrać informacji o znaczniku.</source>
        <translation>Архивная метка времени. Невозможно получить информацию о метке.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Archiwalny znacznik czasu. Nie można pobrać informacji o statusie znacznika.</source>
        <translation>Архивная метка времени. Невозможно получить информацию о статусе метки.</translation>
    </message>
    <message>
        <location line="+54"/>
        <source>Wystawiony przez:</source>
        <translation>Издатель:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nie można uzyskać informacji o wystawcy znacznika. Brak identyfikatora wyróżniającego.</source>
        <translation>Невозможно получить информацию об издателе метки. Отсутствует отличительный идентификатор.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+107"/>
        <source>Nie został uwzględniony przy weryfikacji podpisu</source>
        <translation>Не учтена при проверке подписи</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../viewers/ReportSections.cpp" line="+6"/>
        <source> nieweryfikowalny</source>
        <translation> не поддаётся проверке</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+4"/>
        <source> niepoprawny</source>
        <translation> некорректна</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../viewers/ReportSections.cpp" line="+5"/>
        <source> nie w pełni zweryfikowany</source>
        <translation> проверена не полностью</translation>
    </message>
    <message>
        <location line="+110"/>
        <source>Kontrasygnaty zagnieżdżone głębiej niż %1 poziomy nie zostały pokazane ani zweryfikowane (pominięto: %2).</source>
        <translation>Контрасигнатуры, вложенные глубже %1 уровней, не показаны и не проверены (пропущено: %2).</translation>
    </message>
    <message>
        <location line="+9"/>
        <location filename="../viewers/ReportSections.cpp" line="-75"/>
        <source>Kontrasygnaty: </source>
        <translation>Контрасигнатуры: </translation>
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
        <translation>Сертификат является квалифицированным сертификатом</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Certyfikat NIE jest certyfikatem kwalifikowanym</source>
        <translation>Сертификат НЕ является квалифицированным сертификатом</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Podpisana przez:</source>
        <translation>Подписано:</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="-162"/>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK, klucze na karcie procesorowej</source>
        <translation>OK, ключи на микропроцессорной карте</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK, klucze na karcie kryptoptocesorowej</source>
        <translation>OK, ключи на криптопроцессорной карте</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>OK, klucze na Tessarin Vorta</source>
        <translation>OK, ключи на Tessarin Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpiły ostrzeżenia: użyj mrvGetWarnings aby je pobrać !!!</source>
        <translation>Возникли предупреждения: используйте mrvGetWarnings, чтобы их получить !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny parametr wywołania funkcji API !!!</source>
        <translation>Неверный параметр вызова функции API !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny kontekst podany funkcji API !!!</source>
        <translation>Неверный контекст, переданный функции API !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>API nie zainicjowane !!!</source>
        <translation>API не инициализировано !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontekst nie jest uwierzytelniony: zapisz PIN (mrvStorePIN) i wywołaj mrvAuthenticateEx !!!</source>
        <translation>Контекст не аутентифицирован: сохраните PIN (mrvStorePIN) и вызовите mrvAuthenticateEx !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak poprawnej konfiguracji w rejestrze !!!</source>
        <translation>Нет корректной конфигурации в реестре !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze lub certyfikaty użytkownika nie zainstalowane !!!</source>
        <translation>Ключи или сертификаты пользователя не установлены !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieustawiona zmienna środowiskowa MRV_HOME !!!</source>
        <translation>Не установлена переменная среды MRV_HOME !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd inicjowania biblioteki Windows Socket !!!</source>
        <translation>Ошибка инициализации библиотеки Windows Socket !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak możliwości zbudowania ścieżki certyfikacji dla klucza podpisującego !!!</source>
        <translation>Невозможно построить путь сертификации для ключа подписания !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz lub certyfikat do szyfrowania niezainstalowany !!!</source>
        <translation>Ключ или сертификат для шифрования не установлен !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz lub certyfikat do podpisywania niezainstalowany !!!</source>
        <translation>Ключ или сертификат для подписания не установлен !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak ziarna !!!</source>
        <translation>Нет начального значения (seed) !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak konfiguracji !!!</source>
        <translation>Нет конфигурации !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt wiele kluczy pasujących do profilu użytkownika !!!</source>
        <translation>Слишком много ключей, соответствующих профилю пользователя !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt wiele kart TMR pasujących do profilu użytkownika !!!</source>
        <translation>Слишком много карт TMR, соответствующих профилю пользователя !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu tokena zawierającego klucz do podpisywania !!!</source>
        <translation>Нет PIN-кода токена с ключом для подписания !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu tokena zawierającego klucz do deszyfrowania !!!</source>
        <translation>Нет PIN-кода токена с ключом для расшифрования !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznaleziona biblioteka urządzenia Tessarin Vorta !!!</source>
        <translation>Не найдена библиотека устройства Tessarin Vorta !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznaleziono zainicjowanego urządzenia Tessarin Vorta !!!</source>
        <translation>Не найдено инициализированное устройство Tessarin Vorta !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Urządzenie Tessarin Vorta zwróciło błąd nr %X !!!</source>
        <translation>Устройство Tessarin Vorta вернуло ошибку № %X !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta TMR nie została znaleziona !!!</source>
        <translation>Карта TMR не найдена !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie zdefiniowano biblioteki PKCS#11 !!!</source>
        <translation>Не определена библиотека PKCS#11 !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd inicjowania biblioteki PKCS#11 !!!</source>
        <translation>Ошибка инициализации библиотеки PKCS#11 !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta nie została znaleziona !!!</source>
        <translation>Карта не найдена !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd komunikacji z kartą !!!</source>
        <translation>Ошибка связи с картой !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Karta zablokowana !!!</source>
        <translation>Карта заблокирована !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne hasło/PIN lub naruszona integralność pliku bezpieczeństwa !!!</source>
        <translation>Неверный пароль/PIN или нарушена целостность файла безопасности !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku wejściowego !!!</source>
        <translation>Ошибка открытия входного файла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik wejściowy jest pusty</source>
        <translation>Входной файл пуст</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku wyjściowego !!!</source>
        <translation>Ошибка открытия выходного файла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku tymczasowego !!!</source>
        <translation>Ошибка открытия временного файла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd odczytu pliku wejściowego !!!</source>
        <translation>Ошибка чтения входного файла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd odczytu pliku tymczasowego !!!</source>
        <translation>Ошибка чтения временного файла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd zapisu pliku tymczasowego !!!</source>
        <translation>Ошибка записи временного файла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd zapisu pliku wyjściowego !!!</source>
        <translation>Ошибка записи выходного файла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat nie jest autocertyfikatem CCK</source>
        <translation>Сертификат не является самоподписанным сертификатом CCK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowany certyfikat !!!</source>
        <translation>Срок действия сертификата истёк !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat przed okresem ważności !!!</source>
        <translation>Срок действия сертификата ещё не наступил !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm wewnątrz certyfikatu !!!</source>
        <translation>Неизвестный алгоритм в сертификате !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć certyfikatu do weryfikacji scieżki !!!</source>
        <translation>Не могу найти сертификат для проверки пути !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unieważniony certyfikat !!!</source>
        <translation>Сертификат отозван !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zawieszony certyfikat !!!</source>
        <translation>Сертификат приостановлен !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny podpis pod certyfikatem !!!</source>
        <translation>Неверная подпись под сертификатом !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat na ścieżce nie zawiera akceptowanych polityk</source>
        <translation>Сертификат в пути не содержит допустимых политик</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć certyfikatu użytkownika !!!</source>
        <translation>Не могу найти сертификат пользователя !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+78"/>
        <source>Błędny format certyfikatu</source>
        <translation>Неверный формат сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Profil wskazanego certyfikatu jest niezgodny z wymaganiami pakietu !!!</source>
        <translation>Профиль указанного сертификата не соответствует требованиям пакета !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany certyfikat nie jest podpisany przez urząd ds. certyfikatów, którego klucz użytkownik posiada !!!</source>
        <translation>Указанный сертификат не подписан удостоверяющим центром, ключом которого владеет пользователь !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Użytkownik nie posiada klucza prywatnego, który jest do pary ze wskazanym certyfikatem !!!</source>
        <translation>У пользователя нет закрытого ключа, соответствующего указанному сертификату !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format klucza sesyjnego !!!</source>
        <translation>Неверный формат сеансового ключа !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd dopełnienia DES !!!</source>
        <translation>Ошибка дополнения DES !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość zaszyfrowanego DES-em pliku nie jest wielokrotnością 8 bajtów !!!</source>
        <translation>Длина зашифрованного DES файла не кратна 8 байтам !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd szyfrowania RSA !!!</source>
        <translation>Ошибка шифрования RSA !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz publiczny w przekształceniu RSA bądź ECDSA!!!</source>
        <translation>Неверный открытый ключ в преобразовании RSA или ECDSA!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz prywatny w przekształceniu RSA bądź ECDSA!!!</source>
        <translation>Неверный закрытый ключ в преобразовании RSA или ECDSA!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku bezpieczeństwa !!!</source>
        <translation>Ошибка открытия файла безопасности !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format pliku bezpieczeństwa !!!</source>
        <translation>Неверный формат файла безопасности !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd odczytu pliku bezpieczeństwa !!!</source>
        <translation>Ошибка чтения файла безопасности !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd zapisu pliku bezpieczeństwa !!!</source>
        <translation>Ошибка записи файла безопасности !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Próba odbioru przeterminowanej wiadomości CRL !!!</source>
        <translation>Попытка получить просроченное сообщение CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format listy CRL !!!</source>
        <translation>Неверный формат списка CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format wiadomości MORVELAN !!!</source>
        <translation>Неверный формат сообщения MORVELAN !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik wejściowy nie jest w formacie MORVELAN !!!</source>
        <translation>Входной файл не в формате MORVELAN !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć ważnego certyfikatu odbiorcy wiadomości !!!</source>
        <translation>Не могу найти действительный сертификат получателя сообщения !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm skrótu !!!</source>
        <translation>Неизвестный алгоритм хеш-функции !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm szyfrowania !!!</source>
        <translation>Неизвестный алгоритм шифрования !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny podpis pod wiadomością !!!</source>
        <translation>Неверная подпись под сообщением !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wiadomość nie jest adresowana do danego użytkownika !!!</source>
        <translation>Сообщение не адресовано данному пользователю !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie mogę znaleźć certyfikatu odbiorcy !!!</source>
        <translation>Не могу найти сертификат получателя !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas zapisu wiadomości DUD !!!</source>
        <translation>Ошибка при записи сообщения DUD !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji plikowej !!!</source>
        <translation>Ошибка файловой операции !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd blokady pliku !!!</source>
        <translation>Ошибка блокировки файла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak pamięci !!!</source>
        <translation>Недостаточно памяти !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak aktualnej wiadomości CRL !!!</source>
        <translation>Нет актуального сообщения CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista CRL nie znaleziona !!!</source>
        <translation>Список CRL не найден !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd nawiązywania połączenia TCP/IP z serwerem certyfikatów i CRL !!!</source>
        <translation>Ошибка установления соединения TCP/IP с сервером сертификатов и CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd gniazdka TCP/IP !!!</source>
        <translation>Ошибка сокета TCP/IP !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer certyfikatów i list CRL zamknął połączenie TCP/IP !!!</source>
        <translation>Сервер сертификатов и списков CRL закрыл соединение TCP/IP !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił timeout w komunikacji TCP/IP !!!</source>
        <translation>Превышено время ожидания при обмене TCP/IP !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odebrano niepoprawne dane z serwera !!!</source>
        <translation>Получены некорректные данные от сервера !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak skonfigurowanego serwera !!!</source>
        <translation>Нет настроенного сервера !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer CRL nalezy do niewlasciwego urzedu !!!</source>
        <translation>Сервер CRL принадлежит не тому центру !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak listy CRL na serwerze !!!</source>
        <translation>На сервере нет списка CRL !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format listy CRL otrzymanej z vessor DC !!!</source>
        <translation>Некорректный формат списка CRL, полученного из vessor DC !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista nie może zostać odbezpieczona przy pomocy posiadanego klucza urzędu !!!</source>
        <translation>Список невозможно разблокировать имеющимся ключом центра !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy tryb pracy !!!</source>
        <translation>Неверный режим работы !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nośnik klucza nie umożliwia jego importu !!!</source>
        <translation>Носитель ключа не позволяет его импорт !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format importowanego klucza !!!</source>
        <translation>Некорректный формат импортируемого ключа !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawne hasło chroniące importowany klucz !!!</source>
        <translation>Неверный пароль, защищающий импортируемый ключ !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany algorytm ochrony importowanego klucza !!!</source>
        <translation>Неизвестный алгоритм защиты импортируемого ключа !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa logu nie została uruchomiona !!!</source>
        <translation>Служба журнала не запущена !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna struktura podpisu pod wiadomością !!!</source>
        <translation>Некорректная структура подписи под сообщением !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt krótki bufor !!!</source>
        <translation>Слишком короткий буфер !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak certyfikatu autora podpisu !!!</source>
        <translation>Нет сертификата автора подписи !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator wyróżniający jest nieobecny !!!</source>
        <translation>Отсутствует отличительный идентификатор !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd przy podpisywaniu żądania znacznika czasu !!!</source>
        <translation>Ошибка при подписании запроса метки времени !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak zdefiniowanego serwera znakowania czasu !!!</source>
        <translation>Не определён сервер меток времени !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd przy pobieraniu znacznika czasu z sieci !!!</source>
        <translation>Ошибка при получении метки времени из сети !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Weryfikacja znacznika czasu nie powiodła sie !!!</source>
        <translation>Проверка метки времени не удалась !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Z żadnego serwera nie udało się pobrać znacznika czasu !!!</source>
        <translation>Не удалось получить метку времени ни с одного сервера !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie załadowano profilu !!!</source>
        <translation>Профиль не загружен !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas inicjowania biblioteki PKCS#11 !!!</source>
        <translation>Ошибка при инициализации библиотеки PKCS#11 !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak klucza odpowiadającego profilowi !!!</source>
        <translation>Нет ключа, соответствующего профилю !!!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>w profilu nie wskazano żadnego klucza</source>
        <translation>в профиле не указан ни один ключ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>w slocie wskazanym w profilu nie ma tokenu</source>
        <translation>в слоте, указанном в профиле, нет токена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>token klucza do podpisywania jest w innym slocie niż wskazany w profilu</source>
        <translation>токен ключа для подписи находится в другом слоте, чем указанный в профиле</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>token klucza do odszyfrowywania jest w innym slocie niż wskazany w profilu</source>
        <translation>токен ключа для расшифрования находится в другом слоте, чем указанный в профиле</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>na tokenie nie ma klucza do podpisywania wskazanego w profilu</source>
        <translation>на токене нет ключа для подписи, указанного в профиле</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>na tokenie nie ma klucza do odszyfrowywania wskazanego w profilu</source>
        <translation>на токене нет ключа для расшифрования, указанного в профиле</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Punkt zaufania istnieje w innej grupie !!!</source>
        <translation>Точка доверия существует в другой группе !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Atrybut profilu ma wartość domyślną</source>
        <translation>Атрибут профиля имеет значение по умолчанию</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Atrybut profilu nie ma wartości</source>
        <translation>Атрибут профиля не имеет значения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie jest wspierana przez Vortę !!!</source>
        <translation>Длина ключа не поддерживается устройством Vorta !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wartość poza zakresem stosowanych typów danych !!!</source>
        <translation>Значение вне диапазона используемых типов данных !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność niedostępna dla aktualnego nośnika !!!</source>
        <translation>Функция недоступна для текущего носителя !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność jest niedostępna dla aktualnego formatu pliku !!!</source>
        <translation>Функция недоступна для текущего формата файла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny wskaźnik XPointer lub wyrażenie zwraca więcej niż 1 węzeł !!!</source>
        <translation>Неверный указатель XPointer или выражение возвращает более 1 узла !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transformacja XML zwróciła puste dane !!!</source>
        <translation>Преобразование XML вернуло пустые данные !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transformacja XML nie powiodła się !!!</source>
        <translation>Преобразование XML не удалось !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd Morvelan !!!</source>
        <translation>Внутренняя ошибка Morvelan !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu do nośnika punktów zaufania !!!</source>
        <translation>Нет PIN-кода к носителю точек доверия !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas ładowania funkcji z biblioteki urządzenia Tessarin Vorta !!!</source>
        <translation>Ошибка при загрузке функции из библиотеки устройства Tessarin Vorta !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne hasło lub naruszona integralność nośnika punktów zaufania !!!</source>
        <translation>Неверный пароль или нарушена целостность носителя точек доверия !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt wiele tokenów pasujących do profilu użytkownika !!!</source>
        <translation>Слишком много токенов, соответствующих профилю пользователя !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat do tego zastosowania już istnieje !!!</source>
        <translation>Сертификат для этого назначения уже существует !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz do tego zastosowania już istnieje !!!</source>
        <translation>Ключ для этого назначения уже существует !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak PINu klucza do podpisywania !!!</source>
        <translation>Нет PIN-кода ключа для подписания !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny PIN klucza do podpisywania !!!</source>
        <translation>Неверный PIN-код ключа для подписания !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer o takiej nazwie jest już skonfigurowany !!!</source>
        <translation>Сервер с таким именем уже настроен !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Próba utworzenia zbyt dużej liczby kontekstów kryptograficznych !!!</source>
        <translation>Попытка создать слишком много криптографических контекстов !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wykryto klucz recertyfikowany dla różnych identyfikatorów wyróżniających !!!</source>
        <translation>Обнаружен ключ, повторно сертифицированный для разных отличительных идентификаторов !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji ścieżki !!!</source>
        <translation>Ошибка проверки пути !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd tworzenia archiwalnej formy podpisu !!!</source>
        <translation>Ошибка создания архивной формы подписи !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd bazy danych !!!</source>
        <translation>Ошибка базы данных !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skonfigurowana funkcja skrótu nie jest wspierana z aktualnym algorytmem klucza asymetrycznego !!!</source>
        <translation>Настроенная хеш-функция не поддерживается с текущим алгоритмом асимметричного ключа !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna wersja bazy danych</source>
        <translation>Некорректная версия базы данных</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany wyjątek</source>
        <translation>Неизвестное исключение</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność nie zaimplementowana w okrojonej wersji oprogramowania</source>
        <translation>Функция не реализована в урезанной версии программного обеспечения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd przy ładowaniu profilu profilu MORVELAN</source>
        <translation>Ошибка при загрузке профиля MORVELAN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd konwersji znaków z jednego systemu na inny</source>
        <translation>Ошибка преобразования символов из одной кодировки в другую</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Użytkownik anulował akcję</source>
        <translation>Пользователь отменил действие</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak uprawnień do bazy danych</source>
        <translation>Нет прав доступа к базе данных</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer nie znaleziony</source>
        <translation>Сервер не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rekurencja : zeby pobrac crl po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać crl</source>
        <translation>Рекурсия : чтобы получить crl по https, нужно проверить сертификат сервера, а чтобы проверить сертификат сервера, нужно получить crl</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format listy TSL</source>
        <translation>Неверный формат списка TSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie zdefiniowano dodatkowego nośnika punktów zaufania</source>
        <translation>Не определён дополнительный носитель точек доверия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontrasygnatę można dodawać tylko do wiadomości podpisanych</source>
        <translation>Контрасигнатуру можно добавлять только к подписанным сообщениям</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Żądanie wystawienia znacznika czasu zostało odrzucone przez serwer</source>
        <translation>Запрос на выдачу метки времени отклонён сервером</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd testów poprawności biblioteki kryptograficznej libvelanpp</source>
        <translation>Ошибка тестов корректности криптографической библиотеки libvelanpp</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu pod biblioteką (Microsoft Authenticode)</source>
        <translation>Ошибка проверки подписи под библиотекой (Microsoft Authenticode)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Biblioteka nie jest podpisana (Microsoft Authenticode)</source>
        <translation>Библиотека не подписана (Microsoft Authenticode)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>W celu złożenia następnego podpisu wybierz &quot;Funkcje zaawansowane\Dodaj podpis&quot;</source>
        <translation>Чтобы поставить следующую подпись, выберите &quot;Расширенные функции\Добавить подпись&quot;</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie zawiera prawidłowego podpisu</source>
        <translation>Указанный файл не содержит правильной подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proszę włożyć kartę do czytnika</source>
        <translation>Вставьте карту в считыватель</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas komunikacji z kartą</source>
        <translation>Ошибка при связи с картой</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazany plik nie jest plikiem XML.</source>
        <translation>Указанный файл не является файлом XML.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak dokumentu do weryfikacji podpisu odłączonego</source>
        <translation>Нет документа для проверки отсоединённой подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można utworzyć pliku tymczasowego</source>
        <translation>Невозможно создать временный файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anulowano na żądanie użytkownika. Plik nie został zmieniony.</source>
        <translation>Отменено по запросу пользователя. Файл не изменён.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik został zmieniony przez inny program w trakcie tej operacji i nie został zastąpiony. Wykonaj operację ponownie.</source>
        <translation>Файл был изменён другой программой во время этой операции и не был заменён. Выполните операцию ещё раз.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można usunąć pliku wejściowego</source>
        <translation>Невозможно удалить входной файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można zmienić nazwy pliku wyjściowego</source>
        <translation>Невозможно переименовать выходной файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja niedostępna dla dokumentu pdf</source>
        <translation>Операция недоступна для документа pdf</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny aplikacji</source>
        <translation>Внутренняя ошибка приложения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można otworzyć podpisanego dokumentu</source>
        <translation>Невозможно открыть подписанный документ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dodawanie kontrpodpisu do podpisów w postaci LONG lub archiwalnej nie jest aktualnie obsługiwane</source>
        <translation>Добавление контрподписи к подписям в форме LONG или архивной в настоящее время не поддерживается</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista CRL jest przeterminowana</source>
        <translation>Срок действия списка CRL истёк</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format listy CRL</source>
        <translation>Некорректный формат списка CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak pamięci</source>
        <translation>Недостаточно памяти</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd bazy danych</source>
        <translation>Ошибка базы данных</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne parametry wywołania funkcji API</source>
        <translation>Неверные параметры вызова функции API</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia pliku wejściowego</source>
        <translation>Ошибка открытия входного файла</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd Morvelan</source>
        <translation>Внутренняя ошибка Morvelan</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>API nie zainicjowane</source>
        <translation>API не инициализировано</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskazana lista CRL nie może być dodana do bazy danych ponieważ czas jej utworzenia jest późniejszy niż czas aktualny, należy sprawdzić aktualny czas i datę ustawione w komputerze</source>
        <translation>Указанный список CRL невозможно добавить в базу данных, поскольку время его создания позже текущего времени; проверьте текущие время и дату, установленные на компьютере</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu pod listą CRL</source>
        <translation>Ошибка проверки подписи под списком CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd budowy ścieżki certyfikatów dla listy CRL</source>
        <translation>Ошибка построения пути сертификатов для списка CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd weryfikacji listy CRL</source>
        <translation>Произошла ошибка проверки списка CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd pobrania odpowiedzi OCSP</source>
        <translation>Ошибка получения ответа OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak certyfikatu podpisującego</source>
        <translation>Нет сертификата подписанта</translation>
    </message>
    <message>
        <location line="+144"/>
        <source>Rekurencja : żeby pobrać CRL po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać CRL</source>
        <translation>Рекурсия: чтобы загрузить CRL по https, нужно проверить сертификат сервера, а чтобы проверить сертификат сервера, нужно загрузить CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontrasygnatę można dodawać do dokumentów wyłącznie podpisanych. Dokument nie może być zaszyfrowany.</source>
        <translation>Контрподпись можно добавлять только к подписанным документам. Документ не может быть зашифрован.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Algorytm jest niedostępny w certyfikowanej wersji biblioteki</source>
        <translation>Алгоритм недоступен в сертифицированной версии библиотеки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze do podpisów i szyfrowania o długości mniejszej niż 2048 bitów nie są wspierane w certyfikowanej wersji pakietu MORVELAN</source>
        <translation>Ключи для подписи и шифрования длиной менее 2048 бит не поддерживаются в сертифицированной версии пакета MORVELAN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd pobierania kontekstu CSP</source>
        <translation>Ошибка получения контекста CSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono zestawu kluczy użytkownika</source>
        <translation>Набор ключей пользователя не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd biblioteki PKCS#11</source>
        <translation>Ошибка библиотеки PKCS#11</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd generowania sekretu z wykorzystaniem schematu ECIES</source>
        <translation>Ошибка генерации секрета по схеме ECIES</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można wykonać żądanej operacji ze względu na niewłaściwy algorytm klucza użytkownika</source>
        <translation>Невозможно выполнить запрошенную операцию из-за неподходящего алгоритма ключа пользователя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze do podpisów i szyfrowania o rzędzie ciała krzywej mniejszym niż 160 bitów nie są wspierane w certyfikowanej wersji biblioteki</source>
        <translation>Ключи для подписи и шифрования с порядком поля кривой менее 160 бит не поддерживаются в сертифицированной версии библиотеки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucze DSA nie są wspierane w certyfikowanej wersji biblioteki</source>
        <translation>Ключи DSA не поддерживаются в сертифицированной версии библиотеки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podpisy Tolvo nie są wspierane w bieżącej bibliotece PKCS#11. Aby skorzystać z podpisów Tolvo pobierz najnowszą wersję oprogramowania KARVEN ze strony https://www.morvelan.example/</source>
        <translation>Подписи Tolvo не поддерживаются текущей библиотекой PKCS#11. Чтобы использовать подписи Tolvo, загрузите последнюю версию программного обеспечения KARVEN с сайта https://www.morvelan.example/</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transakcja podpisu nie została potwierdzona w aplikacji Tolvo.</source>
        <translation>Транзакция подписи не подтверждена в приложении Tolvo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas utworzenia listy CRL jest późniejszy niż aktualny czas.</source>
        <translation>Время создания списка CRL позже текущего времени.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystapił błąd połączenia z serverem Tovlo/Vardo</source>
        <translation>Ошибка соединения с сервером Tolvo/Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik nie jest plikiem PDF</source>
        <translation>Файл не является файлом PDF</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz publiczny !!!</source>
        <translation>Неверный открытый ключ !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny klucz prywatny !!!</source>
        <translation>Неверный закрытый ключ !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak nazwy profilu !!!</source>
        <translation>Нет имени профиля !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny numer strony wizualizacji podpisu PDF !!!</source>
        <translation>Неверный номер страницы визуализации подписи PDF !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny prostokąt wizualizacji podpisu PDF !!!</source>
        <translation>Неверный прямоугольник визуализации подписи PDF !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik PDF jest zaszyfrowany !!!</source>
        <translation>Файл PDF зашифрован !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format dokumentu XML !!!</source>
        <translation>Неверный формат документа XML !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie załadowano europejskiej listy zaufanych usług !!!</source>
        <translation>Европейский доверенный список не загружен !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak pliku podpisanego podpisem zewnętrznym !!!</source>
        <translation>Нет файла, подписанного внешней подписью !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie załadowano polskiej listy zaufanych usług !!!</source>
        <translation>Польский доверенный список не загружен !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono tokena z kluczem do podpisywania !!!</source>
        <translation>Не найден токен с ключом для подписи !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie pasuje do długości skrótu !!!</source>
        <translation>Длина ключа не соответствует длине хеша !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak możliwości zbudowania ścieżki certyfikacji dla wystawcy listy CRL.</source>
        <translation>Невозможно построить путь сертификации для издателя списка CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji listy CRL.</source>
        <translation>Ошибка проверки списка CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Koniec listy</source>
        <translation>Конец списка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upłynął czas ważności PINu</source>
        <translation>Срок действия PIN-кода истёк</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik jest plikiem podpisanym podpisem zewnętrznym</source>
        <translation>Файл подписан внешней подписью</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd uwierzytelnienia</source>
        <translation>Ошибка аутентификации</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisu.</source>
        <translation>Ошибка службы подписи.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status sesji podpisu</source>
        <translation>Неправильное состояние сеанса подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd komunikacji sieciowej</source>
        <translation>Ошибка сетевой связи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd serwera</source>
        <translation>Ошибка сервера</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny alias</source>
        <translation>Неверный псевдоним</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak konfiguracji usługi Vardo</source>
        <translation>Служба Vardo не настроена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieobsługiwany algorytm skrótu</source>
        <translation>Неподдерживаемый алгоритм хеширования</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono identyfikatora klucza w usłudze Vardo</source>
        <translation>Идентификатор ключа не найден в службе Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny token uwierzytelniający usługi Vardo</source>
        <translation>Неверный токен аутентификации службы Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz usługi Vardo użyty poza dozwolonym czasem</source>
        <translation>Ключ службы Vardo использован вне разрешённого времени</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny status certyfikatu klucza usługi Vardo</source>
        <translation>Неверное состояние сертификата ключа службы Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar grafiki</source>
        <translation>Слишком большой размер изображения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisu</source>
        <translation>Ошибка службы подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd usługi Tolvo</source>
        <translation>Внутренняя ошибка службы Tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można odnaleźć adresu serwera</source>
        <translation>Не удаётся найти адрес сервера</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format adresu URL</source>
        <translation>Неверный формат адреса URL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia SSL z usługą Vardo</source>
        <translation>Ошибка соединения SSL со службой Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd certyfikatu SSL usługi Vardo</source>
        <translation>Ошибка сертификата SSL службы Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar pliku wejściowego</source>
        <translation>Слишком большой размер входного файла</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji usługi Vardo</source>
        <translation>Сеанс службы Vardo не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sesja usługi Vardo wygasła</source>
        <translation>Сеанс службы Vardo истёк</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa Vardo nie może podpisać dokumentu</source>
        <translation>Служба Vardo не может подписать документ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa Vardo nie może dodać formy długoterminowej podpisu</source>
        <translation>Служба Vardo не может добавить долгосрочную форму подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Usługa Vardo nie może dodać archiwalnej formy podpisu</source>
        <translation>Служба Vardo не может добавить архивную форму подписи</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxSign.cpp" line="+116"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak uprawnień do folderu</source>
        <translation>Нет разрешения на доступ к папке</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Niepoprawna wizualizacja podpisu usługi Vardo</source>
        <translation>Неверная визуализация подписи службы Vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji usługi Tolvo</source>
        <translation>Сеанс службы Tolvo не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd certyfikatu SSL usługi Tolvo</source>
        <translation>Ошибка сертификата SSL службы Tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia SSL z usługą Tolvo</source>
        <translation>Ошибка соединения SSL со службой Tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne wyrażenie XPath lub wyrażenie nie wskazuje żadnego elementu dokumentu XML !!!</source>
        <translation>Неверное выражение XPath или выражение не указывает ни на один элемент документа XML !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokument PDF jest certyfikowany bez prawa zmian !!!</source>
        <translation>Документ PDF сертифицирован без права изменений !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik PDF używa nieobsługiwanej funkcji !!!</source>
        <translation>Файл PDF использует неподдерживаемую функцию !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dokument zmieniono po podpisaniu</source>
        <translation>Документ изменён после подписания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Sukces</source>
        <translation>Успех</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji RSA</source>
        <translation>Ошибка операции RSA</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format wiadomości CRL</source>
        <translation>Неверный формат сообщения CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import przeterminowanej listy CRL</source>
        <translation>Импорт просроченного списка CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny podpis pod CRL</source>
        <translation>Неверная подпись CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator wyróżniający wystawcy CRL nie odpowiada certyfikatowi CCK Vorty</source>
        <translation>Отличительное имя издателя CRL не соответствует сертификату CCK Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd urządzenia vorta</source>
        <translation>Ошибка устройства Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka certyfikacji nie znaleziona</source>
        <translation>Путь сертификации не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka certyfikacji nie zweryfikowana</source>
        <translation>Путь сертификации не проверен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji na pliku</source>
        <translation>Ошибка операции с файлом</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat już istnieje</source>
        <translation>Сертификат уже существует</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format certyfikatu</source>
        <translation>Неверный формат сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CRL nie znaleziony</source>
        <translation>CRL не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd nawiązywania połączenia</source>
        <translation>Ошибка установления соединения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędna nazwa użytkownika lub hasło dostępu do serwera</source>
        <translation>Неверное имя пользователя или пароль доступа к серверу</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer zamknął połączenie</source>
        <translation>Сервер закрыл соединение</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd gniazdka</source>
        <translation>Ошибка сокета</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczony limit czasu oczekiwania</source>
        <translation>Превышено время ожидания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczony limit rozmiaru obiektów</source>
        <translation>Превышен предел размера объектов</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd inicjacji WindowsSocket</source>
        <translation>Ошибка инициализации WindowsSocket</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Operacja przerwana przez użytkownika</source>
        <translation>Операция прервана пользователем</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd protokołu</source>
        <translation>Ошибка протокола</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można pobrać wskazanego pliku</source>
        <translation>Невозможно загрузить указанный файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer odrzuca wykonanie polecenia</source>
        <translation>Сервер отказывается выполнить команду</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny format danych z sieci</source>
        <translation>Неверный формат данных из сети</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>W identyfikatorze wyróżniającym brak pola wybranego typu</source>
        <translation>В отличительном имени нет поля выбранного типа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer o podanej nazwie już istnieje</source>
        <translation>Сервер с таким именем уже существует</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>CRL pobrany z sieci należy do niewłaściwego urzędu</source>
        <translation>CRL, загруженный из сети, принадлежит не тому органу</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Bufor zbyt krótki</source>
        <translation>Буфер слишком короткий</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany typ ciagu</source>
        <translation>Неизвестный тип строки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany rodzaj atrybutu</source>
        <translation>Неизвестный вид атрибута</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wartość domyślna</source>
        <translation>Значение по умолчанию</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak wartości</source>
        <translation>Нет значения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak profilu</source>
        <translation>Нет профиля</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Inny błąd</source>
        <translation>Другая ошибка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieobecny PIN</source>
        <translation>PIN-код отсутствует</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Obiekt nie znaleziony</source>
        <translation>Объект не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podczas kopiowania domyślnej bazy danych</source>
        <translation>Ошибка при копировании базы данных по умолчанию</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie jest wspierana przez Vortę</source>
        <translation>Длина ключа не поддерживается Vorta</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas utworzenia listy CRL późniejszy niż czas aktualny</source>
        <translation>Время создания списка CRL позже текущего времени</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Baza danych nie znaleziona</source>
        <translation>База данных не найдена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odpowiedź OCSP zawiera informację o błędzie, jest niepoprawna, lub nie odpowiada certyfikatowi</source>
        <translation>Ответ OCSP содержит информацию об ошибке, неверен или не соответствует сертификату</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wymagane uwierzytelnienie proxy</source>
        <translation>Требуется аутентификация прокси</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna nazwa użytkownika lub hasło dla serwera proxy</source>
        <translation>Неверное имя пользователя или пароль для прокси-сервера</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rekurencja: żeby pobrać crl po https trzeba zweryfikować certyfikat serwera, żeby zweryfikować certyfikat serwera trzeba pobrać crl po https</source>
        <translation>Рекурсия: чтобы загрузить CRL по https, нужно проверить сертификат сервера, а чтобы проверить сертификат сервера, нужно загрузить CRL по https</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Funkcjonalność nie zaimplementowana</source>
        <translation>Функциональность не реализована</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>nieznana</source>
        <translation>неизвестна</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Urządzenie Tessarin Vorta zwróciło błąd</source>
        <translation>Устройство Tessarin Vorta вернуло ошибку</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="+386"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="-259"/>
        <source>Brak możliwości zbudowania ścieżki certyfikacji</source>
        <translation>Невозможно построить путь сертификации</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Niepoprawna wartość podpisu RSA/DSA/... (matematycznie)</source>
        <translation>Некорректное значение подписи RSA/DSA/... (математически)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna wartość podpisu RSA/DSA/... (składniowo)</source>
        <translation>Некорректное значение подписи RSA/DSA/... (синтаксически)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niezgodność podpisu ze skrótem wiadomości</source>
        <translation>Несоответствие подписи дайджесту сообщения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka zawiera unieważniony certyfikat</source>
        <translation>Путь содержит отозванный сертификат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka zawiera certyfikat będący poza okresem ważności</source>
        <translation>Путь содержит сертификат вне срока действия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka nie spełnia wymagań polityk użytkownika</source>
        <translation>Путь не соответствует требованиям политик пользователя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak listy CRL lub odpowiedzi OCSP</source>
        <translation>Нет списка CRL или ответа OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowana lista CRL lub odpowiedź OCSP</source>
        <translation>Просроченный список CRL или ответ OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista CRL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu</source>
        <translation>Список CRL или ответ OCSP ранее даты создания подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak listy ARL lub odpowiedzi OCSP</source>
        <translation>Нет списка ARL или ответа OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowana lista ARL lub odpowiedź OCSP</source>
        <translation>Просроченный список ARL или ответ OCSP</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista ARL lub odpowiedź OCSP jest wcześniejsza niż data utworzenia podpisu</source>
        <translation>Список ARL или ответ OCSP ранее даты создания подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka zawiera zawieszony certyfikat</source>
        <translation>Путь содержит приостановленный сертификат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji ścieżki</source>
        <translation>Ошибка проверки пути</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie powiodło się pobranie listy CRL niezbędnej do weryfikacji certyfikatu</source>
        <translation>Не удалось получить список CRL, необходимый для проверки сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie powiodło się pobranie listy ARL niezbędnej do weryfikacji certyfikatu</source>
        <translation>Не удалось получить список ARL, необходимый для проверки сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji archiwalnego znacznika czasu</source>
        <translation>Ошибка проверки архивной метки времени</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawna struktura podpisu PKCS#7/XAdES/...</source>
        <translation>Некорректная структура подписи PKCS#7/XAdES/...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak ważnej listy CRL dla przeterminowanego certyfikatu podpisującego</source>
        <translation>Нет действительного списка CRL для сертификата подписанта с истёкшим сроком действия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas wystawienia znacznika czasu jest późniejszy od czasu, na który jest weryfikowany</source>
        <translation>Время выдачи метки времени позже времени, на которое выполняется проверка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podpis matematycznie poprawny ale brak możliwości zbudowania ścieżki certyfikacji</source>
        <translation>Подпись математически корректна, но невозможно построить путь сертификации</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod pocztowy</source>
        <translation>Почтовый индекс</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kraj</source>
        <translation>Страна</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opis</source>
        <translation>Описание</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>E-mail</source>
        <translation>Электронная почта</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu</source>
        <translation>Номер телефона</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kwalifikator DN</source>
        <translation>Квалификатор DN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator użytkownika</source>
        <translation>Идентификатор пользователя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Imię</source>
        <translation>Имя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unikalny identyfikator</source>
        <translation>Уникальный идентификатор</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Miejscowość</source>
        <translation>Населённый пункт</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer telefonu ISDN</source>
        <translation>Номер телефона ISDN</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa powszechna</source>
        <translation>Общее имя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Organizacja</source>
        <translation>Организация</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres ulicy</source>
        <translation>Улица</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres niestrukturalny</source>
        <translation>Неструктурированный адрес</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Numer seryjny</source>
        <translation>Серийный номер</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Województwo</source>
        <translation>Область</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Tytuł</source>
        <translation>Должность</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Jednostka organizacyjna</source>
        <translation>Подразделение организации</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwisko</source>
        <translation>Фамилия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa niestrukturalna</source>
        <translation>Неструктурированное имя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pseudonim</source>
        <translation>Псевдоним</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa domeny</source>
        <translation>Доменное имя</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator organizacji</source>
        <translation>Идентификатор организации</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak tokenu z kluczem do podpisu</source>
        <translation>Нет токена с ключом для подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd protokołu TLS</source>
        <translation>Ошибка протокола TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd socka</source>
        <translation>Ошибка сокета</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono konta</source>
        <translation>Учётная запись не найдена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono urządzenia</source>
        <translation>Устройство не найдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd aktywacji</source>
        <translation>Ошибка активации</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono transakcji</source>
        <translation>Транзакция не найдена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd powiadomienia</source>
        <translation>Ошибка уведомления</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny status urządzenia</source>
        <translation>Неверный статус устройства</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upłynął okres ważności certyfikatu</source>
        <translation>Срок действия сертификата истёк</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyjątek certyfikatu</source>
        <translation>Исключение сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat nie znaleziony</source>
        <translation>Сертификат не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono prawidłowego certyfikatu</source>
        <translation>Не найден правильный сертификат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator urządzenia został już wygenerowany</source>
        <translation>Идентификатор устройства уже сгенерирован</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status transakcji</source>
        <translation>Неверный статус транзакции</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status konta</source>
        <translation>Неверный статус учётной записи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Generowanie kodu aktywacyjnego</source>
        <translation>Генерация кода активации</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd generacji QR kodu</source>
        <translation>Ошибка генерации QR-кода</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieunikalny identyfikator klucza</source>
        <translation>Неуникальный идентификатор ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status sesji podpisywania</source>
        <translation>Неверный статус сеанса подписания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji podpisywania</source>
        <translation>Сеанс подписания не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Akcja nie znaleziona</source>
        <translation>Действие не найдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Osiągnięto limit SMS-ów</source>
        <translation>Достигнут лимит SMS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wewnętrzny błąd</source>
        <translation>Внутренняя ошибка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd ładowania klucza</source>
        <translation>Ошибка загрузки ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne hasło klucza</source>
        <translation>Неверный пароль ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz zablokowany</source>
        <translation>Ключ заблокирован</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak klucza do podpisu</source>
        <translation>Нет ключа для подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono sesji</source>
        <translation>Сеанс не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprany status certyfikatu</source>
        <translation>Неверный статус сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak przepustowości</source>
        <translation>Недостаточная пропускная способность</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono klucza</source>
        <translation>Ключ не найден</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędne żądanie</source>
        <translation>Неверный запрос</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak certyfikatu</source>
        <translation>Нет сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd podpisu</source>
        <translation>Ошибка подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędna długość klucza</source>
        <translation>Неверная длина ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieprawidłowy status identyfikatora urządzenia</source>
        <translation>Неверный статус идентификатора устройства</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wiadomość nie została odebrana</source>
        <translation>Сообщение не получено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono wiadomości</source>
        <translation>Сообщение не найдено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czas utworzenia listy CRL jest późniejszy niż aktualny czas</source>
        <translation>Время создания списка CRL позже текущего времени</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu pod listą CRL.</source>
        <translation>Ошибка проверки подписи под списком CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd budowy ścieżki certyfikatów dla listy CRL.</source>
        <translation>Ошибка построения пути сертификатов для списка CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skrot SHA256 z dokumentu:</source>
        <translation>Хеш SHA256 документа:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz użytkownika może służyć do składania bezpiecznych podpisów elektronicznych</source>
        <translation>Ключ пользователя может использоваться для создания защищённых электронных подписей</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz użytkownika służy do składania zwykłych podpisów elektronicznych</source>
        <translation>Ключ пользователя используется для создания обычных электронных подписей</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz użytkownika służy do składania bezpiecznych podpisów elektronicznych</source>
        <translation>Ключ пользователя используется для создания защищённых электронных подписей</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka certyfikacyjna zbudowana poprawnie.</source>
        <translation>Путь сертификации построен правильно.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Budowa ścieżki certyfikacyjnej certyfikatu do podpisywania użytkownika.</source>
        <translation>Построение пути сертификации сертификата пользователя для подписания.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd komunikacji z kartą, biblioteka PKCS#11 zwróciła błąd: %s !!!</source>
        <translation>Ошибка связи с картой, библиотека PKCS#11 вернула ошибку: %s !!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd otwarcia odłączonego pliku</source>
        <translation>Ошибка открытия отсоединённого файла</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transakcja podpisu nie została potwierdzona w aplikacji tolvo.</source>
        <translation>Транзакция подписи не подтверждена в приложении tolvo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Długość klucza nie zgadza się z długością skrótu do podpisania.</source>
        <translation>Длина ключа не соответствует длине хеша для подписания.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd połączenia z serwerem tolvo/vardo.</source>
        <translation>Произошла ошибка соединения с сервером tolvo/vardo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik nie jest plikiem PDF.</source>
        <translation>Файл не является файлом PDF.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd weryfikacji listy CRL.</source>
        <translation>Произошла ошибка проверки списка CRL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod PIN jest przeterminowany.</source>
        <translation>Срок действия PIN-кода истёк.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik został pominięty, ponieważ jest plikiem odłączonym dla innego pliku znajdującego się na liście.</source>
        <translation>Файл пропущен, поскольку он является отсоединённым файлом для другого файла из списка.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił problem podczas uwierzytelniania.</source>
        <translation>Возникла проблема при аутентификации.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił bład podczas połączenia. Proszę skontaktować się z infolinią Dalvon.</source>
        <translation>При соединении произошла ошибка. Обратитесь на горячую линию Dalvon.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer zwrócił błąd. Proszę skontaktować z infolinią Dalvon.</source>
        <translation>Сервер вернул ошибку. Обратитесь на горячую линию Dalvon.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieistniejący alians certyfikatu</source>
        <translation>Несуществующий псевдоним сертификата</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="-161"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak uprawnień do klucza</source>
        <translation>Нет прав доступа к ключу</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak skonfigurowanego serwera do składania pieczęci elektronicznej</source>
        <translation>Нет настроенного сервера для создания электронной печати</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewspierana funkcja skrótu</source>
        <translation>Неподдерживаемая хеш-функция</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="-6"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Brak hasła do pieczęci</source>
        <translation>Нет пароля к печати</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Zbyt duży rozmiar pliku.</source>
        <translation>Слишком большой размер файла.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się pobrać certyfikatu.</source>
        <translation>Не удалось получить сертификат.</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxProfile.cpp" line="+8"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Błędny certyfikat SSL</source>
        <translation>Неверный сертификат SSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Błąd połączenia przy pomocy SSL</source>
        <translation>Ошибка соединения с помощью SSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Błędny format URL.</source>
        <translation>Неверный формат URL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Nie udało się rozpoznać adresu serwera.</source>
        <translation>Не удалось распознать адрес сервера.</translation>
    </message>
    <message>
        <location line="-9"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Przekroczony czas oczekiwania.</source>
        <translation>Превышено время ожидания.</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Błędny login lub hasło</source>
        <translation>Неверный логин или пароль</translation>
    </message>
    <message>
        <location line="+2"/>
        <location line="+1"/>
        <source>Wystąpił błąd podczas połączenia</source>
        <translation>При подключении произошла ошибка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny identyfikator klucza</source>
        <translation>Неверный идентификатор ключа</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak skonfigurowanego serwera do składania pieczęci</source>
        <translation>Не настроен сервер для наложения печатей</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Zbyt duży rozmiar podpisu.</source>
        <translation>Слишком большой размер подписи.</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+1"/>
        <source>Sesja nie została znaleziona.</source>
        <translation>Сеанс не найден.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny serwera tolvo.</source>
        <translation>Внутренняя ошибка сервера tolvo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niepoprawny status sesji podpisującej.</source>
        <translation>Некорректный статус сеанса подписания.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Klucz zablokowany.</source>
        <translation>Ключ заблокирован.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak klucza vardo o podanym identyfikatorze</source>
        <translation>Нет ключа vardo с указанным идентификатором</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy token autoryzacyjny vardo.</source>
        <translation>Неверный токен авторизации vardo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny czas użycia klucza vardo</source>
        <translation>Неверное время использования ключа vardo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niewłaściwy status certyfikatu klucza vardo.</source>
        <translation>Неверный статус сертификата ключа vardo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar podpisu graficznego.</source>
        <translation>Слишком большой размер графической подписи.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisującej tolvo.</source>
        <translation>Ошибка службы подписания tolvo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie można połączyć się do wskazanego hosta.</source>
        <translation>Невозможно подключиться к указанному хосту.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia po ssl.</source>
        <translation>Ошибка соединения по ssl.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd certyfikatu ssl.</source>
        <translation>Ошибка сертификата ssl.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar pliku do pieczętowania.</source>
        <translation>Слишком большой размер файла для наложения печати.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd usługi podpisującej</source>
        <translation>Ошибка службы подписания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak uprawnień do folderu.</source>
        <translation>Нет прав доступа к папке.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono otwartej sesji vardo.</source>
        <translation>Не найден открытый сеанс vardo.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer zwrócił błąd podczas próby złożenia pieczęci na dokumencie.</source>
        <translation>Сервер вернул ошибку при попытке наложить печать на документ.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format pliku PDF !!!</source>
        <translation>Неверный формат файла PDF !!!</translation>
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
        <translation>Графический PAdES</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>podpis otaczający</source>
        <translation>обёртывающая подпись</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>podpis odłączony</source>
        <translation>отсоединённая подпись</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>podpis otoczony</source>
        <translation>обёрнутая подпись</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>otaczający</source>
        <translation>обёртывающая</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>odłączony</source>
        <translation>отсоединённая</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>otoczony</source>
        <translation>обёрнутая</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Błąd weryfikacji typu podpisu</source>
        <translation>Ошибка проверки типа подписи</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Typ</source>
        <translation>Тип</translation>
    </message>
    <message>
        <location filename="../actions/MVToolBar.cpp" line="-28"/>
        <source>Dodaj plik</source>
        <translation>Добавить файл</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj katalog</source>
        <translation>Добавить папку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuń plik z listy</source>
        <translation>Удалить файл из списка</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wyczyść listę</source>
        <translation>Очистить список</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj załącznik</source>
        <translation>Добавить вложение</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż pomoc</source>
        <translation>Показать справку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Prezentuj dokument</source>
        <translation>Просмотреть документ</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Atrybuty podpisu</source>
        <translation>Атрибуты подписи</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż certyfikat</source>
        <translation>Показать сертификат</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Rozszerz podpis</source>
        <translation>Расширить подпись</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Pokaż raport</source>
        <translation>Показать отчёт</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Raport zbiorczy</source>
        <translation>Сводный отчёт</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Otwórz katalog</source>
        <translation>Открыть папку</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Utwórz raport PDF</source>
        <translation>Создать отчёт PDF</translation>
    </message>
    <message>
        <location filename="../actions/OverwriteExtQuestionDialog.cpp" line="+12"/>
        <source>Plik o nazwie: </source>
        <translation>Файл с именем: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source> już istnieje.
</source>
        <translation> уже существует.
</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czy chcesz go zastapić nowym plikiem?</source>
        <translation>Вы хотите заменить его новым файлом?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Położenie pliku : </source>
        <translation>Расположение файла : </translation>
    </message>
    <message>
        <location filename="../documents/SelectUserCertificateDialog.cpp" line="+198"/>
        <source>Błąd podczas inicjowania bibliotek PKCS#11!</source>
        <translation>Ошибка при инициализации библиотек PKCS#11!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się przeszukać dostępnych certyfikatów!</source>
        <translation>Не удалось выполнить поиск доступных сертификатов!</translation>
    </message>
    <message>
        <location line="+53"/>
        <source>Użytkownik nie posiada ważnego certyfikatu do podpisu!</source>
        <translation>У пользователя нет действительного сертификата для подписи!</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxVerify.cpp" line="-153"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+49"/>
        <source>Podpis </source>
        <translation>Подпись </translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Brak certyfikatu wysyłającego</source>
        <translation>Нет сертификата отправителя</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="-45"/>
        <source>Funkcja skrótu podpisu: </source>
        <translation>Хеш-функция подписи: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Funkcja skrótu dokumentu: </source>
        <translation>Хеш-функция документа: </translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Podpisany przez: </source>
        <translation>Подписано: </translation>
    </message>
    <message>
        <location line="+20"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+25"/>
        <source>Ważność podpisu zweryfikowana na dzień </source>
        <translation>Действительность подписи проверена на дату </translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../viewers/PdfRaportVerification.cpp" line="+4"/>
        <source>Ważność podpisu zweryfikowana na dzień podany w znaczniku czasu.</source>
        <translation>Действительность подписи проверена на дату, указанную в метке времени.</translation>
    </message>
    <message>
        <location line="+61"/>
        <location filename="../viewers/ReportSections.cpp" line="+83"/>
        <source>Status weryfikacji podpisu: </source>
        <translation>Статус проверки подписи: </translation>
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
        <translation>непроверяемая</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>niepoprawny</source>
        <translation>недействительная</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>nie w pełni zweryfikowany</source>
        <translation>не полностью проверенная</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>poprawnie zweryfikowany</source>
        <translation>успешно проверенная</translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../viewers/ReportSections.cpp" line="-9"/>
        <source>nieweryfikowalna</source>
        <translation>непроверяемая</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>niepoprawna</source>
        <translation>недействительная</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>nie w pełni zweryfikowana</source>
        <translation>не полностью проверенная</translation>
    </message>
    <message>
        <location line="+0"/>
        <location filename="../viewers/ReportSections.cpp" line="+3"/>
        <source>poprawnie zweryfikowana</source>
        <translation>успешно проверенная</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../viewers/ReportSections.cpp" line="+6"/>
        <source>Wynik weryfikacji ma wartość dowodową, o ile kontrpodpis został złożony przed </source>
        <translation>Результат проверки имеет доказательную силу, если контрподпись была создана до </translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../viewers/ReportSections.cpp" line="+1"/>
        <source>Wynik weryfikacji ma wartość dowodową, o ile podpis został złożony przed </source>
        <translation>Результат проверки имеет доказательную силу, если подпись была создана до </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie znaleziono zaufanego certyfikatu głównego dla certyfikatu podpisującego. Aby go dodać, włącz listy TSL (Ustawienia, karta &quot;Listy TSL&quot;) dla wystawców kwalifikowanych albo dodaj certyfikat głównego urzędu certyfikacji do punktów zaufania profilu programem morvelan_trustroot (w katalogu bin programu).</source>
        <translation>Не найден доверенный корневой сертификат для сертификата подписывающего. Чтобы добавить его, включите списки TSL (Настройки, вкладка &quot;Списки TSL&quot;) для квалифицированных издателей или добавьте сертификат корневого центра сертификации в точки доверия профиля программой morvelan_trustroot (в каталоге bin программы).</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Niepoprawna wartość podpisu pod dokumentem.</source>
        <translation>Некорректное значение подписи под документом.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niezgodne skróty z podpisu i dokumentu.</source>
        <translation>Хеши подписи и документа не совпадают.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd weryfikacji ścieżki certyfikatów.</source>
        <translation>Ошибка проверки пути сертификатов.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niepoprawna struktura podpisu.</source>
        <translation>Некорректная структура подписи.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Certyfikat użytkownika jest przeterminowany. Do pełnej weryfikacji brakuje listy CRL</source>
        <translation>Срок действия сертификата пользователя истёк. Для полной проверки не хватает списка CRL,</translation>
    </message>
    <message>
        <location line="+1"/>
        <source> wystawionej przed upływem terminu ważności certyfikatu.</source>
        <translation> выпущенного до истечения срока действия сертификата.</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVHelp.cpp" line="+45"/>
        <source>Lista wyszukiwanych lokalizacji z plikiem pomocy:</source>
        <translation>Расположения, в которых искался файл справки:</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Plik z pomocą nie został odnaleziony.</source>
        <translation>Файл справки не найден.</translation>
    </message>
    <message>
        <location filename="../mainwindow/ConfManager.cpp" line="+728"/>
        <source>błąd otwarcia pliku z konfiguracją profili: &apos;</source>
        <translation>ошибка открытия файла конфигурации профилей: &apos;</translation>
    </message>
    <message>
        <location filename="../settings/XmlSignatureConfig.cpp" line="+124"/>
        <source>Na końcu dokumentu xml</source>
        <translation>В конце документа XML</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Podpis zostanie umieszczony na końcu dokumentu xml, węwnątrz ostatniego znacznika xml.

</source>
        <translation>Подпись будет размещена в конце документа XML, внутри последнего элемента XML.

</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Położenie podpisu określone za pomocą wyrażenia xpointer:</source>
        <translation>Расположение подписи, заданное выражением xpointer:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przykład:

</source>
        <translation>Пример:

</translation>
    </message>
    <message>
        <location filename="../actions/DialogTimestamp.cpp" line="-16"/>
        <source>Znakowanie czasem</source>
        <translation>Проставление метки времени</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Lista plików</source>
        <translation>Список файлов</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Nie wskazano żadnych plików.</source>
        <translation>Не выбрано ни одного файла.</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Znakowanie czasem :</source>
        <translation>Проставление метки времени :</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Zakończono operację znakowania czasem</source>
        <translation>Операция проставления метки времени завершена</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Przerwano operację znakowania czasem</source>
        <translation>Операция проставления метки времени прервана</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVGuiUtilsUpdate.cpp" line="+40"/>
        <source>Nie można pobrać informacji o dostępnej aktualizacji oprogramowania.
</source>
        <translation>Не удалось получить информацию о доступном обновлении программного обеспечения.
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Proszę spróbować później.</source>
        <translation>Пожалуйста, попробуйте позже.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Serwer odrzucił połączenie.</source>
        <translation>Сервер отклонил соединение.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="-40"/>
        <source>Serwer zamknął połączenie.</source>
        <translation>Сервер закрыл соединение.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Host nie został znaleziony.</source>
        <translation>Хост не найден.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Żądanie zostało anulowane.</source>
        <translation>Запрос отменён.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proxy wymaga uwierzytelnienia.</source>
        <translation>Прокси требует аутентификации.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer wymaga uwierzytelnienia.</source>
        <translation>Сервер требует аутентификации.</translation>
    </message>
    <message>
        <location line="+91"/>
        <source>Błąd połączenia z serwerem.
</source>
        <translation>Ошибка соединения с сервером.
</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Oryginalna treść błędu zwrócona przez bibliotekę Qt :</source>
        <translation>Исходный текст ошибки, возвращённый библиотекой Qt:</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Odpowiedź otrzymana z serwera nie jest prawidłowa. Brak statusu w odpowiedzi.</source>
        <translation>Ответ, полученный от сервера, недействителен. В ответе нет статуса.</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Oprogramowanie aktualne</source>
        <translation>Программное обеспечение актуально</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Istnieje już nowsza wersja oprogramowania MORVELAN Signer, można ją pobrać pod adresem</source>
        <translation>Доступна более новая версия программы MORVELAN Signer, её можно загрузить по адресу</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wszystkim użytkownikom certyfikatów Dalvon zalecamy pobranie i instalację najnowszej wersji oprogramowania, ponieważ zawiera ona najlepsze dostępne rozwiązania funkcjonalne.</source>
        <translation>Всем пользователям сертификатов Dalvon рекомендуем загрузить и установить новейшую версию программы, так как она содержит лучшие доступные функциональные решения.</translation>
    </message>
    <message>
        <location filename="../actions/GraphicalSignatureOptions.cpp" line="-132"/>
        <source>Pieczęć elektroniczna złożona przez</source>
        <translation>Электронная печать наложена</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Podpisany elektronicznie przez</source>
        <translation>Электронно подписано</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>&lt;hh:mm:ss&gt;</source>
        <translation>&lt;чч:мм:сс&gt;</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>&lt;dd.mm.rrrr&gt;</source>
        <translation>&lt;дд.мм.гггг&gt;</translation>
    </message>
    <message>
        <location filename="../actions/GraphicalSignature.cpp" line="-842"/>
        <source>Nie można utworzyć prywatnego katalogu na obrazy stron dokumentu.</source>
        <translation>Не удаётся создать личную папку для изображений страниц документа.</translation>
    </message>
    <message>
        <location line="+151"/>
        <location line="+22"/>
        <source>Wystąpił błąd podczas czytania pliku PDF. Nie można odczytać liczby stron w pliku.</source>
        <translation>При чтении файла PDF произошла ошибка. Не удаётся прочитать количество страниц в файле.</translation>
    </message>
    <message>
        <location line="+694"/>
        <source>Czy chcesz pominąć dodawanie efektu graficznego dla bieżącego dokumentu?</source>
        <translation>Хотите пропустить добавление графической подписи для текущего документа?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Czy chcesz anulować wszystkie podpisy?</source>
        <translation>Хотите отменить все подписи?</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Obraz można przybliżać i oddalać za pomocą przycisków w prawym górnym rogu lub scrolla myszy. Przemieszczanie się po obrazie jest możliwe zarówno za pomocą klawiszy strzałek na klawiaturze, jak i przez przesuwanie myszy z wciśniętym prawym przyciskiem.</source>
        <translation>Изображение можно приближать и отдалять кнопками в правом верхнем углу или колесом мыши. Перемещаться по изображению можно как клавишами со стрелками на клавиатуре, так и двигая мышь с нажатой правой кнопкой.</translation>
    </message>
    <message>
        <location filename="../mainwindow/FileExtListView.cpp" line="+25"/>
        <source>Dodaj rozszerzenie</source>
        <translation>Добавить расширение</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Usuń rozszerzenie</source>
        <translation>Удалить расширение</translation>
    </message>
    <message>
        <location filename="../mainwindow/FileExtListViewItemDelegate.cpp" line="+80"/>
        <source>Rozszerzenie już istnieje!</source>
        <translation>Расширение уже существует!</translation>
    </message>
    <message>
        <location filename="../documents/PresentDocument.cpp" line="+110"/>
        <source>Ostrzeżenie!</source>
        <translation>Предупреждение!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Prezentacja podpisywanych danych odbywa się z wykorzystaniem skojarzenia rozszerzenia pliku z przypisaną do niego w systemie operacyjnym aplikacją. Ponieważ skojarzenia te mogą zostać zmienione bez wiedzy użytkownika oraz z powodu występowania wielu formatów danych, w których aktywna zawartość (np. makra) może zmieniać sposób wyświetlania oprogramowanie MORVELAN nie odpowiada za poprawność prezentacji danych. Użytkownik aplikacji we własnym interesie jest odpowiedzialny za stosowanie takich formatów danych, których prezentacja jest uniezależniona od czasu i miejsca.</source>
        <translation>Подписываемые данные показываются с помощью связи расширения файла с назначенным ему в операционной системе приложением. Поскольку эти связи могут быть изменены без ведома пользователя, а также из-за существования многих форматов данных, активное содержимое которых (например, макросы) может изменять способ отображения, программное обеспечение MORVELAN не отвечает за правильность показа данных. Пользователь приложения в собственных интересах отвечает за использование таких форматов данных, показ которых не зависит от времени и места.</translation>
    </message>
    <message>
        <location filename="../viewers/DocumentViewDialog.cpp" line="-34"/>
        <source>Brak aplikacji skojarzonej ze wskazanym typem pliku.
Prezentacja nie zostanie wykonana.</source>
        <translation>Нет приложения, связанного с этим типом файла.
Документ не будет показан.</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Błąd!</source>
        <translation>Ошибка!</translation>
    </message>
    <message>
        <location filename="../actions/ProtectionResultPage.cpp" line="-68"/>
        <source>Podpisywanie i szyfrowanie dokumentów</source>
        <translation>Подписание и шифрование документов</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Podpisywanie i szyfrowanie dokumentu</source>
        <translation>Подписание и шифрование документа</translation>
    </message>
    <message>
        <location filename="../viewers/CertDialog.cpp" line="+10"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>При открытии файла произошла ошибка:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Нет прав на запись</translation>
    </message>
    <message>
        <location line="+6"/>
        <location filename="../viewers/PdfRaportGenerator.cpp" line="+57"/>
        <source>Wystapił błąd podczas zapisywania pliku:
</source>
        <translation>При записи файла произошла ошибка:
</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Certyfikat został poprawnie zapisany do pliku:
</source>
        <translation>Сертификат успешно сохранён в файле:
</translation>
    </message>
    <message>
        <location filename="../documents/TokenTreeView.cpp" line="+12"/>
        <source>QSharedPointer&lt;SignedCertificate&gt; is not valid</source>
        <translation>QSharedPointer&lt;SignedCertificate&gt; недействителен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>QSharedPointer&lt;CK_TOKEN_INFO&gt; is not valid</source>
        <translation>QSharedPointer&lt;CK_TOKEN_INFO&gt; недействителен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>QSharedPointer&lt;CK_SLOT_INFO&gt; is not valid</source>
        <translation>QSharedPointer&lt;CK_SLOT_INFO&gt; недействителен</translation>
    </message>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigWidget.cpp" line="+142"/>
        <source>Wartość pola nazwa nie może być pusta.</source>
        <translation>Поле имени не может быть пустым.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wartość pola xpointer nie może być pusta.</source>
        <translation>Поле xpointer не может быть пустым.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wartość pola nazwa musi być unikalna.</source>
        <translation>Поле имени должно быть уникальным.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsUserCertificateWidget.cpp" line="+69"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Файлы сертификатов (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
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
        <translation>Хеш SHA256 файла: </translation>
    </message>
    <message>
        <location filename="../viewers/ReportSections.cpp" line="-52"/>
        <source>archiwalny znacznik czasu</source>
        <translation>архивная метка времени</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>znacznik czasu</source>
        <translation>метка времени</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kwalifikowany</source>
        <translation>Квалифицированная</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Niekwalifikowany</source>
        <translation>Неквалифицированная</translation>
    </message>
    <message>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+83"/>
        <source>Wystąpił błąd podczas certyfikacji!</source>
        <translation>Во время сертификации произошла ошибка!</translation>
    </message>
    <message>
        <location line="+55"/>
        <location line="+38"/>
        <source>Konfiguracja: Brak zdefiniowanego adresu serwera recertyfikacji.</source>
        <translation>Конфигурация: адрес сервера повторной сертификации не задан.</translation>
    </message>
    <message>
        <location line="+47"/>
        <location line="+70"/>
        <location line="+58"/>
        <location line="+19"/>
        <location line="+30"/>
        <location line="+60"/>
        <source>Otrzymano pustą odpowiedź od serwera.</source>
        <translation>От сервера получен пустой ответ.</translation>
    </message>
    <message>
        <location line="-196"/>
        <source>Na serwerze nie ma żadnych parametrów.</source>
        <translation>На сервере нет никаких параметров.</translation>
    </message>
    <message>
        <location line="+210"/>
        <source>Recertyfikacja została zakończona niepowodzeniem.</source>
        <translation>Повторная сертификация завершилась неудачно.</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Na serwerze nie ma informacji o wniosku.</source>
        <translation>На сервере нет информации о заявлении.</translation>
    </message>
    <message>
        <location line="+22"/>
        <location line="+27"/>
        <source>Na serwerze nie czeka na Ciebie żaden nowy certyfikat.</source>
        <translation>На сервере вас не ждёт ни один новый сертификат.</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Wystąpił błąd podczas pobierania słownika</source>
        <translation>При загрузке словаря произошла ошибка</translation>
    </message>
    <message>
        <location line="+21"/>
        <location line="+21"/>
        <source>Błąd podczas pobierania słownika: </source>
        <translation>Ошибка при загрузке словаря: </translation>
    </message>
    <message>
        <location line="-15"/>
        <source>Przekroczono limit czasu pobierania słownika.</source>
        <translation>Превышен лимит времени загрузки словаря.</translation>
    </message>
    <message>
        <location filename="../mainwindow/GuiConstants.h" line="+24"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+2"/>
        <location filename="../tolvo/TolvoPinDialog.cpp" line="+15"/>
        <location filename="../../rezede/RezedeEntry.cpp" line="+70"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+60"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+53"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MORVELAN Aktywacja Kart</source>
        <translation>MORVELAN Активация карт</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>MORVELAN Signature</source>
        <translation>MORVELAN Signature</translation>
    </message>
    <message>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+21"/>
        <source>Słownik jest pusty</source>
        <translation>Словарь пуст</translation>
    </message>
    <message>
        <location filename="../../activator/ActivatorEntry.cpp" line="+66"/>
        <location filename="../../rezede/RezedeEntry.cpp" line="+3"/>
        <source>W celu uruchomienia programu należy zamknąć drugą instancję</source>
        <translation>Чтобы запустить программу, закройте другой её экземпляр</translation>
    </message>
    <message>
        <location filename="../cardservice/CardServiceManager.cpp" line="-563"/>
        <source>Skontaktuj się z infolinią Dalvon pod numerem tel. </source>
        <translation>Свяжитесь с горячей линией Dalvon по телефону </translation>
    </message>
    <message>
        <location line="+1"/>
        <source> lub wysyłając mail na adres </source>
        <translation> или отправьте письмо на адрес </translation>
    </message>
    <message>
        <location line="+5"/>
        <location line="+142"/>
        <source>Błąd podczas komunikacji z serwerem. </source>
        <translation>Ошибка при связи с сервером. </translation>
    </message>
    <message>
        <location line="-25"/>
        <source>Niepoprawna liczba podpisów</source>
        <translation>Неверное количество подписей</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny czas żądania!</source>
        <translation>Неверное время запроса!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak czasu w żądaniu!</source>
        <translation>В запросе нет времени!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat nie pasuje do karty!</source>
        <translation>Сертификат не соответствует карте!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wewnętrzny serwera!</source>
        <translation>Внутренняя ошибка сервера!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd weryfikacji podpisu!</source>
        <translation>Ошибка проверки подписи!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat ma zły format!</source>
        <translation>Сертификат имеет неверный формат!</translation>
    </message>
    <message>
        <location line="+7"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="-548"/>
        <source>Wystąpił błąd podczas recertyfikacji!</source>
        <translation>Во время повторной сертификации произошла ошибка!</translation>
    </message>
    <message>
        <location line="+25"/>
        <location line="+6"/>
        <source>Konfiguracja: Brak zdefiniowanego adresu serwera.</source>
        <translation>Конфигурация: адрес сервера не задан.</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+63"/>
        <source>Konfiguracja: Serwer wymaga połączenia HTTPS (adres zaczyna się od http://).</source>
        <translation>Конфигурация: Сервер требует соединения HTTPS (адрес начинается с http://).</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+3"/>
        <source>Konfiguracja: Adres serwera recertyfikacji jest w niepoprawnym formacie.</source>
        <translation>Конфигурация: адрес сервера повторной сертификации имеет неверный формат.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Błąd inicjowania kontekstu TLS.</source>
        <translation>Ошибка инициализации контекста TLS.</translation>
    </message>
    <message>
        <location line="+7"/>
        <location filename="../rezedeification/RezedeificationServiceConnector.cpp" line="+10"/>
        <source>Konfiguracja: Błąd podczas odczytu ustawień proxy.</source>
        <translation>Конфигурация: ошибка чтения настроек прокси.</translation>
    </message>
    <message>
        <location line="+46"/>
        <location line="+27"/>
        <source>Na serwerze nie ma PUK&apos;u.</source>
        <translation>На сервере нет PUK.</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="-22"/>
        <source>Wymagany jest identyfikator klucza!!!</source>
        <translation>Требуется идентификатор ключа!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono nowszego certyfikatu niż jest w konfiguracji!!! </source>
        <translation>Не найден сертификат новее, чем в конфигурации!!! </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się zapisać certyfikatu w systemie</source>
        <translation>Не удалось сохранить сертификат в системе</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat został zainstalowany!</source>
        <translation>Сертификат установлен!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Proszę czekać</source>
        <translation>Подождите</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd: </source>
        <translation>Произошла ошибка: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Trwa zapisywanie certyfikatu w sytemie</source>
        <translation>Идёт сохранение сертификата в системе</translation>
    </message>
    <message>
        <location filename="../mainwindow/GuiConstants.h" line="-6"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>MORVELAN Konfiguracja tolvo</source>
        <translation>MORVELAN Конфигурация tolvo</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Trwa pobieranie certyfikatu...</source>
        <translation>Идёт загрузка сертификата...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wymagana jest przyjazna nazwa komputera!!!</source>
        <translation>Требуется понятное имя компьютера!!!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Podany klucz został już wcześniej aktywowany na tym urządzeniu!!! </source>
        <translation>Этот ключ уже был активирован на этом устройстве!!! </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Procedura aktywacji zakończyła się sukcesem.</source>
        <translation>Процедура активации успешно завершена.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Konfiguracja nie powiodła się!</source>
        <translation>Не удалось выполнить конфигурацию!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił problem z inicjowaniem połączenia z serwerem</source>
        <translation>Возникла проблема с инициализацией соединения с сервером</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Transakcja została odrzucona!</source>
        <translation>Транзакция отклонена!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Upłynął limit czasu oczekiwania na odpowiedź!</source>
        <translation>Истекло время ожидания ответа!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błędny certyfikat TLS: </source>
        <translation>Неверный сертификат TLS: </translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoConfig.cpp" line="+649"/>
        <source>Brak ścieżki do pliku z konfiguracją!</source>
        <translation>Нет пути к файлу с конфигурацией!</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Wystąpił błąd odczytu certyfikatu!</source>
        <translation>Произошла ошибка чтения сертификата!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wystąpił błąd podczas zamiany certyfikatu w pliku z konfiguracją!</source>
        <translation>При замене сертификата в файле с конфигурацией произошла ошибка!</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Błąd podczas uzgadniania połączenia TLS:</source>
        <translation>Ошибка при согласовании соединения TLS:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd operacji sieciowych.</source>
        <translation>Ошибка сетевых операций.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd funkcji </source>
        <translation>Ошибка функции </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>W celu uruchomienia programu należy zamknąć drugą instancję </source>
        <translation>Чтобы запустить программу, закройте её другой экземпляр </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Certyfikat : </source>
        <translation>Сертификат : </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wystąpił błąd w komunikacji z Microsoft CSP </source>
        <translation>Произошла ошибка связи с Microsoft CSP </translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Konto o danym identyfikatorze klucza nie zostało znalezione!</source>
        <translation>Учётная запись с этим идентификатором ключа не найдена!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono urządzenia!</source>
        <translation>Устройство не найдено!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono certyfikatu dla konta!</source>
        <translation>Не найден сертификат для учётной записи!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie znaleziono ważnego certyfikatu!</source>
        <translation>Не найден действительный сертификат!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Żądanie wygenerowania identyfikatora dla urządzenia zostało już potwierdzone!</source>
        <translation>Запрос на создание идентификатора для устройства уже подтверждён!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Status konta nie pozwala na wykonanie operacji!</source>
        <translation>Статус учётной записи не позволяет выполнить операцию!</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Status identyfikatora urządzenia nie pozwala na wykonanie operacji!</source>
        <translation>Статус идентификатора устройства не позволяет выполнить операцию!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Konto jest obecnie zablokowane, proszę spróbować później!</source>
        <translation>Учётная запись сейчас заблокирована, попробуйте позже!</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Informacja o zamknięciu połączenia TLS</source>
        <translation>Уведомление о закрытии соединения TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieoczekiwany komunikat TLS</source>
        <translation>Неожиданное сообщение TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny kod MAC pod ramką protokołu TLS</source>
        <translation>Неверный код MAC записи протокола TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+15"/>
        <source>Błąd deszyfrowania danych TLS</source>
        <translation>Ошибка расшифрования данных TLS</translation>
    </message>
    <message>
        <location line="-14"/>
        <source>Błędna długość ramki protokołu TLS</source>
        <translation>Неверная длина записи протокола TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd dekompresji danych TLS</source>
        <translation>Ошибка распаковки данных TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd negocjowania parametrów połączenia TLS</source>
        <translation>Ошибка согласования параметров соединения TLS</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Niewspierany typ certyfikatu</source>
        <translation>Неподдерживаемый тип сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Unieważniony certyfikat</source>
        <translation>Отозванный сертификат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przeterminowany certyfikat</source>
        <translation>Просроченный сертификат</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nieznany status certyfikatu. Sprawdź czy zainstalowana jest aktualna lista CRL</source>
        <translation>Неизвестный статус сертификата. Проверьте, установлен ли актуальный список CRL</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Ograniczenia eksportowe nie pozwalają na nawiązanie sesji TLS</source>
        <translation>Экспортные ограничения не позволяют установить сеанс TLS</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Niewystarczający poziom bezpieczeństwa parametrów sesji TLS</source>
        <translation>Параметры сеанса TLS недостаточно защищены</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Uzgadnianie połączenia TLS przerwane przez użytkownika</source>
        <translation>Согласование соединения TLS прервано пользователем</translation>
    </message>
    <message>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+100"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="-12"/>
        <source>Błędny parametr</source>
        <translation>Неверный параметр</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+2"/>
        <source>Niezaufany certyfikat urzędu lub błąd budowy ścieżki certyfikatów</source>
        <translation>Недоверенный сертификат центра или ошибка построения пути сертификатов</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak dostępu</source>
        <translation>Доступ запрещён</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd dekodowania danych TLS</source>
        <translation>Ошибка декодирования данных TLS</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Błędna wersja protokołu</source>
        <translation>Неверная версия протокола</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd wewnętrzny</source>
        <translation>Внутренняя ошибка</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Renegocjacja parametrów protokołu TLS jest niemożliwa</source>
        <translation>Повторное согласование параметров протокола TLS невозможно</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Niedozwolony powrót do starszej wersji protokołu TLS</source>
        <translation>Недопустимый откат к более старой версии протокола TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak wymaganego rozszerzenia TLS</source>
        <translation>Отсутствует обязательное расширение TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieobsługiwane rozszerzenie TLS</source>
        <translation>Неподдерживаемое расширение TLS</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznana nazwa serwera</source>
        <translation>Неизвестное имя сервера</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błędna odpowiedź o statusie certyfikatu</source>
        <translation>Неверный ответ о статусе сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany identyfikator klucza PSK</source>
        <translation>Неизвестный идентификатор ключа PSK</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wymagany certyfikat klienta</source>
        <translation>Требуется сертификат клиента</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak wspólnego protokołu aplikacji</source>
        <translation>Нет общего протокола приложения</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Skontaktuj się z infolinią Dalvon pod numerem tel. %1 lub wysyłając mail na adres %2.</source>
        <translation>Обратитесь на горячую линию Dalvon по телефону %1 или отправьте письмо на адрес %2.</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Ostrzeżenie</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd krytyczny</source>
        <translation>Критическая ошибка</translation>
    </message>
    <message>
        <location filename="../mainwindow/MVGuiUtils.cpp" line="+4"/>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Nieznany</source>
        <translation>Неизвестный</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoTranslator.cpp" line="+1"/>
        <source>Nieznany błąd</source>
        <translation>Неизвестная ошибка</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Poziom: </source>
        <translation>Уровень: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Opis: </source>
        <translation>Описание: </translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeMainWindow.cpp" line="+332"/>
        <location line="+24"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+205"/>
        <source>Wystąpił nieoczekiwany błąd</source>
        <translation>Произошла непредвиденная ошибка</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationContractDialog.cpp" line="+127"/>
        <source>Zapisz teraz na dysk podpisany Wniosek o wystawienie certyfikatu. Zawiera on m.in. Twoje hasło do unieważnienia certyfikatu oraz informacje dotyczące przetwarzania przez nas Twoich danych osobowych.</source>
        <translation>Сохраните сейчас на диск подписанное Заявление на выдачу сертификата. Оно содержит, в частности, ваш пароль для отзыва сертификата и информацию об обработке нами ваших персональных данных.</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Nie udało się zapisać Wniosku na dysku.</source>
        <translation>Не удалось сохранить Заявление на диск.</translation>
    </message>
    <message>
        <location filename="../activation/ActivateCardDialog.cpp" line="-890"/>
        <location line="+13"/>
        <source>nieodczytany</source>
        <translation>не прочитан</translation>
    </message>
    <message>
        <location line="-11"/>
        <location line="+12"/>
        <location line="+88"/>
        <source>nieznany</source>
        <translation>неизвестен</translation>
    </message>
    <message>
        <location line="-72"/>
        <source>odczytany</source>
        <translation>прочитан</translation>
    </message>
    <message>
        <location line="+76"/>
        <source>dobry, transportowy</source>
        <translation>действителен, транспортный</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>zablokowany</source>
        <translation>заблокирован</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>dobry, zainicjowany</source>
        <translation>действителен, инициализирован</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nieprawidłowy kod aktywacyjny</source>
        <translation>Неверный код активации</translation>
    </message>
    <message>
        <location line="+71"/>
        <source>Pokaż informacje o karcie ...</source>
        <translation>Показать информацию о карте ...</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Ukryj informacje o karcie ...</source>
        <translation>Скрыть информацию о карте ...</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Czy chcesz przerwać aktywację?</source>
        <translation>Хотите прервать активацию?</translation>
    </message>
    <message>
        <location line="+181"/>
        <source>W konfiguracji profilu nie znajduje się żadna biblioteka PKCS#11</source>
        <translation>Конфигурация профиля не содержит ни одной библиотеки PKCS#11</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Nie znaleziono tokenu dla wskazanego kodu! Proszę podłączyć odpowiednią kartę.</source>
        <translation>Токен для указанного кода не найден! Подключите соответствующую карту.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location line="+58"/>
        <source>Pozostaw podłączoną jedynie kartę, którą chcesz aktywować</source>
        <translation>Оставьте подключённой только карту, которую хотите активировать</translation>
    </message>
    <message>
        <location line="-38"/>
        <source>Nie znaleziono karty</source>
        <translation>Карта не найдена</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie można pobrać informacji o tokenie.</source>
        <translation>Не удаётся получить информацию о токене.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nie znaleziono czytnika.</source>
        <translation>Считыватель не найден.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Brak dwóch tokenów o takim samym numerze seryjnym</source>
        <translation>Нет двух токенов с одинаковым серийным номером</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxSign.cpp" line="+160"/>
        <source>Nie wskazano miejsca podpisu graficznego (pusty prostokąt): podpis widoczny nie został złożony.</source>
        <translation>Не указано место графической подписи (пустой прямоугольник): видимая подпись не поставлена.</translation>
    </message>
    <message>
        <location filename="../mainwindow/GuiConstants.cpp" line="+143"/>
        <location filename="../mainwindow/MorvelanTranslator.cpp" line="+20"/>
        <source>Nieznany kod błędu %1 !!!</source>
        <translation>Неизвестный код ошибки %1 !!!</translation>
    </message>
    <message>
        <location filename="../engine/MrvGuiCtxFiles.cpp" line="+405"/>
        <source>Zweryfikuj bez zapisywania treści</source>
        <translation>Проверить без сохранения содержимого</translation>
    </message>
    <message>
        <location filename="../engine/PdfRefusalText.cpp" line="+67"/>
        <source>Plik PDF jest zaszyfrowany hasłem użytkownika: otwiera go tylko to hasło. Zdejmij hasło z pliku i podpisz go ponownie.</source>
        <translation>Файл PDF зашифрован паролем пользователя: открыть его может только этот пароль. Снимите пароль с файла и подпишите его ещё раз.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Plik PDF jest zaszyfrowany metodą, której program nie obsługuje: żadne hasło go tu nie otworzy (&quot;%1&quot;).</source>
        <translation>Файл PDF зашифрован методом, который программа не поддерживает: никакой пароль здесь его не откроет (&quot;%1&quot;).</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Plik PDF jest uszkodzony: &quot;%1&quot;.</source>
        <translation>Файл PDF повреждён: &quot;%1&quot;.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Plik PDF jest uszkodzony w bajcie %1: &quot;%2&quot;.</source>
        <translation>Файл PDF повреждён в байте %1: &quot;%2&quot;.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Dokument PDF jest certyfikowany bez prawa zmian: kolejny podpis unieważniłby certyfikację. Plik nie został zmieniony.</source>
        <translation>Документ PDF сертифицирован без права изменений: ещё одна подпись сделала бы сертификацию недействительной. Файл не изменён.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Plik PDF używa funkcji, której program nie obsługuje: &quot;%1&quot;.</source>
        <translation>Файл PDF использует функцию, которую программа не поддерживает: &quot;%1&quot;.</translation>
    </message>
</context>
<context>
    <name>QtGuiOutputFolderWidget</name>
    <message>
        <location filename="../documents/QtGuiOutputFolderWidget.ui" line="+43"/>
        <source>Wskaż...</source>
        <translation>Обзор...</translation>
    </message>
    <message>
        <location filename="../documents/QtGuiOutputFolderWidget.cpp" line="+46"/>
        <source>Zapisz plik z podpisem w katalogu z oryginalnym dokumentem.</source>
        <translation>Сохранить подписанный файл в папке исходного документа.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik z podpisem w następującym katalogu:</source>
        <translation>Сохранить подписанный файл в следующей папке:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zapisz zabezpieczony plik w katalogu z oryginalnym dokumentem.</source>
        <translation>Сохранить защищённый файл в папке исходного документа.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz zabezpieczony plik w następującym katalogu:</source>
        <translation>Сохранить защищённый файл в следующей папке:</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zapisz plik z pieczęcią w katalogu z oryginalnym dokumentem.</source>
        <translation>Сохранить файл с печатью в папке исходного документа.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik z pieczęcią w następującym katalogu:</source>
        <translation>Сохранить файл с печатью в следующей папке:</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Zapisz plik z dokumentem w katalogu pliku zawierającym plik z podpisem.</source>
        <translation>Сохранить документ в папке подписанного файла.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik z dokumentem w następującym katalogu:</source>
        <translation>Сохранить документ в следующей папке:</translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Niepoprawna nazwa katalogu.</source>
        <translation>Неверное имя папки.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nie znaleziono katalogu :
</source>
        <translation>Папка не найдена :
</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Czy chcesz go utworzyć?</source>
        <translation>Хотите её создать?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Stwórz</source>
        <translation>Создать</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie można utworzyć katalogu:
</source>
        <translation>Не удаётся создать папку:
</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Wybierz katalog</source>
        <translation>Выберите папку</translation>
    </message>
</context>
<context>
    <name>QtGuiProgressDialog</name>
    <message>
        <location filename="../documents/QtGuiProgressDialog.cpp" line="+18"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+22"/>
        <source>Anulowanie. Proszę czekać.</source>
        <translation>Отмена. Пожалуйста, подождите.</translation>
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
        <translation>Место подписи</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Format podpisu</source>
        <translation>Формат подписи</translation>
    </message>
    <message>
        <location line="+161"/>
        <source>Wystąpił błąd odczytu pliku: </source>
        <translation>Произошла ошибка чтения файла: </translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Żaden z plików nie został dodany do listy przetwarzania.
Sprawdź, czy pliki nie znajdują sie już na liście.</source>
        <translation>Ни один из файлов не добавлен в список обработки.
Проверьте, нет ли файлов уже в списке.</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>Plik nie istnieje: %1</source>
        <translation>Файл не существует: %1</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak dostępu do pliku: %1</source>
        <translation>Нет доступа к файлу: %1</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>brak pliku</source>
        <translation>файл отсутствует</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>brak dostępu do pliku</source>
        <translation>нет доступа к файлу</translation>
    </message>
    <message>
        <location line="+29"/>
        <source>Wskazany katalog nie zawiera żadnych plików.</source>
        <translation>Выбранная папка не содержит файлов.</translation>
    </message>
    <message>
        <location line="+70"/>
        <location line="+20"/>
        <source>Wybierz pliki</source>
        <translation>Выберите файлы</translation>
    </message>
    <message>
        <location line="-10"/>
        <source>Wybierz katalog</source>
        <translation>Выберите папку</translation>
    </message>
    <message>
        <location line="+46"/>
        <location line="+77"/>
        <source>Podpis został zapisany w pliku: 
</source>
        <translation>Подпись сохранена в файле: 
</translation>
    </message>
    <message>
        <location line="-76"/>
        <location line="+77"/>
        <source>Zabezpieczony dokument został zapisany w pliku: 
</source>
        <translation>Защищённый документ сохранён в файле: 
</translation>
    </message>
    <message>
        <location line="-76"/>
        <source>Znacznik czasu został zapisany w pliku: </source>
        <translation>Метка времени сохранена в файле: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kontrpodpisy zostały zapisane w pliku: </source>
        <translation>Контрподписи сохранены в файле: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Postać LONG została zapisana w pliku: </source>
        <translation>Форма LONG сохранена в файле: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Postać archiwalna została zapisana w pliku: </source>
        <translation>Архивная форма сохранена в файле: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pieczęć została zapisana w pliku: 
</source>
        <translation>Печать сохранена в файле: 
</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Uwaga!</source>
        <translation>Внимание!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  Nie udało się rozszerzyć formy podpisu do postaci </source>
        <translation>  Не удалось расширить подпись до формы </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>LONG.</source>
        <translation>LONG.</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>archiwalnej.</source>
        <translation>архивной.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  Utworzony podpis został oznakowany czasem, ale nie zawiera dodatkowych informacji o unieważnieniach.</source>
        <translation>  Созданная подпись имеет метку времени, но не содержит дополнительных сведений об отзыве.</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+68"/>
        <source>Błąd wykonania podpisu: </source>
        <translation>Ошибка подписания: </translation>
    </message>
    <message>
        <location line="-67"/>
        <source>Błąd dodania podpisu: </source>
        <translation>Ошибка добавления подписи: </translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+67"/>
        <source>Błąd zabezpieczenia: </source>
        <translation>Ошибка защиты: </translation>
    </message>
    <message>
        <location line="-66"/>
        <location line="+69"/>
        <source>Błąd znakowania czasem: </source>
        <translation>Ошибка проставления метки времени: </translation>
    </message>
    <message>
        <location line="-68"/>
        <location line="+69"/>
        <location line="+39"/>
        <source>Błąd dodania kontrpodpisu: </source>
        <translation>Ошибка добавления контрподписи: </translation>
    </message>
    <message>
        <location line="-107"/>
        <source>Błąd tworzenia postaci LONG: </source>
        <translation>Ошибка создания формы LONG: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd tworzenia postaci archiwalnej: </source>
        <translation>Ошибка создания архивной формы: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd wykonania pieczęci: </source>
        <translation>Ошибка наложения печати: </translation>
    </message>
    <message>
        <location line="+50"/>
        <source>Znacznik czasu został zapisany w pliku: 
</source>
        <translation>Метка времени сохранена в файле: 
</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+50"/>
        <source>Kontrpodpisy zostały zapisane w pliku: 
</source>
        <translation>Контрподписи сохранены в файле: 
</translation>
    </message>
    <message>
        <location line="-49"/>
        <source>Postać LONG została zapisana w pliku: 
</source>
        <translation>Форма LONG сохранена в файле: 
</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Postać archiwalna została zapisana w pliku: 
</source>
        <translation>Архивная форма сохранена в файле: 
</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+46"/>
        <source>nazwa pliku nieznana</source>
        <translation>имя файла неизвестно</translation>
    </message>
    <message>
        <location line="-38"/>
        <source>Błąd weryfikacji podpisu: </source>
        <translation>Ошибка проверки подписи: </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd tworzenia postaci LONG.</source>
        <translation>Ошибка создания формы LONG.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd tworzenia postaci archiwalnej.</source>
        <translation>Ошибка создания архивной формы.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source> Funkcjonalność niedostępna dla formatu: </source>
        <translation> Функция недоступна для формата: </translation>
    </message>
    <message>
        <location line="+200"/>
        <source>Wyświetl raport przetwarzania</source>
        <translation>Показать отчёт обработки</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Prezentuj dokument</source>
        <translation>Показать документ</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pokaż certyfikat</source>
        <translation>Показать сертификат</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Pokaż atrybuty podpisu</source>
        <translation>Показать атрибуты подписи</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Brak aplikacji skojarzonej ze wskazanym typem pliku.
Prezentacja nie zostanie wykonana.</source>
        <translation>Нет приложения, связанного с этим типом файла.
Документ не будет показан.</translation>
    </message>
    <message>
        <location line="+33"/>
        <source>Nie udało się otworzyć katalogu zawierającego plik.</source>
        <translation>Не удалось открыть папку с файлом.</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Wystąpił błąd podczas prezentacji dokumentu.</source>
        <translation>При показе документа произошла ошибка.</translation>
    </message>
    <message>
        <location line="+78"/>
        <source>Wybierz podpis, dla którego chcesz sprawdzić certyfikat.</source>
        <translation>Выберите подпись, сертификат которой нужно проверить.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Błąd podczas pobierania certyfikatu</source>
        <translation>Ошибка при получении сертификата</translation>
    </message>
    <message>
        <location line="+58"/>
        <source>Plik z podpisem</source>
        <translation>Файл с подписью</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Brak możliwości przystąpienia do weryfikacji co najmniej jednego z podpisów.</source>
        <translation>По крайней мере одну из подписей не удалось проверить.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Co najmniej jeden z podpisów został zweryfikowany negatywnie.</source>
        <translation>По крайней мере одна из подписей проверена с отрицательным результатом.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Co najmniej jeden z podpisów został zweryfikowany niekompletnie.</source>
        <translation>По крайней мере одна из подписей проверена не полностью.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Wszystkie podpisy zostały zweryfikowane poprawnie.</source>
        <translation>Все подписи проверены успешно.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Podpisane dokumenty</source>
        <translation>Подписанные документы</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Raport z weryfikacji podpisu elektronicznego</source>
        <translation>Отчёт о проверке электронной подписи</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>raport-morvelan-weryfikacja-</source>
        <translation>otchet-morvelan-proverka-</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Raport z szyfrowania dokumentu</source>
        <translation>Отчёт о шифровании документа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>raport-morvelan-szyfrowanie-</source>
        <translation>otchet-morvelan-shifrovanie-</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Raport</source>
        <translation>Отчёт</translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../documents/RaportDialog.cpp" line="+80"/>
        <source>raport-</source>
        <translation>otchet-</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Zapisz plik</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
</context>
<context>
    <name>QtGuiSignDialogButtonBox</name>
    <message>
        <location filename="../documents/QtGuiSignDialogButtonBox.cpp" line="+63"/>
        <source>&amp;Opcje...</source>
        <translation>&amp;Параметры...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Anuluj</source>
        <translation>&amp;Отмена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Dalej &gt;</source>
        <translation>&amp;Далее &gt;</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Zamknij</source>
        <translation>&amp;Закрыть</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>&amp;Weryfikuj</source>
        <translation>&amp;Проверить</translation>
    </message>
</context>
<context>
    <name>RaportDialog</name>
    <message>
        <location filename="../documents/RaportDialog.ui" line="+47"/>
        <location filename="../documents/RaportDialog.cpp" line="+46"/>
        <source>Raport</source>
        <translation>Отчёт</translation>
    </message>
    <message>
        <location filename="../documents/RaportDialog.cpp" line="-89"/>
        <source>Zapisz</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zamknij</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <location line="+34"/>
        <source>Pliki tekstowe (*.xml)</source>
        <translation>Текстовые файлы (*.xml)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Zapisz plik</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 уже существует.
Заменить его?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>При открытии файла произошла ошибка:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Нет прав на запись</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Raport został poprawnie zapisany do pliku:
</source>
        <translation>Отчёт успешно сохранён в файл:
</translation>
    </message>
</context>
<context>
    <name>RefreshPkcs11DataWorker</name>
    <message>
        <location filename="../cards/RefreshPkcs11DataWorker.cpp" line="+106"/>
        <source>. Proszę zainstalować oprogramowanie SAC ze strony </source>
        <translation>. Пожалуйста, установите программное обеспечение SAC со страницы </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>. Proszę zainstalować oprogramowanie KARVEN ze strony </source>
        <translation>. Пожалуйста, установите программное обеспечение KARVEN со страницы </translation>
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
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Wskazany plik już istnieje.
Podaj nazwę jeszcze nie istniejącego pliku.</source>
        <translation>Выбранный файл уже существует.
Введите имя ещё не существующего файла.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Zapisz plik</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
</context>
<context>
    <name>RenameFileDialogClass</name>
    <message>
        <location filename="../documents/RenameFileDialog.ui" line="+46"/>
        <source>Wprowadź nowa nazwę pliku</source>
        <translation>Введите новое имя файла</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Aktualna nazwa pliku:</source>
        <translation>Текущее имя файла:</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nowa nazwa pliku:</source>
        <translation>Новое имя файла:</translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Wskaż...</source>
        <translation>Обзор...</translation>
    </message>
</context>
<context>
    <name>RezedeMainWindow</name>
    <message>
        <location filename="../../rezede/RezedeMainWindow.cpp" line="-317"/>
        <source>Chcę odnowić mój certyfikat</source>
        <translation>Я хочу обновить свой сертификат</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Mój nowy certyfikat czeka na mnie na serwerze,
chcę go zapisać na karcie</source>
        <translation>Мой новый сертификат ждёт меня на сервере,
я хочу записать его на карту</translation>
    </message>
    <message>
        <location line="+134"/>
        <location line="+61"/>
        <location line="+48"/>
        <location line="+26"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="-134"/>
        <source>Język:</source>
        <translation>Язык:</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Co chcesz zrobić?</source>
        <translation>Что вы хотите сделать?</translation>
    </message>
    <message>
        <location line="+58"/>
        <source>Aby móc odnowić swój certyfikat zainstaluj najnowszą wersję MORVELAN Signature ze strony </source>
        <translation>Чтобы обновить свой сертификат, установите новейшую версию MORVELAN Signature со страницы </translation>
    </message>
    <message>
        <location line="+21"/>
        <source>Trwa procedura odnowienia certyfikatu</source>
        <translation>Идёт обновление сертификата</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Trwa procedura instalacji certyfikatu</source>
        <translation>Идёт установка сертификата</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не удалось сохранить настройки.
%1</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Anulowano operację.</source>
        <translation>Операция отменена.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Proszę włożyć kartę.</source>
        <translation>Вставьте карту.</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Nie znaleziono żadnego certyfikatu dla obecnych kluczy publicznych. Włóż kartę na którą chcesz nagrać certyfikat!</source>
        <translation>Не найдено ни одного сертификата для имеющихся открытых ключей. Вставьте карту, на которую хотите записать сертификат!</translation>
    </message>
</context>
<context>
    <name>RezedeTolvoActivationDialog</name>
    <message>
        <location filename="../../rezede/RezedeTolvoActivationDialog.cpp" line="+129"/>
        <source>Anulowano operację.</source>
        <translation>Операция отменена.</translation>
    </message>
    <message>
        <location line="-41"/>
        <location line="+77"/>
        <location line="+28"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="-103"/>
        <source>Zainstaluj aplikację „tolvo by Dalvon” na swoim telefonie z systemem Android lub iOS, a następnie wczytaj w tej aplikacji QR Kod zapisany we Wniosku (możesz go wyświetlić poniżej).</source>
        <translation>Установите приложение «tolvo by Dalvon» на свой телефон с Android или iOS, а затем считайте в нём QR-код из Заявления (вы можете просмотреть его ниже).</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Przepisz z Twojego telefonu kod instalacji, wyświetlany przez aplikację tolvo</source>
        <translation>Перепишите с телефона код установки, который показывает приложение tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cofnij</source>
        <translation>Назад</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyświetl Wniosek</source>
        <translation>Показать Заявление</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
    <message>
        <location line="+68"/>
        <source>Błędny kod instalacji tolvo.</source>
        <translation>Неверный код установки tolvo.</translation>
    </message>
    <message>
        <location line="+15"/>
        <source>Nie udało się otworzyć pliku PDF w zewnętrznym programie.</source>
        <translation>Не удалось открыть файл PDF во внешней программе.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Czy chcesz anulować recertyfikację?</source>
        <translation>Вы хотите отменить повторную сертификацию?</translation>
    </message>
</context>
<context>
    <name>RezedeificationCodeDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationCodeDialogForm.h" line="+127"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Podaj kod do odnowienia certyfikatu</source>
        <translation>Укажите код для обновления сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod...</source>
        <translation>Код...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod POK (opcjonalnie)</source>
        <translation>Код POK (необязательно)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Kod POK...</source>
        <translation>Код POK...</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
    <message>
        <location line="-1"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>RezedeificationContractDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationContractDialog.cpp" line="-65"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wniosek o wystawienie certyfikatu</source>
        <translation>Заявление на выдачу сертификата</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Możesz teraz wyświetlić Wniosek o wystawienie certyfikatu. Zawiera on m.in. Twoje hasło do unieważnienia certyfikatu oraz informacje dotyczące przetwarzania przez nas Twoich danych osobowych.</source>
        <translation>Теперь вы можете просмотреть Заявление на выдачу сертификата. Оно содержит, в частности, ваш пароль для отзыва сертификата и информацию об обработке нами ваших персональных данных.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Przy wyświetlaniu wniosku PDF aplikacja Acrobat może zgłaszać problem z niektórymi podpisami. Jest to sytuacja normalna.</source>
        <translation>При просмотре заявления PDF программа Acrobat может сообщать о проблеме с некоторыми подписями. Это нормально.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Wyświetl wniosek</source>
        <translation>Показать заявление</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz wniosek</source>
        <translation>Сохранить заявление</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
    <message>
        <location line="+32"/>
        <source>PDF (*.pdf)</source>
        <translation>PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz podpisany wniosek recertyfikacyjny</source>
        <translation>Сохранить подписанное заявление на повторную сертификацию</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie udało się otworzyć pliku PDF w zewnętrznym programie.</source>
        <translation>Не удалось открыть файл PDF во внешней программе.</translation>
    </message>
</context>
<context>
    <name>RezedeificationForeignCaDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationForeignCaDialog.cpp" line="+77"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskaż ścieżkę do podpisanego wniosku</source>
        <translation>Укажите путь к подписанному заявлению</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wskaż...</source>
        <translation>Выбрать...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Wszystkie (*.*)</source>
        <translation>Все (*.*)</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wybierz podpisany wniosek</source>
        <translation>Выберите подписанное заявление</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Nie znaleziono pliku</source>
        <translation>Файл не найден</translation>
    </message>
</context>
<context>
    <name>RezedeificationManager</name>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+25"/>
        <source>Nie udało sie zainicjować biblioteki PKCS#11</source>
        <translation>Не удалось инициализировать библиотеку PKCS#11</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationApplicationSigner.cpp" line="+71"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+4"/>
        <location line="+315"/>
        <source>Nie udało się wybrać tokenu. </source>
        <translation>Не удалось выбрать токен. </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż kartę z certyfikatem do odnowienia i uruchom ponownie program.</source>
        <translation>Вставьте карту с сертификатом для обновления и перезапустите программу.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd podczas zapamiętania PIN&apos;u do podpisu</source>
        <translation>Ошибка при сохранении PIN-кода для подписи</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nie udało się podpisać Wniosku. </source>
        <translation>Не удалось подписать заявление. </translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie udało się podpisać wniosku o recertyfikację.</source>
        <translation>Не удалось подписать заявление на повторную сертификацию.</translation>
    </message>
    <message>
        <location line="+65"/>
        <source>Na karcie nie ma kluczy.</source>
        <translation>На карте нет ключей.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Za dużo kluczy na karcie</source>
        <translation>Слишком много ключей на карте</translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Nie udało się stworzyć tymczasowego certyfikatu do podpisu.</source>
        <translation>Не удалось создать временный сертификат для подписи.</translation>
    </message>
    <message>
        <location line="+115"/>
        <source>Nie udało się otworzyć pliku do zapisu.</source>
        <translation>Не удалось открыть файл для записи.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="-313"/>
        <source>Włóż nową kartę, na której został rozpoczęty proces odnowienia.</source>
        <translation>Вставьте новую карту, на которой было начато обновление.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż kartę z certyfikatem do odnowienia, na której został rozpoczęty proces odnowienia.</source>
        <translation>Вставьте карту с сертификатом для обновления, на которой было начато обновление.</translation>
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
        <translation>Ошибка</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+7"/>
        <source>Wystąpił błąd podczas logowania do karty.
Czy chcesz spróbować ponownie?</source>
        <translation>При входе на карту произошла ошибка.
Хотите попробовать еще раз?</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+1"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+4"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+0"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-366"/>
        <source>Czy chcesz anulować recertyfikację?</source>
        <translation>Вы хотите отменить повторную сертификацию?</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="+252"/>
        <source>PIN użytkownika jest zablokowany. Odblokuj PIN w programie MORVELAN Signature, a następnie ponownie uruchom proces recertyfikacji.</source>
        <translation>PIN-код пользователя заблокирован. Разблокируйте PIN-код в программе MORVELAN Signature, а затем снова запустите процесс повторной сертификации.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+10"/>
        <source>Proszę włożyć nową kartę.</source>
        <translation>Вставьте новую карту.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż dotychczasową kartę z certyfikatem do odnowienia lub kliknij Dalej w przypadku odnowienia certyfikatu tolvo.</source>
        <translation>Вставьте текущую карту с сертификатом для обновления или нажмите Далее, чтобы обновить сертификат tolvo.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+198"/>
        <location line="+27"/>
        <location filename="../../rezede/RezedeificationCardLogin.cpp" line="-250"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+25"/>
        <location line="+332"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-7"/>
        <source>Anulowano operację.</source>
        <translation>Операция отменена.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="-311"/>
        <source>Nie udało się skasować starego certyfikatu z karty.</source>
        <translation>Не удалось удалить старый сертификат с карты.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie można zarejestrować certyfikatu w magazynie systemowym.</source>
        <translation>Невозможно зарегистрировать сертификат в системном хранилище.</translation>
    </message>
    <message>
        <location line="+212"/>
        <source>Nie znaleziono certyfikatu. </source>
        <translation>Сертификат не найден. </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włóż kartę z certyfikatem do odnowienia lub skonfiguruj token tolvo na tym komputerze.</source>
        <translation>Вставьте карту с сертификатом для обновления или настройте токен tolvo на этом компьютере.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationApplicationSigner.cpp" line="-234"/>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+17"/>
        <source>Nie udało się zapisać w kontekście wybranego certyfikatu.</source>
        <translation>Не удалось сохранить выбранный сертификат в контексте.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationManager.cpp" line="+4"/>
        <source>Niepoprawny format certyfikatu.</source>
        <translation>Неверный формат сертификата.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Włóż kartę z certyfikatem do odnowienia.</source>
        <translation>Вставьте карту с сертификатом для обновления.</translation>
    </message>
    <message>
        <location line="+91"/>
        <source>Certyfikat jest przeterminowany. Odnowienie przeterminowanego certyfikatu nie jest możliwe. </source>
        <translation>Срок действия сертификата истёк. Обновить просроченный сертификат невозможно. </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Certyfikat jest przed terminem ważności. Odnowienie takiego certyfikatu nie jest możliwe. </source>
        <translation>Сертификат ещё не вступил в силу. Обновить такой сертификат невозможно. </translation>
    </message>
    <message numerus="yes">
        <location line="+3"/>
        <source>Stary certyfikat konczy się poźniej niż %n dni. </source>
        <translation>
            <numerusform>Старый сертификат заканчивается позже чем через %n день. </numerusform>
            <numerusform>Старый сертификат заканчивается позже чем через %n дня. </numerusform>
            <numerusform>Старый сертификат заканчивается позже чем через %n дней. </numerusform>
        </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odnowienie takiego certyfikatu od daty końca poprzedniego nie jest możliwe. </source>
        <translation>Обновить такой сертификат с даты окончания предыдущего невозможно. </translation>
    </message>
    <message>
        <location line="+42"/>
        <source>Ten model karty nie jest obsługiwany.</source>
        <translation>Эта модель карты не поддерживается.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Recertyfikacja na taki okres nie jest możliwa</source>
        <translation>Повторная сертификация на такой период невозможна</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>, ponieważ data końca ważności nowego certyfikatu jest późniejsza niż data ważności karty.</source>
        <translation>, так как дата окончания действия нового сертификата позже даты действия карты.</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Nie znaleziono żadnego tokenu dla wybranego wniosku!</source>
        <translation>Не найдено ни одного токена для выбранной заявки!</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+217"/>
        <source>Wystąpił nieznany błąd. </source>
        <translation>Произошла неизвестная ошибка. </translation>
    </message>
    <message>
        <location line="+2"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+2"/>
        <source>Wystąpił nieznany błąd.</source>
        <translation>Произошла неизвестная ошибка.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Certyfikat (*.crt *.cer *.pem)</source>
        <translation>Сертификат (*.crt *.cer *.pem)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>certyfikat</source>
        <translation>сертификат</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Zapisz certyfikat</source>
        <translation>Сохранить сертификат</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas wyboru ścieżki pod którą ma być zapisany certyfikat.</source>
        <translation>Ошибка при выборе пути для сохранения сертификата.</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Wystąpił błąd przy uruchamianiu MORVELAN Tolvo Konfiguracja!!!</source>
        <translation>При запуске MORVELAN Tolvo Конфигурация произошла ошибка!!!</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationNewCardActivation.cpp" line="+71"/>
        <source>Status PIN&apos;u nieznany!</source>
        <translation>Состояние PIN-кода неизвестно!</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>PIN zablokowany!</source>
        <translation>PIN-код заблокирован!</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Błąd pobrania kodu transpotowego. Nie można aktywować nowej karty.</source>
        <translation>Ошибка получения транспортного кода. Невозможно активировать новую карту.</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Błędny kod transportowy. Nie można aktywować nowej karty.</source>
        <translation>Неверный транспортный код. Невозможно активировать новую карту.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="-413"/>
        <location filename="../../rezede/RezedeificationCardWriter.cpp" line="+113"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-18"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="-106"/>
        <source>Otrzymano błędny format odpowiedzi od serwera.</source>
        <translation>Получен ответ сервера в неверном формате.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationCardWriter.cpp" line="+24"/>
        <source>Nie udało się zalogować.</source>
        <translation>Не удалось войти.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nie udało się zainstalować certyfikatu na karcie.</source>
        <translation>Не удалось установить сертификат на карту.</translation>
    </message>
    <message>
        <location line="+28"/>
        <location line="+3"/>
        <source>Nie udało się zapisać nowego certyfikatu.</source>
        <translation>Не удалось сохранить новый сертификат.</translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Wystąpił błąd podczas logowania do karty.</source>
        <translation>При входе на карту произошла ошибка.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+4"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="-74"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+2"/>
        <source>Znaleziono certyfikat dla klucza publicznego: </source>
        <translation>Найден сертификат для открытого ключа: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Trwa weryfikacja wniosku. Zostaniesz powiadomiony mailem, gdy weryfikacja się zakończy.</source>
        <translation>Заявление проверяется. Вы будете уведомлены по электронной почте, когда проверка завершится.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+469"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+50"/>
        <source>Certyfikat ulegający procesowi recertyfikacji ma niepoprawny format.</source>
        <translation>Сертификат, проходящий повторную сертификацию, имеет неверный формат.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+26"/>
        <location line="+9"/>
        <source>Znaleziono certyfikat</source>
        <translation>Сертификат найден</translation>
    </message>
    <message>
        <location line="-8"/>
        <source>
Zostaniesz teraz poproszony o zalogowanie się do karty.</source>
        <translation>
Сейчас вам будет предложено войти на карту.</translation>
    </message>
    <message>
        <location line="+16"/>
        <location line="+8"/>
        <source>MORVELAN Recertyfikacja</source>
        <translation>Повторная сертификация</translation>
    </message>
    <message>
        <location line="-7"/>
        <source>Twój nowy certyfikat będzie ważny od %1.

Uruchom program później, gdy nowy certyfikat będzie już ważny - zostanie on wtedy zainstalowany na karcie. Będziesz mógł to zrobić w dowolnym terminie po tej dacie, nawet gdy bieżący certyfikat nie będzie już ważny.

(Opcjonalne) Jeśli chcesz zapisać nowy certyfikat na dysku naciśnij przycisk zachowaj.</source>
        <translation>Ваш новый сертификат будет действителен с %1.

Запустите программу позже, когда новый сертификат станет действительным, - тогда он будет установлен на карту. Вы можете сделать это в любое время после этой даты, даже когда текущий сертификат уже не будет действителен.

(Необязательно) Если хотите сохранить новый сертификат на диске, нажмите кнопку «Сохранить».</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Certyfikat został poprawnie zapisany do pliku</source>
        <translation>Сертификат успешно сохранён в файл</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-403"/>
        <source>Proszę zainstalować oprogramowanie SAC ze strony Dalvon </source>
        <translation>Установите программное обеспечение SAC с сайта Dalvon </translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Proszę zainstalować oprogramowanie KARVEN ze strony </source>
        <translation>Установите программное обеспечение KARVEN с сайта </translation>
    </message>
    <message>
        <location line="+2"/>
        <source> i uruchomić ponownie MORVELAN Odnowienie certyfikatu.</source>
        <translation> и перезапустите MORVELAN Обновление сертификата.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Brak instalacji tego oprogramowania może spowodować, że karta nie będzie widoczna.</source>
        <translation>Без этого программного обеспечения карта может быть не видна.</translation>
    </message>
    <message>
        <location line="+19"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+56"/>
        <source>Certyfikat został nagrany. </source>
        <translation>Сертификат записан. </translation>
    </message>
    <message>
        <location line="+1"/>
        <location filename="../../rezede/RezedeificationServerInstall.cpp" line="+0"/>
        <source>Procedura odnowienia certyfikatu zakończyła się sukcesem.</source>
        <translation>Обновление сертификата успешно завершено.</translation>
    </message>
    <message>
        <location line="+41"/>
        <source>Anulowano operację</source>
        <translation>Операция отменена</translation>
    </message>
    <message>
        <location line="+39"/>
        <source>Czy kontynuujesz rozpoczęty wcześniej proces przeniesienia certyfikatu i masz już podpisany wniosek o wydanie nowego certyfikatu?</source>
        <translation>Вы продолжаете начатый ранее процесс переноса сертификата и у вас уже есть подписанное заявление на выдачу нового сертификата?</translation>
    </message>
    <message>
        <location line="+105"/>
        <source>Nie znaleziono karty przygotowanej do nagrania nowego certyfikatu. Włóż odpowiednią kartę!</source>
        <translation>Не найдена карта, подготовленная для записи нового сертификата. Вставьте подходящую карту!</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Program podpisze teraz Wniosek o wydanie certyfikatu, używając kluczy z nowej karty. Wciśnij klawisz Dalej.</source>
        <translation>Программа сейчас подпишет заявление на выдачу сертификата ключами новой карты. Нажмите «Далее».</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Program podpisze teraz Wniosek o wydanie certyfikatu, używając Twojego dotychczasowego certyfikatu. Wciśnij klawisz Dalej.</source>
        <translation>Программа сейчас подпишет заявление на выдачу сертификата вашим текущим сертификатом. Нажмите «Далее».</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Podpisz teraz zapisany wniosek w oprogramowaniu, którego używałeś dotychczas.</source>
        <translation>Теперь подпишите сохранённое заявление в программе, которой вы пользовались до сих пор.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Czy chcesz przerwać recertyfikację?</source>
        <translation>Хотите прервать повторную сертификацию?</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+185"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+1"/>
        <source>Możesz wstrzymać bieżący proces i powrócić potem z podpisanym wnioskiem.</source>
        <translation>Вы можете приостановить текущий процесс и вернуться позже с подписанным заявлением.</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+5"/>
        <source>Proces został wstrzymany.</source>
        <translation>Процесс приостановлен.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+231"/>
        <source>Uruchom wtedy program MORVELAN Konfiguracja tolvo i skonfiguruj swój podpis</source>
        <translation>Тогда запустите программу MORVELAN Конфигурация tolvo и настройте свою подпись</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="-195"/>
        <source>Wystąpił błąd podczas weryfikacji podpisów!</source>
        <translation>При проверке подписей произошла ошибка!</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+1"/>
        <source>Uruchom wtedy ponownie program MORVELAN Odnowienie certyfikatu i pobierz swój certyfikat z serwera</source>
        <translation>Тогда снова запустите программу MORVELAN Обновление сертификата и загрузите свой сертификат с сервера</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="+201"/>
        <source>Plik powinien być w formacie PDF!</source>
        <translation>Файл должен быть в формате PDF!</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Rozmiar pliku jest zbyt duży!</source>
        <translation>Файл слишком большой!</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Błąd wewnętrzny!</source>
        <translation>Внутренняя ошибка!</translation>
    </message>
    <message numerus="yes">
        <location line="+52"/>
        <source>Dokument nie zawiera dokładnie %n podpisów!</source>
        <translation>
            <numerusform>Документ не содержит ровно %n подписи!</numerusform>
            <numerusform>Документ не содержит ровно %n подписей!</numerusform>
            <numerusform>Документ не содержит ровно %n подписей!</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+3"/>
        <source>Wniosek jest w trakcie weryfikacji. Zostaniesz powiadomiony mailem, gdy weryfikacja się zakończy i zostanie wystawiony certyfikat</source>
        <translation>Заявление проверяется. Вы получите уведомление по электронной почте, когда проверка завершится и сертификат будет выдан</translation>
    </message>
    <message>
        <location line="-72"/>
        <source>Proces recertyfikacji zakończył się sukcesem, jednak nagranie certyfikatu na kartę zostało anulowane. Aby nagrać certyfikat pobierz go z serwera.</source>
        <translation>Повторная сертификация прошла успешно, но запись сертификата на карту отменена. Чтобы записать сертификат, загрузите его с сервера.</translation>
    </message>
    <message>
        <location line="+82"/>
        <source>Nowy certyfikat tolvo został wystawiony.</source>
        <translation>Новый сертификат tolvo выдан.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Teraz możesz skonfigurować program MORVELAN do używania Twojego nowego certyfikatu. Za chwilę zostanie uruchomiony w tym celu program MORVELAN Konfiguracja tolvo, &#xa0;wybierz polecenie&#xa0;Aktywacja i postępuj zgodnie z instrukcją wyświetlaną przez program.</source>
        <translation>Теперь вы можете настроить MORVELAN для использования нового сертификата. Для этого сейчас будет запущена программа MORVELAN Конфигурация tolvo, &#xa0;выберите команду&#xa0;Активация и следуйте инструкциям программы.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationAgreement.cpp" line="-272"/>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="-68"/>
        <source>Nowy certyfikat został poprawnie wystawiony i zainstalowany na Twojej karcie.</source>
        <translation>Новый сертификат успешно выдан и установлен на вашей карте.</translation>
    </message>
    <message>
        <location filename="../../rezede/RezedeificationRecertify.cpp" line="+18"/>
        <source>Błędny format certyfikatu na karcie.</source>
        <translation>Неверный формат сертификата на карте.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Nowy certyfikat został poprawnie wystawiony i zainstalowany w chmurze (tolvo).</source>
        <translation>Новый сертификат успешно выдан и установлен в облаке (tolvo).</translation>
    </message>
</context>
<context>
    <name>RezedeificationParametersDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationParametersDialog.cpp" line="+74"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Potwierdzono uprawnienie do odnowienia certyfikatu</source>
        <translation>Право на обновление сертификата подтверждено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Program wymiany kart</source>
        <translation>Программа замены карт</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Recertyfikacja z obcego urzędu</source>
        <translation>Повторная сертификация из другого центра</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Okres ważności:</source>
        <translation>Срок действия:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Nośnik klucza:</source>
        <translation>Носитель ключа:</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opcje dodatkowe:</source>
        <translation>Дополнительные параметры:</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+26"/>
        <source>Ukryj numer PESEL</source>
        <translation>Скрыть номер PESEL</translation>
    </message>
    <message>
        <location line="-25"/>
        <source>Dalej</source>
        <translation>Далее</translation>
    </message>
    <message numerus="yes">
        <location line="+17"/>
        <source>pozostający okres ważności
bieżącego certyfikatu (max %n dni)</source>
        <translation>
            <numerusform>оставшийся срок действия
текущего сертификата (макс. %n день)</numerusform>
            <numerusform>оставшийся срок действия
текущего сертификата (макс. %n дня)</numerusform>
            <numerusform>оставшийся срок действия
текущего сертификата (макс. %n дней)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <location line="+34"/>
        <location line="+1"/>
        <source>%n miesięcy</source>
        <translation>
            <numerusform>%n месяц</numerusform>
            <numerusform>%n месяца</numerusform>
            <numerusform>%n месяцев</numerusform>
        </translation>
    </message>
    <message>
        <location line="-27"/>
        <source>Przywróć numer PESEL</source>
        <translation>Восстановить номер PESEL</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>dotychczasowy nośnik</source>
        <translation>текущий носитель</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>nowa karta</source>
        <translation>новая карта</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>chmura (tolvo)</source>
        <translation>облако (tolvo)</translation>
    </message>
</context>
<context>
    <name>RezedeificationSaveCertificateDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationSaveCertificateDialog.cpp" line="+114"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Zapisz certyfikat na dysku</source>
        <translation>Сохранить сертификат на диск</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończ</source>
        <translation>Завершить</translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Nowy certyfikat został poprawnie wystawiony, ale nie udało się odczytać daty początku jego ważności. Zapisz certyfikat na dysku i uruchom ponownie program, gdy stanie się ważny, żeby zainstalować go na Twojej karcie lub w Twojej konfiguracji tolvo.</source>
        <translation>Новый сертификат успешно выпущен, но не удалось прочитать дату начала его действия. Сохраните сертификат на диск и запустите программу снова, когда он станет действительным, чтобы установить его на вашу карту или в вашу конфигурацию tolvo.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Nowy certyfikat został poprawnie wystawiony, ale będzie ważny od daty: </source>
        <translation>Новый сертификат успешно выпущен, но он будет действителен только с даты: </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>. Uruchom ponownie program po tym terminie, żeby zainstalować nowy certyfikat na Twojej karcie lub w Twojej konfiguracji tolvo.</source>
        <translation>. Запустите программу снова после этой даты, чтобы установить новый сертификат на вашу карту или в вашу конфигурацию tolvo.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Pliki certyfikatów (*.crt)</source>
        <translation>Файлы сертификатов (*.crt)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zapisz plik</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 уже существует.
Вы хотите его заменить?</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Wystapił błąd podczas otwierania pliku:
</source>
        <translation>При открытии файла произошла ошибка:
</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Нет прав на запись</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Wystapił błąd podczas zapisywania pliku:
</source>
        <translation>При записи файла произошла ошибка:
</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Certyfikat został poprawnie zapisany do pliku:
</source>
        <translation>Сертификат успешно сохранён в файл:
</translation>
    </message>
</context>
<context>
    <name>RezedeificationTimeDialog</name>
    <message>
        <location filename="../../rezede/RezedeificationTimeDialog.cpp" line="+51"/>
        <source>MORVELAN Odnowienie certyfikatu</source>
        <translation>MORVELAN Обновление сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Od kiedy ma być ważny nowy certyfikat?</source>
        <translation>С какого момента должен действовать новый сертификат?</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Od chwili obecnej</source>
        <translation>С текущего момента</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Od daty zakończenia 
starego certyfikatu
(aplikację trzeba będzie
uruchomić ponownie za jakiś czas)</source>
        <translation>С даты окончания 
старого сертификата
(приложение нужно будет
запустить снова позже)</translation>
    </message>
</context>
<context>
    <name>SelectFilesWizardPage</name>
    <message>
        <location filename="../documents/SelectFilesWizardPage.cpp" line="+47"/>
        <source>Dokumenty xml (*.xml)</source>
        <translation>Документы XML (*.xml)</translation>
    </message>
    <message>
        <location line="-2"/>
        <source>Dokumenty pdf (*.pdf)</source>
        <translation>Документы PDF (*.pdf)</translation>
    </message>
    <message>
        <location line="-4"/>
        <location line="+2"/>
        <source>Pliki z podpisami</source>
        <translation>Файлы с подписями</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wszystkie pliki (*.*)</source>
        <translation>Все файлы (*.*)</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Nie wskazano żadnych plików.</source>
        <translation>Не выбрано ни одного файла.</translation>
    </message>
    <message>
        <location line="+59"/>
        <source>Weryfikowanie podpisów :</source>
        <translation>Проверка подписей :</translation>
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
        <translation>Выберите профиль</translation>
    </message>
</context>
<context>
    <name>SelectTokenDialog</name>
    <message>
        <location filename="../documents/SelectTokenDialog.ui" line="+8"/>
        <location line="+31"/>
        <source>Wybór tokenu</source>
        <translation>Выбор токена</translation>
    </message>
    <message>
        <location filename="../documents/SelectTokenDialog.cpp" line="+33"/>
        <source>Wybierz token</source>
        <translation>Выберите токен</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie wybrano tokenu</source>
        <translation>Токен не выбран</translation>
    </message>
</context>
<context>
    <name>SelectTokenWidget</name>
    <message>
        <location filename="../documents/SelectTokenWidget.ui" line="+8"/>
        <source>Wybór tokenu</source>
        <translation>Выбор токена</translation>
    </message>
</context>
<context>
    <name>SelectUserCertificateDialog</name>
    <message>
        <location filename="../documents/SelectUserCertificateDialog.cpp" line="-129"/>
        <source>Wybór certyfikatu użytkownika</source>
        <translation>Выбор сертификата пользователя</translation>
    </message>
    <message>
        <location line="+48"/>
        <source>Wybierz certyfikat</source>
        <translation>Выберите сертификат</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Nie wybrano certyfikatu</source>
        <translation>Сертификат не выбран</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <location filename="../settings/SettingsDialog.ui" line="+54"/>
        <location filename="../settings/SettingsDialog.cpp" line="+73"/>
        <location line="+40"/>
        <source>Ustawienia</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <location line="+49"/>
        <location filename="../settings/SettingsDialog.cpp" line="+1"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/SettingsDialog.cpp" line="-39"/>
        <location line="+40"/>
        <source>Zapisz</source>
        <translation>Сохранить</translation>
    </message>
    <message>
        <location filename="../settings/SettingsDialog.cpp" line="-41"/>
        <source>Zamknij</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не удалось сохранить настройки.
%1</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Ustawienia zostały zapisane</source>
        <translation>Настройки сохранены</translation>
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
        <translation>Выходные каталоги</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+1"/>
        <source>Przy składaniu podpisu, umieść dokumenty wynikowe we wskazanym katalogu :</source>
        <translation>При подписании сохранять итоговые документы в указанном каталоге:</translation>
    </message>
    <message>
        <location line="+12"/>
        <location line="+19"/>
        <location line="+19"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+3"/>
        <location line="+1"/>
        <location line="+1"/>
        <source>Wskaż...</source>
        <translation>Выбрать...</translation>
    </message>
    <message>
        <location line="-31"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="-4"/>
        <source>Umieść weryfikowane dokumenty we wskazanym katalogu :</source>
        <translation>Сохранять проверенные документы в указанном каталоге:</translation>
    </message>
    <message>
        <location line="+19"/>
        <location filename="../settings/SettingsFilesWidget.cpp" line="+1"/>
        <source>Przy składaniu pieczęci, umieść dokumenty wynikowe we wskazanym katalogu:</source>
        <translation>При наложении печати сохранять итоговые документы в указанном каталоге:</translation>
    </message>
    <message>
        <location filename="../settings/SettingsFilesWidget.cpp" line="-76"/>
        <source>Wybierz katalog</source>
        <translation>Выберите каталог</translation>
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
        <translation>Настройки интерфейса</translation>
    </message>
    <message>
        <location line="+9"/>
        <location filename="../settings/SettingsGeneralWidget.cpp" line="+1"/>
        <source>Język</source>
        <translation>Язык</translation>
    </message>
    <message>
        <location line="+14"/>
        <location filename="../settings/SettingsGeneralWidget.cpp" line="+1"/>
        <source>Użyj wbudowanych okien wyboru pliku</source>
        <translation>Использовать встроенные окна выбора файла</translation>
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
        <translation>Импорт списков CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka do listy CRL</source>
        <translation>Путь к списку CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+4"/>
        <source>Wskaż...</source>
        <translation>Указать...</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>Dodaj listę CRL</source>
        <translation>Добавить список CRL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Import list TSL</source>
        <translation>Импорт списков TSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ścieżka do listy TSL</source>
        <translation>Путь к списку TSL</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Dodaj listę TSL</source>
        <translation>Добавить список TSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pamięć podręczna</source>
        <translation>Кэш</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyczyść pamięć podręczną</source>
        <translation>Очистить кэш</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Wybierz listę CRL</source>
        <translation>Выберите список CRL</translation>
    </message>
    <message>
        <location line="+0"/>
        <location line="+5"/>
        <source>Wszystkie (*.*)</source>
        <translation>Все (*.*)</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Wybierz listę TSL</source>
        <translation>Выберите список TSL</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Niepoprawna ścieżka do pliku z listą CRL!</source>
        <translation>Неверный путь к файлу со списком CRL!</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Pomyślnie wczytano listę CRL</source>
        <translation>Список CRL успешно загружен</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Błąd podczas wczytywania listy CRL:</source>
        <translation>Ошибка при загрузке списка CRL:</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Niepoprawna ścieżka do pliku z listą TSL!</source>
        <translation>Неверный путь к файлу со списком TSL!</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Pomyślnie wczytano listę TSL</source>
        <translation>Список TSL успешно загружен</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Błąd podczas wczytywania listy TSL!</source>
        <translation>Ошибка при загрузке списка TSL!</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>Pamięć podręczna została wyczyszczona.</source>
        <translation>Кэш очищен.</translation>
    </message>
</context>
<context>
    <name>SettingsMrvSealWidget</name>
    <message>
        <location filename="../settings/SettingsMrvSealWidget.cpp" line="+35"/>
        <source>Połączenie z serwerem pieczęci elektronicznej zostało nawiązane</source>
        <translation>Соединение с сервером электронной печати установлено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak hasła do pieczęci</source>
        <translation>Нет пароля к печати</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny login lub hasło</source>
        <translation>Неверный логин или пароль</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przekroczony czas oczekiwania.</source>
        <translation>Превышено время ожидания.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+1"/>
        <source>Wystąpił błąd podczas połączenia</source>
        <translation>Во время соединения произошла ошибка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny identyfikator klucza</source>
        <translation>Неверный идентификатор ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Brak uprawnień do klucza</source>
        <translation>Нет прав на ключ</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny certyfikat SSL</source>
        <translation>Неверный сертификат SSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błąd połączenia przy pomocy SSL</source>
        <translation>Ошибка соединения через SSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Błędny format URL.</source>
        <translation>Неверный формат URL.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie udało się rozpoznać adresu serwera.</source>
        <translation>Не удалось распознать адрес сервера.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zbyt duży rozmiar podpisu.</source>
        <translation>Слишком большой размер подписи.</translation>
    </message>
    <message>
        <location line="+83"/>
        <source>Form</source>
        <translation>Форма</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Konfiguracja serwera pieczęci</source>
        <translation>Конфигурация сервера печати</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Adres serwera MORVELAN Seal:</source>
        <translation>Адрес сервера MORVELAN Seal:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator Pieczęci:</source>
        <translation>Идентификатор печати:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa użytkownika:</source>
        <translation>Имя пользователя:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przetestuj połączenie</source>
        <translation>Проверить соединение</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Wyczyść</source>
        <translation>Очистить</translation>
    </message>
    <message>
        <location line="+85"/>
        <source>Nieznany błąd</source>
        <translation>Неизвестная ошибка</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Uzupełnij wszystkie pola konfiguracji serwera</source>
        <translation>Заполните все поля конфигурации сервера</translation>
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
        <translation>Ввод PIN-кода</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+1"/>
        <source>Każdorazowo pytaj o PIN</source>
        <translation>Каждый раз запрашивать PIN-код</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+1"/>
        <source>Zapamiętaj PIN na określony czas</source>
        <translation>Запомнить PIN-код на заданное время</translation>
    </message>
    <message>
        <location line="+12"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+3"/>
        <source>min.</source>
        <translation>мин.</translation>
    </message>
    <message>
        <location line="+14"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="-1"/>
        <source>Zapamiętaj PIN na czas składania podpisu dla wszystkich wybranych dokumentów</source>
        <translation>Запомнить PIN-код на время подписания всех выбранных документов</translation>
    </message>
    <message>
        <location line="+16"/>
        <location filename="../settings/SettingsPinWidget.cpp" line="+3"/>
        <source>Włączenie opcji zapamiętywania PIN-u spowoduje przechowywanie PIN w pamięci operacyjnej. Może to grozić jego ujawnieniem jeśli aplikacja jest uruchamiana poza bezpiecznym środowiskiem.</source>
        <translation>Включение запоминания PIN-кода приведёт к хранению PIN в оперативной памяти. Это может привести к его раскрытию, если приложение запущено вне безопасной среды.</translation>
    </message>
    <message>
        <location filename="../settings/SettingsPinWidget.cpp" line="-51"/>
        <source>Minimalna wartość to 1</source>
        <translation>Минимальное значение — 1</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Maksymalna wartość to 60</source>
        <translation>Максимальное значение — 60</translation>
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
        <translation>Прокси-сервер</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Używaj ustawień systemowych</source>
        <translation>Использовать системные настройки</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Ustawienia proxy</source>
        <translation>Настройки прокси</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Skonfiguruj proxy</source>
        <translation>Настроить прокси</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Konfiguracja proxy</source>
        <translation>Конфигурация прокси</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Serwer proxy HTTP:</source>
        <translation>HTTP-прокси-сервер:</translation>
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
        <translation>Аутентификация прокси</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nazwa użytkownika:</source>
        <translation>Имя пользователя:</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hasło:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <location line="+74"/>
        <source>Niepoprawne ustawienia proxy!</source>
        <translation>Неверные настройки прокси!</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Czy zapisać ustawienia również dla tolvo?</source>
        <translation>Сохранить настройки также для tolvo?</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Nie zapisano ustawień proxy dla tolvo. Plik z konfiguracją tolvo nie istnieje.</source>
        <translation>Настройки прокси для tolvo не сохранены. Файл конфигурации tolvo не существует.</translation>
    </message>
</context>
<context>
    <name>SettingsSealWidget</name>
    <message>
        <location filename="../settings/SettingsSealWidget.ui" line="+45"/>
        <source>Ustawienia dotyczą pieczęci chmurowej i zdalnej (nie dotyczą pieczęci na kartach).</source>
        <translation>Настройки относятся к облачной и удалённой печати (не относятся к печатям на картах).</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Format i typ podpisu </source>
        <translation>Формат и тип подписи </translation>
    </message>
    <message>
        <location line="+30"/>
        <source>Rozszerzenie</source>
        <translation>Расширение</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Dodaj rozszerzenie</source>
        <translation>Добавить расширение</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Usuń rozszerzenie</source>
        <translation>Удалить расширение</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Opcje rozszerzenia</source>
        <translation>Параметры расширения</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Format podpisu</source>
        <translation>Формат подписи</translation>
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
        <translation>Формат подписи в соответствии со стандартом ETSI TS 101 903</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>XAdES otaczający</source>
        <translation>XAdES обёртывающий</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>XAdES w osobnym pliku</source>
        <translation>XAdES в отдельном файле</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>XAdES otoczony (tylko dla plików XML)</source>
        <translation>XAdES вложенный (только для файлов XML)</translation>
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
        <translation>Формат подписи в соответствии со стандартом ETSI TS 101 733</translation>
    </message>
    <message>
        <location line="-16"/>
        <source>CAdES, CMS w osobnym pliku</source>
        <translation>CAdES, CMS в отдельном файле</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, S/MIME (norma ETSI TS 101 733)</source>
        <translation>CAdES, S/MIME (стандарт ETSI TS 101 733)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>PAdES  (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  (только для файлов PDF) (стандарт ETSI TS 102 778)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+10"/>
        <source>Format podpisu zgodny z normą ETSI TS 102 778</source>
        <translation>Формат подписи в соответствии со стандартом ETSI TS 102 778</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>PAdES  z efektem graficznym (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  с графической подписью (только для файлов PDF) (стандарт ETSI TS 102 778)</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Dodaj znacznik czasu</source>
        <translation>Добавить метку времени</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Algorytm skrótu</source>
        <translation>Алгоритм хеширования</translation>
    </message>
    <message>
        <location filename="../settings/SettingsSealWidget.cpp" line="+301"/>
        <source>Wystąpił błąd podczas zapisu ustawień.</source>
        <translation>При сохранении настроек произошла ошибка.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Wystąpił błąd podczas zapisu ustawień pieczętowania!</source>
        <translation>При сохранении настроек печати произошла ошибка!</translation>
    </message>
</context>
<context>
    <name>SettingsSignatureDialog</name>
    <message>
        <location filename="../settings/SettingsSignatureDialog.ui" line="+100"/>
        <location filename="../settings/SettingsSignatureDialog.cpp" line="+210"/>
        <source>Ustawienia</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <location filename="../settings/SettingsSignatureDialog.cpp" line="-134"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>SettingsSignatureWidget</name>
    <message>
        <location filename="../settings/SettingsSignatureWidget.ui" line="+42"/>
        <source>Format i typ podpisu </source>
        <translation>Формат и тип подписи </translation>
    </message>
    <message>
        <location line="+30"/>
        <location line="+339"/>
        <source>Rozszerzenie</source>
        <translation>Расширение</translation>
    </message>
    <message>
        <location line="-314"/>
        <source>Dodaj rozszerzenie</source>
        <translation>Добавить расширение</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Usuń rozszerzenie</source>
        <translation>Удалить расширение</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Opcje rozszerzenia</source>
        <translation>Параметры расширения</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Format podpisu</source>
        <translation>Формат подписи</translation>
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
        <translation>Формат подписи в соответствии со стандартом ETSI TS 101 903</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>XAdES otaczający</source>
        <translation>XAdES обёртывающий</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>XAdES w osobnym pliku</source>
        <translation>XAdES в отдельном файле</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>XAdES otoczony (tylko dla plików XML)</source>
        <translation>XAdES вложенный (только для файлов XML)</translation>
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
        <translation>Формат подписи в соответствии со стандартом ETSI TS 101 733</translation>
    </message>
    <message>
        <location line="-16"/>
        <source>CAdES, CMS w osobnym pliku</source>
        <translation>CAdES, CMS в отдельном файле</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>CAdES, S/MIME (norma ETSI TS 101 733)</source>
        <translation>CAdES, S/MIME (стандарт ETSI TS 101 733)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>PAdES  (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  (только для файлов PDF) (стандарт ETSI TS 102 778)</translation>
    </message>
    <message>
        <location line="+3"/>
        <location line="+10"/>
        <source>Format podpisu zgodny z normą ETSI TS 102 778</source>
        <translation>Формат подписи в соответствии со стандартом ETSI TS 102 778</translation>
    </message>
    <message>
        <location line="-3"/>
        <source>PAdES  z efektem graficznym (tylko dla plików PDF) (norma ETSI TS 102 778)</source>
        <translation>PAdES  с графической подписью (только для файлов PDF) (стандарт ETSI TS 102 778)</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>ASiC (norma ETSI TS 102 918)</source>
        <translation>ASiC (стандарт ETSI TS 102 918)</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Format podpisu zgodny z normą ETSI TS 102 918</source>
        <translation>Формат подписи в соответствии со стандартом ETSI TS 102 918</translation>
    </message>
    <message>
        <location line="+37"/>
        <source>Dodaj znacznik czasu</source>
        <translation>Добавить метку времени</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Dodaj odpowiedź OCSP</source>
        <translation>Добавить ответ OCSP</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Zakoduj base64 dokumenty xml podczas składania podpisu otaczającego XAdES</source>
        <translation>Кодировать документы XML в base64 при создании обёртывающей подписи XAdES</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Użyj atrybutu &quot;Wskazanie na certyfikat podpisującego&quot; (ang. Signing Certificate) w wersji 2</source>
        <translation>Использовать атрибут &quot;Указание на сертификат подписывающего&quot; (англ. Signing Certificate) версии 2</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Dodaj rodzaj zobowiązania </source>
        <translation>Добавить тип обязательства </translation>
    </message>
    <message>
        <location line="+35"/>
        <source>Algorytmy kryptograficzne</source>
        <translation>Криптографические алгоритмы</translation>
    </message>
    <message>
        <location line="+19"/>
        <source>Algorytm skrótu</source>
        <translation>Алгоритм хеширования</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Algorytm szyfrowania</source>
        <translation>Алгоритм шифрования</translation>
    </message>
    <message>
        <location filename="../settings/SettingsSignatureWidget.cpp" line="+157"/>
        <source>potwierdzenie pochodzenia (proof of origin)</source>
        <translation>подтверждение происхождения (proof of origin)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie otrzymania (proof of receipt)</source>
        <translation>подтверждение получения (proof of receipt)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie dostarczenia (proof of delivery)</source>
        <translation>подтверждение доставки (proof of delivery)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie wysłania/nadania (proof of sender)</source>
        <translation>подтверждение отправки (proof of sender)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>formalne zatwierdzenie (proof of aproval)</source>
        <translation>формальное утверждение (proof of aproval)</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>potwierdzenie utworzenia (proof of creation)</source>
        <translation>подтверждение создания (proof of creation)</translation>
    </message>
    <message>
        <location line="+218"/>
        <source>Wystąpił błąd podczas zapisu ustawień.</source>
        <translation>При сохранении настроек произошла ошибка.</translation>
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
        <translation>Загрузить списки TSL</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobieranie ...</source>
        <translation>Загрузка ...</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <location line="+23"/>
        <source>Nie udało się pobrać listy TSL UE.
%1 (%2)</source>
        <translation>Не удалось загрузить доверенный список ЕС.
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
        <translation>Подписание</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>Pieczętowanie</source>
        <translation>Наложение печати</translation>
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
        <translation>Файлы</translation>
    </message>
    <message>
        <location line="+4"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>Proxy</source>
        <translation>Прокси</translation>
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
        <translation>Сертификаты</translation>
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
        <translation>Общие</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+0"/>
        <source>Aktualizacje</source>
        <translation>Обновления</translation>
    </message>
    <message>
        <location line="+3"/>
        <location filename="../settings/SettingsTabWidget.cpp" line="+1"/>
        <source>Import danych</source>
        <translation>Импорт данных</translation>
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
        <translation>Сертификаты пользователя</translation>
    </message>
    <message>
        <location line="+24"/>
        <source>Ustaw domyślny</source>
        <translation>Сделать по умолчанию</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Resetuj domyślny</source>
        <translation>Сбросить по умолчанию</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Zarejestruj</source>
        <translation>Зарегистрировать</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Wczytaj</source>
        <translation>Загрузить</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Eksportuj</source>
        <translation>Экспортировать</translation>
    </message>
    <message>
        <location line="+10"/>
        <location filename="../settings/SettingsUserCertificateWidget.cpp" line="+64"/>
        <source>Certyfikat urzędu</source>
        <translation>Сертификат центра</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Wczytaj certyfikat urzędu do bazy danych programu.</source>
        <translation>Загрузить сертификат центра в базу данных программы.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Wskaż certyfikat...</source>
        <translation>Выбрать сертификат...</translation>
    </message>
    <message>
        <location filename="../settings/SettingsUserCertificateWidget.cpp" line="-1"/>
        <source>Wczytaj certyfikat urzędu do bazy danych programu</source>
        <translation>Загрузить сертификат центра в базу данных программы</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не удалось сохранить настройки.
%1</translation>
    </message>
    <message>
        <location line="+18"/>
        <source>%1
Kod błędu: %2</source>
        <translation>%1
Код ошибки: %2</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Nie wybrano certyfikatu do eksportowania.</source>
        <translation>Не выбран сертификат для экспорта.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Zapisz plik</source>
        <translation>Сохранить файл</translation>
    </message>
    <message>
        <location line="+6"/>
        <location line="+22"/>
        <location line="+8"/>
        <source>Wystapił błąd podczas zapisywania pliku</source>
        <translation>При сохранении файла произошла ошибка</translation>
    </message>
    <message>
        <location line="-19"/>
        <source>Plik %1 już istnieje.
Czy chcesz go zastąpić?</source>
        <translation>Файл %1 уже существует.
Заменить его?</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>
Brak praw do zapisu</source>
        <translation>
Нет прав на запись</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Certyfikat został porawnie zapisany do pliku.</source>
        <translation>Сертификат успешно сохранён в файл.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Nie wybrano certyfikatu do ustawienia jako domyślny.</source>
        <translation>Не выбран сертификат для установки по умолчанию.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Błąd podczas pobierania ID certyfikatu.</source>
        <translation>Ошибка при получении идентификатора сертификата.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Ten certyfikat jest już ustawiony jako domyślny.</source>
        <translation>Этот сертификат уже установлен по умолчанию.</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Błąd podczas ustawiania domyślnego certyfikatu w rejestrze.</source>
        <translation>Ошибка при установке сертификата по умолчанию в реестре.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Certyfikat został ustawiony jako domyślny.</source>
        <translation>Сертификат установлен по умолчанию.</translation>
    </message>
    <message>
        <location line="+1"/>
        <location line="+10"/>
        <source>Proszę ponownie uruchomić program</source>
        <translation>Пожалуйста, перезапустите программу</translation>
    </message>
    <message>
        <location line="-4"/>
        <source>Błąd podczas resetowania domyślnego certyfikatu.</source>
        <translation>Ошибка при сбросе сертификата по умолчанию.</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Domyślny certyfikat został zresetowany.</source>
        <translation>Сертификат по умолчанию сброшен.</translation>
    </message>
    <message>
        <location line="+8"/>
        <source>Wybierz plik</source>
        <translation>Выберите файл</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>&lt;p&gt;Liczba wczytanych certyfikatów: </source>
        <translation>&lt;p&gt;Количество загруженных сертификатов: </translation>
    </message>
    <message>
        <location line="+4"/>
        <source>&lt;p&gt;Wystąpiły błędy podczas instalacji certyfikatów do bazy danych:&lt;/p&gt;</source>
        <translation>&lt;p&gt;При установке сертификатов в базу данных произошли ошибки:&lt;/p&gt;</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>  ( kod błądu </source>
        <translation>  ( код ошибки </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>  ( błąd odczytu lub błędny format pliku )</source>
        <translation>  ( ошибка чтения или неверный формат файла )</translation>
    </message>
</context>
<context>
    <name>SettingsXmlDocsConfigDialog</name>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigDialog.ui" line="+153"/>
        <source>Konfiguracja podpisu xml</source>
        <translation>Конфигурация подписи xml</translation>
    </message>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigDialog.cpp" line="+26"/>
        <source>Zamknij</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nie udało się zapisać konfiguracji podpisu xml w pliku:
%1</source>
        <translation>Не удалось сохранить конфигурацию подписи xml в файле:
%1</translation>
    </message>
</context>
<context>
    <name>SettingsXmlDocsConfigWidget</name>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigWidget.ui" line="+47"/>
        <source>Zdefiniowane miejsca złożenia podpisu w dokumencie xml:</source>
        <translation>Определённые места размещения подписи в документе xml:</translation>
    </message>
    <message>
        <location line="+44"/>
        <source>Dodaj do konfiguracji</source>
        <translation>Добавить в конфигурацию</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Usuń z konfiguracji</source>
        <translation>Удалить из конфигурации</translation>
    </message>
    <message>
        <location line="+31"/>
        <source>Dodawanie nowej konfiguracji</source>
        <translation>Добавление новой конфигурации</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Nazwa wyświetlana</source>
        <translation>Отображаемое имя</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Nazwa:</source>
        <translation>Имя:</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Xpointer:</source>
        <translation>Xpointer:</translation>
    </message>
    <message>
        <location line="+12"/>
        <source>Opis:</source>
        <translation>Описание:</translation>
    </message>
    <message>
        <location filename="../settings/SettingsXmlDocsConfigWidget.cpp" line="-89"/>
        <source>Dodaj</source>
        <translation>Добавить</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>SignatureAttributesDialog</name>
    <message>
        <location filename="../documents/SignatureAttributesDialog.ui" line="+49"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="+91"/>
        <source>Atrybuty podpisu</source>
        <translation>Атрибуты подписи</translation>
    </message>
    <message>
        <location line="+44"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="+4"/>
        <source>Ostrzeżenie</source>
        <translation>Предупреждение</translation>
    </message>
    <message>
        <location line="+5"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="-2"/>
        <source>Dane zawarte w atrybutach podpisu elektronicznego nie mogą być jednoznacznie interpretowane przez aplikację weryfikującą podpis. Ich interpretacja należy do użytkownika.</source>
        <translation>Данные, содержащиеся в атрибутах электронной подписи, не могут быть однозначно интерпретированы приложением, проверяющим подпись. Их интерпретация остаётся за пользователем.</translation>
    </message>
    <message>
        <location line="+24"/>
        <location filename="../documents/SignatureAttributesDialog.cpp" line="+3"/>
        <source>Atrybuty podpisane</source>
        <translation>Подписанные атрибуты</translation>
    </message>
</context>
<context>
    <name>SignatureInfoDialog</name>
    <message>
        <location filename="../documents/SignatureInfoDialog.ui" line="+53"/>
        <source>Informacje o podpisie</source>
        <translation>Сведения о подписи</translation>
    </message>
    <message>
        <location line="+28"/>
        <source>Zamknij</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>SystemViewer</name>
    <message>
        <location filename="../mainwindow/SystemViewer.cpp" line="+172"/>
        <source>Nie znaleziono programu, który otworzy folder:
%1</source>
        <translation>Не найдена программа, которая откроет папку:
%1</translation>
    </message>
    <message>
        <location line="+11"/>
        <source>Nie znaleziono programu, który otworzy plik:
%1</source>
        <translation>Не найдена программа, которая откроет файл:
%1</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Kopiuj ścieżkę</source>
        <translation>Копировать путь</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Otwórz folder</source>
        <translation>Открыть папку</translation>
    </message>
</context>
<context>
    <name>TSLUtils</name>
    <message>
        <location filename="../settings/TSLUtils.cpp" line="+44"/>
        <source>Unia Europejska</source>
        <translation>Европейский союз</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Austria</source>
        <translation>Австрия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Belgia</source>
        <translation>Бельгия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Bułgaria</source>
        <translation>Болгария</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Cypr</source>
        <translation>Кипр</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Czechy</source>
        <translation>Чехия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niemcy</source>
        <translation>Германия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Dania</source>
        <translation>Дания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Estonia</source>
        <translation>Эстония</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Grecja</source>
        <translation>Греция</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Hiszpania</source>
        <translation>Испания</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Finlandia</source>
        <translation>Финляндия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Francja</source>
        <translation>Франция</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Chorwacja</source>
        <translation>Хорватия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Węgry</source>
        <translation>Венгрия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Irlandia</source>
        <translation>Ирландия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Islandia</source>
        <translation>Исландия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Włochy</source>
        <translation>Италия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Liechtenstein</source>
        <translation>Лихтенштейн</translation>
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
        <translation>Латвия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Malta</source>
        <translation>Мальта</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Holandia</source>
        <translation>Нидерланды</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Norwegia</source>
        <translation>Норвегия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Polska</source>
        <translation>Польша</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Portugalia</source>
        <translation>Португалия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Rumunia</source>
        <translation>Румыния</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Szwecja</source>
        <translation>Швеция</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowenia</source>
        <translation>Словения</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Słowacja</source>
        <translation>Словакия</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anglia</source>
        <translation>Англия</translation>
    </message>
    <message>
        <location line="+70"/>
        <source>Brak listy</source>
        <translation>Нет списка</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Załadowana</source>
        <translation>Загружен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Niezaładowana</source>
        <translation>Не загружен</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nieznany</source>
        <translation>Неизвестно</translation>
    </message>
    <message>
        <location line="+36"/>
        <source>Status</source>
        <translation>Состояние</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Ostatnio pobrana</source>
        <translation>Последняя загрузка</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Adres listy</source>
        <translation>Адрес списка</translation>
    </message>
</context>
<context>
    <name>TokenDetailsWidget</name>
    <message>
        <location filename="../documents/TokenDetailsWidget.cpp" line="+22"/>
        <source>Nazwa: </source>
        <translation>Название: </translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Numer seryjny: </source>
        <translation>Серийный номер: </translation>
    </message>
</context>
<context>
    <name>TolvoAcceptOnDeviceDialog</name>
    <message>
        <location filename="../tolvo/TolvoAcceptOnDeviceDialog.cpp" line="+19"/>
        <source>Uruchom aplikację tolvo na swoim telefonie i zatwierdź operację.</source>
        <translation>Запустите приложение tolvo на своём телефоне и подтвердите операцию.</translation>
    </message>
</context>
<context>
    <name>TolvoAcceptOnDeviceDialogClass</name>
    <message>
        <location filename="../tolvo/TolvoAcceptOnDeviceDialog.ui" line="+59"/>
        <source>Uruchom aplikację tolvo na swoim
telefonie i zatwierdź operację.</source>
        <translation>Запустите приложение tolvo на своём
телефоне и подтвердите операцию.</translation>
    </message>
</context>
<context>
    <name>TolvoActivationDialogClass</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoActivationDialogForm.cpp" line="+100"/>
        <source>MORVELAN Aktywacja tolvo</source>
        <translation>MORVELAN Активация tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Przyjazna nazwa komputera</source>
        <translation>Понятное имя компьютера</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Identyfikator klucza tolvo 
 (z telefonu komórkowego) </source>
        <translation>Идентификатор ключа tolvo 
 (с мобильного телефона) </translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Opis </source>
        <translation>Описание </translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Aktywuj</source>
        <translation>Активировать</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TolvoConfigurationDialog</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoConfigurationDialog.cpp" line="+83"/>
        <source>Nie udało się zapisać ustawień.
%1</source>
        <translation>Не удалось сохранить настройки.
%1</translation>
    </message>
    <message>
        <location line="+27"/>
        <source>Wystąpił błąd odczytu konfiguracji!!! </source>
        <translation>Произошла ошибка чтения конфигурации!!! </translation>
    </message>
    <message>
        <location line="+20"/>
        <source>Nie ma jeszcze pliku konfiguracji usługi podpisu zdalnego %1: zainstaluj pakiet usługi, który umieszcza wzór tego pliku w katalogu etc programu, albo zapisz tam plik otrzymany od dostawcy usługi.</source>
        <translation>Файл конфигурации службы удалённой подписи %1 ещё не создан: установите пакет службы, который помещает шаблон этого файла в каталог etc программы, или сохраните туда файл, полученный от поставщика службы.</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Wystąpił błąd podczas uruchamiania MORVELAN Odnowienie certyfikatu!!!</source>
        <translation>Произошла ошибка при запуске MORVELAN Обновление сертификата!!!</translation>
    </message>
</context>
<context>
    <name>TolvoConfigurationDialogClass</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoConfigurationDialogForm.cpp" line="+95"/>
        <source>MORVELAN Konfiguracja tolvo</source>
        <translation>MORVELAN Конфигурация tolvo</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Aktywacja</source>
        <translation>Активация</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Instalacja certyfikatu odnowionego 
 na innym komputerze</source>
        <translation>Установка сертификата, обновлённого 
 на другом компьютере</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Usuwanie tokenu</source>
        <translation>Удаление токена</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Odnowienie certyfikatu</source>
        <translation>Обновление сертификата</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Język:</source>
        <translation>Язык:</translation>
    </message>
</context>
<context>
    <name>TolvoDeleteTokenMainWindow</name>
    <message>
        <location filename="../tolvo/TolvoDeleteTokenMainWindow.cpp" line="-257"/>
        <source>Brak karty</source>
        <translation>Нет карты</translation>
    </message>
    <message>
        <location line="+191"/>
        <source>Błąd podczas pobierania ID certyfikatu.</source>
        <translation>Ошибка при получении идентификатора сертификата.</translation>
    </message>
    <message>
        <location line="+13"/>
        <source>Błąd podczas resetowania domyślnego certyfikatu.</source>
        <translation>Ошибка при сбросе сертификата по умолчанию.</translation>
    </message>
    <message>
        <location line="+66"/>
        <location line="+37"/>
        <source>Nie znaleziono wybranego tokenu w pliku konfiguracyjnym.</source>
        <translation>Выбранный токен не найден в файле конфигурации.</translation>
    </message>
    <message>
        <location line="+6"/>
        <source>Nie udało się zapisać pliku konfiguracyjnego. Token nie został usunięty.</source>
        <translation>Не удалось сохранить файл конфигурации. Токен не удалён.</translation>
    </message>
    <message>
        <location line="+7"/>
        <source>Certyfikat został usunięty oraz zresetowano ustawienia domyślnego certyfikatu. Proszę ponownie uruchomić program MORVELAN Signature, aby zmiany zostały zastosowane.</source>
        <translation>Сертификат удалён, настройки сертификата по умолчанию сброшены. Перезапустите программу MORVELAN Signature, чтобы изменения вступили в силу.</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Certyfikat został usunięty.</source>
        <translation>Сертификат удалён.</translation>
    </message>
    <message>
        <location filename="../tolvo/TolvoDeleteTokenMainWindowForm.cpp" line="+76"/>
        <source>PKCS#11</source>
        <translation>PKCS#11</translation>
    </message>
    <message>
        <location line="+43"/>
        <source>Certyfikat</source>
        <translation>Сертификат</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Certyfikat jest zarejestrowany w systemie.</source>
        <translation>Сертификат зарегистрирован в системе.</translation>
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
        <translation>Название:</translation>
    </message>
    <message>
        <location line="-21"/>
        <location line="+24"/>
        <source>Producent:</source>
        <translation>Производитель:</translation>
    </message>
    <message>
        <location line="-20"/>
        <source>Model:</source>
        <translation>Модель:</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Czytnik</source>
        <translation>Считыватель</translation>
    </message>
</context>
<context>
    <name>TolvoDeleteTokenToolBar</name>
    <message>
        <location filename="../tolvo/TolvoDeleteTokenToolBar.cpp" line="+17"/>
        <source>Odśwież widok</source>
        <translation>Обновить вид</translation>
    </message>
    <message>
        <location line="+9"/>
        <source>Skasuj token</source>
        <translation>Удалить токен</translation>
    </message>
</context>
<context>
    <name>TolvoInstallCertDialog</name>
    <message>
        <location filename="../../morvelan-tolvoConfiguration/TolvoInstallCertDialogForm.cpp" line="+87"/>
        <source>MORVELAN Konfiguracja tolvo</source>
        <translation>MORVELAN Конфигурация tolvo</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Instalacja certyfikatu odnowionego na innym komputerze</source>
        <translation>Установка сертификата, обновлённого на другом компьютере</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Identyfikator klucza</source>
        <translation>Идентификатор ключа</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Pobierz i zainstaluj</source>
        <translation>Загрузить и установить</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Anuluj</source>
        <translation>Отмена</translation>
    </message>
</context>
<context>
    <name>TolvoPinDialog</name>
    <message>
        <location filename="../tolvo/TolvoPinDialog.ui" line="+48"/>
        <location filename="../tolvo/TolvoPinDialog.cpp" line="+53"/>
        <source>Wprowadź PIN podpisu</source>
        <translation>Введите PIN-код подписи</translation>
    </message>
    <message>
        <location line="+13"/>
        <location filename="../tolvo/TolvoPinDialog.cpp" line="+2"/>
        <source>Uruchom aplikację tolvo na swoim telefonie
i wprowadź PIN podpisu wyświetlany na ekranie.</source>
        <translation>Запустите приложение tolvo на своём телефоне
и введите PIN-код подписи, показанный на экране.</translation>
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
        <translation>О программе</translation>
    </message>
    <message>
        <location line="+15"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>wersja </source>
        <translation>версия </translation>
    </message>
    <message>
        <location line="+21"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>kompilacja </source>
        <translation>сборка </translation>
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
        <translation>Автоматически проверять при запуске программы</translation>
    </message>
    <message>
        <location line="+8"/>
        <location filename="../settings/UpdateWidget.cpp" line="+1"/>
        <source>Sprawdź aktualizacje</source>
        <translation>Проверить обновления</translation>
    </message>
    <message>
        <location filename="../settings/UpdateWidget.cpp" line="-27"/>
        <source>Aktualizacja nie została sprawdzona, ponieważ nie skonfigurowano adresu serwera</source>
        <translation>Обновления не проверены, так как не настроен адрес сервера</translation>
    </message>
</context>
<context>
    <name>UserSelectDetachedFilesDialog</name>
    <message>
        <location filename="../documents/UserSelectDetachedFilesDialog.cpp" line="+154"/>
        <source>Wskaż położenie dokumentów</source>
        <translation>Укажите расположение документов</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Nie wszystkie dokumenty odłączone zostały odnalezione. Wskaż położenie dokumentów umieszczonych na poniższej liście.</source>
        <translation>Не все отделённые документы найдены. Укажите расположение документов из списка ниже.</translation>
    </message>
    <message>
        <location line="+14"/>
        <source>Dokument</source>
        <translation>Документ</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Położenie dokumentu</source>
        <translation>Расположение документа</translation>
    </message>
    <message>
        <location line="+10"/>
        <source>Nie znaleziono...</source>
        <translation>Не найдено...</translation>
    </message>
</context>
<context>
    <name>UserSelectDetachedFilesTreeWidget</name>
    <message>
        <location line="-124"/>
        <source>Wybierz plik</source>
        <translation>Выберите файл</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Wskaż dokument</source>
        <translation>Укажите документ</translation>
    </message>
</context>
<context>
    <name>UserSelectLongConvertDocumentsDialog</name>
    <message>
        <location filename="../documents/UserSelectLongConvertDocumentsDialog.cpp" line="+61"/>
        <source>Przekształcanie do postaci LONG</source>
        <translation>Преобразование в форму LONG</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Lista dokumentów zweryfikowanych poprawnie.</source>
        <translation>Список успешно проверенных документов.</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Plik</source>
        <translation>Файл</translation>
    </message>
    <message>
        <location line="+16"/>
        <source>Nie wybrano żadnego dokumentu.</source>
        <translation>Не выбран ни один документ.</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Debug Message : To wywołanie nie powinno sie zdarzyc!</source>
        <translation>Debug Message : Этот вызов не должен происходить!</translation>
    </message>
</context>
<context>
    <name>VerifyResultWizardPage</name>
    <message>
        <location filename="../documents/VerifyResultWizardPage.cpp" line="+85"/>
        <source>Błąd weryfikacji podpisu: </source>
        <translation>Ошибка проверки подписи: </translation>
    </message>
    <message>
        <location line="+51"/>
        <source>Brak podpisów, do których można dodać kontrasygnatę.</source>
        <translation>Нет подписей, к которым можно добавить контрподпись.</translation>
    </message>
    <message>
        <location line="+26"/>
        <source>Składanie kontrasygnaty :</source>
        <translation>Наложение контрподписи :</translation>
    </message>
    <message>
        <location line="+101"/>
        <source>Uwaga!!!</source>
        <translation>Внимание!!!</translation>
    </message>
    <message>
        <location line="+4"/>
        <source>Co najmniej jeden z weryfikowanych podpisów nie został oznakowany czasem. Podpisy oznaczone jako poprawnie zweryfikowane mają wartość dowodową, o ile potrafimy udowodnić, że zostały złożone przed określonym czasem.</source>
        <translation>По крайней мере одна из проверенных подписей не имеет метки времени. Подписи, отмеченные как успешно проверенные, имеют доказательную силу, если мы можем доказать, что они были созданы до определённого времени.</translation>
    </message>
</context>
<context>
    <name>VerifySignatureWizard</name>
    <message>
        <location filename="../documents/VerifySignatureWizard.cpp" line="+66"/>
        <source>Lista plików</source>
        <translation>Список файлов</translation>
    </message>
    <message>
        <location line="+2"/>
        <source>Weryfikacja zakończona</source>
        <translation>Проверка завершена</translation>
    </message>
    <message>
        <location line="+62"/>
        <source>Żaden z podpisów nie został poprawnie zweryfikowany.
Przekształcone do postaci LONG mogą zostać tylko poprawnie zweryfikowane podpisy.</source>
        <translation>Ни одна из подписей не была успешно проверена.
В форму LONG можно преобразовать только успешно проверенные подписи.</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Odszyfruj i zweryfikuj</source>
        <translation>Расшифровать и проверить</translation>
    </message>
    <message>
        <location line="+0"/>
        <source>Weryfikacja podpisu</source>
        <translation>Проверка подписи</translation>
    </message>
    <message>
        <location line="+3"/>
        <source>Utwórz postać LONG</source>
        <translation>Создать форму LONG</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Utwórz postać archiwalną</source>
        <translation>Создать архивную форму</translation>
    </message>
    <message>
        <location line="+25"/>
        <source>Dodawanie postaci archiwalnej</source>
        <translation>Добавление архивной формы</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Przekształcanie do postaci LONG</source>
        <translation>Преобразование в форму LONG</translation>
    </message>
    <message>
        <location line="+5"/>
        <source>Lista plików z podpisami</source>
        <translation>Список файлов с подписями</translation>
    </message>
    <message>
        <location line="+17"/>
        <source>Zakończono dodawanie postaci archiwalnej</source>
        <translation>Добавление архивной формы завершено</translation>
    </message>
    <message>
        <location line="+1"/>
        <source>Zakończono konwertowanie do postaci LONG</source>
        <translation>Преобразование в форму LONG завершено</translation>
    </message>
</context>
<context>
    <name>XmlDocumentTypeComboBox</name>
    <message>
        <location filename="../settings/XmlDocumentTypeComboBox.cpp" line="+41"/>
        <source>Dodaj nowy ...</source>
        <translation>Добавить новый ...</translation>
    </message>
</context>
</TS>
