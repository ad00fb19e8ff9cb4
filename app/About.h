#pragma once
// The About box: program name, version and what the program does.
#include "platform/Controls.h"
#include "platform/Forms.h"

class TAboutBox : public TForm {
public:
    explicit TAboutBox(TComponent* owner);

    TPanel* Panel1 = nullptr;
    TButton* OKButton = nullptr;
    TImage* ProgramIcon = nullptr;
    TLabel* ProductName = nullptr;
    TLabel* Version = nullptr;
    TLabel* Comments = nullptr;
};

const TFormDesc& AboutBoxDescription();

extern TAboutBox* AboutBox;
