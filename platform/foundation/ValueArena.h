#pragma once
// ValueArena: the storage behind Value. A value's payload (string bytes, array items,
// dictionary entries) lives in an arena as plain nodes; a Value is a node plus a shared
// reference to the arena that holds what the node points at. Parsers build whole documents
// into one arena (one allocation per chunk, not per value); Value's factories make a small
// arena per value and retain the arenas of the values they contain. Chunks of the largest
// size are kept by the thread that releases them (up to 4 MiB) for the next arenas, and so
// is the last smaller chunk of 1 KiB or more released there (one, for an arena that asks
// about as much, as a parser asks for documents of one size).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zindle {

// One value inside an arena. Immutable once built; 16 bytes.
struct ValueNode {
    enum Kind : uint8_t { None, Null, Number, String, Array, Dictionary, Data, Date };
    enum Flags : uint8_t { IsInteger = 1, IsBool = 2 };

    uint8_t kind = None;
    uint8_t flags = 0;
    uint32_t count = 0; // bytes of a string or data, items of an array, entries of a dictionary
    union {
        double number;                    // Number, Date
        const char* chars;                // String (not NUL-terminated), Data
        const ValueNode* items;           // Array
        const struct ValueEntry* entries; // Dictionary
    };

    ValueNode() : number(0) {}
};

struct ValueEntry {
    ValueNode key; // always a String node
    ValueNode value;
};

class ValueArena {
public:
    ValueArena() = default;
    ValueArena(const ValueArena&) = delete;
    ValueArena& operator=(const ValueArena&) = delete;
    ~ValueArena();

    // Raw, aligned storage that lives as long as the arena.
    void* allocate(size_t bytes, size_t alignment = alignof(std::max_align_t));

    // Makes the next chunk the arena takes at least bytes large (up to its largest chunk
    // size), for a caller that knows about how much it will allocate.
    void reserve(size_t bytes);

    // Copies bytes into the arena and returns the copy.
    const char* copyBytes(const char* bytes, size_t length);
    ValueNode* allocateNodes(size_t count);
    ValueEntry* allocateEntries(size_t count);

    // Keeps another arena (or any shared payload) alive as long as this one.
    void retain(std::shared_ptr<const void> other);

private:
    struct Chunk {
        std::unique_ptr<std::byte[]> bytes;
        size_t size = 0;
    };
    // A new chunk of size bytes, from those the thread keeps or from the allocator.
    static Chunk newChunk(size_t size);
    // Hands a chunk to the thread's keeping, or frees it.
    static void keepChunk(Chunk& chunk);
    Chunk first_;             // most arenas need no more than one chunk
    std::vector<Chunk> more_; // the chunks after the first
    Chunk* last_ = nullptr;   // the chunk allocations come from: first_ or more_.back()
    size_t used_ = 0;         // bytes used in the last chunk
    static constexpr size_t kLargestChunk = size_t(1) << 16; // unless one allocation is larger
    size_t nextSize_ = 256;                                  // grows geometrically
    std::vector<std::shared_ptr<const void>> retained_;
};

} // namespace zindle
