// A reader back end that plays a script: every command APDU it is handed is
// checked byte for byte against the next expected one, and the scripted answer
// (or transmission error) is returned. A fallback answers once the script is
// used up, for cards that repeat themselves without end. Registered through the
// external back-end hook, so the real registry, Init and Connect paths run.
#ifndef LIBSMARTCARD_TESTS_SCRIPTED_READER_H
#define LIBSMARTCARD_TESTS_SCRIPTED_READER_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "logapi.h"
#include "sc_card.h"
#include "sc_reader.h"

namespace scripted {

using Bytes = std::vector<unsigned char>;

// Hex bytes separated by spaces; "*N" stands for N bytes counting up from 0
// (modulo 256), "*N@S" for N bytes counting up from S (decimal), "*N:xx" for N
// bytes of xx.
inline Bytes hex(const std::string& text)
{
  Bytes out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    if (text[i] == '*') {
      size_t end = text.find(' ', i);
      std::string token = text.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
      size_t colon = token.find(':');
      size_t at = token.find('@');
      unsigned long n = std::stoul(token.substr(0, colon != std::string::npos ? colon : at));
      int fill = colon == std::string::npos ? -1 : std::stoi(token.substr(colon + 1), nullptr, 16);
      unsigned long start = at == std::string::npos ? 0 : std::stoul(token.substr(at + 1));
      for (unsigned long k = 0; k < n; ++k)
        out.push_back(static_cast<unsigned char>(fill < 0 ? start + k : static_cast<unsigned long>(fill)));
      i = end == std::string::npos ? text.size() : end;
      continue;
    }
    out.push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

inline std::string toHex(const unsigned char* p, size_t n)
{
  std::string s;
  char cell[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(cell, sizeof cell, i == 0 ? "%02X" : " %02X", p[i]);
    s += cell;
  }
  return s;
}
inline std::string toHex(const Bytes& b) { return toHex(b.data(), b.size()); }

struct Step {
  std::string command;  // expected command, hex
  std::string answer;   // answer, hex (status word included)
  long error = 0;       // a transmission error instead of an answer
};

struct Script {
  std::vector<Step> steps;
  size_t next = 0;
  std::function<Bytes(const Bytes&)> fallback;  // after the last step; null: a failure
  std::vector<Bytes> sent;
  unsigned long protocol = SC_RF_PROTO_T0;
  int locks = 0, unlocks = 0;
  long lockResult = SC_OK;
  Bytes atr = hex("3B 8F 80 01 80 4F 0C A0 00 00 03 06 03 00 01 00 00 00 00 6A");
  bool checkCommands = true;
  // Non-zero: the card is out of the reader and every command fails with
  // this error (a fallback may set it to pull the card at a command).
  long gone = 0;
};

inline Script& script()
{
  static Script s;
  return s;
}

class ScriptedReader : public SCReader {
public:
  explicit ScriptedReader(const char* name) : SCReader(name) {}
  // The reader's own buffer of the command APDUs, for the tests of its wipe.
  const unsigned char* sendBuffer() const { return m_sendBuf; }
  std::size_t sendBufferSize() const { return m_sendBufSize; }

protected:
  long _Init(unsigned long*) override { return SC_OK; }
  long _Release() override { return SC_OK; }
  long _WaitForChange(unsigned int, bool) override { return SC_RS_PRESENT; }
  long _Connect(unsigned long* flags) override
  {
    unsigned long share = (*flags & SC_RF_EXCLUSIVE) ? SC_RF_EXCLUSIVE : SC_RF_SHARED;
    *flags = (*flags & ~(0x30ul | SC_RF_PROTO_MASK)) | share | script().protocol;
    return SC_OK;
  }
  long _Disconnect(unsigned long*) override { return SC_OK; }
  long _CardState(unsigned char* atr, unsigned int* atrLen) override
  {
    if (atr != nullptr && atrLen != nullptr) {
      const Bytes& a = script().atr;
      unsigned int n = static_cast<unsigned int>(a.size()) < *atrLen ? static_cast<unsigned int>(a.size()) : *atrLen;
      std::memcpy(atr, a.data(), n);
      *atrLen = n;
    }
    return SC_OK;
  }
  long _Lock() override
  {
    ++script().locks;
    return script().lockResult;
  }
  long _Unlock() override
  {
    ++script().unlocks;
    return SC_OK;
  }
  long _TransmitAPDU(const unsigned char* cmd, unsigned int cmdLen, unsigned char* resp,
                     unsigned int* respLen) override
  {
    Script& s = script();
    Bytes command(cmd, cmd + cmdLen);
    if (s.gone != 0)
      return s.gone;
    s.sent.push_back(command);
    Bytes answer;
    if (s.next < s.steps.size()) {
      const Step& step = s.steps[s.next++];
      if (s.checkCommands) {
        EXPECT_EQ(toHex(command), toHex(hex(step.command))) << "command " << s.next;
      }
      if (step.error != 0)
        return step.error;
      answer = hex(step.answer);
    } else if (s.fallback) {
      answer = s.fallback(command);
      if (s.gone != 0)
        return s.gone;
    } else {
      ADD_FAILURE() << "unscripted command " << toHex(command);
      return SC_E_TRANSMISSION_FAILED;
    }
    if (answer.size() > *respLen)
      return SC_E_INSUFFICIENT_BUFFER;
    if (!answer.empty())
      std::memcpy(resp, answer.data(), answer.size());
    *respLen = static_cast<unsigned int>(answer.size());
    return SC_OK;
  }
};

inline long listReaders(char* buffer, unsigned int* size, unsigned int)
{
  static const char names[] = "Scripted Reader 0\0";
  if (*size < sizeof names) {
    *size = sizeof names;
    return SC_E_INSUFFICIENT_BUFFER;
  }
  std::memcpy(buffer, names, sizeof names);
  *size = sizeof names;
  return SC_OK;
}

inline SCReader* createReader(const char* name) { return new ScriptedReader(name); }

// A connected scripted reader, with the card log captured in a temporary file.
class ReaderFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    script() = Script();
    SCReader::SetDriverSubsystemList(nullptr);
    ASSERT_TRUE(SCReader::DeleteDriverSubsystem("PC/SC"));
    ASSERT_TRUE(SCReader::AddExternalDriverSubsystem("Scripted", listReaders, createReader, nullptr));
    char tmpl[] = "/tmp/sc_card_log_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    m_logPath = tmpl;
  }
  void TearDown() override
  {
    if (m_reader != nullptr) {
      m_reader->Release();
      delete m_reader;
    }
    logDelFileLog();
    SCCard::SetDefaultLogFlags(0);
    SCReader::SetCardFactory(nullptr);
    SCReader::SetDriverSubsystemList(nullptr);
    std::remove(m_logPath.c_str());
  }
  // Connects under the given protocol; with a card object the generic card is
  // made by the reader through the card factory.
  void connect(unsigned long protocol, bool withCard, std::uint16_t logFlags = 0)
  {
    script().protocol = protocol;
    SCCard::SetDefaultLogFlags(logFlags);
    if (withCard)
      SCReader::SetCardFactory(SCCard::CreateCard);
    ASSERT_EQ(SCReader::CreateReaderContext("Scripted Reader 0", &m_reader, 1), SC_OK);
    ASSERT_EQ(m_reader->Init(0), SC_OK);
    ASSERT_EQ(m_reader->Connect(SC_RF_SHARED | (withCard ? SC_RF_GENERIC_CARD : SC_RF_NO_CARD_OBJECT)), SC_OK);
    m_card = withCard ? static_cast<SCCard*>(m_reader->GetCard()) : nullptr;
    script().sent.clear();
  }
  void expect(std::vector<Step> steps)
  {
    script().steps = std::move(steps);
    script().next = 0;
    script().sent.clear();
  }
  void allUsed() { EXPECT_EQ(script().next, script().steps.size()) << "scripted commands left unsent"; }
  void startLog() { ASSERT_EQ(logAddFileLog(m_logPath.c_str()), 0); }
  // The log lines without their time, process and thread prefix.
  std::vector<std::string> logLines() const
  {
    std::vector<std::string> out;
    std::ifstream in(m_logPath);
    std::string line;
    while (std::getline(in, line)) {
      size_t at = line.find("]: ");
      out.push_back(at == std::string::npos ? line : line.substr(at + 3));
    }
    return out;
  }

  SCReader* m_reader = nullptr;
  SCCard* m_card = nullptr;
  std::string m_logPath;
};

}  // namespace scripted

#endif
