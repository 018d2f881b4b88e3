// The vendor PIN and token-data operations of the application object, card
// initialisation by reader name and the descriptions of return codes.
#include <cstdio>
#include <cstring>

#include "src/pkcs11/pkcs11impl/front/app.h"

// The card-token prologue of the session-based vendor operations.
#define P11_VENDOR_PROLOGUE()                                  \
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;       \
  CallLock guard(*this, Reach::Session, h);                    \
  if (guard.rv != CKR_OK) return guard.rv;                     \
  CPkcs11Session* s = FindSession(h);                          \
  if (!s) return CKR_SESSION_HANDLE_INVALID;                   \
  const CK_SLOT_ID slot = s->m_slotId;                         \
  if (IsCloudSlot(slot)) return CKR_GENERAL_ERROR;             \
  CPkcs11Token* token;                                         \
  CK_RV card;                                                  \
  CK_RV rv = CheckCardToken(slot, &token, &card);              \
  if (rv != CKR_OK) return rv;                                 \
  (void)card;

CK_RV CPkcs11App::KARVEN_PKCS11_GetPinList(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE* pPinList, CK_ULONG* pulCount)
{
  if (!pulCount) return CKR_ARGUMENTS_BAD;
  P11_VENDOR_PROLOGUE()
  PointerList pins(16);
  rv = token->GetPinList(&pins);
  if (rv != CKR_OK) return CleanupIfNeeded(rv, slot);
  for (__ListPosition* p = pins.GetHeadPosition(); p; p = p->pNodeNext)
    if (token->GetPinHandle(p->pElement) == 0)
      token->SetHandleForObject(p->pElement, GetNextFreeObjectHandleAndUpdate(), false);
  const CK_ULONG count = static_cast<CK_ULONG>(pins.GetCount());
  if (!pPinList) {
    *pulCount = count;
    return CKR_OK;
  }
  if (*pulCount < count) {
    *pulCount = count;
    return CKR_BUFFER_TOO_SMALL;
  }
  // The user PIN first, the SO PIN second, then the others in the token's order.
  void* user = token->GetPinObjectByType(CKU_USER);
  void* so = token->GetPinObjectByType(CKU_SO);
  CK_ULONG n = 0;
  if (user && pins.Find(user)) pPinList[n++] = token->GetPinHandle(user);
  if (so && so != user && pins.Find(so)) pPinList[n++] = token->GetPinHandle(so);
  for (__ListPosition* p = pins.GetHeadPosition(); p && n < count; p = p->pNodeNext)
    if (p->pElement != user && p->pElement != so) pPinList[n++] = token->GetPinHandle(p->pElement);
  *pulCount = n;
  return CKR_OK;
}

CK_RV CPkcs11App::KARVEN_PKCS11_GetPinInfo(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_KARVEN_PIN_INFO* pPinInfo)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pPinInfo) return CKR_ARGUMENTS_BAD;
  P11_VENDOR_PROLOGUE()
  return CleanupIfNeeded(token->GetPinInfo(hPin, pPinInfo), slot);
}

CK_RV CPkcs11App::KARVEN_PKCS11_GetPinStatus(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_ULONG* pPinStatus)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pPinStatus) return CKR_ARGUMENTS_BAD;
  P11_VENDOR_PROLOGUE()
  int st = -1;
  rv = token->GetPinStatus(hPin, &st);
  long status;
  if (rv == CKR_OK || rv == CKR_PIN_EXPIRED) {
    status = st > 0 ? st : (st == 0 ? CKS_KARVEN_PIN_STATUS_OK : CKS_KARVEN_PIN_STATUS_UNAVAILABLE);
  } else if (rv == CKR_PIN_LOCKED) {
    status = CKS_KARVEN_PIN_BLOCKED;
    rv = CKR_OK;
  } else if (rv == CKR_USER_PIN_NOT_INITIALIZED) {
    status = CKS_KARVEN_PIN_NOT_INITIALIZED;
    rv = CKR_OK;
  } else {
    status = CKS_KARVEN_PIN_STATUS_UNAVAILABLE;
  }
  *pPinStatus = static_cast<CK_ULONG>(status);
  return CleanupIfNeeded(rv, slot);
}

