/*
 * Serves both mapping calls with plain reads, so no file stays open afterwards.
 */
#include "library/mapped_file.h"

namespace quarnel::native {

Result mapFile(const std::filesystem::path& path, Bytes& out, FileIdentity* identity) {
    // On failure `out` is unchanged, though `identity` may already be filled.
    return readFile(path, out, identity);
}

Result hashMappedFile(const std::filesystem::path& path, StreamHash& out, FileIdentity* identity) {
    return hashFile(path, out, identity);
}

}  // namespace quarnel::native
