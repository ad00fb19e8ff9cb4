// Compiled into a test program that runs headless: its forms and services
// are the recording backend's.
#include "platform/recording/RecordingBackend.h"

namespace {
[[maybe_unused]] const bool Chosen = (SetDefaultBackend(RecordingBackend()), true);
}
