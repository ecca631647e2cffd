// The stop switch of the stand-in layer: when KV_STOP_AFTER_CHANGES holds a
// number N, the process ends (exit code 3) right after its Nth change to the
// machine has been stored (a registry write, a file deleted, moved or given
// new attributes), as a power cut would end it. Tests use it to interrupt a
// program at every step and check that its next run finishes the work.
#pragma once

inline constexpr int kKvStoppedExitCode = 3;

// Counts one stored change; ends the process when it is the Nth.
void KvNoteChange();
