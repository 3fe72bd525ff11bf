#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace quarnel {

// A file's bytes. Allocated without zero-filling: a 100 MB library is read straight into it.
struct Bytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;

    std::string_view view() const { return {data.get(), size}; }
};

}  // namespace quarnel
