#pragma once
// Zip archives as a hostile or broken server might send them: any entry
// name, links, folders, many or large entries. Built with libzip directly,
// so the program's own packer is not the only writer its reader meets.
#include <string>
#include <vector>

namespace tuvo::test {

struct ZipEntry {
    enum class Kind { File, Link, Folder };
    std::string name;
    std::string bytes; // a link's target for a link
    Kind kind = Kind::File;
};

// The archive's bytes.
std::string MakeZip(const std::vector<ZipEntry>& entries);

} // namespace tuvo::test