CK_RV CPkcs11App::KARVEN_PKCS11_InitPin(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_UTF8CHAR* pProtectingPin,
                                        CK_ULONG ulProtectingPinLen, CK_UTF8CHAR* pNewPin, CK_ULONG ulNewPinLen,
                                        CK_UTF8CHAR* pPuk, CK_ULONG ulPukLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if ((!pProtectingPin && ulProtectingPinLen) || (!pNewPin && ulNewPinLen) || (!pPuk && ulPukLen))
    return CKR_ARGUMENTS_BAD;
  P11_VENDOR_PROLOGUE()
  return CleanupIfNeeded(
      token->InitPin(hPin, pProtectingPin, ulProtectingPinLen, pNewPin, ulNewPinLen, pPuk, ulPukLen), slot);
}

CK_RV CPkcs11App::KARVEN_PKCS11_ChangePin(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_UTF8CHAR* pOldPin,
                                          CK_ULONG ulOldPinLen, CK_UTF8CHAR* pNewPin, CK_ULONG ulNewPinLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if ((!pOldPin && ulOldPinLen) || (!pNewPin && ulNewPinLen)) return CKR_ARGUMENTS_BAD;
  P11_VENDOR_PROLOGUE()
  return CleanupIfNeeded(token->ChangePin(hPin, pOldPin, ulOldPinLen, pNewPin, ulNewPinLen), slot);
}

CK_RV CPkcs11App::KARVEN_PKCS11_UnblockPin(CK_SESSION_HANDLE h, CK_OBJECT_HANDLE hPin, CK_UTF8CHAR* pPuk,
                                           CK_ULONG ulPukLen, CK_UTF8CHAR* pNewPin, CK_ULONG ulNewPinLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if ((!pPuk && ulPukLen) || (!pNewPin && ulNewPinLen)) return CKR_ARGUMENTS_BAD;
  P11_VENDOR_PROLOGUE()
  return CleanupIfNeeded(token->UnblockPin(hPin, pPuk, ulPukLen, pNewPin, ulNewPinLen), slot);
}

#undef P11_VENDOR_PROLOGUE

CK_RV CPkcs11App::KARVEN_PKCS11_GetTokenData(CK_SESSION_HANDLE h, CK_ATTRIBUTE_TYPE dataType, CK_BYTE* pData,
                                             CK_ULONG* pulDataLen)
{
  if (!pulDataLen) return CKR_ARGUMENTS_BAD;
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return m_CloudManager.getTokenAttribute(h, dataType, pData, pulDataLen);
  CPkcs11Token* token;
  CK_RV card;
  const CK_RV rv = CheckCardToken(slot, &token, &card);
  if (rv != CKR_OK) return rv;
  return CleanupIfNeeded(token->GetTokenAttribute(dataType, pData, pulDataLen), slot);
}

CK_RV CPkcs11App::KARVEN_PKCS11_SetTokenData(CK_SESSION_HANDLE h, CK_ATTRIBUTE_TYPE dataType, CK_BYTE* pData,
                                             CK_ULONG ulDataLen)
{
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  if (!pData && ulDataLen != 0) return CKR_ARGUMENTS_BAD;
  CallLock guard(*this, Reach::Session, h);
  if (guard.rv != CKR_OK) return guard.rv;
  CPkcs11Session* s = FindSession(h);
  if (!s) return CKR_SESSION_HANDLE_INVALID;
  if (!CPkcs11Session::IsSessionRW(s->m_state)) return CKR_SESSION_READ_ONLY;
  const CK_SLOT_ID slot = s->m_slotId;
  if (IsCloudSlot(slot)) return CKR_GENERAL_ERROR;
  CPkcs11Token* token = FindTokenBySlotId(slot);
  if (!token) return CKR_GENERAL_ERROR;
  // The activation of a card is one of the token-data writes.
  const CK_RV present = token->IsTokenPresent();
  if (present != CKR_OK && present != CKR_INTERNAL_CARD_NOT_ACTIVATED) return CleanupIfNeeded(present, slot);
  if (token->WasTokenReplaced()) {
    token->ClearReplacedMark();
    return CleanupIfNeeded(CKR_SESSION_CLOSED, slot);
  }
  const CK_RV rv = token->SetTokenAttribute(dataType, pData, ulDataLen);
  // The activation ends the token's login: the sessions follow it.
  if (dataType == CKA_KARVEN_NOT_ACTIVATED) SetSessionsUserLoginStatus(slot, token->IsLoggedIn());
  return CleanupIfNeeded(rv, slot);
}

