#pragma once
// Pages of a token list that is being parsed for the last time, moved into the tree's arrays.
//
// A large program's token list and its tree are each hundreds of megabytes. Left alone, the list's
// pages stay present until the list is freed at the end of the parse, while every page of the new
// tree is a fresh page that the system must provide and clear on its first write; both cost as
// much kernel time as the parse itself. The tokens before the entry being read are never read
// again, so their pages, present already, are moved (not copied) to just past the written end of
// the tree's arrays, in steps of a megabyte, before the arrays grow into them. The list then has
// fewer pages to free and the tree fewer pages to fault in.
//
// This applies only where it is known to be safe: the token array is a block that the C library
// mapped for it alone (a large one), the tree's arrays are mapped blocks (TreeAllocator), and no
// memory checker that keeps its own view of the heap is built in. Elsewhere nothing is moved. The
// token list must never be read before the given position afterwards, and its array must only be
// freed, not reused: the owner of a list that is about to be dropped (parseTokens) is the one user.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AbsSyn/AbsSyn.h"
#include "Lexer/Token.h"

namespace corvane {

class TokenPages {
 public:
  // The least step of the moves: large enough that one move is cheap per page, small beside the
  // tree. A list of more than kMaxMoves such steps moves in larger ones: every move splits the
  // mappings, and the system allows a process some tens of thousands of them.
  static constexpr std::size_t kStep = std::size_t{1} << 20;
  static constexpr std::size_t kMaxMoves = 4096;

  // Ready to move the pages of `tokens` (nothing is moved yet) when that is safe, else inert.
  explicit TokenPages(const std::vector<PosToken>& tokens);

  bool active() const { return active_; }

  // Called after each top-level entry with the position of the next one: all tokens before
  // `readBefore` are done with. Cheap unless a step of pages has become free.
  void entryDone(Ast& ast, std::uint32_t readBefore) {
    if (readBefore >= nextAt_) give(ast, readBefore);
  }

 private:
  // What has been moved into one of the tree's arrays: its block, and the end of the pages moved
  // in (the pages from the array's written end up to there are present).
  struct Front {
    const char* block = nullptr;
    char* ready = nullptr;
  };

  void give(Ast& ast, std::uint32_t readBefore);
  // The position of the first token past the next step of pages.
  std::uint32_t stepDueAt() const;
  template <class T>
  bool feed(TreeArray<T>& array, Front& front, char* from, std::size_t bytes);

  bool active_ = false;
  const char* tokens_ = nullptr;  // the first token
  char* next_ = nullptr;          // the first page not moved yet
  std::size_t step_ = kStep;
  std::uint32_t nextAt_ = 0xFFFFFFFFu;
  Front fronts_[5];
};

}  // namespace corvane
