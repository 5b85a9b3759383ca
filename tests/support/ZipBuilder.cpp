/*
 * Writes the entries in the given order into an archive in a temporary directory and returns the
 * file's bytes; a failing step throws.
 */
#include "support/ZipBuilder.h"

#include <zip.h>

#include <sys/stat.h>

#include <stdexcept>

#include "host/core/Files.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {

std::string MakeZip(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    const auto path = dir.path() / "a.zip";
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!z) throw std::runtime_error("cannot make a test archive");
    for (const auto& e : entries) {
        zip_int64_t at = -1;
        if (e.kind == ZipEntry::Kind::Folder) {
            at = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The final 0 leaves the bytes with the caller: libzip reads them in zip_close, so
            // entries must stay alive until then.
            zip_source_t* src = zip_source_buffer(z, e.bytes.data(), e.bytes.size(), 0);
            at = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8);
            // A successful add hands the source to the archive; after a failed one it is still
            // ours to free.
            if (at < 0) zip_source_free(src);
        }
        if (at < 0) throw std::runtime_error("cannot add " + e.name + " to a test archive: " + zip_strerror(z));
        // The upper 16 bits of Unix attributes hold the file mode, which marks the entry as a
        // link.
        if (e.kind == ZipEntry::Kind::Link)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(at), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    if (zip_close(z) != 0) throw std::runtime_error("cannot write a test archive");
    auto bytes = host::ReadFile(path);
    if (!bytes) throw std::runtime_error("cannot read a test archive");
    return *bytes;
}

} // namespace tuvo::test
