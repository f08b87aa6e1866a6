// The program's entry: reads one galaxy file, reports its first lexical or syntax error or the
// success of parsing, and writes the printed program to standard output or to an output file.
//
// Console and file output are written in text mode: every line feed goes out as carriage return
// and line feed, every other byte unchanged. Output is gathered in a buffer of its own and written
// in large chunks straight to the descriptor, so even a program of hundreds of megabytes costs a
// few hundred write calls and no copy of the whole text.
//
// An output file is never truncated in place: the text goes to a temporary file in the same
// directory, which replaces the old file only once it has been written, flushed to disk and closed.
// So a full disk or any other write failure leaves the previous content (perhaps the user's source
// itself) untouched. Devices, pipes and other files that are not regular are written directly.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "AbsSyn/Printer.h"
#include "Common/IoFailure.h"
#include "Common/LargeStack.h"
#include "Common/Limits.h"
#include "Layout/Doc.h"
#include "Parser/Parser.h"
#include "ParseModel/ParseError.h"

namespace corvane {
namespace {

constexpr int kPageWidth = 120;
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;

constexpr std::string_view kUsage =
    "No command-line arguments given.\n"
    "Please specify the file to parse as first argument.\n"
    "And the file to write to as an optional second argument.\n";
constexpr std::string_view kSuccess = "Galaxy file successfully parsed.\n";
constexpr std::string_view kNotice = "No output file specified. Writing output to stdout.\n\n\n";

// The kind of failure that an errno value stands for, in the words of the failure report.
std::string_view failureKind(int error) {
  switch (error) {
    case ENOENT: case ENXIO: case ENODEV: return "does not exist";
    case EACCES: case EPERM: case EROFS: return "permission denied";
    case EEXIST: return "already exists";
    case EBUSY: case ETXTBSY: case EAGAIN: return "resource busy";
    case ENOSPC: case EDQUOT: case ENOMEM: case EMFILE: case ENFILE: case EFBIG: case EMLINK:
      return "resource exhausted";
    case EINVAL: case EBADF: case ENAMETOOLONG: case ELOOP: return "invalid argument";
    case EISDIR: case ENOTDIR: case ESPIPE: return "inappropriate type";
    case EIO: return "hardware fault";
    case ENOTSUP: case ENOSYS: case EXDEV: return "unsupported operation";
#if EOPNOTSUPP != ENOTSUP
    case EOPNOTSUPP: return "unsupported operation";
#endif
    case ETIMEDOUT: return "timeout";
    case EPIPE: case ECONNRESET: case ESTALE: return "resource vanished";
    case EINTR: return "interrupted";
    case ENOTEMPTY: return "unsatisified constraints";
    case EPROTO: return "protocol error";
    default: return "failed";
  }
}

// Writes all of [data, data + n) to fd; gives 0 or the errno of the failing write.
int writeAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (w == 0) return EIO;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return 0;
}

// Text-mode output to one descriptor: line feeds become carriage return and line feed on the way
// into the buffer, and the buffer goes out whenever it is full. The first failing write is kept
// and everything after it is dropped, so one check at the end covers the whole output.
class TextOut {
 public:
  explicit TextOut(int fd) : fd_(fd) { buf_.reserve(kChunkBytes + 2); }

  void put(std::string_view s) {
    while (!s.empty()) {
      std::size_t lf = s.find('\n');
      std::string_view line = s.substr(0, lf);
      while (!line.empty()) {
        std::size_t room = kChunkBytes - buf_.size();
        std::size_t take = line.size() < room ? line.size() : room;
        buf_.append(line.data(), take);
        line.remove_prefix(take);
        if (buf_.size() >= kChunkBytes) drain();
      }
      if (lf == std::string_view::npos) return;
      buf_.append("\r\n");
      if (buf_.size() >= kChunkBytes) drain();
      s.remove_prefix(lf + 1);
    }
  }

  // Writes what is buffered; gives 0 or the errno of the first failed write.
  int flush() {
    drain();
    return error_;
  }

 private:
  void drain() {
    if (error_ == 0 && !buf_.empty()) error_ = writeAll(fd_, buf_.data(), buf_.size());
    buf_.clear();
  }

