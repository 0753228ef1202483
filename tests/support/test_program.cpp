/*
 * Gives a test a scratch directory: the constructor remembers where the process was, makes a
 * uniquely named directory and moves into it, and the destructor goes back and deletes it.
 */
#include "tests/support/test_program.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <stdlib.h>

namespace trimlex::test {

TempCurrentDir::TempCurrentDir() : previous_(std::filesystem::current_path().string()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "trimlex9-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

TempCurrentDir::~TempCurrentDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  // A directory whose owner rights a test took away could not be emptied; errors go to ec, so
  // nothing is thrown here.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void TempCurrentDir::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream out(std::filesystem::path(path_) / name, std::ios::binary);
  out << content;
}

std::string TempCurrentDir::ReadFile(const std::string& name) const {
  std::ifstream in(std::filesystem::path(path_) / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace trimlex::test
