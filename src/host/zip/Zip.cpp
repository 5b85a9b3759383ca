/*
 * Packs files into a flat zip archive, lists an archive's entries, and unpacks one into a
 * directory within given limits, using libzip. Packing writes a temporary file beside the target
 * and renames it at the end, so a failed write leaves an older archive in place. Unpacking makes
 * two passes: the first checks the entries and their stated sizes, the second writes them and
 * removes its own files if one fails. Both directions put names through the same UnsafeNameReason
 * check, and errors travel back as text in a Fail.
 */
#include "host/zip/Zip.h"

#include <zip.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <set>
#include <system_error>

#include "host/core/Guid.h"
#include "host/core/SafeName.h"

namespace host::zip {
namespace fs = std::filesystem;
using serial::Fail;

namespace {

// Discards instead of closing: closing would write pending changes, so an early return from
// PackFlat must not end in a finished archive.
struct ArchiveCloser {
    void operator()(zip_t* z) const {
        if (z) zip_discard(z);
    }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct EntryCloser {
    void operator()(zip_file_t* f) const {
        if (f) zip_fclose(f);
    }
};

// Returns a copy because libzip's text belongs to the handle and goes away with it.
std::string ZipError(zip_t* z) { return z ? zip_strerror(z) : "unknown error"; }

// A failed zip_open gives a bare code and no handle to ask, so an error object is built just for
// its text, which is copied before the object is freed.
std::string OpenError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

serial::Result<Archive> OpenForReading(const fs::path& archive) {
    int code = 0;
    // ZIP_CHECKCONS adds consistency checks, so an archive whose headers disagree fails here, not
    // halfway through unpacking.
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) return Fail("cannot open the archive " + archive.filename().string() + ": " + OpenError(code));
    return Archive(z);
}

// Why entry i may not be unpacked, or "" when it may.
std::string RefuseEntry(zip_t* z, zip_uint64_t i, const zip_stat_t& st, std::set<std::string>& seen) {
    // The bits in st.valid tell which fields libzip filled in.
    if (!(st.valid & ZIP_STAT_NAME) || !st.name) return "an entry without a name";
    const std::string name = st.name;
    if (auto why = UnsafeNameReason(name)) return "the entry \"" + name + "\": " + *why;
    // The set lives for one whole archive, so a name is compared with those of all earlier
    // entries.
    if (!seen.insert(name).second) return "the entry \"" + name + "\" comes twice";
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        return "the entry \"" + name + "\" is encrypted";
    if (!(st.valid & ZIP_STAT_SIZE)) return "the entry \"" + name + "\" has no size";
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
        // Unix tools keep the file mode in the upper 16 bits. Attributes of 0xA1FF0000 give
        // 0xA1FF, octal 120777, a symbolic link, which is refused; a mode without type bits
        // passes.
        const mode_t mode = static_cast<mode_t>(attributes >> 16);
        if ((mode & S_IFMT) != 0 && !S_ISREG(mode)) return "the entry \"" + name + "\" is not a regular file";
    }
    return {};
}

} // namespace

serial::Status PackFlat(const std::vector<fs::path>& files, const fs::path& archive) {
    std::set<std::string> names;
    for (const auto& f : files) {
        const std::string name = f.filename().string();
        if (auto why = UnsafeNameReason(name)) return Fail("cannot pack \"" + name + "\": " + *why);
        // Directories are dropped from the names, so a/x.txt and b/x.txt clash.
        if (!names.insert(name).second) return Fail("cannot pack two files named " + name);
        std::error_code ec;
        if (!fs::is_regular_file(f, ec)) return Fail("cannot pack " + f.string() + ": no such file");
    }
    // The temporary file sits in the target's own directory so that the rename stays on one file
    // system and can replace the archive in a single step.
    const fs::path temp = archive.parent_path() / (archive.filename().string() + ".part-" + NewGuid());
    int code = 0;
    zip_t* raw = zip_open(temp.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!raw) return Fail("cannot create " + temp.string() + ": " + OpenError(code));
    Archive z(raw);
    for (const auto& f : files) {
        // Takes the whole file, but the contents are read only in zip_close, so the files must
        // stay in place until then.
        zip_source_t* src = zip_source_file(z.get(), f.c_str(), 0, -1);
        if (!src) return Fail("cannot read " + f.string() + ": " + ZipError(z.get()));
        const zip_int64_t at = zip_file_add(z.get(), f.filename().c_str(), src, ZIP_FL_ENC_UTF_8);
        if (at < 0) {
            // zip_file_add takes over the source only when it succeeds; after a failure it is
            // still ours to free.
            zip_source_free(src);
            return Fail("cannot pack " + f.string() + ": " + ZipError(z.get()));
        }
        zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(at), ZIP_CM_DEFLATE, 6);
    }
    // Reading, compressing and writing happen in this call. When it fails the handle stays valid,
    // so the reason can still be read and z discards it on return.
    if (zip_close(z.get()) != 0) {
        std::string why = ZipError(z.get());
        std::error_code ec;
        fs::remove(temp, ec);
        return Fail("cannot write " + archive.string() + ": " + why);
    }
    // A successful zip_close has freed the handle; without the release, the deleter would free it
    // a second time.
    z.release(); // closed
    std::error_code ec;
    fs::rename(temp, archive, ec);
    if (ec) {
        fs::remove(temp, ec);
        return Fail("cannot write " + archive.string() + ": " + ec.message());
    }
    return {};
}

