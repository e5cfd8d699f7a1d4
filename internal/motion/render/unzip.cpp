/*
 * Unpacks a zip archive into a folder by streaming each entry from a libarchive reader to a
 * libarchive disk writer. Each entry's name, and its hard link target if it has one, is checked as
 * text and then prefixed with the folder before its header is written. The first failure ends the
 * work with an error, and entries already written stay on disk.
 */
#include <archive.h>
#include <archive_entry.h>

#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "internal/motion/render/browser.h"

namespace tulvo::motionrender {

namespace {

// A relative path that stays below the folder it is unpacked into.
bool inside(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  // The bound is <= so that the piece after the last slash is looked at too. Only a whole ".."
  // piece refuses the name: "a/../b" fails, "a..b" passes.
  for (size_t at = 0; at <= name.size();) {
    size_t end = name.find('/', at);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(at, end - at) == "..") return false;
    at = end + 1;
  }
  return true;
}

}  // namespace

errs::Status unzip(const std::string& archive, const std::string& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return errs::Error::System("mkdir", folder, ec);
  // The deleters free both handles on every early return below.
  std::unique_ptr<struct archive, int (*)(struct archive*)> in(archive_read_new(),
                                                               archive_read_free);
  std::unique_ptr<struct archive, int (*)(struct archive*)> out(archive_write_disk_new(),
                                                                archive_write_free);
  archive_read_support_format_zip(in.get());
  // The name check sees only text; these flags make the disk writer itself refuse ".." and writing
  // through a symlink already on disk.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS);
  auto failed = [&](struct archive* a) {
    return errs::Error(fmt::format("unzip {}: {}", archive,
                                   archive_error_string(a) ? archive_error_string(a) : "failed"));
  };
  if (archive_read_open_filename(in.get(), archive.c_str(), 1 << 16) != ARCHIVE_OK)
    return failed(in.get());
  for (;;) {
    archive_entry* e = nullptr;
    int r = archive_read_next_header(in.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK) return failed(in.get());
    // An entry without a readable name becomes "", which the check refuses.
    const std::string name = archive_entry_pathname(e) ? archive_entry_pathname(e) : "";
    if (!inside(name))
      return errs::Error(
          fmt::format("unzip {}: {} lies outside the archive's folder", archive, name));
    archive_entry_set_pathname(e, (folder + "/" + name).c_str());
    if (const char* link = archive_entry_hardlink(e)) {
      if (!inside(link))
        return errs::Error(
            fmt::format("unzip {}: {} lies outside the archive's folder", archive, link));
      // A hard link names its target as a path within the archive, so it needs the same prefix as
      // the entry it points to.
      archive_entry_set_hardlink(e, (folder + "/" + link).c_str());
    }
    if (archive_write_header(out.get(), e) != ARCHIVE_OK) return failed(out.get());
    const void* block;
    size_t size;
    la_int64_t offset;
    // Each block carries its offset, so gaps in a sparse file are kept. The loop ends with
    // ARCHIVE_EOF at the end of this entry's data; any other result is a read error.
    while ((r = archive_read_data_block(in.get(), &block, &size, &offset)) == ARCHIVE_OK)
      if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
        return failed(out.get());
    if (r != ARCHIVE_EOF) return failed(in.get());
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK) return failed(out.get());
  }
  // Closing applies folder times and permissions that the writer put off. It is done by hand
  // because the deleter would drop its error.
  if (archive_write_close(out.get()) != ARCHIVE_OK) return failed(out.get());
  return {};
}

}  // namespace tulvo::motionrender
