#pragma once
#include <cstddef>

// True when fd is a terminal (a console on Windows).
bool IsTerminal(int fd);
// The terminal's width in columns; 0 when fd is no terminal or does not say.
int TerminalWidth(int fd);
// Writes all of text to fd, asking again when interrupted; false on failure
// with errno set. Async-signal-safe.
bool WriteAll(int fd, const char* text, std::size_t size);
