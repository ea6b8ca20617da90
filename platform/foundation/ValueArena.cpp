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
// The smallest chunk kept as the spare: smaller ones cost the allocator little.
constexpr size_t kSmallestSpare = 1024;
thread_local bool t_keptChunksGone = false; // set when the thread's store is destroyed
struct KeptChunks {
    std::vector<std::unique_ptr<std::byte[]>> chunks;
    // The last chunk of another size released on the thread.
    std::unique_ptr<std::byte[]> spare;
    size_t spareSize = 0;
    ~KeptChunks() { t_keptChunksGone = true; }
};
thread_local KeptChunks t_keptChunks;

} // namespace

// A value nested deeply in code is a chain of arenas, each retaining the next. Releasing the
// chain one destructor inside the other would use one stack frame per level, so the
// outermost destructor of a thread takes over what the inner ones retained and releases it
// in a loop.
ValueArena::~ValueArena() {
    keepChunk(first_);
    for (Chunk& chunk : more_) {
        keepChunk(chunk);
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

ValueArena::Chunk ValueArena::newChunk(size_t size) {
    Chunk chunk;
    if (size > kLargestChunk / 2 && size <= kLargestChunk) {
        // A chunk of the largest size, which threads keep (see KeptChunks).
        size = kLargestChunk;
        if (!t_keptChunksGone && !t_keptChunks.chunks.empty()) {
            chunk.bytes = std::move(t_keptChunks.chunks.back());
            t_keptChunks.chunks.pop_back();
        }
    } else if (!t_keptChunksGone && t_keptChunks.spare && t_keptChunks.spareSize >= size &&
               t_keptChunks.spareSize <= 2 * size) {
        // The spare, when it is large enough and not twice too large.
        chunk.bytes = std::move(t_keptChunks.spare);
        size = t_keptChunks.spareSize;
        t_keptChunks.spareSize = 0;
    }
    if (!chunk.bytes) {
        chunk.bytes.reset(new std::byte[size]);
    }
    chunk.size = size;
    return chunk;
}

void ValueArena::keepChunk(Chunk& chunk) {
    if (!chunk.bytes || t_keptChunksGone) {
        return;
    }
    if (chunk.size == kLargestChunk) {
        if (t_keptChunks.chunks.size() < kKeptChunks) {
            t_keptChunks.chunks.push_back(std::move(chunk.bytes));
        }
    } else if (chunk.size >= kSmallestSpare) {
        t_keptChunks.spare = std::move(chunk.bytes); // frees the spare before it
        t_keptChunks.spareSize = chunk.size;
    }
}

void* ValueArena::allocate(size_t bytes, size_t alignment) {
    if (bytes == 0) {
        bytes = 1;
    }
    if (last_) {
        size_t start = (used_ + alignment - 1) & ~(alignment - 1);
        if (start + bytes <= last_->size) {
            used_ = start + bytes;
            return last_->bytes.get() + start;
        }
    }
    const size_t size = std::max(nextSize_, bytes + alignment);
    nextSize_ = std::min<size_t>(size * 2, kLargestChunk);
    if (!last_) {
        first_ = newChunk(size);
        last_ = &first_;
    } else {
        more_.push_back(newChunk(size));
        last_ = &more_.back();
    }
    // new[] of std::byte is aligned for max_align_t, so offset 0 is aligned.
    used_ = bytes;
    return last_->bytes.get();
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
