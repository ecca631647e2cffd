// The loopback HTTP server.
#include "testing/http/loopserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>

namespace {

// Runs a thread that takes loopback connections one at a time, reads one request from each,
// records it, sends the scripted reply and closes the connection. fMutex guards the reply and the
// recorded requests, which the test's thread may set or copy while the server runs. The listener
// and port are settled before the thread starts. The form decoder at the end uses none of this
// state.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A percent sign without two hex digits after it stays as it is: "a%2Bb" gives "a+b", but "50%"
// stays "50%".
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() &&
               std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

KvLoopbackServer::KvLoopbackServer()
    : fReply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n") {
  // If any of these steps fails, fPort stays 0 and no thread starts, which a caller can check
  // through Port().
  fListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // The zeroed sin_port lets the system pick a free port, and getsockname reads the choice back.
  if (fListener < 0 || ::bind(fListener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(fListener, 8) != 0 ||
      ::getsockname(fListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return;
  fPort = ntohs(address.sin_port);
  fThread = std::thread([this] { Serve(); });
}

KvLoopbackServer::~KvLoopbackServer() {
  // The shutdown wakes the accept that Serve waits in. The descriptor is closed only after the
  // join, so the thread can't use a number the system has given out again.
  if (fListener >= 0) ::shutdown(fListener, SHUT_RDWR);
  if (fThread.joinable()) fThread.join();
  if (fListener >= 0) ::close(fListener);
}

void KvLoopbackServer::SetReply(std::string response) {
  std::lock_guard lock(fMutex);
  fReply = std::move(response);
}

std::vector<KvHttpRequest> KvLoopbackServer::Requests() {
  std::lock_guard lock(fMutex);
  return fRequests;
}

void KvLoopbackServer::Serve() {
  for (;;) {
    const int connection = ::accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    Answer(connection);
    ::close(connection);
  }
}

void KvLoopbackServer::Answer(int connection) {
  std::string data;
  size_t headEnd = std::string::npos, length = 0;
  KvHttpRequest request;
  char buffer[4096];
  for (;;) {
    pollfd p{connection, POLLIN, 0};
    // A client that is silent for five seconds or closes early is dropped, with neither a record
    // nor a reply.
    if (::poll(&p, 1, 5000) <= 0) return;
    const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    data.append(buffer, static_cast<size_t>(n));
    // Searching all the data read so far finds a blank line split over two reads; headEnd then
    // keeps the head from being parsed twice.
    if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
      size_t at = data.find("\r\n");
      const std::string line = data.substr(0, at);
      const size_t space = line.find(' ');
      request.fMethod = line.substr(0, space);
      request.fTarget = line.substr(space + 1, line.rfind(' ') - space - 1);
      request.fVersion = line.substr(line.rfind(' ') + 1);
      // Here `at` is the line break before a header; the last header's own break is at headEnd,
      // which ends the loop.
      while (at < headEnd) {
        const size_t next = data.find("\r\n", at + 2);
        const std::string header = data.substr(at + 2, next - at - 2);
        const size_t colon = header.find(':');
        if (colon != std::string::npos) {
          const std::string name = Lower(header.substr(0, colon));
          std::string value = header.substr(colon + 1);
          while (!value.empty() && value.front() == ' ') value.erase(0, 1);
          request.fHeaders.emplace_back(header.substr(0, colon), value);
          if (name == "host") request.fHost = value;
          if (name == "content-type") request.fContentType = value;
          if (name == "content-length") length = std::strtoul(value.c_str(), nullptr, 10);
        }
        at = next;
      }
    }
    // The 4 is the blank line's "\r\n\r\n". Without a Content-Length, length is 0 and the body is
    // empty.
    if (headEnd != std::string::npos && data.size() >= headEnd + 4 + length) break;
  }
  request.fBody = data.substr(headEnd + 4, length);
  std::string reply;
  {
    // The request is recorded before the reply goes out, so a client that has its answer finds its
    // request in Requests().
    std::lock_guard lock(fMutex);
    fRequests.push_back(std::move(request));
    reply = fReply;
  }
  for (size_t sent = 0; sent < reply.size();) {
    // A send may take only part of the reply, and MSG_NOSIGNAL turns a closed connection into an
    // error instead of a signal that ends the process.
    const ssize_t n = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::vector<std::pair<std::string, std::string>> KvDecodeFormBody(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t at = 0;
  while (at < body.size()) {
    size_t end = body.find('&', at);
    if (end == std::string::npos) end = body.size();
    const std::string pair = body.substr(at, end - at);
    const size_t eq = pair.find('=');
    // Splitting comes before unescaping, so an escaped "&" or "=" stays inside its value. "a=1&b"
    // gives (a, 1) and (b, empty).
    out.emplace_back(Unescape(pair.substr(0, eq)),
                     eq == std::string::npos ? std::string() : Unescape(pair.substr(eq + 1)));
    at = end + 1;
  }
  return out;
}
