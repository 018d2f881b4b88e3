// Call sequences from the input against the application object over a card
// with PINs and keys: sessions, logins, objects, searches, signing,
// decryption, key pairs, PIN and token-data calls, card-state changes. No
// call may crash, answer one of the module's internal codes, or leave the
// global lock taken. The first byte picks the locking (counted callbacks or
// none) and the card's starting state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "src/pkcs11/pkcs11impl/front/app.h"
#include "src/pkcs11/pkcs11impl/tests/front/key_card.h"

namespace {

// Decodes the input front to back into a bounded run of module calls, with Input as the cursor
// that each choice consumes from. The entry point sets up the application object and two cards,
// then lets one byte pick each operation and further bytes its arguments, with Template building
// attribute lists. Sessions opened along the way are kept for later steps. The mutex callbacks
// share one lock counter, which must be back at zero after each step and after Finalize.
struct Input {
  const uint8_t* p;
  size_t n;
  // An exhausted input yields 0 and leaves p alone, so a step cut short finishes with zero choices
  // instead of reading past the end.
  uint8_t byte()
  {
    if (n == 0) return 0;
    --n;
    return *p++;
  }
  std::vector<unsigned char> bytes(size_t max)
  {
    // The modulus is max + 1 so that max itself can occur: with max 8, a byte of 17 gives 8 and 18
    // gives 0. The length byte is already taken off n, so the next line clamps to what really
    // follows it.
    size_t k = byte() % (max + 1);
    if (k > n) k = n;
    std::vector<unsigned char> v(p, p + k);
    p += k;
    n -= k;
    return v;
  }
};

int g_locked = 0;
int g_mutexes = 0;
// Every mutex gets the same non-null handle, and the callbacks ignore the handle, so g_locked is
// the sum over all mutexes.
CK_RV createMutex(CK_VOID_PTR_PTR m)
{
  ++g_mutexes;
  *m = &g_locked;
  return CKR_OK;
}
CK_RV destroyMutex(CK_VOID_PTR)
{
  --g_mutexes;
  return CKR_OK;
}
// Only counts and never blocks, so a lock taken twice shows up as a count of 2 rather than a hang.
CK_RV lockMutex(CK_VOID_PTR)
{
  ++g_locked;
  return CKR_OK;
}
CK_RV unlockMutex(CK_VOID_PTR)
{
  --g_locked;
  return CKR_OK;
}

// CKR_DEVICE_REMOVED and CKR_TOKEN_NOT_PRESENT are not listed: they are standard codes that a
// caller may see, although the card states below use them too.
bool internalCode(CK_RV rv)
{
  return (rv >= 0xFFFFFFF0UL && rv <= 0xFFFFFFF2UL) || rv == CKR_INTERNAL_CARD_NOT_INITIALIZED ||
         rv == CKR_INTERNAL_CARD_NOT_ACTIVATED;
}

constexpr CK_ATTRIBUTE_TYPE kTypes[] = {CKA_CLASS,   CKA_TOKEN,    CKA_PRIVATE,          CKA_LABEL,
                                        CKA_VALUE,   CKA_KEY_TYPE, CKA_SUBJECT,          CKA_CERTIFICATE_TYPE,
                                        CKA_SIGN,    CKA_ID,       CKA_ALWAYS_AUTHENTICATE, CKA_EC_PARAMS,
                                        CKA_MODULUS, CKA_KARVEN_QUALIFIED_OBJECT};
// The starting state uses only the first three entries; operation 23 can choose any of the five,
// so the order matters.
constexpr CK_RV kCardStates[] = {CKR_OK, CKR_INTERNAL_CARD_NOT_INITIALIZED, CKR_INTERNAL_CARD_NOT_ACTIVATED,
                                 CKR_DEVICE_REMOVED, CKR_TOKEN_NOT_PRESENT};
// The cases below index this with a literal % 5, so that number must change together with the
// entries.
constexpr CK_MECHANISM_TYPE kMechs[] = {CKM_RSA_PKCS, CKM_ECDSA, CKM_EC_KEY_PAIR_GEN, CKM_RSA_PKCS_KEY_PAIR_GEN,
                                        0x210UL};

// A template whose values are exactly as long as they say (`withNull`:
// some values are length queries).
struct Template {
  // attrs points into these buffers, so a copied Template would still refer to the values of its
  // source.
  std::vector<std::vector<unsigned char>> values;
  std::vector<CK_ATTRIBUTE> attrs;
  void build(Input& in, bool withNull)
  {
    const size_t count = in.byte() % 5;
    values.resize(count);
    // Sized once before the loop, since a zero-length attribute points into attrs itself and later
    // growth would leave that pointer dangling.
    attrs.resize(count);
    for (size_t i = 0; i < count; ++i) {
      // One byte makes three choices: the type by remainder, bit 0x80 the longer size limit, bit
      // 0x40 a null value. For example 0xC0 is 192, and 192 % 14 = 10 picks
      // CKA_ALWAYS_AUTHENTICATE with up to 40 bytes, null if withNull is set.
      const uint8_t t = in.byte();
      attrs[i].type = kTypes[t % (sizeof kTypes / sizeof kTypes[0])];
      values[i] = in.bytes(t & 0x80 ? 40 : 8);
      // Class, key and certificate types as CK_ULONG values.
      if ((attrs[i].type == CKA_CLASS || attrs[i].type == CKA_KEY_TYPE || attrs[i].type == CKA_CERTIFICATE_TYPE) &&
          values[i].size() == 1)
        values[i].resize(sizeof(CK_ULONG));
      const bool null = withNull && (t & 0x40);
      // Taken after the resize above, which can move the bytes. A null value still keeps its
      // length in the next line.
      attrs[i].pValue = null ? nullptr : values[i].data();
      attrs[i].ulValueLen = values[i].size();
      // data() of an empty vector may be null, which would turn the attribute into a length query.
      if (!null && values[i].empty()) attrs[i].pValue = &attrs[i];  // a non-null pointer for a zero length
    }
  }
  CK_ATTRIBUTE* data() { return attrs.empty() ? nullptr : attrs.data(); }
  CK_ULONG size() const { return static_cast<CK_ULONG>(attrs.size()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  Input in{data, size};
  const uint8_t setup = in.byte();
  // The counter is global and outlives one run, so an earlier input must not affect this one.
  g_locked = 0;
  CPkcs11App app(&keycard::makeCardManager);
  // Zeroed flags together with all four callbacks tell a PKCS#11 module to use these callbacks for
  // locking.
  CK_C_INITIALIZE_ARGS args{};
  args.CreateMutex = &createMutex;
  args.DestroyMutex = &destroyMutex;
  args.LockMutex = &lockMutex;
  args.UnlockMutex = &unlockMutex;
  // Without the arguments the module never sees the callbacks, so g_locked stays 0 and the lock
  // checks cannot fire.
  if (app.Initialize((setup & 1) ? &args : nullptr) != CKR_OK) return 0;
  // The bits overlap with the 0x10 flag of the next line: 0x10 gives 8 % 3 = 2, the not-activated
  // state, while 0x12 gives 9 % 3 = 0, CKR_OK.
  keycard::card(0).present = kCardStates[(setup >> 1) % 3];
  keycard::card(0).addKey(false, CKO_PRIVATE_KEY, "rsa", true, (setup & 0x10) != 0);
  keycard::card(0).addKey(true, CKO_PRIVATE_KEY, "ec");
  keycard::card(0).addKey(false, CKO_PUBLIC_KEY, "pub");
  keycard::card(1).addKey(false, CKO_PRIVATE_KEY, "q", true, false, true);

  // Handles are added but never removed, so later steps can also use sessions that were closed.
  std::vector<CK_SESSION_HANDLE> sessions;
  // With bit 0x80, or before any session is open, the handle is a raw 0 to 7: 0x83 gives 3.
  // Otherwise it comes from the list: 5 with two sessions gives the second.
  auto session = [&]() -> CK_SESSION_HANDLE {
    const uint8_t b = in.byte();
    if (sessions.empty() || (b & 0x80)) return b & 7;
    return sessions[b % sessions.size()];
  };
  for (int step = 0; step < 64 && in.n > 0; ++step) {
    // 26 covers cases 0 to 24 plus the default; a new case needs a larger modulus to be reached.
    const uint8_t op = in.byte() % 26;
    CK_RV rv = CKR_OK;
    CK_ULONG n = 0;
    switch (op) {
      case 0: {
        const uint8_t b = in.byte();
        CK_SESSION_HANDLE h = 0;
        rv = app.OpenSession(b % 3, CKF_SERIAL_SESSION | ((b & 4) ? CKF_RW_SESSION : 0), nullptr, nullptr, &h);
        if (rv == CKR_OK) sessions.push_back(h);
        break;
      }
      case 1: rv = app.CloseSession(session()); break;
      case 2: {
        const CK_SESSION_HANDLE h = session();
        static const CK_USER_TYPE users[] = {CKU_SO, CKU_USER, CKU_CONTEXT_SPECIFIC, CKU_KARVEN_PERSONALIZATION_AGENT,
                                             CKU_KARVEN_USER_PUK};
        const CK_USER_TYPE user = users[in.byte() % 5];
        std::vector<unsigned char> pin = in.bytes(10);
        // An odd byte replaces the fuzzed PIN with a fixed one, which random bytes would rarely
        // spell out.
        if (in.byte() & 1) pin = user == CKU_SO ? std::vector<unsigned char>{'8', '7', '6', '5', '4', '3', '2', '1'}
                                                : std::vector<unsigned char>{'1', '2', '3', '4'};
        rv = app.Login(h, user, pin.empty() ? nullptr : pin.data(), pin.size());
        break;
      }
      case 3: rv = app.Logout(session()); break;
      case 4: {
        const CK_SESSION_HANDLE h = session();
        Template t;
        t.build(in, false);
        CK_OBJECT_HANDLE o = 0;
        rv = app.CreateObject(h, t.data(), t.size(), &o);
        break;
      }
      case 5: {
        const CK_SESSION_HANDLE h = session();
        Template t;
        t.build(in, false);
        rv = app.FindObjectsInit(h, t.data(), t.size());
        break;
      }
      case 6: {
        const CK_SESSION_HANDLE h = session();
        std::vector<CK_OBJECT_HANDLE> out(in.byte() % 4);
        rv = app.FindObjects(h, out.empty() ? nullptr : out.data(), out.size(), &n);
        // A count above the capacity would claim handles that the buffer cannot hold.
        if (rv == CKR_OK && !out.empty() && n > out.size()) std::abort();
        break;
      }
      case 7: rv = app.FindObjectsFinal(session()); break;
      case 8: {
        const CK_SESSION_HANDLE h = session();
        const CK_OBJECT_HANDLE o = in.byte() % 24;
        Template t;
        // The one template built with null values, which ask GetAttributeValue for lengths.
        t.build(in, true);
        rv = app.GetAttributeValue(h, o, t.data(), t.size());
        break;
      }
      case 9: {
        const CK_SESSION_HANDLE h = session();
        const CK_OBJECT_HANDLE o = in.byte() % 24;
        Template t;
        t.build(in, false);
        rv = app.SetAttributeValue(h, o, t.data(), t.size());
        break;
      }
      case 10: {
        // The session is read in its own statement because the evaluation order of call arguments
        // is unspecified, and two reads in one call could swap bytes between compilers.
        const CK_SESSION_HANDLE h = session();
        rv = app.DestroyObject(h, in.byte() % 24);
        break;
      }
      case 11: {
        const CK_SESSION_HANDLE h = session();
        rv = app.GetObjectSize(h, in.byte() % 24, &n);
        break;
      }
      case 12:
      case 14: {
        const CK_SESSION_HANDLE h = session();
        CK_MECHANISM m{kMechs[in.byte() % 5], nullptr, 0};
        const CK_OBJECT_HANDLE k = in.byte() % 24;
        rv = op == 12 ? app.SignInit(h, &m, k) : app.DecryptInit(h, &m, k);
        break;
      }
      case 13:
      case 15: {
        const CK_SESSION_HANDLE h = session();
        std::vector<unsigned char> input = in.bytes(op == 13 ? 60 : 255);
        const uint8_t b = in.byte();
        // Bit 0x80 gives a null buffer and bit 0x40 a stated length of 0, even over real storage:
        // 0x41 allocates 256 bytes but states 0.
        std::vector<unsigned char> out(b & 0x80 ? 0 : (b % 2 ? 256 : 64));
        n = b & 0x40 ? 0 : out.size();
        CK_BYTE* buf = b & 0x80 ? nullptr : out.data();
        rv = op == 13 ? app.Sign(h, input.empty() ? nullptr : input.data(), input.size(), buf, &n)
                      : app.Decrypt(h, input.empty() ? nullptr : input.data(), input.size(), buf, &n);
        break;
      }
      case 16: {
        const CK_SESSION_HANDLE h = session();
        CK_MECHANISM m{kMechs[in.byte() % 5], nullptr, 0};
        Template pub, priv;
        pub.build(in, false);
        priv.build(in, false);
        CK_OBJECT_HANDLE hPub = 0, hPriv = 0;
        rv = app.GenerateKeyPair(h, &m, pub.data(), pub.size(), priv.data(), priv.size(), &hPub, &hPriv);
        break;
      }
      case 17: {
        const CK_SESSION_HANDLE h = session();
        std::vector<unsigned char> out(in.byte() % 40);
        rv = app.GenerateRandom(h, out.empty() ? nullptr : out.data(), out.size());
        break;
      }
      case 18: {
        const CK_SESSION_HANDLE h = session();
        std::vector<unsigned char> seed = in.bytes(16);
        rv = app.SeedRandom(h, seed.empty() ? nullptr : seed.data(), seed.size());
        break;
      }
      case 19: {
        const CK_SESSION_HANDLE h = session();
        std::vector<CK_OBJECT_HANDLE> out(in.byte() % 5);
        // n carries the capacity in and the module's count out.
        n = out.size();
        rv = app.KARVEN_PKCS11_GetPinList(h, out.empty() ? nullptr : out.data(), &n);
        break;
      }
      case 20: {
        const CK_SESSION_HANDLE h = session();
        rv = app.KARVEN_PKCS11_GetPinStatus(h, in.byte() % 24, &n);
        break;
      }
      case 21: {
        const CK_SESSION_HANDLE h = session();
        std::vector<unsigned char> a = in.bytes(8), b = in.bytes(8);
        rv = app.SetPIN(h, a.empty() ? nullptr : a.data(), a.size(), b.empty() ? nullptr : b.data(), b.size());
        break;
      }
      case 22: {
        const CK_SESSION_HANDLE h = session();
        std::vector<unsigned char> a = in.bytes(8);
        rv = app.InitPIN(h, a.empty() ? nullptr : a.data(), a.size());
        break;
      }
      case 23: {
        const uint8_t b = in.byte();
        keycard::KeyCard& c = keycard::card(b & 1);
        // Changes the card without a module call; rv stays CKR_OK, and later steps meet the new
        // state.
        c.present = kCardStates[(b >> 1) % 5];
        c.replaced = (b & 0x40) != 0;
        break;
      }
      case 24: {
        std::vector<unsigned char> name = in.bytes(80);
        // The name is passed without a length, so it needs a terminator; a zero among the fuzzed
        // bytes ends it sooner.
        name.push_back(0);
        rv = app.InitCard(name.data(), nullptr, 0, (in.byte() & 1) ? "broken" : "p");
        break;
      }
      default: rv = app.CloseAllSessions(in.byte() % 3); break;
    }
    // Testing for nonzero also catches a negative count, an unlock without a lock.
    if (internalCode(rv) || g_locked != 0) std::abort();
  }
  app.Finalize(nullptr);
  if (g_locked != 0) std::abort();
  return 0;
}