CK_RV CPkcs11App::InitCard(CK_UTF8CHAR* readerName, CK_UTF8CHAR* soPin, CK_ULONG soPinLen, const char* params)
{
  SetInitializeCardLastErrorDescription(nullptr);
  if (!IsApiInit()) return CKR_CRYPTOKI_NOT_INITIALIZED;
  CallLock guard(*this, Reach::All);
  if (guard.rv != CKR_OK) return guard.rv;
  const char* reader = readerName ? reinterpret_cast<const char*>(readerName) : "";
  CK_UTF8CHAR name[64];
  std::memset(name, ' ', sizeof name);
  const std::size_t n = strnlen(reader, sizeof name);
  std::memcpy(name, reader, n);
  const CK_ULONG count = GetSlotCount();
  for (CK_ULONG i = 0; i < count; ++i) {
    CPkcs11Slot* slot = GetSlotByIndex(static_cast<int>(i));
    if (!slot) continue;
    CK_SLOT_INFO info;
    std::memset(&info, 0, sizeof info);
    const CK_RV rv = slot->GetSlotInfo(&info);
    const CK_SLOT_ID id = slot->GetSlotId();
    CPkcs11Token* token = slot->GetToken();
    const bool match = std::memcmp(info.slotDescription, name, sizeof name) == 0;
    if (match) {
      if (!token) {
        CloseAllSessions_unlocked(id);
        // A reader without token initialises nothing: never a success.
        const CK_RV r = rv == CKR_OK ? CKR_TOKEN_NOT_PRESENT : rv;
        SetInitializeCardLastErrorDescription(GetPkcs11ErrorString(r));
        return r;
      }
      const CK_RV r = token->InitTokenWithParams(soPin, soPinLen, params, nullptr);
      if (r == CKR_OK) return CKR_OK;
      const char* text = token->GetLastErrorDescription();
      SetInitializeCardLastErrorDescription(text && *text ? text : GetPkcs11ErrorString(r));
      // The internal card codes never leave the module.
      return CleanupIfNeeded(r, id, true);
    }
    if (!token) {
      CloseAllSessions_unlocked(id);
    } else if (!(info.flags & CKF_TOKEN_PRESENT) || token->IsTokenPresent() == CKR_TOKEN_NOT_RECOGNIZED) {
      CloseAllSessions_unlocked(id);
      token->ClearReplacedMark();
    }
  }
  char text[160];
  std::snprintf(text, sizeof text, "Reader named '%.100s' not found", reader);
  SetInitializeCardLastErrorDescription(text);
  return CKR_SLOT_ID_INVALID;
}

