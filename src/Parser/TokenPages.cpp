#include "Parser/TokenPages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

// Memory checkers replace the C library's heap and keep shadow state of every mapping: with one
// built in, pages are never moved.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_MOVE_PAGES 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANE_MOVE_PAGES 0
#endif
#endif
#if !defined(CORVANE_MOVE_PAGES)
#if defined(__GLIBC__) && defined(__linux__) && defined(MREMAP_DONTUNMAP)
#define CORVANE_MOVE_PAGES 1
#else
#define CORVANE_MOVE_PAGES 0
#endif
#endif

namespace corvane {
namespace {

constexpr std::uintptr_t kPage = 4096;

[[maybe_unused]] char* pageUp(const char* p) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<char*>((a + kPage - 1) & ~(kPage - 1));
}
[[maybe_unused]] char* pageDown(const char* p) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return reinterpret_cast<char*>(a & ~(kPage - 1));
}

}  // namespace

TokenPages::TokenPages([[maybe_unused]] const std::vector<PosToken>& tokens) {
#if CORVANE_MOVE_PAGES
  const std::size_t bytes = tokens.capacity() * sizeof(PosToken);
  if (bytes < 8 * kStep) return;  // a small list: its pages are few, moving them buys nothing
  // A block of the C library mapped for this array alone starts at a page with a header of two
  // words; the second, the block's size, has the bit of value 2 set for such a block. Freeing it unmaps the
  // whole range and reads only the header, so pages after the first may be moved away.
  const char* data = reinterpret_cast<const char*>(tokens.data());
  constexpr std::size_t kHeader = 2 * sizeof(std::size_t);
  if ((reinterpret_cast<std::uintptr_t>(data) & (kPage - 1)) != kHeader) return;
  std::size_t size = 0;
  std::memcpy(&size, data - sizeof(std::size_t), sizeof size);
  if ((size & 2) == 0 || (size & ~std::size_t{7}) < bytes + kHeader) return;
  active_ = true;
  tokens_ = data;
  next_ = pageUp(data);
  step_ = (bytes / kMaxMoves + kStep - 1) / kStep * kStep;
  if (step_ < kStep) step_ = kStep;
  nextAt_ = stepDueAt();
#endif
}

std::uint32_t TokenPages::stepDueAt() const {
  const std::size_t end = static_cast<std::size_t>(next_ - tokens_) + step_;
  return static_cast<std::uint32_t>(std::min<std::size_t>((end + sizeof(PosToken) - 1) / sizeof(PosToken), 0xFFFFFFFFu));
}

// Moves `bytes` of pages at `from` to just past what the array has written or was given before;
// false when the array's block cannot take them.
template <class T>
bool TokenPages::feed(TreeArray<T>& array, Front& front, char* from, std::size_t bytes) {
  char* block = reinterpret_cast<char*>(array.data());
  const std::size_t blockBytes = array.capacity() * sizeof(T);
  if (block == nullptr || blockBytes < kTreeMappedBytes) return false;
  if (front.block != block) front = Front{block, block};
  // Nothing at or past the array's size is live, so every page wholly past it may be replaced.
  char* at = std::max(front.ready, pageUp(block + array.size() * sizeof(T)));
  if (static_cast<std::size_t>(pageUp(block + blockBytes) - at) < bytes) return false;
  // The list's range stays mapped (empty) where the pages left: a hole there could be taken by a
  // mapping made later (a tree array that grows), which freeing the list would then unmap.
  void* moved = mremap(from, bytes, bytes, MREMAP_MAYMOVE | MREMAP_FIXED | MREMAP_DONTUNMAP, at);
  if (moved == MAP_FAILED) {
    active_ = false;  // pages are left where they are from now on
    return false;
  }
  front.ready = at + bytes;
  return true;
}

void TokenPages::give(Ast& ast, std::uint32_t readBefore) {
#if CORVANE_MOVE_PAGES
  char* done = pageDown(tokens_ + std::size_t{readBefore} * sizeof(PosToken));
  while (active_ && done - next_ >= static_cast<std::ptrdiff_t>(step_)) {
    // The array whose moved pages run out soonest takes the step, as long as one is short of
    // two steps ahead of its written end: pages given far ahead could stay unused.
    auto ahead = [](const auto& array, const Front& f) -> std::size_t {
      const char* block = reinterpret_cast<const char*>(array.data());
      if (f.block != block) return 0;
      const char* written = block + array.size() * sizeof(array[0]);
      return f.ready > written ? static_cast<std::size_t>(f.ready - written) : 0;
    };
    std::size_t lead[5] = {ahead(ast.exprs, fronts_[0]), ahead(ast.exprItems, fronts_[1]),
                           ahead(ast.decls, fronts_[2]), ahead(ast.stmts, fronts_[3]),
                           ahead(ast.stmtItems, fronts_[4])};
    bool fed = false;
    for (int tries = 0; tries < 5 && !fed; ++tries) {
      int k = static_cast<int>(std::min_element(lead, lead + 5) - lead);
      if (lead[k] >= 2 * step_) break;
      switch (k) {
        case 0: fed = feed(ast.exprs, fronts_[0], next_, step_); break;
        case 1: fed = feed(ast.exprItems, fronts_[1], next_, step_); break;
        case 2: fed = feed(ast.decls, fronts_[2], next_, step_); break;
        case 3: fed = feed(ast.stmts, fronts_[3], next_, step_); break;
        default: fed = feed(ast.stmtItems, fronts_[4], next_, step_); break;
      }
      lead[k] = static_cast<std::size_t>(-1);  // not this one again in this step
    }
    if (!fed) break;
    next_ += step_;
  }
  nextAt_ = stepDueAt();
  // No array took a step: try again a few thousand tokens on.
  if (nextAt_ <= readBefore) nextAt_ = readBefore + 4096 < readBefore ? 0xFFFFFFFFu : readBefore + 4096;
#else
  (void)ast;
  (void)readBefore;
#endif
}

}  // namespace corvane
