#include "library/mapped_file.h"

namespace quarnel::native {

Result mapFile(const std::filesystem::path& path, Bytes& out) {
    return readFile(path, out);
}

Result hashMappedFile(const std::filesystem::path& path, StreamHash& out) {
    return hashFile(path, out);
}

}  // namespace quarnel::native
