// A browser stand-in: it reads a page the way a browser does (libxml2's
// HTML parser), takes its first form and submits it as a browser submits a
// form, URL-encoded, to a loopback server standing in for the action's host.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct KvFormSubmission {
  std::string fError;  // empty when the form was posted
  std::string fScheme, fHost, fPath;
  std::vector<std::pair<std::string, std::string>> fFields;
  int fStatus = 0;  // the server's status code
};

// Posts the first form of the page file (a host path) to 127.0.0.1:`port`,
// or with port 0 to the web port the simulated network gives the action's
// host, when its action has `scheme` and `path`; `submitter` names the submit
// button clicked (none for a form that submits itself).
KvFormSubmission KvSubmitForm(const std::string& pageFile, const std::string& scheme,
                              const std::string& path, uint16_t port,
                              const std::string& submitter = {});
