// Lexing speed over a generated valid galaxy program of about 100 MB: includes, globals, functions
// with nested blocks and indentation, identifiers, integer, fixed and negative numbers, strings,
// truth words, operators, line and block comments. Reports bytes per second, the source bytes per
// token, the token list's resident bytes per token (its pages in memory, as the system counts them,
// over the token count) and its reserved bytes per token (capacity times 16 over the token count:
// address space, of which only the pages that the tokens written reach are ever touched). The
// resident figure means what it says with fresh memory; with reused memory it also counts pages
// that earlier iterations touched.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Lexer/Lexer.h"

namespace {

// Appends generated galaxy text; everything is built by appending, one piece at a time.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : state_(seed) {}

  std::string program(std::size_t bytes) {
    out_.clear();
    out_.reserve(bytes + 4096);
    for (int n = 0; out_.size() < bytes; ++n) {
      if (n % 50 == 0) put("include \"lib/natives_").name().put(".galaxy\"\n");
      if (n % 7 == 0) put("// ").words(6).put("\n");
      put("static const int ").name().put(" = ").number(100000).put(";\n");
      put("fixed ").name().put("[").number(64).put("];\n");
      function();
    }
    return std::move(out_);
  }

 private:
  std::uint64_t next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return state_ >> 33;
  }
  int pick(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

  Generator& put(std::string_view s) {
    out_.append(s);
    return *this;
  }
  Generator& number(int below) { return put(std::to_string(pick(below))); }
  Generator& indent(int depth) {
    out_.append(static_cast<std::size_t>(2 * depth), ' ');
    return *this;
  }

  Generator& name() {
    static const char* const parts[] = {"unit", "player", "count", "timer", "x", "i", "gv_", "lv_", "region",
                                        "point", "Damage", "life", "target", "owner", "j", "trigger"};
    put(parts[pick(16)]);
    if (pick(2)) put(parts[pick(16)]);
    if (pick(3) == 0) number(100);
    return *this;
  }

  Generator& words(int n) {
    for (int k = 0; k < n; ++k) {
      if (k > 0) put(" ");
      name();
    }
    return *this;
  }

  Generator& operand() {
    switch (pick(8)) {
      case 0: return number(1000);
      case 1: return number(100).put(".").number(1000);
      case 2: return put("\"").words(1 + pick(4)).put("\"");
      case 3: return put(pick(2) ? "true" : "false");
      case 4: return name().put("(").name().put(", ").number(10).put(")");
      default: return name();
    }
  }

  Generator& expression() {
    static const char* const ops[] = {"+", "-", "*", "/", "%", "<", ">", "<=", ">=", "==", "!=", "&&", "||"};
    bool negated = pick(5) == 0;
    if (negated) put("!(");
    operand();
    for (int k = pick(4); k > 0; --k) {
      if (pick(6) == 0) put(" -").number(50);  // a negative number after a blank
      else put(" ").put(ops[pick(13)]).put(" ").operand();
    }
    if (negated) put(")");
    return *this;
  }

  void block(int depth) {
    for (int k = 2 + pick(5); k > 0; --k) {
      indent(depth);
      switch (depth < 4 ? pick(7) : 3 + pick(4)) {
        case 0:
          put("if (").expression().put(") {\n");
          block(depth + 1);
          indent(depth).put("} else {\n");
          block(depth + 1);
          indent(depth).put("}\n");
          break;
        case 1:
          put("while (").expression().put(") {\n");
          block(depth + 1);
          indent(depth).put("}\n");
          break;
        case 2: put("/* ").words(4).put(" */\n"); break;
        case 3: put("int ").name().put(" = ").expression().put(";\n"); break;
        case 4: name().put(" = ").expression().put("; // ").words(2).put("\n"); break;
        case 5: name().put("(").expression().put(", ").operand().put(");\n"); break;
        default: put("return ").expression().put(";\n"); break;
      }
    }
  }

  void function() {
    if (pick(3) == 0) put("static ");
    put("void ").name().put("(int ").name().put(", fixed ").name().put(") {\n");
    block(1);
    put("}\n\n");
  }

  std::uint64_t state_;
  std::string out_;
};

