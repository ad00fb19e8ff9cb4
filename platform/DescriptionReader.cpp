/*
 * Turns the variant value of one property into the type a setter wants, or throws and so ends the
 * building of the form. The getters test for the type held and convert nothing between numbers,
 * texts and booleans. ShortCut builds on Long and the event getters build on Text, so a value of
 * the wrong type is reported before it is checked or looked up. Where_ goes into each message
 * until the next SetWhere, so callers must set it before they read another component's properties.
 */
#include "platform/DescriptionReader.h"

void TDescriptionReader::SetWhere(const std::string& component)
{
    // Stored as a finished fragment that Fail can append without a test: with "Ok" set, a message
    // starts: Form description "Main", component "Ok": and for the form itself that part vanishes.
    Where_ = component.empty() ? std::string() : ", component \"" + component + "\"";
}

void TDescriptionReader::Fail(const std::string& message) const
{
    throw Exception("Form description \"" +
                    std::string(Description_.Name ? Description_.Name : "") + "\"" + Where_ + ": " +
                    message);
}

void TDescriptionReader::Unknown(const TProp& prop) const
{
    // A property without a name ends here too, and a std::string must not be built from null.
    Fail("unknown property \"" + std::string(prop.Name ? prop.Name : "") + "\"");
}

void TDescriptionReader::WrongParent(const char* wanted, const std::string& parent) const
{
    Fail(std::string("the parent must be ") + wanted + ", not " +
         (parent.empty() ? std::string("the form") : "\"" + parent + "\""));
}

long TDescriptionReader::Long(const TProp& prop) const
{
    if (const long* value = std::get_if<long>(&prop.Value))
        return *value;
    Fail(std::string("property \"") + prop.Name + "\" wants a number");
}

std::string TDescriptionReader::Text(const TProp& prop) const
{
    // A null pointer counts as no text, while an empty text is accepted.
    if (const auto* value = std::get_if<const char*>(&prop.Value); value && *value)
        return *value;
    Fail(std::string("property \"") + prop.Name + "\" wants a text");
}

bool TDescriptionReader::Bool(const TProp& prop) const
{
    if (const bool* value = std::get_if<bool>(&prop.Value))
        return *value;
    Fail(std::string("property \"") + prop.Name + "\" wants true or false");
}

TBytes TDescriptionReader::Bytes(const TProp& prop) const
{
    if (const TBytes* value = std::get_if<TBytes>(&prop.Value); value && value->Data && value->Size)
        return *value;
    Fail(std::string("property \"") + prop.Name + "\" wants data");
}

TShortCut TDescriptionReader::ShortCut(const TProp& prop) const
{
    const long value = Long(prop);
    // Zero stands for no shortcut, so it skips the check for supported keys.
    if (value == 0)
        return 0;
    // The range comes before the cast, which could otherwise fold a larger number onto a valid
    // key.
    if (value < 0 || value > 0xFFFF || !IsSupportedShortCut(static_cast<TShortCut>(value)))
        Fail(std::string("property \"") + prop.Name + "\": unsupported shortcut " +
             std::to_string(value));
    return static_cast<TShortCut>(value);
}

TNotifyEvent TDescriptionReader::Notify(const TProp& prop) const
{
    const std::string name = Text(prop);
    const auto found = Methods_.Notify.find(name);
    // An entry holding an empty handler is refused like a missing one, so the result can be
    // called.
    if (found == Methods_.Notify.end() || !found->second)
        Fail(std::string("property \"") + prop.Name + "\" names \"" + name +
             "\", which is no method of the form");
    return found->second;
}

TKeyEvent TDescriptionReader::Key(const TProp& prop) const
{
    const std::string name = Text(prop);
    const auto found = Methods_.Key.find(name);
    if (found == Methods_.Key.end() || !found->second)
        Fail(std::string("property \"") + prop.Name + "\" names \"" + name +
             "\", which is no key method of the form");
    return found->second;
}

TMouseMoveEvent TDescriptionReader::MouseMove(const TProp& prop) const
{
    const std::string name = Text(prop);
    const auto found = Methods_.MouseMove.find(name);
    if (found == Methods_.MouseMove.end() || !found->second)
        Fail(std::string("property \"") + prop.Name + "\" names \"" + name +
             "\", which is no pointer-movement method of the form");
    return found->second;
}
