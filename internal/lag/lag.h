// The lag set: the subscriber queues that missed an event because they were
// full. Whoever reads a queue asks here whether it fell behind and then
// reads the whole state again instead of trusting what it holds.
#pragma once

#include <initializer_list>
#include <span>

namespace tulvo::lag {

// Puts a queue into the set. Never waits for a reader of the queue.
void Mark(const void* queue);

// Whether any of the queues is in the set; takes them out of it.
bool Take(std::span<const void* const> queues);
bool Take(std::initializer_list<const void*> queues);

// Takes a queue out without asking, for a queue that ends: a new queue made
// at the same address must not inherit its mark.
void Forget(const void* queue);

}  // namespace tulvo::lag
