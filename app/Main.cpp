// Program entry: everything happens in the entry routine (Entry.cpp), which
// tests can call too.
#include "app/Entry.h"

int main(int argc, char** argv)
{
    return TolvaneMain(argc, argv);
}