namespace {

struct ErrorText {
  CK_RV code;
  const char* text;
};

// Searched in order; the first row of a code wins.
constexpr ErrorText kErrorTexts[] = {
    {CKR_OK, "Operacja zakonczona pomyślnie"},
    {CKR_CANCEL, "Operacja została anulowana"},
    {CKR_HOST_MEMORY, "Brak pamięci"},
    {CKR_SLOT_ID_INVALID, "Niepoprawny identyfikator czytnika"},
    {0x04UL, "Niepoprawne flagi"},
    {CKR_GENERAL_ERROR, "Poważny błąd ogólny "},
    {CKR_FUNCTION_FAILED, "Funkcja zakończoną niepowodzeniem"},
    {CKR_ARGUMENTS_BAD, "Niepoprawne argumenty funkcji"},
    {CKR_NO_EVENT, "Brak zdarzenia"},
    {CKR_NEED_TO_CREATE_THREADS, "Konieczne jest tworzenie wątków"},
    {CKR_CANT_LOCK, "Nie można użyć blokad"},
    {CKR_ATTRIBUTE_READ_ONLY, "Atrybut jest tylko do odczytu"},
    {CKR_ATTRIBUTE_SENSITIVE, "Atrybut jest wrażliwy"},
    {CKR_ATTRIBUTE_TYPE_INVALID, "Niepoprawny typ atrybutu"},
    {CKR_ATTRIBUTE_VALUE_INVALID, "Niepoprawna wartość atrybutu"},
    {CKR_DATA_INVALID, "Niepoprawne dane"},
    {CKR_DATA_LEN_RANGE, "Niepoprawna długość danych"},
    {CKR_DEVICE_ERROR, "Błąd urządzenia"},
    {CKR_DEVICE_MEMORY, "Brak pamięci urządzenia"},
    {CKR_DEVICE_REMOVED, "Karta zostałą wyjęta"},
    {CKR_ENCRYPTED_DATA_INVALID, "Niepoprawne dane zaszyfrowane"},
    {CKR_ENCRYPTED_DATA_LEN_RANGE, "Niepoprawna długość danych zaszyfrowanych"},
    {CKR_FUNCTION_CANCELED, "Funkcja została anulowana"},
    {CKR_FUNCTION_NOT_PARALLEL, "Funkcja nie działa równolegle"},
    {CKR_FUNCTION_NOT_SUPPORTED, "Funkcja nie jest zaimplementowana"},
    {CKR_KEY_HANDLE_INVALID, "Niepoprawny uchwyt klucza"},
    {0x61UL, "Klucz jest wrażliwy, niue można z niego wyciągnąć zawartości"},
    {CKR_KEY_SIZE_RANGE, "Niepoprawny rozmiar klucza"},
    {CKR_KEY_TYPE_INCONSISTENT, "Niezgodny typ klucza"},
    {CKR_KEY_NOT_NEEDED, "Klucz nie jest potrzebny"},
    {CKR_KEY_CHANGED, "Klucz został zmieniony"},
    {CKR_KEY_NEEDED, "Klucz jest potrzebny"},
    {CKR_KEY_INDIGESTIBLE, "Nie można obliczyć skrótu klucza"},
    {CKR_KEY_FUNCTION_NOT_PERMITTED, "Operacja niedozwolona dla klucza"},
    {CKR_KEY_NOT_WRAPPABLE, "Klucza nie można opakować"},
    {CKR_KEY_UNEXTRACTABLE, "Klucza nie można wyeksportować"},
    {CKR_MECHANISM_INVALID, "Niepoprawny mechanizm"},
    {CKR_MECHANISM_PARAM_INVALID, "Niepoprawne parametry mechanizmu"},
    {0x80UL, "Niezgodna klasa obiektu"},
    {0x81UL, "Niepoprawna klasa obiektu"},
    {CKR_OBJECT_HANDLE_INVALID, "Niepoprawny uchwyt obiektu"},
    {CKR_OPERATION_ACTIVE, "Operacja jest już w toku"},
    {CKR_OPERATION_NOT_INITIALIZED, "Operacja nie zostałe zainicjowana"},
    {CKR_PIN_INCORRECT, "Niepoprawny PIN do karty"},
    {CKR_PIN_INVALID, "PIN zawiera niedozwolone znaki"},
    {CKR_PIN_LEN_RANGE, "Niepoprawna długość PIN-u"},
    {CKR_PIN_EXPIRED, "PIN wygasł"},
    {CKR_PIN_LOCKED, "Pin jest zablokowany"},
    {CKR_SESSION_CLOSED, "Sesja została zamknięta, najprawdopodobniej wskutek wyjęcia karty z czytnika"},
    {CKR_SESSION_COUNT, "Zbyt wiele otwartych sesji"},
    {CKR_SESSION_HANDLE_INVALID, "Niepoprawny uchwyt sesji"},
    {CKR_SESSION_PARALLEL_NOT_SUPPORTED, "Sesje równoległe nie są obsługiwane"},
    {CKR_SESSION_READ_ONLY, "Sesja jest tylko do odczytu"},
    {CKR_SESSION_EXISTS, "Nie można wykonać operacji, gdyż jest otwarta sesja do karty"},
    {CKR_SESSION_READ_ONLY_EXISTS, "Istnieje sesja tylko do odczytu"},
    {CKR_SESSION_READ_WRITE_SO_EXISTS, "Istnieje sesja administratora"},
    {CKR_SIGNATURE_INVALID, "Niepoprawny podpis"},
    {CKR_SIGNATURE_LEN_RANGE, "Niepoprawna długość podpisu"},
    {CKR_TEMPLATE_INCOMPLETE, "Niekompletny szablon"},
    {CKR_TEMPLATE_INCONSISTENT, "Niespójny szablon"},
    {CKR_TOKEN_NOT_PRESENT, "Brak karty w czytniku"},
    {CKR_TOKEN_NOT_RECOGNIZED, "Wybrana karta nie jest rozpoznawana lub jest nieobsługiwana"},
    {CKR_TOKEN_WRITE_PROTECTED, "Karta jest zabezpieczona przed modyfikacją"},
    {CKR_UNWRAPPING_KEY_HANDLE_INVALID, "Niepoprawny uchwyt klucza rozpakowującego"},
    {CKR_UNWRAPPING_KEY_SIZE_RANGE, "Niepoprawny rozmiar klucza rozpakowującego"},
    {CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT, "Niezgodny typ klucza rozpakowującego"},
    {CKR_USER_ALREADY_LOGGED_IN, "Użytkownik jest już zalogowany"},
    {CKR_USER_NOT_LOGGED_IN, "Użytkownik nie jest zalogowany"},
    {CKR_USER_PIN_NOT_INITIALIZED, "PIN użytkownika nie jest zainicjowany"},
    {CKR_USER_TYPE_INVALID, "Niepoprawny typ użytkownika"},
    {CKR_USER_ANOTHER_ALREADY_LOGGED_IN, "Zalogowany jest już inny użytkownik"},
    {CKR_USER_TOO_MANY_TYPES, "Zbyt wielu użytkowników"},
    {CKR_WRAPPED_KEY_INVALID, "Niepoprawny opakowany klucz"},
    {CKR_WRAPPED_KEY_LEN_RANGE, "Niepoprawna długość opakowanego klucza"},
    {CKR_WRAPPING_KEY_HANDLE_INVALID, "Niepoprawny uchwyt klucza opakowującego"},
    {CKR_WRAPPING_KEY_SIZE_RANGE, "Niepoprawny rozmiar klucza opakowującego"},
    {CKR_WRAPPING_KEY_TYPE_INCONSISTENT, "Niezgodny typ klucza opakowującego"},
    {CKR_RANDOM_SEED_NOT_SUPPORTED, "Zasiewanie generatora nie jest obsługiwane"},
    {CKR_RANDOM_NO_RNG, "Brak generatora liczb losowych"},
    {CKR_DOMAIN_PARAMS_INVALID, "Niepoprawne parametry dziedziny"},
    {CKR_BUFFER_TOO_SMALL, "Zbyt krótki bufor na dane"},
    {CKR_SAVED_STATE_INVALID, "Niepoprawny zapisany stan"},
    {CKR_INFORMATION_SENSITIVE, "Informacja jest wrażliwa"},
    {CKR_STATE_UNSAVEABLE, "Stanu nie można zapisać"},
    {CKR_CRYPTOKI_NOT_INITIALIZED, "Biblioteka nie została zainicjowana"},
    {CKR_CRYPTOKI_ALREADY_INITIALIZED, "Biblioteka jest już zainicjowana"},
    {CKR_MUTEX_BAD, "Niepoprawny obiekt blokady"},
    {CKR_MUTEX_NOT_LOCKED, "Obiekt blokady nie jest zablokowany"},
    {CKR_FUNCTION_REJECTED, "Funkcja została odrzucona"},
    {0xABEC1000UL, "Karta-matka nie została znaleziona"},
    {0xABEC1001UL, "Uwierzytelnienie do karty-matki się nie powiodło"},
    {0xABEC1002UL, "Token kwalifikowany nie jest zainicjowany poprawnie"},
    {0xABEC1003UL, "Obiekt kwalifikowany jest już zainicjowany"},
    {0xFFFFFFF0UL, "Wartości atrybutów są różne"},
    {0xFFFFFFF1UL, "Typ atrybutu nie jest obsługiwany"},
    {0xFFFFFFF2UL, "Atrybutu nie znaleziono"},
};

static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 96, "one row per described code");

}  // namespace

const char* CPkcs11App::GetPkcs11ErrorString(CK_RV rv)
{
  for (const ErrorText& row : kErrorTexts)
    if (row.code == rv) return row.text;
  return "Nieznany kod błędu";
}
