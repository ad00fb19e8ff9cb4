#pragma once
// For tests only: the choice of backend, and hooks through which tests
// answer what would otherwise block or leave the process: message boxes,
// the open dialog, modal forms, the help engine and the clipboard. The
// first use of TestSeams() puts calls into the platform's table of services
// that use a hook when it is set and the real service when not.
#include <functional>
#include <string>

class TForm;
class TOpenDialog;

struct TTestSeams {
    // A message box: caption and text.
    std::function<void(const std::string& caption, const std::string& text)> ShowMessage;
    // The open dialog: return true and set FileName to confirm, false to cancel.
    std::function<bool(TOpenDialog& dialog)> OpenDialog;
    // A modal form: returns its modal result instead of running a loop.
    std::function<int(TForm& form)> ShowModal;
    // A help request: the help file as resolved (empty when not found), the
    // name asked for, the command and its data.
    std::function<void(const std::string& resolved, const std::string& asked, int command,
                       long data)>
        Help;
    // The clipboard: return false to make it refuse the text.
    std::function<bool(const std::string& text)> Clipboard;
};

TTestSeams& TestSeams();

class TBackend;
// Sets the backend for forms created from now on and for the services;
// nullptr goes back to the program's own. For tests that use two backends.
void SetBackend(TBackend* backend);
