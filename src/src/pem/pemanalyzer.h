// PEManalyzer: the recursive-descent parser of RFC 1421 message headers on top
// of the lexer. Format detection asks isDudMsg whether an input is a message of
// a supported type; message reading parses the whole header into a PEMinfo
// and checks the body.
#ifndef SRC_PEMANALYZER_H
#define SRC_PEMANALYZER_H

#include "src/src/pem/peminfo.h"
#include "src/src/pem/pemlexer.h"

class PEManalyzer : public Lex {
public:
  // Results of the parsing operations.
  enum {
    PEM_OK = 0,
    PEM_SYNTAX = 1,       // unexpected token, overlong word or value, bad encoding, unsupported type
    PEM_MEMORY = 2,       // a work buffer could not be had
    PEM_READ = 3,         // the input could not be read; from init: no opening boundary
    PEM_SYMALG = 4,       // content-encryption algorithm not supported
    PEM_MICALG = 5,       // MIC algorithm not supported
  };
  // Largest decoded Base64 value of a header field.
  enum { MAX_VALUE = 4096, MAX_WORD = 64 };

  PEManalyzer();
  ~PEManalyzer() override;

  // 0 when the opening boundary was found, 3 otherwise.
  int init(GenericFile* in);
  // After init: whether the header begins with a supported Proc-Type and the
  // Content-Domain field. Fills no description; the second form also tells
  // the processing type read (PEMinfo::PROC_*).
  bool isDudMsg();
  bool isDudMsg(int* type);
  // After init: parses the whole message into `info`.
  int start_analize(PEMinfo* info);

  int check_header(int* procType);
  int dek_info(PEMinfo* info);
  int orig_ident(SignerInfo* signer, PEMinfo* info);
  int certificates(SignerInfo* signer, PEMinfo* info);
  int mic_info(SignedData* signedData, SignerInfo* signer);
  int rec_ident(PEMinfo* info);
  int key_info(RecipientInfo* recipient);
  // Joins the Base64 words of one value and decodes them into `buffer`.
  int read_coded(unsigned char* buffer, unsigned maxLength, int* length);
  // Checks the Base64 words of the body without keeping them.
  int read_coded(PEMinfo* info);

protected:
  int token;

private:
  void next() { token = yylex(); }
  // The code of an unexpected token: a lexer failure stays a read failure.
  int syntax() const { return token == PEM_TOK_READ_FAILURE ? PEM_READ : PEM_SYNTAX; }
  int expect(int t);
  bool isWord() const { return token == PEM_TOK_HEX_WORD || token == PEM_TOK_WORD; }
  int decimalSerial(ASNinteger& serial);
  // Decodes the words from the current one on; out may be null (body check).
  int joinWords(unsigned char* out, long maxLength, long* length, bool body);

  char carry[4];
  int carryLength;
  int procType;
};

#endif
