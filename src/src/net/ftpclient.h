// Ftp_Client: fetches one file from an FTP server over the control dialogue of
// RFC 959 and an active-mode data connection (the client listens, announces the
// port with PORT and accepts the server's connection). Every operation returns
// a status code and leaves a readable status text.
#ifndef SRC_FTPCLIENT_H
#define SRC_FTPCLIENT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "zudavaruvo/Abs_Connection.h"
#include "zudavaruvo/Abs_Socket.h"

// Status codes of the client's operations.
enum FtpStatus : int {
  FTP_OK = 0,
  FTP_OTHER = 1,            // connect failed without timing out, unrecognised read status, bad SIZE reply
  FTP_NOT_CONNECTED = 10,
  FTP_ALREADY_CONNECTED = 11,
  FTP_TIMEOUT = 12,         // connect, a reply, the data connection or the data
  FTP_SOCKET = 13,          // socket failure while connecting
  FTP_IO = 14,              // read or write failure on a connection
  FTP_UNEXPECTED = 20,      // greeting not 220, login ended with neither 230 nor 530
  FTP_LOGIN_REFUSED = 21,   // 530
  FTP_REFUSED = 22,         // TYPE or PORT not answered with 200, CWD not with 250
  FTP_UNAVAILABLE = 23,     // SIZE answered 550, RETR with neither 150 nor 125
  FTP_NOT_CONFIRMED = 24    // the reply after the data was not 226
};

// The control or data connection with the FTP readers.
class Ftp_Connection : public ZUDAVARUVO::Abs_Connection {
public:
  // A reply of more lines than this is refused.
  static constexpr int MaxReplyLines = 1000;
  // The data of one transfer stop here.
  static constexpr size_t MaxData = size_t(64) << 20;

  // One reply: its code and the text after the code (of the last line of a
  // multi-line reply). 0, 1 on timeout, 128 on any other failure. The whole
  // reply shares one budget of replyTimeout milliseconds.
  int readFTPReply(std::string& text, int& code);
  // Appends what the peer sends until it closes: 0, 1 on timeout, 128 on a
  // failure or when the transfer passes MaxData (what came so far is kept).
  int readFTPData(std::string& data);

  // The read budget of one reply, in milliseconds.
  unsigned int replyTimeout = 5000;
  // Set when readFTPData stopped at MaxData.
  bool overLimit = false;
};

class Ftp_Client : public ZUDAVARUVO::Abs_Socket {
public:
  Ftp_Client();
  ~Ftp_Client() override;
  Ftp_Client(const Ftp_Client&) = delete;
  Ftp_Client& operator=(const Ftp_Client&) = delete;

  int open(const char* host, int port);
  int login(const char* user, const char* password);
  int binary();
  int ascii();
  int cd(const char* dir);
  // 213 gives 0 and the number (1 when the text is no number that fits);
  // 550 gives 23, another code 1.
  int size(const char* path, int& size);
  // Appends the file's bytes to `data`.
  int get(const char* path, std::string& data);
  int close();

  // Maps a read status of the connection layer and sets statusText.
  int connectionError(int status);
  // The RFC 959 text of a reply code, or null.
  static const char* ftpReasonByStatus(int code);

  Ftp_Connection control;
  std::string replyText;
  std::string statusText;
  bool connected = false;
  int replyCode = 0;
  // Seconds for each wait on the control connection (and for the server's data
  // connection after RETR); 0 keeps the default of 5000 ms.
  int readTimeout = 0;
  // Seconds for the TCP connect; 0 connects without a limit.
  int connectTimeout = 0;

private:
  // Sends one command line and reads its reply into replyCode and replyText;
  // 0, or the connection-layer code of a failed read.
  int exchange(const std::string& command);
  int simpleCommand(const std::string& command, int expected, int refused);
  int size64(const char* path, long long& size);
  // Accepts the server's data connection from the control peer's address
  // within the wait budget; null on timeout.
  int acceptData(std::unique_ptr<ZUDAVARUVO::Abs_Socket>& data);
  void release();
  unsigned int waitBudget() const;

  std::unique_ptr<ZUDAVARUVO::Abs_Socket> m_controlSocket;
};

#endif
