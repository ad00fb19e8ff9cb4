// Program entry: everything happens in the entry routine (Entry.cpp), which
// tests can call too. It takes the command line as UTF-8.
#include <string>
#include <vector>

#include "app/Entry.h"
#include "sys/Arguments.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments = ProgramArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return TolvaneMain(static_cast<int>(arguments.size()), pointers.data());
}
