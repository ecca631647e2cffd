// The browser stand-in.
#include "testing/http/browser.h"

#include <arpa/inet.h>
#include <libxml/HTMLparser.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/win32/registry/networkhosts.h"

namespace {

// Answers an empty string for a missing attribute as well as an empty one. The library's value is
// a copy that must be released with xmlFree, so the text is taken out first.
std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!value) return {};
  std::string out(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return out;
}

bool Named(xmlNode* node, const char* name) {
  // Text and comment nodes are ruled out before the name is compared, and case is ignored as in
  // HTML.
  return node->type == XML_ELEMENT_NODE &&
         strcasecmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

xmlNode* FirstForm(xmlNode* node) {
  for (; node; node = node->next) {
    if (Named(node, "form")) return node;
    // Searches a node's children before its next sibling, so the first form in document order is
    // found at any depth.
    if (xmlNode* found = FirstForm(node->children)) return found;
  }
  return nullptr;
}

// The fields a browser submits: named inputs in document order, buttons
// only when they are the submitter.
void Collect(xmlNode* node, const std::string& submitter,
             std::vector<std::pair<std::string, std::string>>* out) {
  for (; node; node = node->next) {
    if (Named(node, "input")) {
      const std::string name = Attribute(node, "name");
      std::string type = Attribute(node, "type");
      // Type values are compared in lower case; the unsigned char cast keeps tolower defined for
      // bytes above 127.
      for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool button = type == "button" || type == "reset" || type == "image";
      const bool submit = type == "submit";
      // With submitter "save", a submit input named "save" is sent and one named "cancel" is not.
      // An input without a type counts as a plain field.
      if (!name.empty() && !button && (!submit || name == submitter))
        out->emplace_back(name, Attribute(node, "value"));
    }
    Collect(node->children, submitter, out);
  }
}

// Works byte by byte: "a b&c" becomes "a+b%26c", and a two-byte UTF-8 letter becomes two escapes.
std::string Encode(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Connects to the loopback address whatever the host, which appears only in the Host header.
// Answers 0 when no status could be read.
int Post(uint16_t port, const std::string& host, const std::string& path, const std::string& body) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int status = 0;
  if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + host +
                                "\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                "Content-Length: " +
                                std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                                body;
    bool sent = true;
    for (size_t at = 0; sent && at < request.size();) {
      // One send may take only part of the request, so the loop goes on from at. MSG_NOSIGNAL
      // turns a closed connection into an error instead of a signal that ends the process.
      const ssize_t n = ::send(s, request.data() + at, request.size() - at, MSG_NOSIGNAL);
      sent = n > 0;
      if (sent) at += static_cast<size_t>(n);
    }
    std::string reply;
    char buffer[1024];
    // The request asks for the connection to be closed, so the end of the stream marks the end of
    // the reply.
    for (ssize_t n; sent && (n = ::recv(s, buffer, sizeof buffer, 0)) > 0;)
      reply.append(buffer, static_cast<size_t>(n));
    // In "HTTP/1.1 200 OK" the status begins at character 9, and atoi stops at the blank after it.
    if (reply.rfind("HTTP/1.", 0) == 0 && reply.size() > 12) status = std::atoi(reply.c_str() + 9);
  }
  ::close(s);
  return status;
}

}  // namespace

KvFormSubmission KvSubmitForm(const std::string& pageFile, const std::string& scheme,
                              const std::string& path, uint16_t port,
                              const std::string& submitter) {
  KvFormSubmission result;
  htmlDocPtr page = htmlReadFile(pageFile.c_str(), nullptr,
                                 HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  if (!page) {
    result.fError = "the page cannot be read";
    return result;
  }
  xmlNode* form = FirstForm(xmlDocGetRootElement(page));
  if (!form) {
    xmlFreeDoc(page);
    result.fError = "the page has no form";
    return result;
  }
  const std::string action = Attribute(form, "action");
  const size_t colon = action.find("://");
  // A relative action leaves scheme and host empty and is refused by the comparison further down.
  if (colon != std::string::npos) {
    result.fScheme = action.substr(0, colon);
    const size_t slash = action.find('/', colon + 3);
    result.fHost = action.substr(colon + 3, slash == std::string::npos ? slash : slash - colon - 3);
    result.fPath = slash == std::string::npos ? "/" : action.substr(slash);
  }
  // Must come before xmlFreeDoc, since form belongs to the page; the collected strings are copies
  // and outlive it.
  Collect(form->children, submitter, &result.fFields);
  xmlFreeDoc(page);
  if (result.fScheme != scheme || result.fPath != path || result.fHost.empty()) {
    result.fError = "the form's action is " + action;
    return result;
  }
  uint16_t to = port;
  std::string address;
  // A port given by the caller skips the lookup; 0 takes the port from the simulated network.
  if (to == 0 && !KvSimulatedWebHost(result.fHost, &address, &to)) {
    result.fError = "the host " + result.fHost + " is not on the network";
    return result;
  }
  std::string body;
  // Each pair adds at least "=", so body is empty only before the first, which alone gets no "&".
  for (const auto& [name, value] : result.fFields)
    body += (body.empty() ? "" : "&") + Encode(name) + "=" + Encode(value);
  result.fStatus = Post(to, result.fHost, result.fPath, body);
  if (!result.fStatus) result.fError = "the server did not answer";
  return result;
}
