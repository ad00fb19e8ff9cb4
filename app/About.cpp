#include "About.h"

#include "Images.h"

TAboutBox* AboutBox = nullptr;

const TFormDesc& AboutBoxDescription()
{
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
    return description;
}

namespace {

template <class T>
T* Bound(const TComponent& form, const char* name)
{
    T* component = form.Find<T>(name);
    if (!component)
        throw Exception(std::string("The About box has no component ") + name + ".");
    return component;
}

}  // namespace

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner)
{
    ApplyDescription(AboutBoxDescription(), {});
    Panel1 = Bound<TPanel>(*this, "Panel1");
    OKButton = Bound<TButton>(*this, "OKButton");
    ProgramIcon = Bound<TImage>(*this, "ProgramIcon");
    ProductName = Bound<TLabel>(*this, "ProductName");
    Version = Bound<TLabel>(*this, "Version");
    Comments = Bound<TLabel>(*this, "Comments");
}