  int fd_;
  int error_ = 0;
  std::string buf_;
};

// A failure that ends the run with a report on standard error.
struct RunFailure {
  std::string line;  // the report without its line break
  int status;
};

class Driver {
 public:
  explicit Driver(std::string program) : program_(std::move(program)) {}

  int main(const std::vector<std::string>& args) {
    try {
      if (args.empty()) {
        out_.put(kUsage);
      } else {
        handleInput(args);
      }
      flushStdout();
      return 0;
    } catch (const RunFailure& f) {
      // Standard output goes first, so that what was written to it comes before the report.
      if (int e = out_.flush(); e != 0) return reportStdoutFailure(e);
      std::string line = f.line;
      line += '\n';
      writeAll(STDERR_FILENO, line.data(), line.size());
      return f.status;
    }
  }

 private:
  // The report of an input or output failure: "<program>: <path>: <operation>: <kind> (<text>)".
  RunFailure ioFailure(std::string_view path, std::string_view operation, int error) const {
    std::string line = program_;
    line += ": ";
    line += path;
    line += ": ";
    line += operation;
    line += ": ";
    line += failureKind(error);
    line += " (";
    line += std::strerror(error);
    line += ')';
    return RunFailure{std::move(line), 1};
  }

  // The report of an input that the system cannot take (past a limit, out of memory):
  // "<program>: <path>: <message>", exit status 2.
  RunFailure inputFailure(std::string_view path, std::string_view message) const {
    std::string line = program_;
    line += ": ";
    line += path;
    line += ": ";
    line += message;
    return RunFailure{std::move(line), 2};
  }

  int reportStdoutFailure(int error) const {
    RunFailure f = ioFailure("<stdout>", "writeFile", error);
    f.line += '\n';
    writeAll(STDERR_FILENO, f.line.data(), f.line.size());
    return 1;
  }

  void flushStdout() {
    if (int e = out_.flush(); e != 0) throw ioFailure("<stdout>", "writeFile", e);
  }

  // What the front end and the printer gave: the printed program, or the error report.
  struct Outcome {
    bool parsed = false;
    std::string text;
  };

  // One run on the argument list: parse, report, print, write.
  void handleInput(const std::vector<std::string>& args) {
    const std::string& input = args[0];
    Outcome result;
    try {
      // Lexing, parsing and printing recurse once per nesting level, so they run on a large stack.
      // The tree and the document are freed when this returns; only the text is kept.
      result = runOnLargeStack([&]() -> Outcome {
        ParseResult<Ast> parsed = pGalaxy(input);
        if (const ParseError* e = std::get_if<ParseError>(&parsed)) return Outcome{false, showParseError(*e)};
        const Ast& ast = std::get<Ast>(parsed);
        DocBuilder builder;
        Doc doc = pp(builder, ast, ast.root);
        Outcome printed{true, {}};
        builder.render(doc, kPageWidth, printed.text);
        return printed;
      });
    } catch (const IoFailure& f) {
      throw ioFailure(f.path, f.operation, f.error);
    } catch (const LimitExceeded& e) {
      throw inputFailure(input, e.what());
    } catch (const std::bad_alloc&) {
      throw inputFailure(input, "not enough memory");
    } catch (const std::exception& e) {
      throw inputFailure(input, e.what());
    }

    if (!result.parsed) {
      out_.put(result.text);
      out_.put("\n");
      return;
    }
    const std::string& program = result.text;
    out_.put(kSuccess);
    if (args.size() < 2) {
      out_.put(kNotice);
      out_.put(program);
      out_.put("\n");
      return;
    }
    // The success line is out before the output file is opened, and before any report about it.
    flushStdout();
    writeOutputFile(args[1], program);
  }

  // Where and how an output path is written.
  struct Target {
    bool direct = false;  // write to the path itself (created or truncated)
    std::string path;     // the file to replace (the link's target for a symbolic link)
    bool exists = false;
    struct stat st {};
  };

