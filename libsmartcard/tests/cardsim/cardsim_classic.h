// A ClassIC applet card for the tests: the card-manager commands that install
// and delete the applet, the applet's file system (directories, binary and
// record files, CREATE FILE with 62 headers, PUT DATA 6F attributes), base
// security objects and environments (PUT DATA with chaining, DELETE 80 E4),
// PINs with try counters, external authentication with the applet key, RSA
// key generation (INS 46, the class decides the key form), signing and
// chained decryption with 6310 continuation, GET DATA DF64 / 9F7F, and
// secure messaging after the external authentication (the challenge variant:
// the last GET CHALLENGE is the counter of the next protected command; retail
// MAC with zero padding, triple-DES CBC). The RSA, DES and triple-DES
// arithmetic is libcrypto's. Access conditions are stored but not enforced.
// Files are kept per directory: a file identifier is unique among the
// children of its directory only; SELECT by identifier looks at the current
// directory, its children and its parent.
#ifndef LIBSMARTCARD_TESTS_CARDSIM_CLASSIC_H
#define LIBSMARTCARD_TESTS_CARDSIM_CLASSIC_H

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace cardsim {

class ClassicCard {
public:
  using Bytes = std::vector<unsigned char>;
  // An empty card manager, or one with the applet installed under the
  // default key (system key reference 1).
  explicit ClassicCard(bool installed);
  const Bytes& Atr() const { return m_atr; }
  void Reset();
  Bytes Process(const Bytes& apdu);

  // Inspection and fault injection for tests.
  struct Object {
    Bytes header;  // 83 .. 85 .. 86 .. [CB ..]
    Bytes value;
    unsigned int tries = 0, limit = 0;
    unsigned int charged = 0;  // the card's memory PUT DATA took for it
  };
  // (directory, class << 8 | id); the MF is directory 0x3F00, every other
  // directory a number of its own (identifiers repeat across directories).
  using ObjectKey = std::pair<unsigned int, unsigned int>;
  std::map<ObjectKey, Object> objects;
  std::set<ObjectKey> environments;
  bool installed = false;
  bool defaultSelected = false;  // the applet holds the default-selected privilege
  Bytes installParams;  // the C9 element of the last INSTALL
  Bytes systemKey;
  unsigned int freeSpace = 30000;
  // Answers a command with this status word instead of processing it (0: process).
  std::function<std::uint16_t(const Bytes&)> fault;
  // The answer part size of PSO DECIPHER (6310 between parts); 0: one part.
  size_t decipherPart = 0;
  // Session keys of secure messaging; empty: the key that authenticated.
  Bytes smMacKey, smEncKey;
  // Commands opened under secure messaging so far (plain form).
  std::vector<Bytes> protectedCommands;
  // The public key (modulus, exponent) of the key objects of reference `id`
  // in a directory, computed from the private components; empty when absent.
  std::pair<Bytes, Bytes> PublicKey(unsigned int dir, unsigned int id) const;
  // What the card holds, one line per file ("F 3F00/5015/4401", "... blank"
  // for a binary file of zeros only) and per security object
  // ("O 3F00/5015 3001"), sorted.
  std::vector<std::string> Contents() const;

private:
  // m_files holds every file by its node number; `parent` is the node of
  // its directory (0 for the MF), `fid` its identifier.
  struct File {
    unsigned int fid = 0;
    unsigned int parent = 0;
    bool df = false;
    bool records = false;
    std::map<unsigned int, Bytes> tlv;  // header objects by tag
    Bytes content;
    std::vector<Bytes> recs;
  };
  Bytes Answer(std::uint16_t sw, const Bytes& data = {}) const;
  Bytes Fcp(unsigned int node) const;
  // The node of the file `fid` among the children of `dir`; 0 when absent.
  unsigned int Child(unsigned int dir, unsigned int fid) const;
  // The node SELECT by identifier reaches from the current directory.
  unsigned int ByFid(unsigned int fid) const;
  Bytes Applet(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2, const Bytes& data, bool hasLe,
               unsigned int le);
  Bytes PutObject(unsigned char cla, const Bytes& data);
  Bytes Verify(unsigned char ref, const Bytes& data);
  Bytes Protected(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2, const Bytes& data);
  Bytes Mac(const Bytes& input) const;
  Bytes Generate(const Bytes& data);
  bool PrivateOp(unsigned int id, const Bytes& in, Bytes& out) const;
  Object* Pin(unsigned char ref);
  unsigned int DirOf(unsigned char ref) const { return (ref & 0x80) != 0 ? m_df : 0x3F00; }

  Bytes m_atr;
  bool m_appletSelected = false;
  unsigned int m_df = 0x3F00, m_ef = 0;  // nodes
  std::map<unsigned int, File> m_files;
  unsigned int m_nextNode = 0x10000;
  Bytes m_chain;  // a chained object write so far
  Bytes m_decipher, m_pending;
  Bytes m_challenge;
  unsigned int m_keyRef = 0;
  bool m_session = false;    // secure messaging set up
  bool m_plainData = false;  // the host protects without encryption
  Bytes m_sessionMac, m_sessionEnc;
};

// Serves the card on cardsim's line protocol; with `installed` false the
// applet has to be installed first.
int RunClassic(bool installed);

}  // namespace cardsim

#endif
