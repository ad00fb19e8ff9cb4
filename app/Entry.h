#pragma once
// The program's entry routine, callable from tests: the command line, then
// the application object, its help file and title, the main window and the
// About box, a file named on the command line, and the event loop.

// Returns the exit status: 0, 1 when the usage or the version could not be
// written, 2 for a usage error.
int TolvaneMain(int argc, char** argv);