serial::Result<std::vector<std::string>> EntryNames(const fs::path& archive) {
    auto opened = OpenForReading(archive);
    if (!opened) return Fail(opened.error());
    zip_t* z = opened->get();
    std::vector<std::string> names;
    const zip_int64_t n = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        // An unreadable name becomes "" so that positions in the list still match entry numbers.
        // Names are given as stored, without the check that UnpackFlat makes.
        names.push_back(name ? name : "");
    }
    return names;
}

// Expects dir to exist and creates no directories. An entry whose file is already there makes the
// whole call fail.
serial::Result<std::vector<std::string>> UnpackFlat(const fs::path& archive, const fs::path& dir, const Limits& limits) {
    auto opened = OpenForReading(archive);
    if (!opened) return Fail(opened.error());
    zip_t* z = opened->get();
    const zip_int64_t count = zip_get_num_entries(z, 0);
    if (count < 0) return Fail("cannot read the archive " + archive.filename().string());
    // Tested before the count is used to size the table of entry data below.
    if (static_cast<std::uint64_t>(count) > limits.maxEntries)
        return Fail("the archive has " + std::to_string(count) + " entries, more than " + std::to_string(limits.maxEntries));

    // Every entry is checked before any is written.
    std::vector<zip_stat_t> stats(static_cast<std::size_t>(count));
    std::set<std::string> seen;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t& st = stats[static_cast<std::size_t>(i)];
        zip_stat_init(&st);
        if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            return Fail("cannot read entry " + std::to_string(i) + ": " + ZipError(z));
        if (auto why = RefuseEntry(z, static_cast<zip_uint64_t>(i), st, seen); !why.empty())
            return Fail("refused archive " + archive.filename().string() + ": " + why);
        if (st.size > limits.maxEntryBytes)
            return Fail("refused archive: the entry \"" + std::string(st.name) + "\" is larger than " +
                        std::to_string(limits.maxEntryBytes) + " bytes");
        // Each size is tested alone first and then in the sum: with a total limit of 100, entries
        // of 60 and 50 are refused at the second, when the sum reaches 110.
        total += st.size;
        if (total > limits.maxTotalBytes)
            return Fail("refused archive: its entries add up to more than " + std::to_string(limits.maxTotalBytes) + " bytes");
    }

    std::vector<std::string> written;
    // Removes what this call created, ignoring errors so that the first failure is the one
    // reported.
    auto undo = [&] {
        std::error_code ec;
        for (const auto& name : written) fs::remove(dir / name, ec);
    };
    std::vector<char> buffer(64 * 1024);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_stat_t& st = stats[static_cast<std::size_t>(i)];
        const std::string name = st.name;
        std::unique_ptr<zip_file_t, EntryCloser> in(zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0));
        if (!in) {
            undo();
            return Fail("cannot read the entry \"" + name + "\": " + ZipError(z));
        }
        // "x": never through a file or link that is already there.
        std::FILE* out = std::fopen((dir / name).c_str(), "wbx");
        if (!out) {
            undo();
            return Fail("cannot create " + (dir / name).string());
        }
        // Noted as soon as the file exists, so undo also removes a half-written one. A file that
        // was there before never gets here, because opening it failed.
        written.push_back(name);
        std::uint64_t got = 0;
        bool ok = true;
        std::string why;
        for (;;) {
            const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
            if (n < 0) {
                ok = false;
                why = zip_file_strerror(in.get());
                break;
            }
            if (n == 0) break;
            // Counted before writing, so surplus bytes don't reach the disk. An entry stated as
            // 70000 bytes arrives as 65536 and then 4464; one byte more gives 70001 and fails.
            got += static_cast<std::uint64_t>(n);
            // The stated size is the archive's word; the bytes are counted too.
            if (got > st.size || got > limits.maxEntryBytes) {
                ok = false;
                why = "more bytes than the entry states";
                break;
            }
            if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), out) != static_cast<std::size_t>(n)) {
                ok = false;
                why = "cannot write";
                break;
            }
        }
        // fclose stands first so that it runs on every path. Buffered data may meet a full disk
        // only here, and an earlier reason is kept.
        if (std::fclose(out) != 0 && ok) {
            ok = false;
            why = "cannot write";
        }
        // Catches an entry that ends early without a read error.
        if (ok && got != st.size) {
            ok = false;
            why = "fewer bytes than the entry states";
        }
        if (!ok) {
            // The output is closed by now, and the files of earlier entries go too: the caller
            // gets all entries or none.
            undo();
            return Fail("cannot unpack the entry \"" + name + "\": " + why);
        }
    }
    return written;
}

} // namespace host::zip
