/*
 * Deletes folder trees and reads shortcut files through std::filesystem and liblnk, reporting
 * failures through counters or result codes, not exceptions. DeleteDirTree calls itself with
 * SubDir growing relative to BaseDir. ReadShellLink answers symbolic links from the file system
 * and hands other files to liblnk, whose handle is freed on every return.
 */
#include "support/ShellHelpers.h"

#include <liblnk.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "support/Paths.h"

namespace lorvane {

namespace fs = std::filesystem;

namespace {

// Owner-write on, so a read-only file or folder can be removed.
void MakeWritable(const fs::path& p)
{
    std::error_code ec;
    // Errors are ignored here; a failure shows later as a failed remove.
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, ec);
}

// A UTF-8 string of a shortcut, or "" when it has none.
template <typename SizeFn, typename GetFn>
std::string LinkString(liblnk_file_t* file, SizeFn size, GetFn get, bool* ok = nullptr)
{
    std::size_t n = 0;
    if (ok) *ok = false;
    // liblnk reports success as 1. ok turns true only when both calls succeed, and the text ends
    // at its first zero byte.
    if (size(file, &n, nullptr) != 1 || n == 0) return {};
    std::vector<std::uint8_t> text(n);
    if (get(file, text.data(), n, nullptr) != 1) return {};
    if (ok) *ok = true;
    return std::string(reinterpret_cast<const char*>(text.data()));
}

}  // namespace

void DeleteDirTree(const std::string& BaseDir, const std::string& SubDir, bool DeleteBase, int& Dirs, int& Files,
                   int& Errors)
{
    const fs::path dir = SubDir.empty() ? fs::path(BaseDir) : fs::path(WithTrailingDelimiter(BaseDir) + SubDir);
    std::error_code ec;
    // Because symlink_status does not follow links, a BaseDir that is itself a link to a folder is
    // left alone.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return;

    // Each entry once: a folder, a link to a folder (removed as a link,
    // never entered) or a file (links to files included).
    enum Kind { kFolder, kFolderLink, kFile };
    std::vector<std::pair<fs::path, Kind>> entries;
    // All entries are listed before any removal, so nothing is deleted while the folder is being
    // read; a listing error ends the list early.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!IsRealEntry(it->path().filename().string())) continue;
        std::error_code typeError;
        const bool link = it->is_symlink(typeError);
        // is_directory follows links, so a link to a folder is told apart from a plain folder; a
        // type error gives kFile.
        const bool folder = fs::is_directory(it->path(), typeError);
        entries.emplace_back(it->path(), folder ? (link ? kFolderLink : kFolder) : kFile);
    }
    // Subfolders first, depth first.
    for (const auto& [path, kind] : entries) {
        if (kind == kFolderLink) {
            std::error_code rm;
            fs::remove(path, rm);
            // Exactly one of the two counters goes up.
            ++(rm ? Errors : Dirs);
        } else if (kind == kFolder) {
            DeleteDirTree(BaseDir, WithTrailingDelimiter(SubDir) + path.filename().string(), DeleteBase, Dirs, Files,
                          Errors);
        }
    }
    // Then the folder's own files: hidden and read-only ones alike.
    int found = 0, deleted = 0;
    for (const auto& [path, kind] : entries) {
        if (kind != kFile) continue;
        ++found;
        MakeWritable(path);
        std::error_code rm;
        if (fs::remove(path, rm) && !rm) {
            ++Files;
            ++deleted;
        } else {
            ++Errors;
        }
    }
    // A folder that kept a file stays. One that kept only a subfolder is still tried, and that
    // failed remove counts as an error.
    if (deleted != found) return;
    // The base folder goes only with DeleteBase.
    if (!DeleteBase && SubDir.empty()) return;
    MakeWritable(dir);
    std::error_code rm;
    fs::remove(dir, rm);
    ++(rm ? Errors : Dirs);
}

int ReadShellLink(const std::string& LinkFile, std::string& Target, std::string& Arguments, std::string& WorkDir,
                  std::string& Description, bool& RunAsAdmin)
{
    Target.clear(), Arguments.clear(), WorkDir.clear(), Description.clear();
    RunAsAdmin = false;
    std::error_code ec;
    const auto status = fs::symlink_status(LinkFile, ec);
    if (ec || !fs::exists(status)) return kShellFileNotFound;
    if (fs::is_symlink(status)) {
        const fs::path to = fs::read_symlink(LinkFile, ec);
        // The error is negated so that read failures stay below zero.
        if (ec) return -ec.value();
        // A relative link target is resolved against the link's folder: "/a/b/l" pointing to
        // "../c" gives "/a/c".
        Target = to.is_absolute() ? to.string() : (fs::path(LinkFile).parent_path() / to).lexically_normal().string();
        return kShellOk;
    }
    liblnk_file_t* file = nullptr;
    if (liblnk_file_initialize(&file, nullptr) != 1) return -1;
    // Frees the liblnk handle on every return after initialization, closing it first only once
    // open has succeeded.
    struct Release {
        liblnk_file_t*& f;
        bool open = false;
        ~Release()
        {
            if (open) liblnk_file_close(f, nullptr);
            liblnk_file_free(&f, nullptr);
        }
    } release{file};
    if (liblnk_file_open(file, LinkFile.c_str(), LIBLNK_OPEN_READ, nullptr) != 1) return -1;
    release.open = true;
    std::uint32_t flags = 0;
    if (liblnk_file_get_data_flags(file, &flags, nullptr) != 1) return -1;
    RunAsAdmin = (flags & LIBLNK_DATA_FLAG_RUN_AS_USER) != 0;
    bool ok = false;
    Target = LinkString(file, liblnk_file_get_utf8_local_path_size, liblnk_file_get_utf8_local_path, &ok);
    // The network path is the fallback; with neither path, the link counts as unreadable.
    if (!ok) Target = LinkString(file, liblnk_file_get_utf8_network_path_size, liblnk_file_get_utf8_network_path, &ok);
    if (!ok) return -1;
    // Missing optional strings stay empty without failing the call.
    Arguments = LinkString(file, liblnk_file_get_utf8_command_line_arguments_size,
                           liblnk_file_get_utf8_command_line_arguments);
    WorkDir = LinkString(file, liblnk_file_get_utf8_working_directory_size, liblnk_file_get_utf8_working_directory);
    Description = LinkString(file, liblnk_file_get_utf8_description_size, liblnk_file_get_utf8_description);
    return kShellOk;
}

bool GetLinkTarget(const std::string& LinkFile, std::string& Target, std::string& Arguments, std::string& WorkDir,
                   std::string& Description)
{
    bool runAsAdmin = false;
    // kShellFileNotFound is positive, so a missing LinkFile also gives true, with every output
    // empty.
    return ReadShellLink(LinkFile, Target, Arguments, WorkDir, Description, runAsAdmin) >= 0;
}

bool IsOptionalFeatureEnabled(const std::string&) { return false; }

bool Smb1ClientEnabled() { return IsOptionalFeatureEnabled("SMB1Protocol-Client"); }

}  // namespace lorvane
