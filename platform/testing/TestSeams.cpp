/*
 * Puts wrappers between the platform's service table and the real services. The first TestSeams()
 * call copies the table to Real and installs the wrappers, which look up their hook in Seams on
 * each call, so hooks may be set or cleared at any time. SetBackend works apart from this and
 * swaps the default backend.
 */
#include "platform/testing/TestSeams.h"

#include "platform/Exception.h"
#include "platform/Peers.h"
#include "platform/Services.h"

namespace {

TTestSeams Seams;
TServiceCalls Real;

void MessageBox(const std::string& caption, const std::string& text, TMessageKind kind)
{
    if (Seams.ShowMessage)
        Seams.ShowMessage(caption, text);
    else
        Real.MessageBox(caption, text, kind);
}

bool OpenDialog(TOpenDialog& dialog)
{
    return Seams.OpenDialog ? Seams.OpenDialog(dialog) : Real.OpenDialog(dialog);
}

bool AnswerModal(TForm& form, int& result)
{
    if (!Seams.ShowModal)
        return Real.AnswerModal && Real.AnswerModal(form, result);
    result = Seams.ShowModal(form);
    return true;
}

bool Help(const std::string& resolved, const std::string& asked, int command, long data)
{
    if (!Seams.Help)
        return Real.Help(resolved, asked, command, data);
    Seams.Help(resolved, asked, command, data);
    return !resolved.empty();
}

void SetClipboardText(const std::string& text)
{
    // A hook that accepts the text does not replace the clipboard: the real service still gets it.
    if (Seams.Clipboard && !Seams.Clipboard(text))
        throw Exception("Cannot open clipboard");
    Real.SetClipboardText(text);
}

} // namespace

TTestSeams& TestSeams()
{
    static const bool installed = [] {
        // Must run once only: a second copy would store the wrappers in Real, and they would call
        // themselves without end.
        Real = ServiceCalls;
        ServiceCalls = {MessageBox, OpenDialog, AnswerModal, Help, SetClipboardText};
        return true;
    }();
    (void)installed;
    return Seams;
}

void SetBackend(TBackend* backend)
{
    // The program's own, as its selector set it before any test ran.
    static TBackend& own = Backend();
    SetDefaultBackend(backend ? *backend : own);
}
