#pragma once
#include <string>

// The system clipboard.
class TClipboard {
public:
    // Empties the clipboard and puts the text on it as plain text. Throws
    // Exception("Cannot open clipboard") when the clipboard cannot take it.
    void SetTextBuf(const char* text);
};

TClipboard* Clipboard();
