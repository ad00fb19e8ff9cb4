#pragma once
#include <cstddef>

// Ctrl+C (SIGINT) and SIGTERM end the program as those signals do, so that a
// shell sees it was interrupted (status 130 for Ctrl+C) and stops a loop
// around it; but first a progress line on the terminal is blanked, so that
// the prompt does not land after a half-drawn bar. A signal that was ignored
// when the program started stays ignored.
void InstallInterruptHandlers();

// The progress line now on the terminal fd takes width columns; 0 when
// none is shown. Called by whoever draws the bar.
void NoteProgressLine(int fd, std::size_t width);

// True once an interrupt is being handled: nothing more may be drawn.
bool Interrupted();