  static Target chooseTarget(const std::string& path) {
    Target t;
    t.path = path;
    // /dev and /proc name devices and open descriptors (/dev/stdout, /proc/self/fd/1): whatever
    // they lead to is written as it stands, never replaced.
    // An empty path or one ending in "/" names no file to replace; opening it reports why.
    if (path.empty() || path.back() == '/' || path.starts_with("/dev/") || path.starts_with("/proc/")) {
      t.direct = true;
      return t;
    }
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) != 0) {
      // A new file goes through a temporary file too; any other failure is left to opening.
      if (errno != ENOENT) t.direct = true;
      return t;
    }
    if (S_ISLNK(lst.st_mode)) {
      char* resolved = ::realpath(path.c_str(), nullptr);
      if (resolved == nullptr) {
        t.direct = true;  // a dangling link: there is no old content to protect
        return t;
      }
      t.path = resolved;
      std::free(resolved);
      if (::stat(t.path.c_str(), &t.st) != 0) {
        t.direct = true;
        return t;
      }
    } else {
      t.st = lst;
    }
    t.exists = true;
    if (!S_ISREG(t.st.st_mode)) t.direct = true;
    return t;
  }

  // The temporary file's name pattern: ".<name>.<6 random characters>" beside the target.
  static std::string tempPattern(const std::string& target) {
    std::size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > 200) name.resize(200);  // stay well inside the limit of one name
    return dir + "." + name + ".XXXXXX";
  }

  static mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
  }

  void writeOutputFile(const std::string& path, const std::string& program) {
    Target target = chooseTarget(path);
    if (!target.direct) {
      std::string tmp = tempPattern(target.path);
      int fd = ::mkstemp(tmp.data());
      if (fd >= 0) {
        replaceVia(fd, tmp, target, path, program);
        return;
      }
      // A directory that refuses new files while the file itself may be written: write it in
      // place, as the file could not be replaced anyway.
      int e = errno;
      if (!(target.exists && (e == EACCES || e == EPERM) && ::access(target.path.c_str(), W_OK) == 0)) {
        throw ioFailure(path, "openFile", e);
      }
    }
    writeDirect(path, program);
  }

  // Writes the program to the temporary file fd, then puts it in the target's place.
  void replaceVia(int fd, const std::string& tmp, const Target& target, const std::string& path,
                  const std::string& program) {
    auto fail = [&](std::string_view operation, int e) {
      if (fd >= 0) ::close(fd);
      ::unlink(tmp.c_str());
      return ioFailure(path, operation, e);
    };
    if (target.exists) {
      // Keep the owner where allowed, then the permission bits (a change of owner clears some).
      struct stat mine {};
      if (::fstat(fd, &mine) == 0 && (mine.st_uid != target.st.st_uid || mine.st_gid != target.st.st_gid)) {
        if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
          // Not allowed to give the file away: it keeps our owner, as a newly created file would.
        }
      }
      if (::fchmod(fd, target.st.st_mode & 07777) != 0) throw fail("openFile", errno);
    } else if (::fchmod(fd, newFileMode()) != 0) {
      throw fail("openFile", errno);
    }
    TextOut file(fd);
    file.put(program);
    if (int e = file.flush(); e != 0) throw fail("writeFile", e);
    if (::fsync(fd) != 0) throw fail("writeFile", errno);
    int closed = ::close(fd);
    fd = -1;
    if (closed != 0) throw fail("closeFile", errno);
    if (::rename(tmp.c_str(), target.path.c_str()) != 0) throw fail("renameFile", errno);
  }

  void writeDirect(const std::string& path, const std::string& program) {
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw ioFailure(path, "openFile", errno);
    TextOut file(fd);
    file.put(program);
    if (int e = file.flush(); e != 0) {
      ::close(fd);
      throw ioFailure(path, "writeFile", e);
    }
    if (::close(fd) != 0 && errno != EINTR) throw ioFailure(path, "closeFile", errno);
  }

  std::string program_;
  TextOut out_{STDOUT_FILENO};
};

// The name under which the program was started, without its directory part.
std::string programName(const char* argv0) {
  std::string_view name = argv0 != nullptr ? argv0 : "";
  std::size_t cut = name.find_last_of("/\\");
  if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
  return std::string(name);
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  // A closed pipe or a file-size limit becomes a write failure that is reported, not a signal that
  // ends the process silently (and would leave a temporary file behind).
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  corvane::Driver driver(corvane::programName(argc > 0 ? argv[0] : nullptr));
  return driver.main(args);
}
