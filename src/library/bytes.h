#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace quarnel {

// A file's bytes: either a buffer of their own, allocated without zero-filling (a 100 MB
// library is read straight into it), or bytes that live elsewhere (a mapped file), which
// `keeper` keeps for as long as any copy of it lives.
struct Bytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    const char* begin = nullptr;
    std::shared_ptr<const void> keeper;

    std::string_view view() const { return {data ? data.get() : begin, size}; }
};

}  // namespace quarnel
