// Alerts: the English texts for users as one table, and the two-byte message
// read from partial input and written back.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "src/src/tls/alertmsg.h"
#include "src/src/tls/tls_socket.h"

using namespace TLSAPI;

namespace {

using Bytes = std::vector<unsigned char>;

TEST(TlsAlertText, LevelThenDescription)
{
    struct Case {
        int level, description;
        const char* text;
    } cases[] = {
        {2, 40, "Level: FATAL, Description: HANDSHAKE FAILURE"},
        {1, 0, "Level: WARNING, Description: CLOSE NOTIFY"},
        {3, 47, "Level: UNKNOWN, Description: ILLEGAL PARAMETER"},
        {0, 10, "Level: UNKNOWN, Description: UNEXPECTED MESSAGE"},
        {2, 20, "Level: FATAL, Description: BAD RECORD MAC"},
        {2, 21, "Level: FATAL, Description: DECRYPTION FAILED"},
        {2, 22, "Level: FATAL, Description: RECORD OVERFLOW"},
        {2, 30, "Level: FATAL, Description: DECOMPRESION FAILURE"},
        {2, 42, "Level: FATAL, Description: BAD CERTIFICATE"},
        {2, 43, "Level: FATAL, Description: UNSUPPORTED CERTIFICATE"},
        {2, 44, "Level: FATAL, Description: CERTIFICATE REVOKED"},
        {2, 45, "Level: FATAL, Description: CERTIFICATE EXPIRED"},
        {2, 46, "Level: FATAL, Description: CERTIFICATE UNKNOWN"},
        {2, 48, "Level: FATAL, Description: UNKNOWN CA"},
        {2, 49, "Level: FATAL, Description: ACCESS DENIDED"},
        {2, 50, "Level: FATAL, Description: DECODE ERROR"},
        {2, 51, "Level: FATAL, Description: DECRYPT ERROR"},
        {2, 60, "Level: FATAL, Description: EXPORT RESTRICTION"},
        {2, 70, "Level: FATAL, Description: PROTOCOL VERSION"},
        {2, 71, "Level: FATAL, Description: INSUFFICIENT SECURITY"},
        {2, 80, "Level: FATAL, Description: INTERNAL ERROR"},
        {1, 90, "Level: WARNING, Description: USER CANCELED"},
        {1, 100, "Level: WARNING, Description: NO RENEGOTIATION"},
        // The registrations after TLS 1.2.
        {2, 116, "Level: FATAL, Description: CERTIFICATE REQUIRED"},
        {2, 86, "Level: FATAL, Description: INAPPROPRIATE FALLBACK"},
        {2, 109, "Level: FATAL, Description: MISSING EXTENSION"},
        {2, 110, "Level: FATAL, Description: UNSUPPORTED EXTENSION"},
        {2, 112, "Level: FATAL, Description: UNRECOGNIZED NAME"},
        {2, 113, "Level: FATAL, Description: BAD CERTIFICATE STATUS RESPONSE"},
        {2, 115, "Level: FATAL, Description: UNKNOWN PSK IDENTITY"},
        {2, 120, "Level: FATAL, Description: NO APPLICATION PROTOCOL"},
        // The SSL 3.0 code and unassigned ones have no text of their own.
        {2, 41, "Level: FATAL, Description: UNKNOWN"},
        {2, 114, "Level: FATAL, Description: UNKNOWN"},
        {2, 255, "Level: FATAL, Description: UNKNOWN"},
        {-1, -1, "Level: UNKNOWN, Description: UNKNOWN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlertMsg::GetAlertText(c.level, c.description), c.text) << c.level << "/" << c.description;
        EXPECT_EQ(AlertMsg(c.level, c.description).getAlertText(), c.text);
    }
}

// The socket layer's texts of every registered alert: each has a text of its
// own in both forms, none the fallback for unknown codes.
TEST(TlsAlertText, SocketTextsOfEveryAlert)
{
    struct Case {
        int description;
        const char* text;
    } cases[] = {
        {86, "Niedozwolony powrót do starszej wersji protokołu TLS"},
        {90, "Uzgadnianie połączenia TLS przerwane przez użytkownika"},
        {109, "Brak wymaganego rozszerzenia TLS"},
        {110, "Nieobsługiwane rozszerzenie TLS"},
        {112, "Nieznana nazwa serwera"},
        {113, "Błędna odpowiedź o statusie certyfikatu"},
        {115, "Nieznany identyfikator klucza PSK"},
        {116, "Wymagany certyfikat klienta"},
        {120, "Brak wspólnego protokołu aplikacji"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(ZUDAVARUVO::getTlsErrTxt(c.description), c.text);
        const std::string alert = getAlertText(2, c.description);
        EXPECT_EQ(alert.rfind("Poziom: Błąd krytyczny, Opis: ", 0), 0u) << alert;
        EXPECT_NE(alert, "Poziom: Błąd krytyczny, Opis: Nieznany błąd");
    }
    EXPECT_EQ(getAlertText(2, 116), "Poziom: Błąd krytyczny, Opis: Wymagany certyfikat klienta");
    EXPECT_EQ(getAlertText(1, 112), "Poziom: Ostrzeżenie, Opis: Nieznana nazwa serwera");
    // Every registered code, whichever way it goes, reads as a sentence in
    // both forms, not as its identifier.
    for (int code : {0, 10, 20, 21, 22, 30, 40, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 60, 70, 71, 80, 86, 90, 100,
                     109, 110, 112, 113, 115, 116, 120}) {
        SCOPED_TRACE(code);
        const std::string socketText = ZUDAVARUVO::getTlsErrTxt(code);
        const std::string alert = getAlertText(2, code);
        for (const std::string& t : {socketText, alert.substr(alert.find("Opis: ") + 6)}) {
            EXPECT_NE(t.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << t;
            EXPECT_EQ(t.find('_'), std::string::npos) << t;
        }
        EXPECT_NE(socketText, "Unknown error");
        EXPECT_NE(alert, "Poziom: Błąd krytyczny, Opis: Nieznany błąd");
        EXPECT_NE(AlertMsg::GetAlertText(2, code), "Level: FATAL, Description: UNKNOWN");
    }
    EXPECT_EQ(ZUDAVARUVO::getTlsErrTxt(22), "Błędna długość ramki protokołu TLS");
    EXPECT_EQ(ZUDAVARUVO::getTlsErrTxt(71), "Niewystarczający poziom bezpieczeństwa parametrów sesji TLS");
    // Unassigned codes keep the fallback.
    for (int code : {41, 111, 114, 117, 121}) {
        EXPECT_EQ(ZUDAVARUVO::getTlsErrTxt(code), "Unknown error") << code;
        EXPECT_EQ(getAlertText(2, code), "Poziom: Błąd krytyczny, Opis: Nieznany błąd") << code;
    }
}

TEST(TlsAlertMsg, ReadsThePairOnlyWhenBothBytesArrived)
{
    InputBuffer in;
    TLSMsg* out = nullptr;
    EXPECT_EQ(AlertMsg::ReadAlertMsg(in, &out), 1);
    in.add(Bytes{0x02}.data(), 1);
    EXPECT_EQ(AlertMsg::ReadAlertMsg(in, &out), 1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(in.pos, 0u);  // the level byte waits for its description
    in.add(Bytes{0x28, 0x01}.data(), 2);
    ASSERT_EQ(AlertMsg::ReadAlertMsg(in, &out), 0);
    std::unique_ptr<TLSMsg> msg(out);
    auto* alert = dynamic_cast<AlertMsg*>(msg.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->level, ALERT_LEVEL_FATAL);
    EXPECT_EQ(alert->description, ALERT_HANDSHAKE_FAILURE);
    EXPECT_EQ(alert->contentType, CT_ALERT);
    EXPECT_EQ(in.pos, 2u);

    AlertMsg direct;
    InputBuffer cut(Bytes{0x01}.data(), 1);
    EXPECT_EQ(direct.read(cut), 1);
}

TEST(TlsAlertMsg, WritesAnyByteValues)
{
    struct Case {
        int level, description;
        Bytes wire;
    } cases[] = {{2, 80, {0x02, 0x50}}, {1, 0, {0x01, 0x00}}, {0xFF, 0xFE, {0xFF, 0xFE}}};
    for (const Case& c : cases) {
        AlertMsg a(c.level, c.description);
        OutputBuffer out;
        a.write(out);
        EXPECT_EQ(Bytes(out.data.begin(), out.data.end()), c.wire);
        EXPECT_EQ(a.getSize(), 2u);
        InputBuffer in(c.wire.data(), c.wire.size());
        TLSMsg* got = nullptr;
        ASSERT_EQ(AlertMsg::ReadAlertMsg(in, &got), 0);
        std::unique_ptr<TLSMsg> owned(got);
        EXPECT_EQ(static_cast<AlertMsg*>(got)->level, c.level);
        EXPECT_EQ(static_cast<AlertMsg*>(got)->description, c.description);
    }
}

}  // namespace
