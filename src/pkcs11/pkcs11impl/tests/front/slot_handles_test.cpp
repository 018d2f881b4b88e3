// Base slot, manager and token behaviour, the token helper routines, the
// handle map and the found-handle list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/pkcs11/pkcs11impl/front/handles.h"
#include "src/pkcs11/pkcs11impl/front/slot.h"

namespace {

struct BareToken : CPkcs11Token {
  CK_RV CreateObject(CK_ATTRIBUTE*, CK_ULONG, CK_OBJECT_HANDLE) override { return CKR_OK; }
  CK_RV GetObjectAttributes(CK_OBJECT_HANDLE, CK_ATTRIBUTE*, CK_ULONG) override { return CKR_OK; }
  CK_RV SetObjectAttributes(CK_OBJECT_HANDLE, CK_ATTRIBUTE*, CK_ULONG) override { return CKR_OK; }
  CK_RV DestroyObject(CK_OBJECT_HANDLE) override { return CKR_OK; }
  CK_RV IsValidObjectHandle(CK_OBJECT_HANDLE h) override { return h == 5 ? CKR_OK : CKR_OBJECT_HANDLE_INVALID; }
};

TEST(SlotManagerBaseTest, OptionsAndHelpers)
{
  CPkcs11SlotManager m;
  EXPECT_EQ(m.GetSlotById(0), nullptr);
  unsigned char buf[8] = {};
  CK_ULONG len = 4;
  EXPECT_EQ(m.GetOption(CPkcs11SlotManager::OptionSlotsPerReader, buf, &len), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(m.GetOption(CPkcs11SlotManager::OptionSlotsPerReader, buf, &len), CKR_OK);
  CK_ULONG v = 0;
  std::memcpy(&v, buf, 8);
  EXPECT_EQ(v, 1u);
  len = 0;
  EXPECT_EQ(m.GetOption(CPkcs11SlotManager::OptionLogging, buf, &len), CKR_BUFFER_TOO_SMALL);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(m.GetOption(CPkcs11SlotManager::OptionLogging, nullptr, nullptr), CKR_OK);
  EXPECT_EQ(m.GetOption(CPkcs11SlotManager::OptionLogging, buf, nullptr), CKR_ARGUMENTS_BAD);
  EXPECT_EQ(m.GetOption(static_cast<CPkcs11SlotManager::Option>(4), buf, &len), CKR_ATTRIBUTE_TYPE_INVALID);
  EXPECT_EQ(m.SetOption(CPkcs11SlotManager::OptionFullHotplug, buf, 1), CKR_ATTRIBUTE_READ_ONLY);
  EXPECT_EQ(m.SetOption(static_cast<CPkcs11SlotManager::Option>(7), buf, 1), CKR_ATTRIBUTE_TYPE_INVALID);

  CK_BBOOL b = CK_TRUE;
  const unsigned char two[] = {0, 1}, zero[] = {0};
  CPkcs11SlotManager::GetOptionValueBool(two, 2, b);
  EXPECT_EQ(b, CK_TRUE);
  CPkcs11SlotManager::GetOptionValueBool(zero, 1, b);
  EXPECT_EQ(b, CK_FALSE);
  const unsigned int four = 3;
  EXPECT_EQ(CPkcs11SlotManager::GetOptionValueUlong(&four, 4, v), CKR_ATTRIBUTE_VALUE_INVALID);
  EXPECT_EQ(CPkcs11SlotManager::AssignOptionValue(buf, nullptr, two, 2), CKR_ARGUMENTS_BAD);
}

TEST(TokenBaseTest, DefaultAnswers)
{
  BareToken t;
  EXPECT_EQ(t.IsTokenPresent(), CKR_OK);
  EXPECT_FALSE(t.WasTokenReplaced());
  EXPECT_EQ(t.Logout(), CKR_OK);
  EXPECT_EQ(t.IsLoggedIn(), ~0UL);
  EXPECT_EQ(t.GetPinTypeByHandle(3), 0u);
  EXPECT_EQ(t.Login(3, nullptr, 0), CKR_OK);  // no PIN objects: user type 0
  CK_ULONG size = 0;
  EXPECT_EQ(t.GetObjectSize(5, &size), CKR_OK);
  EXPECT_EQ(size, ~0UL);
  EXPECT_EQ(t.GetObjectSize(6, &size), CKR_OBJECT_HANDLE_INVALID);
  EXPECT_EQ(t.GenerateRandom(nullptr, 0), CKR_RANDOM_NO_RNG);
  EXPECT_EQ(t.InitToken(nullptr, 0, nullptr), CKR_FUNCTION_NOT_SUPPORTED);
  CPkcs11Slot slot;
  EXPECT_EQ(slot.GetSlotId(), ~0UL);
  CK_SLOT_INFO si;
  ASSERT_EQ(slot.GetSlotInfo(&si), CKR_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(si.slotDescription), 64), std::string(64, ' '));
}

TEST(TokenHelpersTest, FixedFieldTexts)
{
  struct Row {
    const char* text;
    CK_ULONG field;
    std::string want;
  } rows[] = {
      // The third character takes two bytes: it is never cut.
      {"ab\xC3\xA9" "cdefgh", 3, "ab "},
      {"ab\xC3\xA9" "cdefgh", 4, "ab\xC3\xA9"},
      {"0123456789012345678901234567890123456789", 32, "01234567890123456789012345678901"},
      {"short", 8, "short   "},
      // Not UTF-8 at all: cut at the field's size.
      {"\xFF\xFE\xFD\xFC", 3, "\xFF\xFE\xFD"},
  };
  for (const Row& r : rows) {
    CK_UTF8CHAR field[40];
    std::memset(field, 'X', sizeof field);
    CPkcs11Token::SetPkcs11String(field, r.field, r.text, -1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), r.field), r.want) << r.text;
    EXPECT_EQ(field[r.field], 'X');
  }
  CK_UTF8CHAR serial[17] = {};
  const CK_BYTE four[] = {0x01, 0x02, 0x0A, 0xFF};
  CPkcs11Token::SetPkcs11TokenSerialNumber(serial, four, 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(serial), 16), "01020AFF        ");
  const CK_BYTE ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  CPkcs11Token::SetPkcs11TokenSerialNumber(serial, ten, 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(serial), 16), "030405060708090A");
}

