// tolvane-failing-fs MOUNTPOINT [FUSE options]: a small read-only file system
// for tests, with a file that reads well and files whose reads fail (EIO)
// from a given offset on, as a failing disk or network file system does:
//   good.bin            3 MiB + 5 bytes, byte i = (i * 7 + i / 251) mod 256
//   fails-at-0.bin      1 MiB, every read fails
//   fails-part-way.bin  64 MiB, reads that reach 40 MiB fail
//   waits.bin           size 0, like /proc/kmsg: opened non-blocking, every
//                       read fails with EAGAIN; opened blocking, a read waits
//                       a minute for data that never comes, then gives none
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>
#include <sys/stat.h>
#include <thread>

namespace {

struct TFile {
    const char* Path;
    off_t Size;
    off_t FailFrom; // reads reaching this offset fail
    bool Waits = false;
};

constexpr TFile Files[] = {
    {"/good.bin", (3 << 20) + 5, -1},
    {"/fails-at-0.bin", 1 << 20, 0},
    {"/fails-part-way.bin", 64 << 20, 40 << 20},
    {"/waits.bin", 0, -1, true},
};

const TFile* Find(const char* path)
{
    for (const TFile& file : Files)
        if (std::string_view(path) == file.Path)
            return &file;
    return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*)
{
    std::memset(info, 0, sizeof *info);
    if (std::string_view(path) == "/") {
        info->st_mode = S_IFDIR | 0755;
        info->st_nlink = 2;
        return 0;
    }
    const TFile* file = Find(path);
    if (!file)
        return -ENOENT;
    info->st_mode = S_IFREG | 0444;
    info->st_nlink = 1;
    info->st_size = file->Size;
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags)
{
    if (std::string_view(path) != "/")
        return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    for (const TFile& file : Files)
        fill(buffer, file.Path + 1, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int Open(const char* path, fuse_file_info* info)
{
    if (!Find(path))
        return -ENOENT;
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EACCES;
    if (Find(path)->Waits) {
        // Every read comes here, not to the page cache; the handle says how
        // the file was opened.
        info->direct_io = 1;
        info->fh = (info->flags & O_NONBLOCK) != 0;
    }
    return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* info)
{
    const TFile* file = Find(path);
    if (!file)
        return -ENOENT;
    if (file->Waits) {
        if (info->fh)
            return -EAGAIN;
        std::this_thread::sleep_for(std::chrono::minutes(1));
        return 0;
    }
    if (offset >= file->Size)
        return 0;
    const off_t end = std::min<off_t>(file->Size, offset + static_cast<off_t>(size));
    if (file->FailFrom >= 0 && end > file->FailFrom)
        return -EIO;
    for (off_t i = offset; i < end; ++i)
        buffer[i - offset] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return static_cast<int>(end - offset);
}

} // namespace

int main(int argc, char** argv)
{
    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    return fuse_main(argc, argv, &operations, nullptr);
}