// The bytes of the pages of a vector's storage (its whole capacity) that are in memory.
template <class T>
std::size_t residentBytes(const std::vector<T>& v) {
  if (v.capacity() == 0) return 0;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const auto from = reinterpret_cast<std::uintptr_t>(v.data()) & ~(page - 1);
  const auto to = reinterpret_cast<std::uintptr_t>(v.data() + v.capacity());
  const std::size_t pages = (to - from + page - 1) / page;
  std::vector<unsigned char> in(pages);
  if (::mincore(reinterpret_cast<void*>(from), pages * page, in.data()) != 0) return 0;
  std::size_t resident = 0;
  for (unsigned char c : in) resident += c & 1;
  return resident * page;
}

const std::string& program() {
  static const std::string text = Generator(42).program(100u << 20);
  return text;
}

void lexProgram(benchmark::State& state) {
  const std::string& text = program();
  std::size_t tokens = 0;
  std::size_t capacity = 0;
  std::size_t resident = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string copy = text;
    state.ResumeTiming();
    corvane::ParseResult<corvane::TokenList> r = corvane::lexText("bench.galaxy", std::move(copy));
    const corvane::TokenList* list = std::get_if<corvane::TokenList>(&r);
    if (list == nullptr) {
      state.SkipWithError("the generated program does not lex");
      return;
    }
    tokens = list->tokens.size();
    capacity = list->tokens.capacity();
    benchmark::DoNotOptimize(list->tokens.data());
    state.PauseTiming();
    resident = residentBytes(list->tokens);
    r = corvane::ParseError{};  // free outside the timing
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["sourceBytesPerToken"] = static_cast<double>(text.size()) / static_cast<double>(tokens);
  state.counters["listBytesPerToken"] = static_cast<double>(resident) / static_cast<double>(tokens);
  state.counters["reservedBytesPerToken"] =
      static_cast<double>(capacity * sizeof(corvane::PosToken)) / static_cast<double>(tokens);
  state.counters["tokens"] = static_cast<double>(tokens);
}

// As a run of the program lexes: the token list's memory comes fresh from the system, so the
// time includes its page faults.
void BM_LexFreshMemory(benchmark::State& state) { lexProgram(state); }
BENCHMARK(BM_LexFreshMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The file entry: reading the file whole, the text-mode conversion and lexing, with fresh memory.
void BM_LexGalaxyFile(benchmark::State& state) {
  const std::string& text = program();
  std::string path = "/tmp/lexer-bench-" + std::to_string(::getpid()) + ".galaxy";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
      state.SkipWithError("cannot write the program file");
      if (f != nullptr) std::fclose(f);
      return;
    }
    std::fclose(f);
  }
  for (auto _ : state) {
    corvane::ParseResult<corvane::TokenList> r = corvane::lexGalaxy(path);
    if (!std::holds_alternative<corvane::TokenList>(r)) {
      state.SkipWithError("the generated program does not lex");
      break;
    }
    benchmark::DoNotOptimize(std::get<corvane::TokenList>(r).tokens.data());
    state.PauseTiming();
    r = corvane::ParseError{};
    state.ResumeTiming();
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LexGalaxyFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The lexing work alone: freed memory stays with the allocator and is reused by the next
// iteration, so no page is faulted in. Runs after the benchmark above, since the setting stays.
void BM_LexReusedMemory(benchmark::State& state) {
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
  lexProgram(state);
}
BENCHMARK(BM_LexReusedMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_TextMode(benchmark::State& state) {
  const std::string& text = program();
  for (auto _ : state) {
    std::string converted = corvane::fromTextMode(text);
    benchmark::DoNotOptimize(converted.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_TextMode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
