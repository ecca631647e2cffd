// kvinfopage: prints a printer's information page and tells the user.
//
//   kvinfopage [/printer NAME] [/logo 0|1] [/lang LANGUAGE-ID]
//
// Without a printer the default printer is used; without a language the
// system's, when the program has texts for it, else US English (1033).
// Exits with 0 when the page was printed and 1 when it was not.
#include "tools/infopage/infopageapp.h"
#include "tools/infopage/infopageids.h"

int main(int argc, char** argv) {
  RegisterInfoPageResources();
  CInfoPageApp app;
  return kvmfc::RunApplication(app, argc, argv);
}
