// Linked against stats, cli or sys alone it keeps its one symbol undefined:
// they reach nothing of the UI layer (the path delimiter test is one of the
// platform layer's own). Against platform it links.
#include <cstddef>
#include <string_view>

bool IsPathDelimiter(std::string_view text, std::size_t index);

int main()
{
    return IsPathDelimiter("a/b", 1) ? 0 : 1;
}
