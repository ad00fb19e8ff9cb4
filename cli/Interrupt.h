#pragma once
#include <cstddef>
#include <string_view>

// Ctrl+C (SIGINT) and SIGTERM end the program as those signals do, so that a
// shell sees it was interrupted (status 130 for Ctrl+C) and stops a loop
// around it; but first a progress line on the terminal is blanked, with the
// "^C" the terminal echoed after it, so that the prompt does not land after
// a half-drawn bar. A signal that was ignored
// when the program started stays ignored.
// The handler waits for a drawing of the line on another thread to finish,
// so that its blank line is the last thing written.
void InstallInterruptHandlers();

// Writes text (a drawing of the progress line) to the terminal fd, after
// which the line takes widthAfter columns (0: blank). Nothing is written
// once an interrupt is being handled; false then.
bool WriteProgressLine(int fd, std::string_view text, std::size_t widthAfter);
