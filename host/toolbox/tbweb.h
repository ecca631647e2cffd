// kvtbhost's web: one loopback web server that the simulated network maps
// the script's hosts to, and the browser that posts the page the toolbox
// opened to it.
#pragma once

#include <string>

#include "host/script/scriptwords.h"

// Plays a web command of the script: true when the words were one.
//   webhost HOST...            the hosts' web server is the loopback server
//   webfile NAME [LENGTH]      it answers each request with the file NAME
//                              beside the script, announcing its length
//                              (or LENGTH; "none" for no length; a length
//                              above the file's is an answer that ends early)
//   browser SCHEME PATH [BUTTON]
//                              the browser loads the last page the shell
//                              opened and submits its form (with BUTTON
//                              clicked) when its action has SCHEME and
//                              PATH; then the server's record of it
//   served                     the requests the server received
bool PlayWebCommand(const Words& w, const std::string& scriptFolder);
// Ends the server (after the program has ended).
void StopWebServer();
