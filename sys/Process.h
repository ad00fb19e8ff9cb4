#pragma once

// This process's id, as the system numbers processes.
unsigned long ProcessId();
