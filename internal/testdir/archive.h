// Small archives made by tests (tar, tar.gz, zip), entry by entry, so a
// test can hold exactly the names, links and modes it needs. Link with
// libarchive.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tulvo::testdir {

struct ArchiveEntry {
  std::string name;
  std::string content;  // for a file
  int mode = 0644;
  std::string link;  // a symbolic link's target; empty for a file
  bool dir = false;
  unsigned type = 0;  // AE_IFIFO, AE_IFCHR…: a special file
};

// format: "tar.gz", "tar.xz", "tar" or "zip".
inline void MakeArchive(const std::string& path, const std::string& format,
                        const std::vector<ArchiveEntry>& entries) {
  struct archive* a = archive_write_new();
  if (format == "zip") {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    if (format == "tar.gz") archive_write_add_filter_gzip(a);
    if (format == "tar.xz") archive_write_add_filter_xz(a);
  }
  if (archive_write_open_filename(a, path.c_str()) != ARCHIVE_OK)
    throw std::runtime_error(archive_error_string(a));
  for (const auto& e : entries) {
    archive_entry* en = archive_entry_new();
    archive_entry_set_pathname(en, e.name.c_str());
    if (e.type) {
      archive_entry_set_filetype(en, e.type);
      archive_entry_set_perm(en, 0644);
    } else if (e.dir) {
      archive_entry_set_filetype(en, AE_IFDIR);
      archive_entry_set_perm(en, 0755);
    } else if (!e.link.empty()) {
      archive_entry_set_filetype(en, AE_IFLNK);
      archive_entry_set_symlink(en, e.link.c_str());
      archive_entry_set_perm(en, 0777);
    } else {
      archive_entry_set_filetype(en, AE_IFREG);
      archive_entry_set_perm(en, e.mode);
      archive_entry_set_size(en, la_int64_t(e.content.size()));
    }
    archive_write_header(a, en);
    if (!e.content.empty()) archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(en);
  }
  archive_write_close(a);
  archive_write_free(a);
}

}  // namespace tulvo::testdir
