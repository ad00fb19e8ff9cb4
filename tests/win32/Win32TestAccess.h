#pragma once
// For tests only: what the Windows tests ask of the system (files, and the
// user's side of a form's window), so that no test includes windows.h.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Controls.h"
#include "platform/FileRoutines.h"
#include "platform/Forms.h"

namespace Win32Access {
// A new folder in the user's temporary folder, named after the process and
// name; empty when it cannot be made.
std::string NewTemporaryFolder(const std::string& name);
// The file made anew with these bytes; false when that fails.
bool WriteWholeFile(const std::string& path, const std::vector<unsigned char>& bytes);
// A sparse file holding bytes at offset and nothing before them.
bool WriteSparseFile(const std::string& path, std::int64_t offset,
                     const std::vector<unsigned char>& bytes);

// How another program's open of a file (sharing everything) ends.
enum class TOtherOpen { Opened, SharingViolation, OtherError };
TOtherOpen OpenAsAnotherProgram(const std::string& path, bool forWriting);
// True when a byte can be written through a handle of FileOpen.
bool CanWriteThrough(THandle handle);
// The system's ANSI code page.
unsigned AnsiCodePage();
// The text on the clipboard (CF_TEXT), empty when there is none.
std::string ClipboardText();

// The user of a form's window: each call sends or posts what the system
// sends a window when the user acts, and lets the program's loop handle it
// (after what the user did before). Points are the form's client pixels.

// Brings the shown window to the front, where keys reach it; false when the
// system does not make it the foreground window.
bool BringToFront(const TForm& form);
// The pointer moves there: the cursor goes there, and the system tells the
// window under it (the form or one of its controls).
void MovePointer(TForm& form, int x, int y);
// A double click there, to the window under the point: a double-click
// message for a window class that asks for them, two clicks otherwise.
void DoubleClick(TForm& form, int x, int y);
// Files dropped on the window, as the shell drops them: only on a window
// that accepts files.
void DropFiles(TForm& form, const std::vector<std::string>& names);
// Keys pressed and released on the keyboard, to the foreground window:
// the modifiers of key, then its key. They wait in the input queue for
// whichever loop runs next.
void PressKeys(TShortCut key);
// The close button of the window's caption.
void PressCloseButton(TForm& form);
// The same, left in the queue for whichever loop takes messages next.
void QueueCloseButton(TForm& form);
// A menu item as its menu shows it, without the shortcut text; "-" for a
// separator.
std::string MenuText(const TMenuItem& item);
// The key of the window's accelerator table that chooses the item; 0 if none.
TShortCut MenuShortCut(const TMenuItem& item);
void HoverMenuItem(TForm& form, const TMenuItem& item);
void ChooseMenuItem(TForm& form, const TMenuItem& item);
// The text the tool bar's tooltip shows for a button.
std::string ToolTipText(const TToolButton& button);
// Where a tool button lies, in the form's client pixels.
TRect ToolButtonRect(const TToolButton& button);
// The colours of the picture a menu item shows beside its caption, row by
// row from the top; empty when it shows none.
std::vector<TColor> MenuItemPicture(const TMenuItem& item, TSize* size);
// A click on a push button or a tool button.
void Click(TControl& control);
// The text a status bar shows.
std::string StatusBarText(const TStatusBar& bar);
// Runs the task at a later turn of whichever loop takes messages (a modal
// one, or the one of a long scan, included), with or without the program's
// main loop: at the next turn, or once milliseconds have passed.
void RunLater(int milliseconds, std::function<void()> task);
} // namespace Win32Access
