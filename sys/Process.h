#pragma once
#include <string>
#include <vector>

#include "sys/Files.h"

// This process's id, as the system numbers processes.
unsigned long ProcessId();

// Running other programs, on POSIX systems only: the Windows build runs
// none.

// The file this program was started from, links resolved; empty when the
// system does not tell.
std::string ProgramFile();

// What ProcessRun saw of a program it ran.
struct TProcessOutcome {
    bool Ran = false; // started and waited for; else Error tells why not
    int Error = 0;
    int Status = -1;    // its exit status, or -1 when a signal ended it
    std::string Errors; // what it wrote to its standard error, up to 64 KiB
};

// Runs program, named by its path as it stands (no search of PATH), with
// arguments; it reads input on its standard input and writes its standard
// output to output, and what it writes to its standard error comes back.
// It inherits no other descriptor, an empty signal mask and SIGPIPE's
// default; it must read all of its input before it writes much to its
// standard error. The caller ignores SIGPIPE (IgnoreBrokenPipes), so that a
// program that ends early only cuts its input short.
TProcessOutcome ProcessRun(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& input, THandle output);
