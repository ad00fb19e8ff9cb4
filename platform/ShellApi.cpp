// The drop objects behind HDROP. They need no window system: the backend's
// drop events make them with MakeDrop, and so can tests.
#include "platform/ShellApi.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Handles are numbers into this table rather than pointers, so that a stale
// or made-up handle finds nothing instead of freed memory.
struct TDropTable {
    std::map<HDROP, std::vector<std::string>> Drops;
    HDROP Next = 1;
};

TDropTable& Table()
{
    static TDropTable table;
    return table;
}

const std::vector<std::string>* FindDrop(HDROP drop)
{
    auto& drops = Table().Drops;
    const auto found = drops.find(drop);
    return found == drops.end() ? nullptr : &found->second;
}

} // namespace

HDROP MakeDrop(const std::vector<std::string>& paths)
{
    TDropTable& table = Table();
    const HDROP drop = table.Next++;
    table.Drops.emplace(drop, paths);
    return drop;
}

unsigned DragQueryFile(HDROP drop, unsigned index, char* buffer, unsigned size)
{
    const std::vector<std::string>* paths = FindDrop(drop);
    if (index == 0xFFFFFFFFu)
        return paths ? static_cast<unsigned>(paths->size()) : 0;
    if (buffer && size > 0)
        buffer[0] = '\0';
    if (!paths || index >= paths->size())
        return 0;
    const std::string& name = (*paths)[index];
    if (!buffer || size == 0)
        return static_cast<unsigned>(name.size());
    const std::size_t count = std::min<std::size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), count);
    buffer[count] = '\0';
    return static_cast<unsigned>(count);
}

void DragFinish(HDROP drop)
{
    Table().Drops.erase(drop);
}
