#pragma once
// Ctrl+C and the request to terminate (SIGINT and SIGTERM here, the console's
// Ctrl+C and Ctrl+Break on Windows, delivered as SIGINT).

// Installs handler for both; one that the process was started ignoring stays
// ignored.
void InterruptsInstall(void (*handler)(int signal));
// The signal's own default action: restores it and raises the signal again,
// which ends the process with the status the shell expects (130 for Ctrl+C;
// on Windows STATUS_CONTROL_C_EXIT, as the console's own handling gives).
void InterruptsResume(int signal);
// A write to a closed pipe fails with EPIPE instead of ending the process.
void IgnoreBrokenPipes();
