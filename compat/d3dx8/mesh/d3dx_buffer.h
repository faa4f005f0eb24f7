// ID3DXBuffer: a block of zeroed memory of a fixed size, for the mesh
// helpers' outputs (materials, adjacency, vertex remaps).
#pragma once

#include <d3dx8.h>

#include "com_object.h"

#include <cstdint>
#include <cstdlib>

namespace compat::mesh {

class Buffer final : public compat::ComObject<ID3DXBuffer, IID_ID3DXBuffer> {
public:
    explicit Buffer(DWORD size) : size_(size), data_(std::calloc(size ? size : 1, 1)) {}
    ~Buffer() override { std::free(data_); }
    bool ok() const { return data_ != nullptr; }

    LPVOID GetBufferPointer() override { return data_; }
    DWORD GetBufferSize() override { return size_; }

private:
    DWORD size_;
    void* data_;
};

// A buffer of `size` bytes, or null when memory ran out.
Buffer* newBuffer(DWORD size);

}  // namespace compat::mesh
