#pragma once
// Internal to platform/ (and its test-only seams): the services whose
// answers tests script, one pointer each, the real ones by default. The
// product never changes the table; the test seams (platform/testing) put
// calls in it that answer as a test tells them.
#include <string>

#include "platform/Peers.h"

class TForm;
class TOpenDialog;

struct TServiceCalls {
    // A message box: caption and text.
    void (*MessageBox)(const std::string& caption, const std::string& text, TMessageKind kind);
    // The open dialog: true with FileName set to confirm, false to cancel.
    bool (*OpenDialog)(TOpenDialog& dialog);
    // Gives a modal form's result without running its loop: true when it
    // did. None in the program, whose modal forms always run their loop.
    bool (*AnswerModal)(TForm& form, int& result);
    // A help request: the help file as resolved (empty when not found), the
    // name asked for, the command and its data; true when the help shows.
    bool (*Help)(const std::string& resolved, const std::string& asked, int command, long data);
    // Puts text on the clipboard; throws Exception when it refuses.
    void (*SetClipboardText)(const std::string& text);
};

extern TServiceCalls ServiceCalls;
