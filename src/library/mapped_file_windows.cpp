#include "library/mapped_file.h"

namespace quarnel::native {

Result mapFile(const std::filesystem::path& path, Bytes& out) {
    return readFile(path, out);
}

}  // namespace quarnel::native
