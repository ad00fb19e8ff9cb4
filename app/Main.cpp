// Program entry: the application object, its help file and title, the main
// window and the About box, then the event loop.
#include "app/About.h"
#include "platform/Forms.h"
#include "app/Tolvane.h"

int main()
{
    try {
        Application->Initialize();
        Application->HelpFile = TOLVANE_HELP_PATH;
        Application->HelpDataFolder = TOLVANE_DATADIR;
        Application->Title = "Tolvane Help File";
        Application->CreateForm(TolvaneForm);
        Application->CreateForm(AboutBox);
        Application->Run();
    } catch (const Exception& error) {
        Application->ShowException(error);
    }
    return 0;
}
