// A loopback HTTP server for tests: it records each request and answers
// each with the scripted reply (200 with no body unless told otherwise).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

struct KvHttpRequest {
  std::string fMethod;
  std::string fTarget;   // path and query, as sent
  std::string fVersion;  // "HTTP/1.0", "HTTP/1.1"
  // Every header line as sent, in order (name and value).
  std::vector<std::pair<std::string, std::string>> fHeaders;
  std::string fHost;  // the Host header
  std::string fContentType;
  std::string fBody;
};

class KvLoopbackServer {
 public:
  // Listens on 127.0.0.1 on a port of the system's choosing.
  KvLoopbackServer();
  ~KvLoopbackServer();
  KvLoopbackServer(const KvLoopbackServer&) = delete;
  KvLoopbackServer& operator=(const KvLoopbackServer&) = delete;

  uint16_t Port() const { return fPort; }
  // The whole response sent to every later request.
  void SetReply(std::string response);
  std::vector<KvHttpRequest> Requests();

 private:
  void Serve();
  void Answer(int connection);

  int fListener = -1;
  uint16_t fPort = 0;
  std::mutex fMutex;
  std::string fReply;
  std::vector<KvHttpRequest> fRequests;
  std::thread fThread;
};

// A form body's fields in their order, decoded from
// application/x-www-form-urlencoded.
std::vector<std::pair<std::string, std::string>> KvDecodeFormBody(const std::string& body);
