/*
 * Exercises the parser's entry point for files, pGalaxy, on real files in a temporary directory
 * made afresh for each test. A test writes bytes, passes the path on and compares the tree or the
 * report as text. A file that cannot be opened must surface as an IoFailure exception, not as a
 * ParseError.
 */
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "Common/IoFailure.h"
#include "Parser/ParserTestSupport.h"

namespace corvane::test {
namespace {

class FileEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-pgalaxy-XXXXXX";
    // mkdtemp overwrites the X's in place, so the pattern must be a writable array and dir_ is
    // copied only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  // The files go first, because rmdir removes only an empty directory.
  void TearDown() override {
    for (const std::string& f : files_) std::remove(f.c_str());
    rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // Binary mode keeps "\r\n" as given; the temporary stream closes at the end of the statement,
    // before the path is used.
    std::ofstream(path, std::ios::binary) << bytes;
    files_.push_back(path);
    return path;
  }
  static std::string result(const std::string& path) {
    ParseResult<Ast> r = pGalaxy(path);
    if (auto* e = std::get_if<ParseError>(&r)) return showParseError(*e);
    const Ast& a = std::get<Ast>(r);
    return show(a, a.root);
  }

  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(FileEntry, ParsesTheFileWithItsPathAsSourceName) {
  EXPECT_EQ(result(write("ok.galaxy", "include \"lib\"\r\nint a = 1;\r\n")),
            "Galaxy {includes = [\"lib\"], globals = [TopDecl {static = False, const = False, decl = Decl {dSTyp = \"int\", "
            "dName = \"a\", dLength = 0, mbInitial = Just (Const 1)}}], funcs = []}");
  std::string path = write("bad.galaxy", "int a = 1;\nint b\n");
  EXPECT_EQ(result(path), "\"" + path + "\" (line 2, column 5):\nunexpected end of input\nexpecting parameters");
}

TEST_F(FileEntry, ALexicalErrorWins) {
  // The tokens before the error would not parse either ("x =" is no entry).
  std::string path = write("in.galaxy", "x = \"abc");
  // Column 9 lies just past the eight characters of the text.
  EXPECT_EQ(result(path), "\"" + path + "\" (line 1, column 9):\nunexpected end of input\nexpecting \"\\\"\"");
}

TEST_F(FileEntry, AnInputFailurePassesThrough) {
  std::string path = dir_ + "/missing.galaxy";
  try {
    pGalaxy(path);
    ADD_FAILURE() << "no failure";
  } catch (const IoFailure& f) {
    EXPECT_EQ(f.path, path);
    EXPECT_EQ(f.operation, "openFile");
  }
}

}  // namespace
}  // namespace corvane::test
