#pragma once
// The C runtime's signal.h, plus SIGPIPE (see README.md).
#include_next <signal.h>

#ifndef SIGPIPE
#define SIGPIPE 13
#endif
