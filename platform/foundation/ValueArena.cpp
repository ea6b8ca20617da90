#include "platform/foundation/ValueArena.h"

#include <algorithm>
#include <cstring>

namespace zindle {

namespace {

// Chunks of the largest size, kept per thread between arenas (at most kKeptChunks, 4 MiB): a
// program that parses one document after another takes warm memory again instead of asking
// the allocator for fresh pages each time (which a large allocator hands back to the system
// between documents, to fault them in again for the next).
constexpr size_t kKeptChunks = 64;
thread_local bool t_keptChunksGone = false; // set when the thread's store is destroyed
struct KeptChunks {
    std::vector<std::unique_ptr<std::byte[]>> chunks;
    ~KeptChunks() { t_keptChunksGone = true; }
};
thread_local KeptChunks t_keptChunks;

} // namespace

// A value nested deeply in code is a chain of arenas, each retaining the next. Releasing the
// chain one destructor inside the other would use one stack frame per level, so the
// outermost destructor of a thread takes over what the inner ones retained and releases it
// in a loop.
ValueArena::~ValueArena() {
    if (!t_keptChunksGone) {
        for (Chunk& chunk : chunks_) {
            if (chunk.size == kLargestChunk && t_keptChunks.chunks.size() < kKeptChunks) {
                t_keptChunks.chunks.push_back(std::move(chunk.bytes));
            }
        }
    }
    thread_local std::vector<std::shared_ptr<const void>>* pending = nullptr;
    if (pending) {
        for (auto& other : retained_) {
            pending->push_back(std::move(other));
        }
        return;
    }
    std::vector<std::shared_ptr<const void>> queue = std::move(retained_);
    pending = &queue;
    while (!queue.empty()) {
        std::shared_ptr<const void> last = std::move(queue.back());
        queue.pop_back();
        last.reset(); // may append what a released arena retained
    }
    pending = nullptr;
}

void* ValueArena::allocate(size_t bytes, size_t alignment) {
    if (bytes == 0) {
        bytes = 1;
    }
    if (!chunks_.empty()) {
        Chunk& chunk = chunks_.back();
        size_t start = (used_ + alignment - 1) & ~(alignment - 1);
        if (start + bytes <= chunk.size) {
            used_ = start + bytes;
            return chunk.bytes.get() + start;
        }
    }
    size_t size = std::max(nextSize_, bytes + alignment);
    nextSize_ = std::min<size_t>(size * 2, kLargestChunk);
    Chunk chunk;
    if (size > kLargestChunk / 2 && size <= kLargestChunk) {
        // A chunk of the largest size, which threads keep (see KeptChunks).
        size = kLargestChunk;
        if (!t_keptChunksGone && !t_keptChunks.chunks.empty()) {
            chunk.bytes = std::move(t_keptChunks.chunks.back());
            t_keptChunks.chunks.pop_back();
        }
    }
    if (!chunk.bytes) {
        chunk.bytes.reset(new std::byte[size]);
    }
    chunk.size = size;
    chunks_.push_back(std::move(chunk));
    // new[] of std::byte is aligned for max_align_t, so offset 0 is aligned.
    used_ = bytes;
    return chunks_.back().bytes.get();
}

void ValueArena::reserve(size_t bytes) {
    nextSize_ = std::max(nextSize_, std::min(bytes, kLargestChunk));
}

const char* ValueArena::copyBytes(const char* bytes, size_t length) {
    char* copy = static_cast<char*>(allocate(length, 1));
    if (length > 0) {
        std::memcpy(copy, bytes, length);
    }
    return copy;
}

ValueNode* ValueArena::allocateNodes(size_t count) {
    return static_cast<ValueNode*>(allocate(sizeof(ValueNode) * count, alignof(ValueNode)));
}

ValueEntry* ValueArena::allocateEntries(size_t count) {
    return static_cast<ValueEntry*>(allocate(sizeof(ValueEntry) * count, alignof(ValueEntry)));
}

void ValueArena::retain(std::shared_ptr<const void> other) {
    if (other) {
        retained_.push_back(std::move(other));
    }
}

} // namespace zindle
