// A generic ISO 7816-4 card for the tests: a small file system (MF, one DF
// with an application name, a transparent EF, a record EF), a data object, a
// PIN with a retry counter, GET CHALLENGE and GET RESPONSE chaining. It runs
// behind the scripted PC/SC libraries and, through cardsim, behind the virtual
// reader of a real pcscd.
#ifndef LIBSMARTCARD_TESTS_CARDSIM_CARD_H
#define LIBSMARTCARD_TESTS_CARDSIM_CARD_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cardsim {

using Bytes = std::vector<unsigned char>;

// File identifiers and values the tests rely on.
constexpr unsigned int kMF = 0x3F00;
constexpr unsigned int kDF = 0x5015;
constexpr unsigned int kBinaryEF = 0x5032;   // transparent, 1200 bytes, update needs the PIN
constexpr unsigned int kRecordEF = 0x5031;   // linear fixed, three records
constexpr unsigned int kBinarySfi = 2;       // short identifier of kBinaryEF
constexpr unsigned int kRecordSfi = 1;       // short identifier of kRecordEF
constexpr unsigned int kBinarySize = 1200;
constexpr unsigned char kPinReference = 0x81;
const Bytes& dfName();   // A0 00 00 00 63 50 4B 43 53 2D 31 35
const Bytes& pin();      // "1234" padded with FF to 8 bytes (changed by CHANGE REFERENCE DATA)
const Bytes& puk();      // "12345678": RESET RETRY COUNTER
const Bytes& cplc();     // GET DATA 9F7F, 42 bytes
Bytes binaryContent();   // the initial content of kBinaryEF: byte i is i * 7 + 3
Bytes record(unsigned int number);  // initial records 1..3

class Card {
public:
  Card();
  // The ATR: T=1, card service byte E0 in the historical bytes, with TCK.
  const Bytes& Atr() const { return m_atr; }
  void SetAtr(const Bytes& atr) { m_atr = atr; }
  // Warm reset: selection, PIN state and pending response cleared; files kept.
  void Reset();
  // One command APDU (short or extended) to its response with SW1 SW2.
  Bytes Process(const Bytes& apdu);

  // Under T=0 a case-4 command comes without Le: the card then answers 61xx
  // and keeps the data for GET RESPONSE.
  void SetT0(bool t0) { m_t0 = t0; }
  unsigned int PinTries() const { return m_tries; }
  // Replaces the file system by an image, one entry a line (# starts a comment):
  //   DF <path> [<name>]     a directory: the identifiers from the MF, 4 hex digits each
  //                          (DF 3F00 <name> names the MF)
  //   EF <path> <contents>   a transparent file; "-" for no contents
  // The MF always exists. Image files are updated without the PIN. False (and
  // the file system unchanged) for an image that does not read.
  bool LoadImage(const std::string& path);

private:
  struct File {
    unsigned int fid = 0;
    unsigned int parent = 0;
    bool df = false;
    bool records = false;
    Bytes data;
    std::vector<Bytes> recs;
    Bytes name;
    unsigned int sfi = 0;
    bool open = false;  // updated without the PIN
  };
  Bytes Answer(Bytes data, std::uint16_t sw, std::size_t ne, bool leGiven);
  Bytes Fcp(const File& f) const;
  File* Find(unsigned int fid);
  File* Child(unsigned int df, unsigned int fid);
  File* BySfi(unsigned int sfi);

  Bytes m_atr;
  std::map<unsigned int, File> m_files;
  unsigned int m_curDf = kMF;
  unsigned int m_curEf = 0;
  bool m_verified = false;
  unsigned int m_tries = 3;
  Bytes m_pin;            // the PIN's value, 8 bytes
  Bytes m_puk;            // its unblocking code, 8 bytes
  std::size_t m_nameHit = 0;  // which occurrence the last selection by name took
  Bytes m_pending;
  bool m_t0 = false;
  std::uint32_t m_challenge = 0x1234567u;
};

// Hex helpers of the line protocol.
std::string toHex(const Bytes& b);
bool fromHex(const std::string& s, Bytes* out);

}  // namespace cardsim

#endif