TEST(TokenHelpersTest, AttributeValueCopies)
{
  unsigned char value[20] = {1};
  unsigned char small[10];
  CK_ATTRIBUTE a{CKA_VALUE, small, sizeof small};
  EXPECT_FALSE(CPkcs11Token::SetPkcs11AttributeValue(&a, value, 20));
  EXPECT_EQ(a.ulValueLen, ~0UL);
  a.pValue = nullptr;
  EXPECT_TRUE(CPkcs11Token::SetPkcs11AttributeValue(&a, value, 20));
  EXPECT_EQ(a.ulValueLen, 20u);
  CK_ULONG len = 10;
  EXPECT_FALSE(CPkcs11Token::SetPkcs11AttributeValue(small, &len, value, 20));
  EXPECT_EQ(len, 20u);
  EXPECT_TRUE(CPkcs11Token::SetPkcs11AttributeValue(nullptr, &len, value, 7));
  EXPECT_EQ(len, 7u);
  EXPECT_FALSE(CPkcs11Token::SetPkcs11AttributeValue(small, nullptr, value, 1));
}

TEST(TokenHelpersTest, MechanismTables)
{
  const CK_ULONG pss[3] = {0x250 /* SHA-256 */, 2, 32};
  EXPECT_EQ(CPkcs11Token::GetDigestMechanismType(CKM_RSA_PKCS_PSS, pss, 24), 0x250u);
  EXPECT_EQ(CPkcs11Token::GetDigestMechanismType(CKM_RSA_PKCS_PSS, pss, 16), ~0UL);
  EXPECT_EQ(CPkcs11Token::GetDigestMechanismType(CKM_SHA256_RSA_PKCS, nullptr, 0), 0x250u);
  EXPECT_EQ(CPkcs11Token::GetDigestMechanismType(CKM_ECDSA_SHA1, nullptr, 0), 0x220u);
  EXPECT_EQ(CPkcs11Token::GetDigestMechanismType(0x1043 /* ECDSA with SHA-224 */, nullptr, 0), ~0UL);
  EXPECT_EQ(CPkcs11Token::GetKeyTypeByCryptoMechanism(CKM_ECDSA, nullptr, 0), CKK_EC);
  EXPECT_EQ(CPkcs11Token::GetKeyTypeByCryptoMechanism(0x250, nullptr, 0), ~0UL);
  EXPECT_EQ(CPkcs11Token::GetKeyTypeByCryptoMechanism(CKM_AES_CBC, nullptr, 0), CKK_AES);
  bool pair = true;
  EXPECT_TRUE(CPkcs11Token::IsKeyGenMechanism(CKM_AES_KEY_GEN, &pair));
  EXPECT_FALSE(pair);
  EXPECT_TRUE(CPkcs11Token::IsKeyGenMechanism(CKM_EC_KEY_PAIR_GEN, &pair));
  EXPECT_TRUE(pair);
  EXPECT_FALSE(CPkcs11Token::IsKeyGenMechanism(0xA /* RSA X9.31 pair generator */, &pair));
  EXPECT_EQ(CPkcs11Token::CheckGenerateKeyPairTemplates(0x30 /* X9.42 DH pair generator */, nullptr, 0, nullptr, 0),
            CKR_MECHANISM_INVALID);
  EXPECT_EQ(CPkcs11Token::CheckGenerateKeyPairTemplatesForKeyType(0x4, nullptr, 0, nullptr, 0), CKR_MECHANISM_INVALID);
}

