// kvtbhost's web server and browser.
#include "host/toolbox/tbweb.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/networkhosts.h"
#include "platform/win32/window/controls.h"
#include "testing/http/browser.h"
#include "testing/http/loopserver.h"

namespace {

// Made on first use by Server(), so a script without web commands starts none.
std::unique_ptr<KvLoopbackServer> gServer;
// An index into the server's request list. The browser command advances it too, so a request it
// has printed is not repeated by `served`.
size_t gShown = 0;  // the requests `served` has shown

KvLoopbackServer& Server() {
  if (!gServer) gServer = std::make_unique<KvLoopbackServer>();
  return *gServer;
}

// A value as the transcript shows it: its lines indented under the field,
// without their carriage returns.
void PrintValue(const std::string& value) {
  // The value "a\r\nb" comes out as a, a line break, six spaces and b.
  std::string shown;
  for (char c : value) {
    if (c == '\r') continue;
    shown += c;
    if (c == '\n') shown += "      ";
  }
  std::printf("\"%s\"\n", shown.c_str());
}

void PrintRequest(const KvHttpRequest& r) {
  std::printf("  served %s %s %s\n", r.fMethod.c_str(), r.fTarget.c_str(), r.fVersion.c_str());
  for (const auto& [name, value] : r.fHeaders)
    std::printf("    header %s: %s\n", name.c_str(), value.c_str());
  // Just a form post has its body decoded; other requests show their request line and headers. The
  // type must match exactly, without parameters.
  if (r.fContentType != "application/x-www-form-urlencoded") return;
  for (const auto& [name, value] : KvDecodeFormBody(r.fBody)) {
    std::printf("    field \"%s\" = ", name.c_str());
    PrintValue(value);
  }
}

bool ServeFile(const std::string& path, const std::string& length) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream content;
  content << in.rdbuf();
  const std::string body = content.str();
  std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n";
  // A given length is sent as written, so "20" for a 10-byte file promises ten bytes that never
  // come. With "none" the header is left out, and in HTTP/1.0 the body then ends when the
  // connection closes.
  if (length.empty())
    head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  else if (length != "none")
    head += "Content-Length: " + length + "\r\n";
  Server().SetReply(head + "\r\n" + body);
  return true;
}

}  // namespace

bool PlayWebCommand(const Words& w, const std::string& scriptFolder) {
  const std::string& c = w[0];
  if (c == "webhost" && w.size() >= 2) {
    // Port() is asked through Server(), so the first webhost also starts the server the hosts are
    // mapped to.
    for (size_t i = 1; i < w.size(); ++i) KvAddWebHost(w[i], Server().Port());
  } else if (c == "webfile" && (w.size() == 2 || w.size() == 3)) {
    // A file that cannot be read leaves the earlier reply in place. The command still counts as
    // played, because the words were a web command.
    if (!ServeFile(scriptFolder + "/" + w[1], w.size() == 3 ? w[2] : ""))
      std::printf("  no file %s\n", w[1].c_str());
  } else if (c == "browser" && (w.size() == 3 || w.size() == 4)) {
    std::string page;
    // The loop runs to the end so that the last page opened wins. The size test keeps the offset
    // valid and passes over a bare ".htm"; the comparison is case-sensitive.
    for (const kvwin::ShellCall& call : kvwin::ShellCalls())
      if (call.fFile.size() > 4 && call.fFile.compare(call.fFile.size() - 4, 4, ".htm") == 0)
        page = call.fFile;
    if (page.empty()) {
      std::printf("  the browser has no page\n");
      return true;
    }
    // Ensures a server exists before the form is posted, even when no webhost or webfile came
    // first.
    Server();
    const KvFormSubmission sent =
        KvSubmitForm(KvHostPath(KvAnsiToWide(page)), w[1], w[2], 0, w.size() == 4 ? w[3] : "");
    if (!sent.fError.empty()) {
      std::printf("  the browser posts nothing: %s\n", sent.fError.c_str());
      return true;
    }
    std::printf("  the browser posts %zu fields to %s://%s%s, answered %d\n", sent.fFields.size(),
                sent.fScheme.c_str(), sent.fHost.c_str(), sent.fPath.c_str(), sent.fStatus);
    // Prints what arrived since the last showing, which includes requests from before this post.
    const auto requests = Server().Requests();
    for (; gShown < requests.size(); ++gShown) PrintRequest(requests[gShown]);
  } else if (c == "served" && w.size() == 1) {
    const auto requests = Server().Requests();
    if (gShown == requests.size()) std::printf("  nothing served\n");
    for (; gShown < requests.size(); ++gShown) PrintRequest(requests[gShown]);
  } else {
    return false;
  }
  return true;
}

void StopWebServer() { gServer.reset(); }
