#include "app/Entry.h"

#include <cstdio>
#include <string>

#include <new>
#include <system_error>

#include "app/About.h"
#include "app/CommandLine.h"
#include "app/ScanProgress.h"
#include "app/Tolvane.h"
#include "platform/Forms.h"
#include "sys/Memory.h"

namespace {

// Address space the window's toolkit takes as it starts, beyond what the
// program holds when it begins.
constexpr std::size_t StartHeadroom = std::size_t{96} << 20;

bool Print(std::FILE* stream, const std::string& text)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written;
}

} // namespace

int TolvaneMain(int argc, char** argv)
{
    ShareHeapsUnderAnAddressSpaceLimit();
    // The command line is read before anything of the window exists, so that
    // --help and --version need no display.
    const TCommandLine command = ParseCommandLine(argc, argv);
    switch (command.Action) {
    case caHelp:
        return Print(stdout, HelpText()) ? 0 : 1;
    case caVersion:
        return Print(stdout, VersionText()) ? 0 : 1;
    case caUsageError:
        Print(stderr, "tolvane: " + command.Problem + "\n" + ShortUsage() +
                          "Try 'tolvane --help' for more.\n");
        return 2;
    case caRun:
        break;
    }
    // Where the address space is too small for the toolkit to start, parts
    // of it end the process on their own when memory runs out; asked first,
    // the program can say so and end with status 1 instead.
    if (AddressSpaceLeft() < StartHeadroom) {
        std::fputs("tolvane: there is not enough memory to start.\n", stderr);
        return 1;
    }
    try {
        // Memory that runs out while the window is there is told in its
        // words; before, on standard error.
        Application->OutOfMemoryMessage = ScanFailureMessage(ssOutOfMemory);
        Application->Initialize();
        Application->HelpFile = TOLVANE_HELP_PATH;
        // A bare help file name is looked for beside the program, then in the
        // data folder of the prefix the program runs from (however it was
        // moved), then in the folder the build was configured for.
        Application->HelpFolders = {TOLVANE_DATADIR_FROM_BINDIR, TOLVANE_DATADIR};
        Application->Title = "Tolvane Help File";
        Application->CreateForm(TolvaneForm);
        Application->CreateForm(AboutBox);
        // The file goes the way of a dropped one, with the same messages.
        if (command.HasFile)
            Application->RunWhenShown(
                [file = command.File] { TolvaneForm->OpenTheSelectedFile(file); });
        Application->Run();
    } catch (const Exception& error) {
        Application->ShowException(error);
    } catch (const std::bad_alloc&) {
        std::fputs("tolvane: there is not enough memory to start.\n", stderr);
        return 1;
    } catch (const std::system_error&) {
        // A thread the toolkit needs could not be made.
        std::fputs("tolvane: there is not enough memory to start.\n", stderr);
        return 1;
    }
    return 0;
}