TEST(HandleMapTest, GrowsInBlocksAndFindsByEitherSide)
{
  CPkcs11ObjectHandleMap map;
  int objects[20];
  for (int i = 0; i < 8; ++i) ASSERT_NE(map.Add(&objects[i], static_cast<CK_OBJECT_HANDLE>(i + 1)), nullptr);
  EXPECT_EQ(map.GetAllocCount(), 8);
  CPkcs11ObjectHandleMap::MapElement* e = map.Add(&objects[8], 9);
  EXPECT_EQ(map.GetAllocCount(), 16);
  EXPECT_EQ(map.GetIndex(e), 8);
  EXPECT_EQ(map.GetCount(), 9);
  EXPECT_EQ(map.GetPointerByHandle(3), &objects[2]);
  EXPECT_EQ(map.GetHandleByPointer(&objects[4]), 5u);
  EXPECT_FALSE(map.RemoveAll(static_cast<CK_OBJECT_HANDLE>(0)));
  EXPECT_FALSE(map.RemoveAll(static_cast<void*>(nullptr)));
  EXPECT_EQ(map.GetCount(), 9);
  EXPECT_TRUE(map.Remove(static_cast<CK_OBJECT_HANDLE>(3)));
  EXPECT_EQ(map.GetPointerByHandle(3), nullptr);
  // The freed entry is used again.
  EXPECT_EQ(map.GetIndex(map.Add(&objects[10], 11)), 2);
  EXPECT_EQ(map.GetAtIndex(-1), nullptr);
  EXPECT_EQ(map.GetAtIndex(16), nullptr);
  EXPECT_EQ(map.SetHandleForPointer(&objects[0], 42), 1u);
  EXPECT_EQ(map.GetPointerByHandle(42), &objects[0]);
  int outside = 0;
  EXPECT_EQ(map.Find(static_cast<CK_OBJECT_HANDLE>(42),
                     reinterpret_cast<const CPkcs11ObjectHandleMap::MapElement*>(&outside)),
            nullptr);
  CPkcs11ObjectHandleMap copy(map);
  EXPECT_EQ(copy.GetCount(), map.GetCount());
  EXPECT_EQ(copy.GetPointerByHandle(42), &objects[0]);
  map.Clean();
  EXPECT_EQ(map.GetCount(), 0);
  EXPECT_EQ(map.GetAllocCount(), 16);
}

TEST(HandleListTest, CopyAndMove)
{
  CPkcs11ObjectHandleList list;
  for (CK_OBJECT_HANDLE h = 1; h <= 5; ++h) list.Add(h);
  CK_OBJECT_HANDLE table[5] = {};
  EXPECT_EQ(list.CopyToTable(nullptr, 0), 5u);
  EXPECT_EQ(list.CopyToTable(table, 3), 3u);
  EXPECT_EQ(list.GetCount(), 5);
  EXPECT_EQ(list.MoveToTable(table, 2), 2u);
  EXPECT_EQ(table[0], 1u);
  EXPECT_EQ(table[1], 2u);
  EXPECT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.MoveToTable(table, 0), 0u);
  EXPECT_EQ(list.MoveToTable(table, 5), 3u);
  EXPECT_EQ(table[2], 5u);
  EXPECT_EQ(list.MoveToTable(table, 5), 0u);
}

}  // namespace
