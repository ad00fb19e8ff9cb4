/*
 * Builds the About box from data. AboutBoxDescription holds the form's properties and controls as
 * one table; the constructor applies that table and then fetches the controls into the class's
 * fields. Names tie the parts together: a control gives its parent by name, and Bind asks for it
 * by the same name.
 */
#include "app/About.h"

#include "app/Images.h"

// Starts as null; TolvaneMain hands it to CreateForm after the main window's pointer.
TAboutBox* AboutBox = nullptr;

// The table is a local static, built on the first call and shared by later ones, so the returned
// reference stays valid while the program runs.
const TFormDesc& AboutBoxDescription()
{
    // clang-format off
    static const TFormDesc description{
        "AboutBox",
        "TAboutBox",
        {
            {"Caption", "Version Information"},
            {"BorderStyle", "bsDialog"},
            {"ClientWidth", 318L},
            {"ClientHeight", 167L},
            {"Position", "poScreenCenter"},
            {"Color", static_cast<long>(clBtnFace)},
            {"FontName", "MS Sans Serif"},
            {"FontHeight", -11L},
            {"FontColor", static_cast<long>(clBlack)},
            {"Icon", ProgramIcon()},
            {"ActiveControl", "OKButton"},
        },
        {
            {"TPanel", "Panel1", "",
             {{"Left", 8L}, {"Top", 8L}, {"Width", 297L}, {"Height", 105L},
              {"BevelOuter", "bvLowered"}}},
            {"TImage", "ProgramIcon", "Panel1",
             {{"Left", 8L}, {"Top", 8L}, {"Width", 33L}, {"Height", 33L},
              {"Picture", ProgramIcon()}}},
            {"TLabel", "ProductName", "Panel1",
             {{"Left", 48L}, {"Top", 16L}, {"Caption", "Tolvane"}}},
            // The window's own text, that of its design, which stays as it is;
            // the product's version is the CMake project's (tolvane --version).
            {"TLabel", "Version", "Panel1",
             {{"Left", 152L}, {"Top", 16L}, {"Caption", "Version 1.1"}}},
            {"TLabel", "Comments", "Panel1",
             {{"Left", 8L}, {"Top", 80L}, {"Width", 271L}, {"WordWrap", true},
              {"Caption", "This software shows the byte composition of the input file."}}},
            {"TButton", "OKButton", "",
             {{"Left", 120L}, {"Top", 122L}, {"Width", 65L}, {"Height", 33L},
              {"Caption", "OK"}, {"Default", true}, {"ModalResult", long{mrOk}}}},
        },
    };
    // clang-format on
    return description;
}

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner)
{
    ApplyDescription(AboutBoxDescription(), {});
    // The controls come from the description, so it has to be applied before the first Bind. A
    // control renamed in the table must be renamed here as well.
    Panel1 = Bind<TPanel>("Panel1");
    OKButton = Bind<TButton>("OKButton");
    // Inside the class this name means the TImage field and hides the function ProgramIcon() that
    // the description calls.
    ProgramIcon = Bind<TImage>("ProgramIcon");
    ProductName = Bind<TLabel>("ProductName");
    Version = Bind<TLabel>("Version");
    Comments = Bind<TLabel>("Comments");
}
