// The uninstallers run from the shell: their command line checked, their
// message boxes shown on the console, and at the end what the run removed
// from the simulated machine and what it left.
#pragma once

namespace kvscrub {

// The program's entry for a build (WideCalls or AnsiCalls). Exits with 0
// after a run (whatever it removed), 2 for a bad command line.
template <class T>
int RunFromShell(const char* program, int argc, char** argv);

}  // namespace kvscrub
